// The look-up dialog of server-extension hooks: the request body's values, the reading of
// answers (malformed ones too), the group tables' rules, and the dialog against the fixture
// server's look-up routes.
#include "lists/datatable/custom_data_table.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "lists/look_up_dialog.h"
#include "lists/look_up_rules.h"

#include "api/helpers/info_notification.h"
#include "meta/keys/object_key.h"
#include "meta/records/change.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/api_decimal.h"
#include "meta/values/date_time_value.h"
#include "meta/values/date_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/key_value.h"
#include "meta/values/object_value.h"
#include "meta/values/record_value.h"
#include "meta/values/string_value.h"
#include "support/fake_preference_store.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/text_button.h"

#include "wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace lists;
using lists_testing::waitUntil;
using nlohmann::ordered_json;

// Look-ups are followed from record to choice. The rule tests turn field values into request JSON,
// parse answers, group rows and search them, without a dialog. The dialog tests start from
// options(), whose answer name picks the fixture server's route, wait with answered() until a
// table or a text is there, and then check the server's journal, the tables and the chosen value.
// Notifications are caught by posters that the fixture installs and puts back. The server is
// shared between tests, so the fixture resets it before each one.
std::shared_ptr<const miravolt_api::ObjectKey> keyOf(miravolt_api::ObjectType type, int id)
{
    return std::make_shared<const miravolt_api::ObjectKey>(meta::objectKeyFor(type, {.id = id}));
}

// The quarter second is there on purpose: the expected texts end in ".000", so the fraction must
// be dropped and not printed.
std::shared_ptr<const google::protobuf::Timestamp> stamp(std::int64_t seconds)
{
    auto time = std::make_shared<google::protobuf::Timestamp>();
    time->set_seconds(seconds);
    time->set_nanos(250'000'000);
    return time;
}

TEST(LookUpRulesTest, ValuesAsTheHookReceivesThem)
{
    const QByteArray zone = qgetenv("TZ");
    // The expected times are local times, so the zone is pinned to UTC: 1709544600 seconds is then
    // 09:30 on 4 March 2024. tzset makes the C library take up the change.
    qputenv("TZ", "UTC");
    tzset();
    auto place = std::make_shared<miravolt_api::GeographyData>();
    place->set_latitude(-33.5);
    place->set_longitude(151.25);
    // The wrapper type decides, not the content: the same place is an empty text inside an
    // ObjectValue and an object with two numbers inside a GeographyDataValue. Keys shrink to their
    // integer id, a date keeps its time part, and an empty date or decimal becomes zero and not
    // null.
    const std::pair<meta::ValuePtr, ordered_json> cases[] = {
        {std::make_shared<meta::StringValue>(""), ""},
        {std::make_shared<meta::StringValue>("Pump"), "Pump"},
        {meta::ObjectValue::of(std::shared_ptr<const miravolt_api::GeographyData>(place)), ""},
        {std::make_shared<meta::KeyValue>(keyOf(miravolt_api::ObjectType_Asset, 12)), 12},
        {std::make_shared<meta::HierarchyValue>(keyOf(miravolt_api::ObjectType_Location, 4)), 4},
        {std::make_shared<meta::GeographyDataValue>(place), ordered_json{{"latitude", -33.5}, {"longitude", 151.25}}},
        {std::make_shared<meta::DateTimeValue>(stamp(1709544600)), "2024-03-04T09:30:00.000"},
        {std::make_shared<meta::DateValue>(stamp(1709544600)), "2024-03-04T09:30:00.000"},
        {std::make_shared<meta::DateTimeValue>(), 0},
        {std::make_shared<meta::DecimalValue>(), 0.0},
        {std::make_shared<meta::DecimalValue>(std::make_shared<miravolt_api::Decimal>(*meta::ApiDecimal::fromDouble(2.5))), 2.5},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(lookUpJsonValue(value.get()), expected) << value->toString();
    // A null array means TZ was not set before, so it is removed again and not left behind as an
    // empty setting. The second tzset applies the restored zone for the tests that follow.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();

    const meta::RecordFieldMap stored{{"Status", std::make_shared<meta::StringValue>("Open")},
                                      {"Owner", std::make_shared<meta::StringValue>("Ann")},
                                      {"Cost", std::make_shared<meta::DecimalValue>()}};
    // One change of each sort against the stored fields: Status is cleared, Owner is updated, Cost
    // is left alone, and NotStored has no stored field to match.
    const meta::ChangeMap changes{{"Status", std::make_shared<meta::Cleared>()},
                                  {"Owner", std::make_shared<meta::Update>(std::make_shared<meta::StringValue>("Bo"))},
                                  {"NotStored", std::make_shared<meta::Update>(std::make_shared<meta::StringValue>("x"))}};
    const ordered_json current = extractCurrentValues(changes, stored);
    EXPECT_EQ(current, (ordered_json{{"Status", ""}, {"Owner", "Bo"}, {"Cost", 0.0}}))
        << "a clear is \"\", an update its value, a field not stored is not added";
    // The original values ignore the changes, so Status is still "Open" and Owner still "Ann".
    EXPECT_EQ(extractValues(stored), (ordered_json{{"Status", "Open"}, {"Owner", "Ann"}, {"Cost", 0.0}}));
    const ordered_json body = lookUpRequestBody("demo", 12, current, extractValues(stored));
    // ordered_json keeps the order of insertion, so collecting the keys checks the order of the
    // body as well as its content.
    std::vector<std::string> keys;
    for (const auto &item : body.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"username", "id", "current", "original"}));
}

TEST(LookUpRulesTest, AnswersAreCheckedAtEveryStep)
{
    // The second row has one cell for two columns and is still accepted. The "__Default" entry of
    // a cell becomes its isDefault mark.
    const LookUpAnswer table = readLookUpAnswer(QStringLiteral(
        R"({"RecordSet":{"columns":[{"caption":"Code","identity":true},{"caption":"__Default"}],
            "rows":[{"columns":[{"stringValue":"A"},{"__Default":true}]},{"group":1,"columns":[{"stringValue":null}]}]}})"));
    // The checks below read through the table, so the test must stop here if there is none.
    ASSERT_TRUE(table.table);
    EXPECT_EQ(table.table->rows.size(), 2u);
    EXPECT_TRUE(table.table->rows[0].cells[1].isDefault);
    EXPECT_FALSE(table.table->rows[1].cells[0].stringValue) << "a null text is no text";
    EXPECT_EQ(table.table->rows[1].group, 1);

    // An error may be a plain text or an object with a message; both end up as the answer's text,
    // with no table.
    const std::pair<const char *, const char *> texts[] = {
        {R"({"error":"No values"})", "No values"},
        {R"({"error":{"message":"Not configured"}})", "Not configured"},
    };
    for (const auto &[body, text] : texts) {
        const LookUpAnswer answer = readLookUpAnswer(QString::fromUtf8(body));
        EXPECT_FALSE(answer.table);
        EXPECT_EQ(answer.text, QString::fromUtf8(text));
    }
    // Each body breaks one step of the reading: no JSON, a wrong outer type, rows that are an
    // object, a number as cell text, a group that is a text or a fraction, an error without a
    // message, or neither known key. A single bad cell or group costs the whole table, and no part
    // of it is kept.
    const char *malformed[] = {
        "",
        "plain text",
        "[1, 2]",
        R"({"RecordSet":"a text"})",
        R"({"RecordSet":{"columns":[],"rows":{}}})",
        R"({"RecordSet":{"columns":[{"caption":"Code"}],"rows":[{"columns":[{"stringValue":7}]}]}})",
        R"({"RecordSet":{"columns":[{"caption":"Code","group":"one"}],"rows":[]}})",
        R"({"RecordSet":{"columns":[{"caption":"Code"}],"rows":[{"group":1.5,"columns":[]}]}})",
        R"({"error":{"text":"no message"}})",
        R"({"neither":1})",
    };
    for (const char *body : malformed) {
        const LookUpAnswer answer = readLookUpAnswer(QString::fromUtf8(body));
        EXPECT_FALSE(answer.table) << body;
        EXPECT_EQ(answer.text, unreadableLookUpAnswerText) << body;
    }
    // The 64 nested arrays sit inside the outer object, which makes 65 levels. The error text in
    // front would be readable by itself, so the depth alone causes the refusal.
    const QString deep = QStringLiteral(R"({"error":"No values","more":)") + QString(64, u'[') + QString(64, u']') +
                         QStringLiteral("}");
    EXPECT_EQ(readLookUpAnswer(deep).text, unreadableLookUpAnswerText) << "more than 64 levels";
}

TEST(LookUpRulesTest, GroupsWidthsSearchAndTheCombinedChoice)
{
    const std::vector<LookUpRow> rows{{2, {{QStringLiteral("b")}}}, {0, {{QStringLiteral("a")}}}, {2, {{QStringLiteral("c")}}}};
    // The rows arrive with groups 2, 0, 2. The map sorts the groups, while "b" stays ahead of "c"
    // in group 2 as in the answer.
    const std::map<int, std::vector<LookUpRow>> groups = groupRows(rows);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.begin()->first, 0) << "groups ascending";
    EXPECT_EQ(groups.at(2)[1].cells[0].text(), "c") << "answer order within a group";
    // The parts are joined by group number and not by the order in which they are written: group 0
    // gives "P-200", then group 1 "DN80".
    EXPECT_EQ(getCombinedString({{1, "DN80"}, {0, "P-200"}}), "P-200-DN80");

    // The arguments are the column's index and the number of columns. The first column gets 150
    // even in a small table; a middle one gets 200 once there are five; no value means the width
    // is automatic.
    EXPECT_EQ(lookUpColumnWidth(0, 3), 150.0);
    EXPECT_FALSE(lookUpColumnWidth(1, 4).has_value()) << "fewer than five: automatic";
    EXPECT_EQ(lookUpColumnWidth(1, 5), 200.0);
    EXPECT_FALSE(lookUpColumnWidth(4, 5).has_value()) << "the last automatic";
    // The flagged column is the identity; when none is flagged, column 0 stands in for it.
    EXPECT_EQ(identityColumnOf({{"A"}, {"B", 0, true}}), 1);
    EXPECT_EQ(identityColumnOf({{"A"}, {"B"}}), 0);

    // Row 0 matches in its first cell, row 1 in its second, and row 2 has no text at all.
    const std::vector<LookUpRow> parts{{0, {{QStringLiteral("Pump Seal")}, {std::nullopt}}},
                                       {0, {{QStringLiteral("Valve")}, {QStringLiteral("pumping")}}},
                                       {0, {{std::nullopt}}}};
    EXPECT_EQ(lookUpSearch(parts, "PUMP"), (std::vector<int>{0, 1})) << "compared in lower case";
    EXPECT_EQ(lookUpSearch(parts, "valve"), (std::vector<int>{1}));
    // An empty search keeps all rows, including the one without text, which no other search can
    // find.
    EXPECT_EQ(lookUpSearch(parts, ""), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(lookUpSearch(parts, "x").empty()) << "a cell without text never matches";
}

class LookUpDialogTest : public ::testing::Test {
protected:
    LookUpDialogTest() { server.reset(); }
    ~LookUpDialogTest() override
    {
        // The posters installed below hold a pointer to this fixture, so the earlier ones must be
        // back before it is gone.
        api::setInfoNotificationPoster(previousInfo);
        meta::setNotificationPoster(previousError);
    }

    // The setting decides which kind of table the dialog builds, so the tests call this before
    // creating one. The wait lets the update finish first.
    void resizableTables(bool on)
    {
        testing_support::runTask(
            meta::setSetting.dispatch(meta::ISettingPtr(meta::showResizableColumnsDatatable()->update(on))).wait());
    }

    // The answer name becomes the last part of the hook's address. The record has a pending clear
    // on Site, so its current and original values differ in the request: empty against "North".
    LookUpDialogOptions options(const QString &answer, int id = 12)
    {
        LookUpDialogOptions options;
        options.extensionConfiguration.set_hookdescription("Choose a part");
        options.extensionConfiguration.set_hookurl(
            server.baseUrl().resolved(QUrl(QStringLiteral("/hooks/lookup/") + answer)).toString().toStdString());
        options.onSelected = [this](QString value) { chosen.push_back(value); };
        const meta::RecordFieldMap stored{{"Description", std::make_shared<meta::StringValue>("Pump 12")},
                                          {"Site", std::make_shared<meta::StringValue>("North")}};
        const meta::ChangeMap changes{{"Site", std::make_shared<meta::Cleared>()}};
        // The values are captured by copy because the function is called after this method has
        // returned. An id of 0 makes a record that is still new.
        options.record = [id, stored, changes] {
            return meta::Record(meta::RecordKey(meta::RecordType::Object, *keyOf(miravolt_api::ObjectType_Asset, id)),
                                std::make_shared<const meta::RecordValue>(stored, ""), meta::Revision(), changes);
        };
        return options;
    }

    // While loading there is neither a table nor a text, so either one means that the request has
    // ended, with success or not.
    bool answered(LookUpDialog &dialog)
    {
        return waitUntil([&] { return dialog.tables() || !dialog.answerText().isEmpty(); });
    }

    // The order of these members matters: the settings store is built on the preferences, and the
    // session on the server. They are taken down in reverse.
    testing_support::FakePreferenceStore preferences;
    meta::ScopedSettingsStore settings{preferences};
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    // Signed in to the services too: the request carries the profile's user name.
    testing_support::ScopedSession session{servicesSession(server)};

    // A static function, because it runs while the fixture's members are still being set up and so
    // must not lean on them. It adds the services profile to a connected session.
    static api::SessionModel servicesSession(testing_support::FixtureServer &server)
    {
        const api::SessionModel base = testing_support::connectedSessionModel(server.baseUrl(), server.apiToken(), {});
        return testing_support::withServicesProfile(base, base.apiSession()->fields());
    }
    // These lists stand before the posters, as members are initialised in order and the posters
    // write into them.
    std::vector<QString> chosen;
    std::vector<QString> infos;
    std::vector<std::string> errors;
    // The initialiser does two things: it installs the catching poster and keeps the one it
    // replaced for the destructor.
    api::InfoNotificationPoster previousInfo =
        api::setInfoNotificationPoster([this](const api::InfoNotification &n) { infos.push_back(n.message); });
    // A notification may come without an error, or with one that has no message; both are recorded
    // as an empty text.
    meta::NotificationPoster previousError = meta::setNotificationPoster(
        [this](const meta::UnknownErrorNotification &n) { errors.push_back(n.error ? n.error->message().value_or("") : ""); });
};

TEST_F(LookUpDialogTest, OneGroupPostsTheRecordAndHandsOnTheChosenValue)
{
    resizableTables(false);
    LookUpDialog dialog(options(QStringLiteral("one-group")));
    dialog.show();
    EXPECT_EQ(dialog.title()->text(), "Choose a part");
    // The expected size is taken from the actual screen, 70 percent of its width and 80 of its
    // height. On a 1000 by 800 area that is 700 by 640.
    const QSize screen = dialog.screen()->availableSize();
    EXPECT_EQ(dialog.size(), QSize(std::lround(screen.width() * 0.7), std::lround(screen.height() * 0.8)));
    ASSERT_TRUE(answered(dialog));
    // The journal lists what the server received, so this checks the request as sent and not what
    // the dialog believes it sent.
    const QJsonArray calls = server.journal(QStringLiteral("POST /hooks/lookup/one-group"));
    ASSERT_EQ(calls.size(), 1) << "opening sends one request";
    const QJsonObject body = calls[0].toObject().value("request").toObject();
    // QJsonObject returns its keys sorted, so this shows which keys are present; their order in
    // the body is checked in the rules test.
    EXPECT_EQ(body.keys(), (QStringList{"current", "id", "original", "username"}));
    EXPECT_EQ(body.value("id").toInt(), 12);
    EXPECT_EQ(body.value("username").toString(), "demo@harbourside.test");
    EXPECT_EQ(body.value("current").toObject().value("Site").toString(), "") << "the clear";
    EXPECT_EQ(body.value("original").toObject().value("Site").toString(), "North");

    LookUpDialogDataTable *tables = dialog.tables();
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->tables().size(), 1u);
    EXPECT_FALSE(tables->combinedBox()) << "one group: no combined box";
    BuildSingleTable *single = tables->tables()[0];
    ASSERT_TRUE(single->customTable()) << "the plain table while the resizable one is off";
    EXPECT_EQ(single->customTable()->dataSource()->columnCount(), 3) << "__Default is not shown";
    // The default row is chosen after the table is shown, not at once, so the test polls for it.
    // Index 1 is the second row of the answer.
    EXPECT_TRUE(waitUntil([&] { return single->chosenRow() == 1; })) << "the default row is chosen when shown";
    EXPECT_FALSE(tables->okButton()->isDisabled());
    EXPECT_EQ(single->searchField()->placeholderText(), "Filter item");
    testing_support::saveScreenshot(&dialog, "look_up_one_group");

    // Searching drops the choice, since the chosen row may no longer be in view, and Ok is
    // disabled with it.
    single->searchField()->setText("valve");
    EXPECT_FALSE(single->chosenRow()) << "typing clears the choice";
    EXPECT_TRUE(tables->okButton()->isDisabled());
    // The shown rows are given by their index in the answer: the one match is still row 2 although
    // it is now the first in view.
    EXPECT_EQ(single->shownRows(), std::vector<int>{2});
    single->searchField()->setText("");
    EXPECT_EQ(single->shownRows().size(), 3u);
    // A new choice is needed, because emptying the search brings back the rows but is not relied
    // on to bring back the selection.
    single->changeSelectedRow(0);
    QTest::mouseClick(tables->okButton(), Qt::LeftButton);
    EXPECT_EQ(chosen, std::vector<QString>{"P-100"});
    EXPECT_FALSE(dialog.isVisible()) << "Ok closes the dialog";
}

TEST_F(LookUpDialogTest, TwoGroupsCombineTheirChoicesInTheResizableTables)
{
    resizableTables(true);
    LookUpDialog dialog(options(QStringLiteral("two-groups")));
    // A fixed size is set instead of the share of the screen.
    dialog.resize(1200, 700);
    dialog.show();
    ASSERT_TRUE(answered(dialog));
    LookUpDialogDataTable *tables = dialog.tables();
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->tables().size(), 2u);
    ASSERT_TRUE(tables->combinedBox());
    EXPECT_EQ(tables->combinedBox()->size(), QSize(500, 40));
    BuildSingleTable *first = tables->tables()[0];
    BuildSingleTable *second = tables->tables()[1];
    ASSERT_TRUE(first->grid());
    // Resizing stays off although the resizable table is in use: the setting picks the table, and
    // the number of groups decides whether columns can be dragged.
    EXPECT_FALSE(first->grid()->options().allowColumnsResizing) << "resizing only with one group";
    EXPECT_TRUE(first->grid()->options().lastColumnFill);
    EXPECT_TRUE(first->grid()->options().measureRowHeights);
    // Each group has its own default row, and both must be chosen before the combined text is
    // complete: "P-200" from the first and "DN80" from the second.
    EXPECT_TRUE(waitUntil([&] { return tables->allChosen(); })) << "both default rows";
    EXPECT_EQ(tables->combinedText()->text(), "P-200-DN80");
    EXPECT_TRUE(tables->combinedCheck()->isVisible());
    EXPECT_FALSE(tables->okButton()->isDisabled());
    testing_support::saveScreenshot(&dialog, "look_up_two_groups");

    // Typing in the second table clears the choice of that table alone. That is enough to disable
    // Ok and hide the check mark.
    second->searchField()->setText("100");
    EXPECT_TRUE(tables->okButton()->isDisabled()) << "Ok waits for a choice in every group";
    EXPECT_FALSE(tables->combinedCheck()->isVisible());
    // One new choice completes the text again as "P-200-DN100"; the first table's part was kept
    // all along.
    second->changeSelectedRow(0);
    EXPECT_EQ(tables->combinedText()->text(), "P-200-DN100");
    QTest::mouseClick(tables->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(chosen.empty()) << "Cancel hands nothing on";
    // Cancel also empties the collected choices, so none is left after the dialog has closed.
    EXPECT_TRUE(tables->choices()->values().empty());
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(LookUpDialogTest, MessagesErrorsAndUnreadableAnswers)
{
    struct Case {
        const char *answer;
        bool table;
        const char *text;
        const char *info;
        const char *error;
    };
    // A null info or error means that the case does not check that list; it does not claim that
    // the list stays empty. The first case has a table and a message together, and its answer text
    // is empty.
    const Case cases[] = {
        {"message", true, "", "Values from the demo hook", nullptr},
        {"error-text", false, "No values for this record", nullptr, "No values for this record"},
        {"error-object", false, "The hook is not configured", nullptr, "The hook is not configured"},
        {"not-json", false, "The look-up service gave an answer that cannot be read.", nullptr,
         "error forming request body"},
        {"wrong-types", false, "The look-up service gave an answer that cannot be read.", nullptr, nullptr},
        {"wrong-cell", false, "The look-up service gave an answer that cannot be read.", nullptr, nullptr},
        {"empty", false, "The look-up service gave an answer that cannot be read.", nullptr, "error forming request body"},
    };
    for (const Case &c : cases) {
        // The lists belong to the fixture and live through the whole loop, so they are emptied
        // before each dialog; otherwise the exact comparisons would see earlier messages.
        infos.clear();
        errors.clear();
        LookUpDialog dialog(options(QString::fromUtf8(c.answer)));
        dialog.show();
        ASSERT_TRUE(answered(dialog)) << c.answer;
        // Table and text exclude each other in these cases, and both are checked so that a
        // half-read answer would show.
        EXPECT_EQ(dialog.tables() != nullptr, c.table) << c.answer;
        EXPECT_EQ(dialog.answerText(), QString::fromUtf8(c.text)) << c.answer;
        if (c.info) {
            EXPECT_EQ(infos, std::vector<QString>{QString::fromUtf8(c.info)}) << c.answer;
        }
        if (c.error) {
            EXPECT_EQ(errors, std::vector<std::string>{c.error}) << c.answer;
        }
    }
}

TEST_F(LookUpDialogTest, GuardLoadingAndRefresh)
{
    // This dialog is never shown, and still it has its answer: the work starts when it is created.
    // Id 0 marks a new record, which is turned away before a request is sent.
    LookUpDialog fresh(options(QStringLiteral("one-group"), 0));
    ASSERT_TRUE(answered(fresh));
    EXPECT_EQ(fresh.answerText(), "Invalid session or record data!");
    EXPECT_TRUE(server.journal(QStringLiteral("POST /hooks/lookup/one-group")).isEmpty()) << "a new record never asks";

    LookUpDialog dialog(options(QStringLiteral("message")));
    // This is checked straight after creation, before events are processed and an answer can
    // arrive.
    EXPECT_TRUE(dialog.answerView() && dialog.answerView()->objectName() == "lookUpLoading") << "Loading ... first";
    dialog.show();
    ASSERT_TRUE(answered(dialog));
    // The layout follows the new size once events run, and the journal must still hold the one
    // request from opening.
    dialog.resize(dialog.width() - 50, dialog.height() - 50);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.journal(QStringLiteral("POST /hooks/lookup/message")).size(), 1) << "resizing sends nothing";
    // The message from the first answer is dropped, so the single entry awaited below can only
    // come from the refresh.
    infos.clear();
    // F5 sends the request again. Journal, notification and table are awaited one by one, since
    // they need not appear at the same moment.
    QTest::keyClick(&dialog, Qt::Key_F5);
    EXPECT_TRUE(waitUntil([&] { return server.journal(QStringLiteral("POST /hooks/lookup/message")).size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return infos.size() == 1; })) << "the refresh's notifications show";
    EXPECT_TRUE(waitUntil([&] { return dialog.tables() != nullptr; }));
    // The dialog's own count agrees with the journal: one request on opening and one for the
    // refresh.
    EXPECT_EQ(dialog.requestsSent(), 2);
}

} // namespace
