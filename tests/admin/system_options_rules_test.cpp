// The system options page without a display: the cards each user sees, the search over a
// small Settings form holding the cards' groups, and the page state's load, card taps, result
// taps and the way back to the grid, over a Settings record the test answers by hand.
#include "admin/system_options_rules.h"
#include "admin/system_options_state.h"

#include "form/shared_field_filter.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <gtest/gtest.h>

namespace system_options_rules_test {

using admin::SettingsFormGroup;
using admin::SystemOptionsState;

// Keeps the cards' order and repeats, so one list comparison checks which cards are there and
// where they stand, and a failing test prints their titles.
QStringList titlesOf(const std::vector<admin::SettingsCard> &cards)
{
    QStringList titles;
    for (const admin::SettingsCard &card : cards)
        titles << card.title;
    return titles;
}

// The groups of a small Settings form: one per card, "device_preferences" among them (the
// shipped form has none), a field without a caption and a group no card lists.
const std::vector<SettingsFormGroup> &formGroups()
{
    // Built on the first call and shared by the tests as const. The order of the groups matters:
    // the search is expected to answer in this order, as the "MAX" case shows with "Max user
    // recent item count" before "Max code".
    static const std::vector<SettingsFormGroup> groups {
        { "personal_preferences", { "Max user recent item count", "" } },
        { "device_preferences", { "Default map projection" } },
        { "system_options_setting", { "Support email", "Max code" } },
        { "actions_settings", { "Default action priority" } },
        { "calendar_options", { "First day of week" } },
        { "trim_options_view", { "Trim server" } },
        { "unlisted_group", { "Max secret" } },
    };
    return groups;
}

// Gives one string per entry, even when the key is absent: QVariantMap then answers an invalid
// QVariant, whose toString() is empty. An entry that stands for a whole group has no caption and
// so shows up as "", which the card tap test counts on.
QStringList field(const QList<QVariantMap> &entries, const char *key)
{
    QStringList values;
    for (const QVariantMap &entry : entries)
        values << entry.value(QString::fromLatin1(key)).toString();
    return values;
}

TEST(SettingsCardsTest, NonAdministratorsSeeTheTwoPreferenceCardsAndTrimOptionsNeedItsFlag)
{
    const QStringList everyone { "Personal Preferences", "Device Preferences" };
    // The first flag offers the Trim Options card, the second tells whether the user is an
    // administrator. With the trim flag set and no administrator, the two preference cards still
    // have to be the whole answer.
    EXPECT_EQ(titlesOf(admin::visibleSettingsCards(admin::settingsCards(true), false)), everyone);
    EXPECT_EQ(titlesOf(admin::visibleSettingsCards(admin::settingsCards(false), true)),
        (QStringList { "Personal Preferences", "Device Preferences", "System Options", "Actions, Defects and Requests",
            "User Fields", "Calendar Options", "Extensions" }));
    // Counted from the list above: Calendar Options stands at 5 and Extensions at 6, so the flag
    // has to put Trim Options between them. A missing card would give -1.
    EXPECT_EQ(titlesOf(admin::visibleSettingsCards(admin::settingsCards(true), true)).indexOf("Trim Options"), 6);
}

TEST(SearchFieldsTest, FindsCaptionsUnderTheFirstVisibleCardOfTheirGroup)
{
    // Both lists are made without the Trim Options card. The "trim" case rests on this: the form
    // does hold the caption "Trim server", but no card in the list leads to its group.
    const auto admin = admin::visibleSettingsCards(admin::settingsCards(false), true);
    const auto user = admin::visibleSettingsCards(admin::settingsCards(false), false);
    struct Case {
        const char *name;
        std::vector<admin::SettingsCard> cards;
        QString query;
        QStringList captions;
        QStringList cardTitles;
    };
    // Three captions of the form contain "max", in personal_preferences, system_options_setting
    // and unlisted_group. The administrator gets the first two, because no card lists the third
    // group; another user gets just the first. The empty query needs its own rule, since every
    // caption contains the empty string.
    const Case cases[] = {
        { "a group of two cards is found under the first", admin, "projection", { "Default map projection" },
            { "Personal Preferences" } },
        { "ignoring case, over every group in order", admin, "MAX", { "Max user recent item count", "Max code" },
            { "Personal Preferences", "System Options" } },
        { "a non-administrator finds only the two cards' fields", user, "max", { "Max user recent item count" },
            { "Personal Preferences" } },
        { "a group of an absent card is not found", admin, "trim", {}, {} },
        { "no caption matches", admin, "no such field", {}, {} },
        { "an empty query finds nothing", admin, "", {}, {} },
    };
    for (const Case &c : cases) {
        const QList<QVariantMap> entries = admin::searchFields(formGroups(), c.cards, c.query);
        // Captions and card titles are compared as two parallel lists, so an entry with the right
        // caption under the wrong card fails the second check. EXPECT lets the remaining cases
        // run, and the case's name tells which one failed.
        EXPECT_EQ(field(entries, "caption"), c.captions) << c.name;
        EXPECT_EQ(field(entries, "cardTitle"), c.cardTitles) << c.name;
        // An entry found by its caption names its group under two keys that must agree. The card
        // click's entries in the next test are compared as whole maps and have no formId.
        for (const QVariantMap &entry : entries)
            EXPECT_EQ(entry.value("formId"), entry.value("groupName")) << c.name;
    }
    EXPECT_TRUE(admin::searchFields({}, admin, "max").isEmpty()) << "a form without items";
}

TEST(SearchFieldsTest, ACardClickListsEachGroupOfTheCardThenItsNonEmptyCaptions)
{
    const auto cards = admin::visibleSettingsCards(admin::settingsCards(false), true);
    // The last argument changes what the query means: it is taken as a card's title instead of a
    // part of a caption. No caption of the form contains "Personal Preferences", so the entries
    // can come from the card alone.
    const QList<QVariantMap> entries = admin::searchFields(formGroups(), cards, "Personal Preferences", true);
    // Whole maps are compared, so an extra key fails as well as a missing one. Each group opens
    // with an entry that has no caption, followed by one entry per caption. The empty caption in
    // personal_preferences gets no entry, and device_preferences stays under the clicked card
    // although a card of its own exists.
    const QList<QVariantMap> expected {
        { { "groupName", "personal_preferences" }, { "cardTitle", "Personal Preferences" } },
        { { "caption", "Max user recent item count" }, { "cardTitle", "Personal Preferences" },
            { "groupName", "personal_preferences" } },
        { { "groupName", "device_preferences" }, { "cardTitle", "Personal Preferences" } },
        { { "caption", "Default map projection" }, { "cardTitle", "Personal Preferences" },
            { "groupName", "device_preferences" } },
    };
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(admin::searchFields(formGroups(), cards, "No Such Card", true).isEmpty());
    // Unlike "No Such Card", Extensions is a visible card. The answer is empty here because none
    // of its groups is in the form.
    EXPECT_EQ(admin::searchFields(formGroups(), cards, "Extensions", true), QList<QVariantMap> {})
        << "the form holds no group of the card";
}

// A Settings record, another message, or a failure, answered when the test says so.
struct HeldSettings {
    // Completed by the test after start(), which leaves room to look at the state while the fetch
    // is still waiting.
    meta::Completion<meta::Result<SystemOptionsState::MessagePtr>> answer;
    // Counts the fetches begun, not those answered, so a second request shows even while the first
    // is pending.
    int calls = 0;
    bool admin = true;
    bool trim = true;

    // The services capture this object and read its fields when called. A HeldSettings must
    // therefore outlive the state built from it, which the tests get by declaring it first, and a
    // flag such as trim can be changed before the state asks for it.
    SystemOptionsState::Services services()
    {
        return {
            .fetchSettings = [this]() -> QCoro::Task<meta::Result<SystemOptionsState::MessagePtr>> {
                ++calls;
                // The local copy lives in the coroutine's frame, whereas the captured pointer
                // lives in the lambda. Nothing after the suspension reads through the capture. The
                // copy still receives what the test later completes through the answer field.
                const meta::Completion<meta::Result<SystemOptionsState::MessagePtr>> waiting = answer;
                co_return co_await waiting;
            },
            .formGroups = [] { return formGroups(); },
            .applicationAdmin = [this] { return admin; },
            .trimDocumentsAvailable = [this] { return trim; },
        };
    }
};

// mutable_usetrimdocuments() creates the wrapper message, so the flag is present in the record
// even when its value is false. A record with the flag set to false is thus different from one
// that leaves it out.
std::shared_ptr<const miravolt_api::SettingsRecord> settingsRecord(bool useTrim)
{
    auto record = std::make_shared<miravolt_api::SettingsRecord>();
    record->mutable_usetrimdocuments()->set_value(useTrim);
    return record;
}

TEST(SystemOptionsStateTest, TheRecordIsFetchedOnceAndTheCardsFollowTheTrimFlagOfRecordAndServer)
{
    // The tuples hold the record's flag, the server's answer and whether the card is shown. The
    // card needs both: true with true shows it, and either one being false hides it.
    for (const auto &[useTrim, server, shown] :
        { std::tuple { true, true, true }, std::tuple { false, true, false }, std::tuple { true, false, false } }) {
        HeldSettings held;
        held.trim = server;
        // Made before start(), so that whatever the state prints from the first request on is
        // caught.
        meta::ConsoleCapture console;
        SystemOptionsState state(held.services());
        int loaded = 0;
        QObject::connect(&state, &SystemOptionsState::recordLoaded, [&] { ++loaded; });
        state.start();
        // The second call comes while the first request is still unanswered, so no loaded record
        // can be what stops it from fetching again.
        state.start();
        EXPECT_EQ(held.calls, 1);
        // Without a record the cards are absent, which is not the same as an empty list. A page
        // can tell loading from having nothing to show.
        EXPECT_FALSE(state.cards());
        held.answer.complete(meta::Result<SystemOptionsState::MessagePtr>::success(settingsRecord(useTrim)));
        // Lets the waiting fetch resume and run to its end before its effects are read.
        testing_support::processPendingEvents();
        // ASSERT, because the checks below dereference the cards.
        ASSERT_TRUE(state.cards());
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(titlesOf(*state.cards()).contains("Trim Options"), shown) << useTrim << server;
        // The printed value is the record's own flag, not the combined decision. In the third case
        // the line says true although the server's answer hides the card.
        EXPECT_TRUE(console.contains(useTrim ? "useTrimDocuments: true" : "useTrimDocuments: false")) << console.text();
        EXPECT_TRUE(console.contains("_initialSettingsRecord: miravolt_api.SettingsRecord"));
    }
}

TEST(SystemOptionsStateTest, AFailureOrAnotherAnswerIsPrintedAndKeepsThePageLoading)
{
    using Answer = meta::Result<SystemOptionsState::MessagePtr>;
    // The two ways a load can go wrong: a result that holds an error, and a success that carries a
    // message of another type. The string is the type name expected at the end of the printed
    // line.
    const std::pair<Answer, std::string> cases[] = {
        { Answer(std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found, "gone")), "Err" },
        { Answer::success(std::make_shared<const miravolt_api::AssetRecord>()), "AssetRecord" },
    };
    for (const auto &[answer, type] : cases) {
        HeldSettings held;
        meta::ConsoleCapture console;
        SystemOptionsState state(held.services());
        std::vector<meta::FailurePtr> told;
        QObject::connect(
            &state, &SystemOptionsState::loadFailed, [&](const meta::FailurePtr &f) { told.push_back(f); });
        state.start();
        held.answer.complete(answer);
        testing_support::processPendingEvents();
        ASSERT_EQ(told.size(), 1u) << "the page is told, to show it";
        // Only the first case has an error to hand on, and the page must receive that same one.
        // For the other message the result holds none, so just the single notice is checked.
        if (answer.error()) {
            EXPECT_EQ(told.front(), answer.error());
        }
        EXPECT_FALSE(state.cards());
        EXPECT_FALSE(state.initialRecord());
        EXPECT_TRUE(console.contains("Failed to fetch SettingsRecord or unexpected result: " + type)) << console.text();
    }
}

TEST(SystemOptionsStateTest, CardAndResultTapsReplaceTheSharedFilterAndTheCrumbEmptiesEverything)
{
    HeldSettings held;
    SystemOptionsState state(held.services());
    state.start();
    held.answer.complete(meta::Result<SystemOptionsState::MessagePtr>::success(settingsRecord(false)));
    testing_support::processPendingEvents();
    // Fetched once and used until the end. If a tap put a new filter object in place of this one,
    // neither the entries read nor the changes counted below would follow.
    const form::SharedFieldFilter *filter = state.fieldFilter().get();
    int told = 0;
    QObject::connect(filter, &form::SharedFieldFilter::changed, [&] { ++told; });

    state.onSettingCardTap("System Options");
    EXPECT_EQ(state.selected(), "System Options");
    // The leading "" is the entry for the group itself, which has no caption; the group's two
    // captions follow it.
    EXPECT_EQ(field(filter->entries(), "caption"), (QStringList { "", "Support email", "Max code" }));

    state.setSearchText("code");
    // "code" occurs in "Max code" alone. ASSERT guards the front() calls below, which need a
    // non-empty list.
    ASSERT_EQ(state.searchResults().size(), 1);
    state.onResultTap(state.searchResults().front());
    EXPECT_EQ(state.selected(), "System Options");
    // The card tap had left three entries. The result tap must replace them, not add a fourth.
    EXPECT_EQ(filter->entries(), QList<QVariantMap> { state.searchResults().front() }) << "the one entry is the filter";

    state.backToGrid();
    EXPECT_EQ(state.selected(), "Settings");
    EXPECT_EQ(state.searchText(), "");
    EXPECT_TRUE(filter->entries().isEmpty());
    // One change each for the card tap, the result tap and the way back. Setting the search text
    // does not touch the filter.
    EXPECT_EQ(told, 3) << "one filter, changed in place";
}

} // namespace system_options_rules_test
