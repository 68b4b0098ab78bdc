#pragma once

// What field states and value types read of the signed-in session: the API session's asset
// valuation permission and the server's API version gates. The program installs them once at
// start-up; until then field states see no session.

namespace record {

// Installs the field session provider and both API version gates, read from the session
// store's current model at every question.
void installFieldServices();

} // namespace record
