#pragma once

// What the record services' tests share: a signed-in session store whose API session has
// the server version a test chooses, calls answered by a recording channel, a fresh
// future-value store and a switch for offline mode.

#include "api/client/miravolt_api_client.h"
#include "api/session/session_dependencies.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "meta/future/future_value_store.h"
#include "support/fake_preference_store.h"
#include "support/recording_channel.h"
#include "support/run_task.h"

#include "client_test_support.h"
#include "session_test_data.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>
#include <vector>

namespace record_testing {

class RecordServiceTest : public ::testing::Test {
protected:
    RecordServiceTest()
    {
        session_testing::installConfiguration();
        api::SessionDependencies::install({.offlineModeActive = [this] { return offline; }});
        connect("4.4.3");
    }

    ~RecordServiceTest() override { api::SessionDependencies::install({}); }

    // Signs in on an API server of `version`, as `applicationUser` of its application and
    // with the test profile unless `withProfile` is false.
    void connect(std::string version, std::string applicationUser = "", bool withProfile = true)
    {
        api::MiravoltServicesSession::Fields services = session_testing::servicesSession().fields();
        if (!withProfile)
            services.profile.reset();
        api::MiravoltApiSession::Fields apiFields =
            client_testing::connectedSession(QStringLiteral("https://api.example.org"), QStringLiteral("T"),
                                             std::move(version))
                .fields();
        auto summary = std::make_shared<miravolt_api::SessionSummary>(*apiFields.summary);
        summary->set_applicationusername(std::move(applicationUser));
        apiFields.summary = std::move(summary);
        api::SessionModel model(api::SessionModel::Fields{
            .sessionParameters = api::SessionParameters(session_testing::info(QStringLiteral("D1"), QStringLiteral("A1"))),
            .servicesSession = api::MiravoltServicesSession(std::move(services)),
            .apiSession = api::MiravoltApiSession(std::move(apiFields)),
        });
        api::setSession.dispatch(model);
        testing_support::processPendingEvents();
    }

    // Queues the answer of the next call.
    template <typename Message>
    void reply(const Message &message)
    {
        calls().queueReply({.messages = {testing_support::RecordingChannel::encode(message)}});
    }
    void fail(api::StatusCode code, const QString &message)
    {
        calls().queueReply({.status = api::Status{code, message}});
    }

    testing_support::RecordingChannel &calls() { return channels.recorder; }

    // The paths of the calls sent so far.
    std::vector<std::string> paths()
    {
        std::vector<std::string> out;
        for (const auto &call : calls().calls())
            out.push_back(call.path.toStdString());
        return out;
    }

    // The request of call `index`, decoded.
    template <typename Message>
    Message request(std::size_t index)
    {
        Message message;
        const QByteArray &bytes = calls().calls().at(index).requests.at(0);
        message.ParseFromArray(bytes.constData(), int(bytes.size()));
        return message;
    }

    bool offline = false;
    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore sessions{preferences};
    meta::ScopedFutureValueStore futures;
    client_testing::CountingChannelFactory channels;
    client_testing::FakePackageInfo package{QStringLiteral("4.5.12.3")};
};

} // namespace record_testing
