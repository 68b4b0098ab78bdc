// The e-mail offers of a new action and of an action made from a new defect: the settings,
// flags and API versions that ask, send or do nothing, their order, and the defect's related
// action read afresh from the fixture server.
#include "pages/email_offers.h"

#include "lists/cached_page.h"
#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/async.h"
#include "meta/settings/settings_service.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "query/context_query.h"
#include "support/fake_preference_store.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using testing_support::FixtureServer;
using testing_support::processPendingEvents;
using testing_support::runTask;

// System settings are read from the organisation's cached settings; a test puts the entry
// there (or takes it out).
void setSetting(const std::string &key, std::optional<std::string> value)
{
    meta::SettingsService::futureValue({}).replaceState([&](const std::optional<meta::SettingsState> &previous) {
        // Starts from the settings already cached, or from an empty state if there are none, so
        // other entries stay as they were.
        meta::SettingsState state = previous.value_or(meta::SettingsState{});
        // Removing the old entry first keeps the key unique. With no new value the entry stays
        // out, which is how a test gets an absent setting instead of an empty one.
        std::erase_if(state.settings, [&](const SystemSetting &entry) { return entry.key() == key; });
        if (value) {
            SystemSetting entry;
            entry.set_key(key);
            entry.set_value(*value);
            state.settings.push_back(entry);
        }
        return std::optional(state);
    });
}
// These are setting keys. The parameters of page and a member of Case reuse the names for flags,
// and hide the strings inside those scopes.
const std::string newAction = "SendEmailWhenActionCreated";
const std::string fromDefect = "SendEmailWhenActionCreatedFromNewDefect";

class EmailOffersTest : public testing::Test {
protected:
    // The server is shared between tests, so it is reset before each one. Otherwise requests
    // counted in its journal could come from an earlier test.
    EmailOffersTest() { server.reset(); }

    pages::EmailOfferPage page(bool newAction, bool fromDefect, ObjectKey key)
    {
        return {.context = &window,
                .objectKey = std::move(key),
                .isNewAction = newAction,
                .shouldSendEmailWhenActionIsCreatedFromNewDefect = fromDefect};
    }

    testing_support::TempAppData appData;
    FixtureServer &server = FixtureServer::shared();
    // Members are built in the order they are declared, so the store must stay above the scoped
    // settings that refer to it.
    testing_support::FakePreferenceStore preferences;
    meta::ScopedSettingsStore settings{preferences};
    meta::ScopedFutureValueStore futures;
    QWidget window;
    std::vector<QString> asked;
    std::vector<std::string> sent;
    bool confirm = true;
    // Replaces sending and asking with recorders for as long as the fixture lives. Their lambdas
    // use asked, sent and confirm, so this member stays below them and is destroyed first. confirm
    // is read when the question is put, which lets a test change the answer between runs.
    pages::ScopedEmailOfferDependencies dependencies{{
        .send = [this](ObjectKey key, QObject *) -> QCoro::Task<void> {
            sent.push_back(meta::objectKeyString(key));
            co_return;
        },
        .ask = [this](QWidget *, QString question) -> QCoro::Task<bool> {
            asked.push_back(question);
            co_return confirm;
        },
    }};
};

TEST_F(EmailOffersTest, TheNewActionOfferFollowsTheSettingTheFlagAndTheServer)
{
    struct Case {
        const char *name;
        std::optional<std::string> setting;
        bool newAction;
        std::string apiVersion;
        bool confirm;
        bool asks;
        bool sends;
    };
    // 4.1.22 and 4.1.21 sit on either side of the version gate, both with the setting "Yes". In
    // rows that expect no question, confirm is true, so a question asked by mistake would also
    // send and be noticed twice.
    const std::vector<Case> cases{
        {"yes sends without asking", "Yes", true, "4.1.22", true, false, true},
        {"no does nothing", "No", true, "4.4.3", true, false, false},
        {"absent does nothing", std::nullopt, true, "4.4.3", true, false, false},
        {"other text asks; confirm sends", "Ask", true, "4.4.3", true, true, true},
        {"other text asks; cancel keeps", "Maybe", true, "4.4.3", false, true, false},
        {"older server never runs", "Yes", true, "4.1.21", true, false, false},
        {"not a new action never asks", "Ask", false, "4.4.3", true, false, false},
    };
    const ObjectKey action = meta::objectKeyFor(ObjectType_Action, {.id = 9});
    for (const Case &c : cases) {
        testing_support::FixtureSession session(server, {.apiVersion = c.apiVersion});
        setSetting(newAction, c.setting);
        // All rows run on one fixture, so what the previous row recorded has to be cleared first.
        asked.clear();
        sent.clear();
        confirm = c.confirm;
        runTask(pages::sendEmailForNewAction(page(c.newAction, false, action)));
        EXPECT_EQ(asked, c.asks ? std::vector<QString>{pages::newActionEmailQuestion} : std::vector<QString>{}) << c.name;
        EXPECT_EQ(sent, c.sends ? std::vector<std::string>{"Action(9)"} : std::vector<std::string>{}) << c.name;
    }
}

TEST_F(EmailOffersTest, TheDefectOfferSendsForTheRelatedActionReadAfresh)
{
    // No API gate for this offer.
    testing_support::FixtureSession session(server, {.apiVersion = "4.1.21"});
    setSetting(fromDefect, "Ask");
    const ObjectKey defect2 = meta::objectKeyFor(ObjectType_Defect, {.id = 2});

    // A list of the same query cached earlier (before the action existed) does not answer.
    const query::ContextQuery related =
        query::ContextQuery::forContext(pages::relatedActionsContext, {.parameterObjectKey = defect2});
    // The cached page is an empty result under the very key of the query. If it were used, no
    // action would be found and nothing sent, so the "Action(4)" below proves that the server was
    // asked.
    lists::cachedPage(related.key(), related).replaceState([](const std::optional<lists::CachedPage> &) {
        return std::optional<lists::CachedPage>(std::make_shared<const FindResult>());
    });

    runTask(pages::sendEmailWhenActionIsCreatedFromNewDefect(page(false, true, defect2)));
    EXPECT_EQ(asked, std::vector<QString>{pages::actionFromDefectEmailQuestion});
    EXPECT_EQ(sent, std::vector<std::string>{"Action(4)"});
    EXPECT_EQ(server.journal(QStringLiteral("ViewService/Find")).size(), 1);

    // Cancel sends nothing and loads nothing; an empty list or a failed load sends nothing.
    sent.clear();
    confirm = false;
    runTask(pages::sendEmailWhenActionIsCreatedFromNewDefect(page(false, true, defect2)));
    EXPECT_TRUE(sent.empty());
    // The count is still 1, so the question comes before the load and a refusal costs no request.
    EXPECT_EQ(server.journal(QStringLiteral("ViewService/Find")).size(), 1);
    confirm = true;
    runTask(pages::sendEmailWhenActionIsCreatedFromNewDefect(page(false, true, meta::objectKeyFor(ObjectType_Defect, {.id = 99}))));
    EXPECT_TRUE(sent.empty());
    // The fault affects the next load. The later "Yes" run for the same defect gets its action
    // again.
    server.injectFault({{"method", "ViewService/Find"}, {"kind", "status"}, {"code", "internal"}});
    runTask(pages::sendEmailWhenActionIsCreatedFromNewDefect(page(false, true, defect2)));
    EXPECT_TRUE(sent.empty());

    // "Yes" sends without asking; without the flag nothing happens.
    asked.clear();
    setSetting(fromDefect, "Yes");
    runTask(pages::sendEmailWhenActionIsCreatedFromNewDefect(page(false, true, defect2)));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(sent, std::vector<std::string>{"Action(4)"});
    // The flag for a new action does not stand in for the flag of this offer: with the second one
    // false, the list of sent mails does not grow.
    runTask(pages::sendEmailWhenActionIsCreatedFromNewDefect(page(true, false, defect2)));
    EXPECT_EQ(sent.size(), 1u);
}

// Builds one result step by step, so that each refusal has a single cause: no record set, no "ID"
// column, then a row too short for that column.
TEST_F(EmailOffersTest, TheFirstRelatedActionKeyNeedsARowAndAnIdColumn)
{
    FindResult result;
    EXPECT_FALSE(pages::firstRelatedActionKey(result));
    auto *set = result.mutable_recordset();
    auto *title = set->add_columns();
    title->set_alias("__TITLE");
    // A column's index is the position of its value in each row. The alias finds the column, and
    // the index then finds the value.
    title->set_index(0);
    set->add_rows()->add_columns()->set_stringvalue("Exercise valve");
    // No "ID" column.
    EXPECT_FALSE(pages::firstRelatedActionKey(result));
    auto *id = set->add_columns();
    id->set_alias("ID");
    // Points at the second value while the row still has one, so the lookup has to check the row's
    // length before reading.
    id->set_index(1);
    // The row has no value at that index.
    EXPECT_FALSE(pages::firstRelatedActionKey(result));
    *set->mutable_rows(0)->add_columns()->mutable_objectkeyvalue() = meta::objectKeyFor(ObjectType_Action, {.id = 4});
    ASSERT_TRUE(pages::firstRelatedActionKey(result));
    EXPECT_EQ(meta::objectKeyString(*pages::firstRelatedActionKey(result)), "Action(4)");
}

TEST_F(EmailOffersTest, TheSecondOfferWaitsForTheFirst)
{
    testing_support::FixtureSession session(server);
    setSetting(newAction, "Ask");
    setSetting(fromDefect, "Ask");
    // Left uncompleted at first, this holds the first question open for as long as the test needs.
    meta::Completion<bool> firstAnswer;
    // Takes the place of the fixture's recorders until the test ends. The question is recorded
    // before the size is checked, so a size of 1 means the first question, which waits, while
    // later ones are answered with no at once.
    pages::ScopedEmailOfferDependencies holding({
        .send = [this](ObjectKey key, QObject *) -> QCoro::Task<void> {
            sent.push_back(meta::objectKeyString(key));
            co_return;
        },
        .ask = [this, &firstAnswer](QWidget *, QString question) -> QCoro::Task<bool> {
            asked.push_back(question);
            if (asked.size() == 1)
                co_return co_await firstAnswer;
            co_return false;
        },
    });
    // Started and not run to its end, because the offers cannot finish before firstAnswer is
    // completed below. Both flags are set, so both offers apply.
    auto offers = testing_support::startTask(
        pages::runEmailOffers(page(true, true, meta::objectKeyFor(ObjectType_Defect, {.id = 2}))));
    processPendingEvents();
    // While the first question is open, the second is not shown.
    EXPECT_EQ(asked, std::vector<QString>{pages::newActionEmailQuestion});
    // Declining the first offer must not cancel the second: its question still appears, and with
    // both answers no, nothing is sent.
    firstAnswer.complete(false);
    processPendingEvents();
    testing_support::waitFor([&] { return offers.isDone(); });
    EXPECT_EQ(asked, (std::vector<QString>{pages::newActionEmailQuestion, pages::actionFromDefectEmailQuestion}));
    EXPECT_TRUE(sent.empty());
}

} // namespace
