// The system settings over the API client against the fixture server: a setting reads the
// organisation's value, and saving the default map extent sends it in one update.
#include "api/client/miravolt_api_client.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "api/signin/system_settings_client.h"
#include "meta/future/future_value_store.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"

#include "client_test_support.h"
#include "support/fake_preference_store.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using meta::getSetting;
using meta::SystemPreference;
using testing_support::processPendingEvents;
using testing_support::runTask;
using testing_support::waitFor;

class SystemSettingsClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        session_testing::installConfiguration();
        const api::MiravoltApiSession session =
            client_testing::connectedSession(server.baseUrl().toString(), server.apiToken());
        api::setSession.dispatch(api::SessionModel(api::SessionModel::Fields{
            .sessionParameters = api::SessionParameters(session.sessionInfo()), .apiSession = session}));
        processPendingEvents();
        previous = meta::setSystemSettingsApi(nullptr);
        api::SystemSettingsClient::install();
    }

    void TearDown() override
    {
        processPendingEvents();
        meta::setSystemSettingsApi(previous);
        api::MiravoltApiClient::resetChannelCache();
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore sessions{preferences};
    meta::ScopedFutureValueStore futures;
    meta::ScopedSettingsStore settings{preferences};
    client_testing::FakePackageInfo package{QStringLiteral("4.5.12.3")};
    meta::SystemSettingsApi *previous = nullptr;
};

TEST_F(SystemSettingsClientTest, ASettingReadsTheServersValueAndTheSavedExtentGoesInOneUpdate)
{
    runTask(meta::SystemSetting<double>::load(SystemPreference::maxCode(), false));
    processPendingEvents();
    EXPECT_EQ(getSetting(&SystemPreference::maxCode), 5.0);
    EXPECT_EQ(getSetting(&SystemPreference::QueryRows), 500);
    const QJsonArray queries = server.journal(QStringLiteral("SystemService/GetSystemSettings"));
    ASSERT_EQ(queries.size(), 1);
    EXPECT_EQ(queries[0].toObject()["request"].toObject()["Keys"].toArray().size(), 30);

    miravolt_api::LatLngBounds extent;
    extent.set_lat1(-41.5);
    extent.set_lng1(174.5);
    extent.set_lat2(-41);
    extent.set_lng2(175);
    SystemPreference::mapDefaultLatLngExtent()->update(extent);
    waitFor([&] { return !server.journal(QStringLiteral("SystemService/UpdateSystemSettings")).isEmpty(); });
    processPendingEvents();

    const QJsonArray updates = server.journal(QStringLiteral("SystemService/UpdateSystemSettings"));
    ASSERT_EQ(updates.size(), 1);
    const QJsonArray sent = updates[0].toObject()["request"].toObject()["Settings"].toArray();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()["Key"].toString(), QStringLiteral("MapDefaultLatLngExtent"));
    EXPECT_EQ(QJsonDocument::fromJson(sent[0].toObject()["Value"].toString().toUtf8()).object(),
              (QJsonObject{{"1", -41.5}, {"2", 174.5}, {"3", -41}, {"4", 175}}));

    // The server now holds it: a fresh load reads it back.
    runTask(meta::SystemSetting<miravolt_api::LatLngBounds>::load(SystemPreference::mapDefaultLatLngExtent(), true));
    processPendingEvents();
    const auto read = getSetting(&SystemPreference::mapDefaultLatLngExtent);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->lat1(), -41.5);
    EXPECT_EQ(read->lng2(), 175.0);
}

} // namespace
