#pragma once

// A session store connected to the fixture server as one of its demo users, without the
// sign-in steps: for integration tests of screens and stores that call the API tier through
// the session store's model.

#include "api/signin/session_store.h"
#include "support/fake_preference_store.h"
#include "support/fixture_server.h"

#include <QString>

#include <memory>
#include <string>

namespace miravolt_api {
class AvailableFeatures;
}

namespace testing_support {

struct SessionOptions {
    // The demo user whose token the calls send ("demo@harbourside.test" when empty).
    QString username;
    // The API version the session's summary reports (the client's version gates read it).
    std::string apiVersion = "4.4.3";
    // The summary's contractor id; 0 for none.
    int contractorId = 0;
    // The summary's knowledge-base and resources permissions ("PermissionType_Edit", ...);
    // empty for none.
    std::string knowledgeBasePermission;
    std::string resourcesPermission;
    // The summary's codes permission, as above.
    std::string codesPermission;
    // The summary's ApplicationUsername; none when empty.
    std::string applicationUsername;
    // The summary's asset valuation permission, as above.
    std::string assetValuationPermission;
    // The summary's IsAdmin flag.
    bool isAdmin = false;
    // The summary's request permission, as above.
    std::string requestPermission;
    // The calls go over HTTP/2 (gRPC, which sends each call's deadline), else over gRPC-Web.
    bool http2 = false;
    // The session's available features; none when null.
    std::shared_ptr<const miravolt_api::AvailableFeatures> availableFeatures;
};

// A model whose API session is connected to `server` with `token`.
api::SessionModel connectedSessionModel(const QUrl &server, const QString &token, const SessionOptions &options);

// `base` signed in to the services too (a services token and the demo user's profile of
// "Harbourside"), its API session rebuilt from `apiFields`.
api::SessionModel withServicesProfile(const api::SessionModel &base, const api::MiravoltApiSession::Fields &apiFields);

// Installs a session store holding `model` (and forgets the API client's channel) for the
// lifetime of the object.
class ScopedSession {
public:
    explicit ScopedSession(api::SessionModel model);
    ~ScopedSession();
    ScopedSession(const ScopedSession &) = delete;
    ScopedSession &operator=(const ScopedSession &) = delete;

    api::SessionStore &store() { return m_store->store(); }

private:
    FakePreferenceStore m_preferences;
    std::unique_ptr<api::ScopedSessionStore> m_store;
};

// A session on the fixture server with a demo user's API token.
class FixtureSession : public ScopedSession {
public:
    explicit FixtureSession(FixtureServer &server, const SessionOptions &options = {});
};

} // namespace testing_support
