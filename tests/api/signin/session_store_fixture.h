#pragma once

// The session store on a fake encrypted preference store, a scripted REST tier and recording
// fakes of what the store reaches outside the session layer.

#include "sign_in_test_data.h"

#include "api/session/http_request_runner.h"
#include "api/session/session_dependencies.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_sign_in.h"
#include "api/signin/session_store.h"
#include "meta/runtime/async.h"
#include "meta/future/clear_session_cache.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/runtime/store.h"
#include "run_task.h"
#include "support/fake_preference_store.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sign_in_testing {

// Records the REST requests and answers each with the next scripted result. The next request
// can be held until the test releases it, or made to throw.
class ScriptedRunner final : public HttpRequestRunner {
public:
    ScriptedRunner() { install(this); }
    ~ScriptedRunner() override { install(nullptr); }

    std::vector<SentHttpRequest> requests;
    std::deque<meta::Result<QString>> answers;
    bool holdNext = false;
    bool throwNext = false;

    bool holding() const { return m_held.has_value(); }
    void release()
    {
        if (!m_held)
            throw std::logic_error("no request is held");
        meta::Completion<> gate = *m_held;
        m_held.reset();
        gate.complete();
    }

    QCoro::Task<meta::Result<QString>> run(SentHttpRequest request) override
    {
        requests.push_back(std::move(request));
        if (throwNext) {
            throwNext = false;
            throw std::runtime_error("the connection broke down");
        }
        if (holdNext) {
            holdNext = false;
            const meta::Completion<> gate;
            m_held = gate;
            co_await gate;
        }
        if (answers.empty())
            co_return meta::Result<QString>(meta::Err(meta::ErrStatusCode::not_found, "no scripted answer"));
        meta::Result<QString> answer = answers.front();
        answers.pop_front();
        co_return answer;
    }

    std::vector<QString> paths() const
    {
        std::vector<QString> out;
        for (const SentHttpRequest &request : requests)
            out.push_back(request.path);
        return out;
    }

private:
    std::optional<meta::Completion<>> m_held;
};

// Notes, in the order they run, the handlers of the actions the session store dispatches to
// the rest of the client (and its own setSession and endApiSession).
class ActionRecorder final : public meta::StoreBase {
public:
    explicit ActionRecorder(std::vector<std::string> &events) : m_events(&events)
    {
        on(meta::clearSessionCache, [this] { note("clearSessionCache"); });
        on(meta::clearSystemSettings, [this] { note("clearSystemSettings"); });
        on(clearHierarchies, [this] { note("clearHierarchies"); });
        on(setSession, [this](const SessionModel &) { note("setSession"); });
        on(endApiSession, [this](const std::optional<QString> &id) {
            note("endApiSession " + (id ? id->toStdString() : std::string("none")));
        });
        on(switchEnvironment, [this](const bool &requested) {
            note(std::string("switchEnvironment ") + (requested ? "true" : "false"));
        });
    }

private:
    void note(std::string event) { m_events->push_back(std::move(event)); }
    std::vector<std::string> *m_events;
};

class SessionStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installConfiguration();
        PackageInfoSource::install(&package);
        SessionDependencies::install({
            .offlineModeActive = [this] { return offline; },
            .isNetworkAvailable = [this]() -> QCoro::Task<bool> { co_return network; },
            .deleteStoredContextQueries = [this]() -> QCoro::Task<void> {
                events.push_back("deleteAllData");
                co_return;
            },
            .getAvailableFeatures = [](const MiravoltApiSession &)
                -> QCoro::Task<meta::Result<miravolt_api::AvailableFeatures>> {
                co_return meta::Result<miravolt_api::AvailableFeatures>::success({});
            },
            .deviceId = [] { return QStringLiteral("Dev1"); },
        });
        SignInDependencies::install({.applicationVersion = [] { return std::optional(QStringLiteral("4.5.12.3")); }});
        previousPoster = meta::setNotificationPoster(
            [this](const meta::UnknownErrorNotification &notification) { posted.push_back(notification); });
        restart();
    }

    // A new store over the same preferences, as at the next start of the client.
    void restart()
    {
        recorder.reset();
        scoped.reset();
        scoped = std::make_unique<ScopedSessionStore>(preferences);
        recorder = std::make_unique<ActionRecorder>(events);
        QObject::connect(&store(), &SessionStore::changed, &store(), [this] { ++notifications; });
    }

    void TearDown() override
    {
        testing_support::processPendingEvents();
        recorder.reset();
        scoped.reset();
        meta::setNotificationPoster(std::move(previousPoster));
        SessionDependencies::install({});
        SignInDependencies::install({});
        PackageInfoSource::install(nullptr);
    }

    SessionStore &store() { return scoped->store(); }

    // Sets `model` through the store's action and lets every handler run.
    void setModel(const SessionModel &model)
    {
        setSession.dispatch(model);
        testing_support::processPendingEvents();
    }

    // Dispatches and waits until every handler has run.
    template <typename P, typename... A>
    void dispatchAndWait(const meta::Action<P> &action, A &&...payload)
    {
        testing_support::runTask(action.dispatch(std::forward<A>(payload)...).wait());
        testing_support::processPendingEvents();
    }

    // The answers of a password sign-in followed by the reconnection to A1 on D1.
    static std::deque<meta::Result<QString>> passwordFlowAnswers()
    {
        return {tokens("S2"), profileAnswer(), environments(), authCode(), apiTokens()};
    }

    // The saved document, parsed.
    nlohmann::ordered_json savedDocument() const
    {
        return preferences.value(sessionPreferenceKey).value_or(nlohmann::ordered_json());
    }

    ScriptedRunner runner;
    FakePackage package;
    testing_support::FakePreferenceStore preferences;
    std::unique_ptr<ScopedSessionStore> scoped;
    std::unique_ptr<ActionRecorder> recorder;
    std::vector<std::string> events;
    std::vector<meta::UnknownErrorNotification> posted;
    meta::NotificationPoster previousPoster;
    int notifications = 0;
    bool offline = false;
    bool network = true;
};

// The connected model: services token S (no refresh token), API token T on A1/D1, the
// password "pw".
inline SessionModel connectedModel()
{
    return signedInModel(std::nullopt, QStringLiteral("pw"), std::nullopt);
}

} // namespace sign_in_testing
