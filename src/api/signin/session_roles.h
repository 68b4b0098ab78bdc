#pragma once

// The user's roles and the server's features, read from the current model of the session
// store in force. Each is false (or 0) when the part of the session it reads is absent.

namespace api {

// The IsAdmin flag of the API session's summary.
bool isApplicationAdmin();
// The services profile's role is one of the four administrator and staff roles.
bool isOrganisationAdmin();
// The summary's contractor id is above 0.
bool isUserContractor();
// The summary's contractor id; 0 without one.
int userContractorId();
// The API session's features report TRIM documents, or else documents.
bool hasConfiguredDocuments();
// The ZIREPlus flag of the API session's features.
bool isZirePlusConfigured();
// The API server is older than 4.0.2 (so every server without a session counts as one).
bool onPremiseInstallation();

} // namespace api
