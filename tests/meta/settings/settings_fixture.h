/*
 * Lets a settings test run in one process without a real session or server. Constructing the
 * fixture swaps the global session, service and notification poster for members of the test, and
 * destroying it puts the earlier ones back. A test sets public fields of the fakes, runs code that
 * reaches them through those globals, and then reads the recorded queries, updates, writes and
 * notifications. The service fake answers through completions, so a test can hold a reply and look
 * at the state in between.
 */
#pragma once

// Fakes of the session, the system service and the preference store, and a fixture that
// installs them together with fresh stores and a fake clock.

#include "meta/log/console.h"
#include "meta/future/future_value_store.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/session_access.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_settings_api.h"
#include "meta/settings/unknown_error_notification.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace settings_testing {

class FakeSession final : public meta::SessionAccess {
public:
    bool apiSession = false;
    bool http2 = false;
    std::optional<miravolt_api::AvailableFeatures> features;
    std::optional<miravolt_api::SessionSummary> summary;
    std::optional<std::string> organisation;
    bool staff = false;
    bool developmentFlag = false;
    std::string apiVersion = "4.0.2";
    bool offline = false;
    std::vector<bool> http2Writes;

    bool hasApiSession() const override { return apiSession; }
    // The http2 field keeps the last value written, but it reads as enabled only while there is an
    // API session.
    bool http2Enabled() const override { return apiSession && http2; }
    std::optional<miravolt_api::AvailableFeatures> availableFeatures() const override
    {
        // The features can be set beforehand and stay hidden until apiSession is true; the
        // organisation name below has no such condition.
        return apiSession ? features : std::nullopt;
    }
    void setAvailableFeatures(const miravolt_api::AvailableFeatures &f) override { features = f; }
    std::optional<miravolt_api::SessionSummary> sessionSummary() const override
    {
        return apiSession ? summary : std::nullopt;
    }
    std::optional<std::string> profileOrganisationName() const override { return organisation; }
    bool isMiravoltStaff() const override { return staff; }
    bool showFeaturesInDevelopment() const override { return staff && developmentFlag; }
    void enableHttp2(bool enabled) override
    {
        http2 = enabled;
        http2Writes.push_back(enabled);
    }
    void enableFeaturesInDevelopment(bool enabled) override { developmentFlag = enabled; }
    bool equalOrNewerThanApiVersion(std::string_view version) const override
    {
        if (!apiSession)
            return false;
        // Parts are compared as numbers, so 4.10 is newer than 4.9 although it sorts lower as
        // text.
        const QStringList have = QString::fromStdString(apiVersion).split('.');
        const QStringList want = QString::fromUtf8(version.data(), qsizetype(version.size())).split('.');
        for (qsizetype i = 0; i < std::max(have.size(), want.size()); ++i) {
            // A missing part counts as 0, so 4.3 equals 4.3.0; toInt also gives 0 for a part that
            // is not a number.
            const int a = i < have.size() ? have[i].toInt() : 0;
            const int b = i < want.size() ? want[i].toInt() : 0;
            if (a != b)
                return a > b;
        }
        return true;
    }
    bool apiVersionCheckForOfflineFunctionality() const override
    {
        // The default apiVersion 4.0.2 is older than 4.3.1 because 0 is less than 3 in the second
        // part, so setting offline alone still gives false.
        return equalOrNewerThanApiVersion("4.3.1") && offline;
    }
};

QCoro::Task<meta::Result<miravolt_api::GetSystemSettingsResult>>
awaitReply(meta::Completion<meta::Result<miravolt_api::GetSystemSettingsResult>> reply);
QCoro::Task<meta::Result<std::monostate>> awaitUpdate(meta::Completion<meta::Result<std::monostate>> reply);

// Answers every query with the current `entries` (or `failure`), at once or, with `hold`,
// when the test releases it.
class FakeSystemSettingsApi final : public meta::SystemSettingsApi {
public:
    std::vector<miravolt_api::SystemSetting> entries;
    meta::FailurePtr failure;
    bool hold = false;
    std::vector<miravolt_api::GetSystemSettingsQuery> queries;
    // Each held completion shares its result with the one the caller awaits, so completing the
    // copy here resumes the caller.
    std::vector<meta::Completion<meta::Result<miravolt_api::GetSystemSettingsResult>>> pending;
    std::vector<miravolt_api::UpdateSystemSettingsCommand> updates;
    // One completion serves every update: once it is completed, later updates get the same
    // outcome, even if updateFailure has changed since.
    meta::Completion<meta::Result<std::monostate>> updateReply;
    bool holdUpdates = false;
    meta::FailurePtr updateFailure;

    void add(const std::string &key, const std::string &value)
    {
        miravolt_api::SystemSetting entry;
        entry.set_key(key);
        entry.set_value(value);
        entries.push_back(entry);
    }

    meta::Result<miravolt_api::GetSystemSettingsResult> reply() const
    {
        if (failure)
            return meta::Result<miravolt_api::GetSystemSettingsResult>(failure);
        miravolt_api::GetSystemSettingsResult result;
        for (const auto &entry : entries)
            *result.add_settings() = entry;
        return meta::Result<miravolt_api::GetSystemSettingsResult>::success(result);
    }

    // Answers the oldest held query with the current entries.
    void release()
    {
        // At least one query must be held, since front on an empty vector is undefined. The reply
        // is built now, so it shows entries changed after the query was made.
        auto next = pending.front();
        pending.erase(pending.begin());
        next.complete(reply());
        testing_support::processPendingEvents();
    }

    QCoro::Task<meta::Result<miravolt_api::GetSystemSettingsResult>>
    getSystemSettings(miravolt_api::GetSystemSettingsQuery query) override
    {
        queries.push_back(query);
        meta::Completion<meta::Result<miravolt_api::GetSystemSettingsResult>> answer;
        if (hold)
            pending.push_back(answer);
        else
            answer.complete(reply());
        return awaitReply(answer);
    }

    QCoro::Task<meta::Result<std::monostate>> updateSystemSettings(miravolt_api::UpdateSystemSettingsCommand command) override
    {
        updates.push_back(command);
        if (!holdUpdates && !updateReply.isCompleted())
            updateReply.complete(updateFailure ? meta::Result<std::monostate>(updateFailure)
                                               : meta::Result<std::monostate>::empty());
        return awaitUpdate(updateReply);
    }
};

class SettingsFixture : public ::testing::Test {
protected:
    // Initialisers run in the order the members are declared, so the fakes exist before their
    // addresses are installed, and they are in force before the two stores are made.
    SettingsFixture()
        : m_previousSession(meta::setSessionAccess(&session)), m_previousApi(meta::setSystemSettingsApi(&api)),
          m_settings(preferences)
    {
        m_previousPoster = meta::setNotificationPoster(
            [this](const meta::UnknownErrorNotification &n) { notifications.push_back(n); });
    }
    ~SettingsFixture() override
    {
        // Queued work runs while the fakes are still installed. The poster captures this, so it
        // must be replaced before the members go.
        testing_support::processPendingEvents();
        meta::setNotificationPoster(m_previousPoster);
        meta::setSystemSettingsApi(m_previousApi);
        meta::setSessionAccess(m_previousSession);
    }

    meta::SettingsStore &store() { return m_settings.store(); }
    meta::FutureValueStore &futureValues() { return m_futureValues.store(); }

    testing_support::FakeClock clock;
    meta::ConsoleCapture console;
    FakeSession session;
    FakeSystemSettingsApi api;
    meta::InMemoryPreferenceStore preferences;
    std::vector<meta::UnknownErrorNotification> notifications;

private:
    meta::SessionAccess *m_previousSession;
    meta::SystemSettingsApi *m_previousApi;
    meta::NotificationPoster m_previousPoster;
    meta::ScopedFutureValueStore m_futureValues;
    // Declared after preferences, and so destroyed before it, because the settings store was given
    // that preference store to work with.
    meta::ScopedSettingsStore m_settings;
};

} // namespace settings_testing
