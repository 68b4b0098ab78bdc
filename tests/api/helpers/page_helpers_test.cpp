#include "api/helpers/command_helpers.h"
#include "api/helpers/email_helpers.h"
#include "api/helpers/financial_utilities.h"
#include "api/helpers/markdown_sanitiser.h"
#include "api/helpers/offline_mode.h"
#include "api/helpers/page_text.h"
#include "api/helpers/send_email_command.h"

#include "meta/keys/deep_link.h"
#include "meta/keys/object_key.h"
#include "meta/values/object_value.h"
#include "platform/url_launcher.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

const QString linkHost = "link.example.org";

TEST(PageTextTest, SingularizeTruncateAndExcelExtension)
{
    EXPECT_EQ(api::singularize(QString("Assets")), "Asset");
    EXPECT_EQ(api::singularize(QString("Status")), "Statu");
    EXPECT_EQ(api::singularize(QString("S")), "S");
    EXPECT_FALSE(api::singularize(std::nullopt));
    EXPECT_EQ(api::truncateWithEllipsisBasedOnPlatform(QString(40, 'a')), QString(40, 'a') + " ...");
    EXPECT_EQ(api::truncateWithEllipsisBasedOnPlatform(QString(41, 'a')), QString(40, 'a') + "...");
    EXPECT_EQ(api::ensureExcelExtension("a.csv"), "a.xlsx");
    EXPECT_EQ(api::ensureExcelExtension("a"), "a.xlsx");
    EXPECT_EQ(api::financialUtilitiesTypes().front(), miravolt_api::ObjectType_ExpiryDateCalculator);
    EXPECT_EQ(api::financialUtilitiesTypes().back(), miravolt_api::ObjectType_PostTransactions);
    EXPECT_EQ(api::financialUtilitiesTypes().size(), 7u);
    EXPECT_FALSE(api::isTypeFinancialUtility(miravolt_api::ObjectType_Asset));
}

TEST(OfflineModeTest, ActiveOnlyWhereAvailableAndThenByRequestOrNetwork)
{
    for (bool setting : {false, true})
        for (bool network : {false, true})
            for (bool available : {false, true})
                EXPECT_EQ(api::offlineModeActive(setting, network, available), available && (setting || !network))
                    << setting << network << available;
}

TEST(MarkdownSanitiserTest, MentionsAddressesAndReferenceDefinitions)
{
    const QString a42 = QString::fromStdString(
        meta::encodeDeepLinkForObjectKey(*meta::tryParseDeepLinkForObject("miravolt://" + linkHost.toStdString() + "/?objectType=Asset&objectId=42", linkHost.toStdString()), linkHost.toStdString()));
    EXPECT_EQ(a42, "miravolt://link.example.org/?objectType=Asset&objectId=42");
    struct Row {
        QString in;
        QString out;
    };
    const std::vector<Row> rows{
        {"See Asset 42 and defect 7",
         "See [Asset 42](" + a42 + ") and [defect 7](miravolt://link.example.org/?objectType=Defect&objectId=7)"},
        {"ServiceRequest 5", "Service[Request 5](miravolt://link.example.org/?objectType=Request&objectId=5)"},
        {"Asset 12a", "[Asset 12](miravolt://link.example.org/?objectType=Asset&objectId=12)a"},
        {"a]:b\rc", "a\\]:b\nc"},
        {"go https://x.org/p now", "go [https://x.org/p](https://x.org/p) now"},
        {"[x](https://x.org/p)", "[x](https://x.org/p)"},
        {"https://link.example.org/?objectType=Asset&objectId=42",
         "[#Asset(42)](https://link.example.org/?objectType=Asset&objectId=42)"},
        {"https://link.example.org/?objectType=Asset&objectId=99999999999",
         "[https://link.example.org/?objectType=Asset&objectId=99999999999](https://link.example.org/?objectType=Asset&objectId=99999999999)"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(api::sanitiseMarkdownContent(r.in, linkHost), r.out) << r.in.toStdString();
}

TEST(DeepLinkTest, ParserAcceptsItsPathsAndKeysOnly)
{
    const std::string h = linkHost.toStdString();
    auto parse = [&](const std::string &t) { return meta::tryParseDeepLinkForObject(t, h); };
    for (const std::string &ok : {"https://" + h + "?objectType=Asset&objectId=3", "https://" + h + "/?ObjectType=Asset&objectId=3",
                                  "miravolt://" + h + "/object?object_type=Asset&objectId=%223%22"}) {
        const auto key = parse(ok);
        ASSERT_TRUE(key) << ok;
        EXPECT_EQ(key->objecttype(), miravolt_api::ObjectType_Asset);
        EXPECT_EQ(key->int32value(), 3);
    }
    const auto none = parse("https://" + h + "/?objectId=3");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->objecttype(), miravolt_api::ObjectType_None);
    EXPECT_FALSE(parse("https://" + h + "/?objectType=Asset&objectId=4294967297"));
    EXPECT_FALSE(parse("https://" + h + "/a/b?objectType=Asset&objectId=3"));
    EXPECT_FALSE(parse("https://other.org/?objectType=Asset&objectId=3"));
    EXPECT_FALSE(parse("https://" + h + "/"));
}

TEST(EmailHelpersTest, HtmlToTextRecipientsAndLink)
{
    EXPECT_EQ(api::parseHtmlString("<p>Hello</p><ul><li>One</li><li>Two</li></ul>"), QString::fromUtf8("Hello\n• One\n• Two"));
    EXPECT_EQ(api::parseHtmlString("<p>a</p><br><br><br><br><p>b &amp; c</p>"), "a\n\nb & c");
    EXPECT_TRUE(api::validateEmail("bad;a@b.com"));
    EXPECT_FALSE(api::validateEmail("a@b.c"));
    EXPECT_FALSE(api::validateEmail(";;"));
    EXPECT_FALSE(api::validateEmail(""));
    EXPECT_EQ(api::mailtoLink("<p>Hi there</p>", "Report: A&B", "ann@x.org"),
              "mailto:ann%40x.org?subject=Report%3A%20A%26B&body=Hi%20there");
}

class RecordingLauncher final : public platform::UrlLauncher {
public:
    bool accepts = true;
    std::vector<QUrl> launched;
    QCoro::Task<bool> canLaunch(QUrl) override { co_return bool(accepts); }
    QCoro::Task<bool> launch(QUrl url) override
    {
        launched.push_back(url);
        co_return true;
    }
};

TEST(EmailHelpersTest, MailProgramOrTheNoticeThatItCannotOpen)
{
    std::vector<api::InfoNotification> posted;
    api::InfoNotificationPoster previous =
        api::setInfoNotificationPoster([&](const api::InfoNotification &n) { posted.push_back(n); });
    RecordingLauncher launcher;
    testing_support::runTask(api::openDefaultEmailApp(launcher, "<p>Body</p>", "Subject", "ann@x.org"));
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_TRUE(posted.empty());
    launcher.accepts = false;
    testing_support::runTask(api::openDefaultEmailApp(launcher, "<p>Body</p>", "Subject", "ann@x.org"));
    EXPECT_EQ(launcher.launched.size(), 1u);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, "Could not launch URL");
    EXPECT_TRUE(posted[0].isError);
    api::setInfoNotificationPoster(previous);
}

TEST(CommandHelpersTest, StashedResultAndEditPermission)
{
    std::vector<api::InfoNotification> posted;
    api::InfoNotificationPoster previous =
        api::setInfoNotificationPoster([&](const api::InfoNotification &n) { posted.push_back(n); });
    const meta::Result<int> result = api::saveCommandInStashForOffline(7);
    EXPECT_EQ(result.value(), 7);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, "Data successfully saved in stash");
    EXPECT_FALSE(posted[0].isError);
    api::setInfoNotificationPoster(previous);
}

TEST(SendEmailCommand, RunsTheRegisteredSendEmailCommandForTheObject)
{
    // A registry of three entries; the runner takes the first of the id and caption asked for.
    const std::vector<std::pair<std::string, std::string>> registry = {
        {"send_email", "Email"}, {"print", "Send Email"}, {"send_email", "Send Email"}, {"send_email", "Send Email"}};
    std::vector<std::size_t> ran;
    std::vector<api::RecordCommandRun> runs;
    const api::RecordCommandRunner previous = api::setRecordCommandRunner([&](const api::RecordCommandRun &run) {
        for (std::size_t i = 0; i < registry.size(); ++i) {
            if (registry[i].first == run.id && registry[i].second == run.caption) {
                ran.push_back(i);
                runs.push_back(run);
                return true;
            }
        }
        return false;
    });
    QObject page;
    const miravolt_api::ObjectKey action = meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 42});
    testing_support::runTask(api::sendEmailForActionOrRequestOrReport(action, &page));
    ASSERT_EQ(ran, std::vector<std::size_t>{2});
    const api::RecordCommandRun &run = runs[0];
    EXPECT_EQ(run.context, &page);
    EXPECT_EQ(run.recordKey.type(), meta::RecordType::Command);
    EXPECT_EQ(run.recordKey.typeParameter(), "send_email");
    EXPECT_EQ(run.recordKey.objectKey().SerializeAsString(), action.SerializeAsString());
    EXPECT_EQ(run.record.recordKey(), run.recordKey);
    ASSERT_EQ(run.record.record()->value()->size(), 1u);
    EXPECT_TRUE(run.record.record()->value()->containsKey("ReportDataResult"));
    EXPECT_TRUE(run.record.record()->key().empty());

    // Without such a command nothing runs.
    api::setRecordCommandRunner([](const api::RecordCommandRun &) { return false; });
    testing_support::runTask(api::sendEmailForActionOrRequestOrReport(action, &page));
    api::setRecordCommandRunner(previous);
    EXPECT_EQ(ran.size(), 1u);
}

} // namespace
