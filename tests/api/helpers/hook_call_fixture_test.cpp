#include "api/helpers/hook_call.h"
#include "api/helpers/info_notification.h"

#include "support/fixture_server.h"
#include "support/run_task.h"

#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

using testing_support::runTask;

// The hook endpoint of the fixture server answering what each case sets, with the
// notifications the call posts recorded.
class HookCallFixtureTest : public ::testing::Test {
protected:
    HookCallFixtureTest() : server(testing_support::FixtureServer::shared())
    {
        server.reset();
        previousInfo = api::setInfoNotificationPoster([this](const api::InfoNotification &n) { info.push_back(n); });
        previousError = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) { errors.push_back(n); });
    }
    ~HookCallFixtureTest() override
    {
        api::setInfoNotificationPoster(previousInfo);
        meta::setNotificationPoster(previousError);
    }

    void answer(int status, const QString &body)
    {
        server.control("PUT", "hook", QJsonObject{{"status", status}, {"body", body}});
    }
    QString hookAddress() const { return server.baseUrl().toString() + "/hooks/extension"; }

    void clear()
    {
        info.clear();
        errors.clear();
    }

    testing_support::FixtureServer &server;
    std::vector<api::InfoNotification> info;
    std::vector<meta::UnknownErrorNotification> errors;
    api::InfoNotificationPoster previousInfo;
    meta::NotificationPoster previousError;
};

TEST_F(HookCallFixtureTest, MessagesErrorsAndUnreadableReplies)
{
    // 200 with a message: posted as information (not an error), the body returned; the request
    // is a JSON POST of the map.
    answer(200, R"({"message":"m"})");
    EXPECT_EQ(runTask(api::callHookURL(hookAddress(), QJsonObject{{"AssetID", 42}})), R"({"message":"m"})");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].message, "m");
    EXPECT_FALSE(info[0].isError);
    EXPECT_TRUE(errors.empty());
    const QJsonArray calls = server.journal("POST /hooks/extension");
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject call = calls[0].toObject();
    EXPECT_EQ(call.value("request").toObject().value("AssetID").toInt(), 42);
    EXPECT_TRUE(call.value("metadata").toObject().value("content-type").toString().startsWith("application/json"));

    // 500 with an error, as text or as an object with a message: an unknown error marked to
    // be shown, of status invalid_argument; the body returned.
    for (const QString &body : {QStringLiteral(R"({"error":"e"})"), QStringLiteral(R"({"error":{"message":"e"}})")}) {
        clear();
        answer(500, body);
        EXPECT_EQ(runTask(api::callHookURL(hookAddress(), QJsonObject{})), body);
        ASSERT_EQ(errors.size(), 1u) << body.toStdString();
        EXPECT_TRUE(errors[0].signedOut);
        const auto *err = dynamic_cast<const meta::Err *>(errors[0].error.get());
        ASSERT_TRUE(err);
        EXPECT_EQ(err->status(), meta::ErrStatusCode::invalid_argument);
        EXPECT_EQ(err->message(), "e");
        EXPECT_TRUE(info.empty());
    }

    // 500 without an error: the body, nothing posted.
    clear();
    answer(500, R"({"other":1})");
    EXPECT_EQ(runTask(api::callHookURL(hookAddress(), QJsonObject{})), R"({"other":1})");
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(info.empty());

    // A 200 reply that is not JSON or nests deeper than a message's text may, and an address
    // that does not parse: "error forming request body" and the empty text.
    const QString deep = QStringLiteral(R"({"message":"m","more":)") + QString(194, u'[') + QString(194, u']') +
                         QStringLiteral("}");
    for (const auto &[address, body] : {std::pair(hookAddress(), QStringLiteral("not json")), std::pair(hookAddress(), deep),
                                        std::pair(QStringLiteral("http://[::1"), QStringLiteral("not json"))}) {
        clear();
        answer(200, body);
        EXPECT_EQ(runTask(api::callHookURL(address, QJsonObject{})), "") << address.toStdString();
        ASSERT_EQ(errors.size(), 1u) << address.toStdString();
        EXPECT_EQ(errors[0].error->message(), "error forming request body");
        EXPECT_TRUE(errors[0].signedOut);
        EXPECT_TRUE(info.empty());
    }
}

} // namespace
