#pragma once

// A session store in force for the test's lifetime whose model is connected to a server
// (the fixture server, or none at all), with the summary the test asks for.

#include "session_test_data.h"

#include "api/client/miravolt_api_client.h"
#include "api/session/session_model.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "support/fake_preference_store.h"
#include "support/run_task.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace query_testing {

struct SummaryParts {
    std::string apiVersion = "4.4.3";
    int contractorId = 0;
    bool isAdmin = false;
    std::string applicationUsername = "DREYES";
    std::string requestPermission = "";
    bool featuresInDevelopment = false;
};

// The in-memory preference store, whose writes can be made to fail.
class FailingPreferenceStore final : public meta::PreferenceStore {
public:
    QCoro::Task<std::optional<nlohmann::ordered_json>> read(std::string key) override
    {
        return m_stored.read(std::move(key));
    }
    QCoro::Task<void> write(std::string key, nlohmann::ordered_json value) override
    {
        if (failWrites)
            throw std::runtime_error("the disk is full");
        return m_stored.write(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(std::string key) override { return m_stored.remove(std::move(key)); }

    bool failWrites = false;

private:
    testing_support::FakePreferenceStore m_stored;
};

class ConnectedSession {
public:
    ConnectedSession() : m_store(std::make_unique<api::ScopedSessionStore>(m_preferences))
    {
        session_testing::installConfiguration();
        api::MiravoltApiClient::resetChannelCache();
    }
    ~ConnectedSession() { testing_support::processPendingEvents(); }

    // Connects the store's model to `server` with `token`.
    void connect(const QString &server, const QString &token, const SummaryParts &parts = {})
    {
        auto summary = std::make_shared<miravolt_api::SessionSummary>();
        summary->set_apiversion(parts.apiVersion);
        summary->set_isadmin(parts.isAdmin);
        summary->set_applicationusername(parts.applicationUsername);
        summary->set_requestpermission(parts.requestPermission);
        if (parts.contractorId != 0)
            summary->mutable_contractorid()->set_value(parts.contractorId);
        api::MiravoltApiSession::Fields fields =
            session_testing::apiSession(session_testing::info(QStringLiteral("D1"), QStringLiteral("A1")),
                                        std::move(summary))
                .fields();
        fields.application = session_testing::application(parts.apiVersion, server.toStdString());
        fields.accessToken = token;
        const auto info = session_testing::info(QStringLiteral("D1"), QStringLiteral("A1"));
        api::SessionModel model(api::SessionModel::Fields{
            .sessionParameters = api::SessionParameters(info),
            .servicesSession = session_testing::servicesSession(info),
            .apiSession = api::MiravoltApiSession(std::move(fields)),
            .enableFeaturesInDevelopment = parts.featuresInDevelopment,
        });
        testing_support::runTask(api::setSession.dispatch(model).wait());
    }

    // A session without a reachable server, for the summary alone.
    void connectOffline(const SummaryParts &parts = {})
    {
        connect(QStringLiteral("https://api.example.org"), QStringLiteral("T"), parts);
    }

    api::SessionStore &store() { return m_store->store(); }
    // Every later write to the session's preference store throws.
    void failWrites() { m_preferences.failWrites = true; }

private:
    FailingPreferenceStore m_preferences;
    std::unique_ptr<api::ScopedSessionStore> m_store;
};

} // namespace query_testing
