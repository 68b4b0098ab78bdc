// The bounds on answers read whole into memory, against the fixture server's answers of a
// chosen size: a transfer request's answer and a hook's reply beyond their limit fail with
// their clear error instead of being held, whether the size is announced or only arrives.
#include "api/helpers/hook_call.h"
#include "api/http/answer_limit.h"
#include "api/http/transfer_http_client.h"

#include "support/fixture_server.h"
#include "support/run_task.h"

#include "meta/results/err.h"
#include "meta/results/result.h"
#include "meta/settings/unknown_error_notification.h"

#include <gtest/gtest.h>

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <vector>

namespace answer_limit_fixture_test {

// Sends requests to the shared fixture server and checks what becomes of a body one step over its
// limit, once through the transfer client and once through the hook call. Both take their address
// from one helper, which puts size and framing into the query. The transfer call receives its
// limit as an argument and reports the refusal in its result. The hook call answers a plain
// string, so its error is caught by replacing the notification poster for the length of the call.
constexpr qint64 kMiB = 1024 * 1024;

QUrl largeAnswer(testing_support::FixtureServer &server, qint64 bytes, bool chunked)
{
    return QUrl(server.baseUrl().toString() + "/large-answer?bytes=" + QString::number(bytes)
                + (chunked ? "&chunked=1" : ""));
}

TEST(AnswerLimit, ATransferAnswerBeyondItsLimitFailsAsItArrives)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    const api::TransferHttpClient client;
    struct Case {
        qint64 bytes;
        bool chunked;
        bool refused;
    };
    // The limit itself still passes: 1048576 bytes are accepted in both framings and 1048577 are
    // refused. The chunked refusal has no announced size to go by, so it has to come from counting
    // what arrives.
    for (const Case &c : std::vector<Case>{{kMiB, false, false}, {kMiB, true, false}, {kMiB + 1, false, true},
                                           {8 * kMiB, true, true}}) {
        SCOPED_TRACE(std::to_string(c.bytes) + (c.chunked ? " chunked" : " announced"));
        const meta::Result<api::TransferResponse> answer = testing_support::runTask(
            client.send(QNetworkRequest(largeAnswer(server, c.bytes, c.chunked)), "GET", {}, kMiB));
        if (c.refused) {
            ASSERT_TRUE(answer.isFailure());
            EXPECT_NE(answer.error()->toString().find("The answer is larger than 1 MiB"), std::string::npos)
                << answer.error()->toString();
        } else {
            ASSERT_TRUE(answer.isSuccess() && answer.value());
            EXPECT_EQ(answer.value()->status, 200);
            EXPECT_EQ(answer.value()->body.size(), c.bytes);
        }
    }
    EXPECT_EQ(api::kMaxTransferAnswerBytes, 256 * kMiB);
    // A limit of whole MiB is named in MiB; 1536 is not a multiple of 1048576, so it is given in
    // bytes.
    EXPECT_EQ(api::answerTooLargeText(256 * kMiB), "The answer is larger than 256 MiB");
    EXPECT_EQ(api::answerTooLargeText(1536), "The answer is larger than 1536 bytes");
}

TEST(AnswerLimit, AHookReplyBeyond64MiBPostsItsErrorAndAnswersNothing)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    std::vector<meta::UnknownErrorNotification> errors;
    const meta::NotificationPoster previous =
        meta::setNotificationPoster([&errors](const meta::UnknownErrorNotification &n) { errors.push_back(n); });
    const QString reply = testing_support::runTask(
        api::callHookURL(largeAnswer(server, api::kMaxHookReplyBytes + 1, false).toString(), QByteArray("{}")));
    // The capturing poster refers to the local vector, so it must not outlive this test. It is
    // replaced before the first ASSERT, because a failing ASSERT returns at once and would skip
    // this line.
    meta::setNotificationPoster(previous);
    EXPECT_EQ(reply, QString());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].signedOut) << "shown to the user";
    const auto *err = dynamic_cast<const meta::Err *>(errors[0].error.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "The answer is larger than 64 MiB");
}

} // namespace answer_limit_fixture_test
