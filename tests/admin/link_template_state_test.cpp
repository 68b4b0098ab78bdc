// The states of the link template page and form over a service answered by hand: reloads that
// keep the rows on failure, the delete with its lock, removed by id, and the form's create,
// update and validate with their locks, errors and the evaluation that follows.
#include "admin/link_template_form_state.h"
#include "admin/link_template_management_state.h"
#include "admin/link_template_service.h"

#include "fake_link_template_service.h"

#include "meta/log/console.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace link_template_state_test {

using namespace admin;
using admin_testing::failureOf;
using admin_testing::FakeLinkTemplateService;
using admin_testing::linkTemplateOf;

// Starts a task that the test then follows through the fake's answers; it runs to its end
// although nobody awaits it.
void startLinkTemplateTask(QCoro::Task<void> task)
{
    // A QCoro task starts running when it is called, so by now it has already gone as far as its
    // first wait. Dropping the task object does not cancel it; the fake's answer resumes it later.
    static_cast<void>(task);
}

// Keeps the order of the list, so comparing the names checks the position of the rows as well as
// their presence.
std::vector<std::string> linkTemplateNames(const std::vector<LinkTemplate> &list)
{
    std::vector<std::string> names;
    for (const LinkTemplate &t : list)
        names.push_back(t.name());
    return names;
}

// The fake service installed, and the errors shown.
struct LinkTemplateHarness {
    FakeLinkTemplateService service;
    // Declared after the service it refers to, so it is destroyed first and the installation ends
    // while the fake still exists.
    ScopedLinkTemplateService installed{service};
    std::vector<std::string> errors;
    admin::LinkTemplateErrorShower shower()
    {
        // The callback holds a pointer to this harness, so the harness must outlive every task
        // that was given one and must not be moved. The tests therefore declare it before the
        // state. It also expects each failure to carry a message.
        return [this](meta::FailurePtr failure) { errors.push_back(*failure->message()); };
    }
};

// Follows several loads by hand. refresh() returns while its load is still waiting, and answer()
// settles the oldest waiting call, so the test can look at the state between the two.
TEST(LinkTemplateManagementStateTest, AReloadReplacesTheListAndAFailedOneKeepsIt)
{
    LinkTemplateHarness h;
    LinkTemplateManagementState state;
    // Counts the signals; the end of the test asks for at least one, because the exact number is
    // not part of the contract.
    int changes = 0;
    QObject::connect(&state, &LinkTemplateManagementState::changed, [&] { ++changes; });
    h.service.templates = {linkTemplateOf("a", "A"), linkTemplateOf("b", "B")};
    state.refresh();
    EXPECT_TRUE(state.reloading()) << "the spinner shows while the load runs";
    h.service.answer();
    EXPECT_FALSE(state.reloading());
    EXPECT_EQ(linkTemplateNames(state.linkDefinitionList()), (std::vector<std::string>{"A", "B"}));

    // The server now has another list, so a failed reload that replaced the rows anyway would show
    // up as "C" or as an empty table.
    h.service.templates = {linkTemplateOf("c", "C")};
    state.refresh();
    h.service.answer(failureOf("Service unavailable"));
    EXPECT_EQ(linkTemplateNames(state.linkDefinitionList()), (std::vector<std::string>{"A", "B"}))
        << "the rows shown so far stay";
    EXPECT_FALSE(state.reloading());

    // Loads are not serialised: each answer replaces the list as it comes.
    h.service.templates = {linkTemplateOf("d", "D")};
    // The fake fixes the content of an answer when the call is made. The first load therefore
    // still brings "D" although the list is emptied before it is answered, and the second brings
    // the empty list.
    state.refresh();
    h.service.templates = {};
    state.refresh();
    h.service.answer();
    EXPECT_EQ(linkTemplateNames(state.linkDefinitionList()), (std::vector<std::string>{"D"}));
    h.service.answer();
    EXPECT_TRUE(state.linkDefinitionList().empty()) << "an empty list from the server empties the table";
    EXPECT_GT(changes, 0);
}

TEST(LinkTemplateManagementStateTest, ADeleteLocksSendsTheRowsIdRemovesItAndReloads)
{
    LinkTemplateHarness h;
    LinkTemplateManagementState state;
    h.service.templates = {linkTemplateOf("a", "A"), linkTemplateOf("b", "B"), linkTemplateOf("c", "C")};
    state.refresh();
    h.service.answer();

    // Row 1 is "B", so the id sent must be "b". The call has reached the service by the time this
    // returns, which is why the lock and the call can be checked straight away.
    startLinkTemplateTask(state.deleteItem(1, h.shower()));
    EXPECT_TRUE(state.isFormLock()) << "the veil is up while DeleteHyperlink runs";
    ASSERT_EQ(h.service.calls.back().method, "DeleteHyperlink");
    EXPECT_EQ(h.service.calls.back().id, "b");
    startLinkTemplateTask(state.deleteItem(0, h.shower()));
    // The one waiting call is the first delete; the second press sent nothing.
    EXPECT_EQ(h.service.pending(), 1u) << "nothing while locked";
    // A ready task has ended without waiting for the service. The lock is still held here, and row
    // 7 also lies beyond the three rows.
    EXPECT_EQ(state.deleteItem(7, h.shower()).isReady(), true);

    // Has to be set before the delete is answered, because that answer starts the reload, which
    // takes its rows at that moment.
    h.service.templates = {linkTemplateOf("a", "A"), linkTemplateOf("c", "C")};
    h.service.answer();
    // The lock covers the delete but not the reload after it, which is still waiting here.
    EXPECT_FALSE(state.isFormLock());
    // The reload has not answered yet, so the missing "B" can only come from the local removal.
    EXPECT_EQ(linkTemplateNames(state.linkDefinitionList()), (std::vector<std::string>{"A", "C"})) << "removed at once";
    EXPECT_EQ(h.service.calls.back().method, "GetHyperlinks") << "then reloaded";
    EXPECT_TRUE(h.errors.empty());
    h.service.answer();
    EXPECT_EQ(linkTemplateNames(state.linkDefinitionList()), (std::vector<std::string>{"A", "C"}));
}

// A refused delete differs from a successful one in two ways: the error goes to the callback and
// the row stays. The lock is released and the reload is sent in both cases.
TEST(LinkTemplateManagementStateTest, AFailedDeleteShowsTheErrorKeepsTheRowAndReloads)
{
    LinkTemplateHarness h;
    LinkTemplateManagementState state;
    h.service.templates = {linkTemplateOf("a", "A"), linkTemplateOf("b", "B")};
    state.refresh();
    h.service.answer();
    startLinkTemplateTask(state.deleteItem(0, h.shower()));
    h.service.answer(failureOf("The template is in use"));
    EXPECT_EQ(h.errors, (std::vector<std::string>{"The template is in use"}));
    EXPECT_FALSE(state.isFormLock());
    // Checked while the reload still waits, so these are the old rows left untouched and not fresh
    // ones from the server.
    EXPECT_EQ(linkTemplateNames(state.linkDefinitionList()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(h.service.methods(), (std::vector<std::string>{"GetHyperlinks", "DeleteHyperlink", "GetHyperlinks"}));
}

// A row number is good only at the moment of the press. If the state removed by the number after
// waiting, a reload arriving in between would make it drop the wrong template.
TEST(LinkTemplateManagementStateTest, ADeleteRemovesItsTemplateByIdAfterAReloadMovedTheRows)
{
    LinkTemplateHarness h;
    LinkTemplateManagementState state;
    h.service.templates = {linkTemplateOf("a", "A"), linkTemplateOf("b", "B"), linkTemplateOf("c", "C")};
    state.refresh();
    h.service.answer();
    // A reload is under way, with the rows in another order, when row 0 ("A") is deleted.
    h.service.templates = {linkTemplateOf("c", "C"), linkTemplateOf("b", "B"), linkTemplateOf("a", "A")};
    // This load carries the order C, B, A and stays open while the delete is sent.
    state.refresh();
    testing_support::startTask(state.deleteItem(0, h.shower()));
    // The reload and the delete wait side by side: a running load does not hold back a delete.
    ASSERT_EQ(h.service.pending(), 2u);
    EXPECT_EQ(h.service.calls.back().id, "a");
    h.service.answer(); // the reload answers first
    EXPECT_EQ(linkTemplateNames(state.linkDefinitionList()), (std::vector<std::string>{"C", "B", "A"}));
    // Prepares the rows for the reload that the answered delete starts.
    h.service.templates = {linkTemplateOf("c", "C"), linkTemplateOf("b", "B")};
    h.service.answer(); // the delete: "A" goes, not "C", now in row 0
    EXPECT_EQ(linkTemplateNames(state.linkDefinitionList()), (std::vector<std::string>{"C", "B"}));
    h.service.answer(); // the reload after the delete
    EXPECT_EQ(linkTemplateNames(state.linkDefinitionList()), (std::vector<std::string>{"C", "B"}));
    EXPECT_EQ(h.service.methods(),
              (std::vector<std::string>{"GetHyperlinks", "GetHyperlinks", "DeleteHyperlink", "GetHyperlinks"}));
}

TEST(LinkTemplateManagementStateTest, AnAnswerAfterThePageIsGoneChangesNothing)
{
    LinkTemplateHarness h;
    // Held by pointer so that the test can destroy the state while its load is still waiting.
    auto state = std::make_unique<LinkTemplateManagementState>();
    h.service.templates = {linkTemplateOf("a", "A")};
    state->refresh();
    state.reset();
    // Resumes a load whose state is gone. It must notice this before it touches a member; reaching
    // the end of the test is the whole check.
    h.service.answer();
    SUCCEED() << "no crash";
}

miravolt_api::ObjectKey linkTemplateAssetKey(int id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    key.set_int32value(id);
    return key;
}

// Enters what a new template needs before it can be created, apart from the id, which it already
// has. The two conditions are left unset on purpose, so that the create test can watch them become
// "true".
void fillInLinkTemplate(LinkTemplateFormState &state)
{
    state.setText(LinkTemplateText::Name, QStringLiteral("Register"));
    state.chooseObjectType(miravolt_api::ObjectType_Asset);
    state.setText(LinkTemplateText::TitleExpression, QStringLiteral("\"Register \" + [AssetID]"));
    state.setText(LinkTemplateText::LinkExpression, QStringLiteral("\"https://r/\" + [AssetID]"));
}

// Walks through the whole life of a new template: empty form, filled form, create, evaluation, and
// then an edit that is taken back. The answers come one at a time, so the lock is seen during both
// calls.
TEST(LinkTemplateFormStateTest, CreateSendsTrueForEmptyConditionsThenEvaluatesWithTheTestRecord)
{
    LinkTemplateHarness h;
    // Has to exist before the press, because the id is logged while the create is being sent.
    meta::ConsoleCapture console;
    LinkTemplateFormState state(std::nullopt);
    EXPECT_EQ(state.title(), "Link Template");
    // A fresh form has an id but no name, type, title or link, so there is nothing to press.
    EXPECT_TRUE(state.actions().empty());
    fillInLinkTemplate(state);
    state.chooseTestRecord(linkTemplateAssetKey(3));
    ASSERT_EQ(state.actions(), (std::vector<LinkTemplateAction>{LinkTemplateAction::CreateAndValidate}));

    startLinkTemplateTask(state.press(LinkTemplateAction::CreateAndValidate, h.shower()));
    EXPECT_TRUE(state.isFormLock());
    // The conditions are filled in the working copy itself and not just in the message sent, so
    // the form and the server agree afterwards.
    EXPECT_EQ(state.linkDefinition().isavailableexpression(), "true") << "the form shows \"true\" now";
    EXPECT_EQ(state.linkDefinition().isenabledexpression(), "true");
    ASSERT_EQ(h.service.calls.size(), 1u);
    // Copied because more calls are recorded later, and because it is compared with the saved row
    // after the create has been answered.
    const LinkTemplate sent = h.service.calls[0].definition;
    EXPECT_EQ(sent.isavailableexpression(), "true");
    EXPECT_EQ(sent.name(), "Register");
    EXPECT_NE(console.text().find("Link definition CustomHyperlinkID: " + sent.customhyperlinkid()), std::string::npos)
        << console.text();
    startLinkTemplateTask(state.press(LinkTemplateAction::CreateAndValidate, h.shower()));
    EXPECT_EQ(h.service.calls.size(), 1u) << "a press while locked does nothing";

    // Set before the create is answered, because that answer leads straight to the evaluation
    // call.
    h.service.evaluation.mutable_value()->set_title("Register 3");
    h.service.answer();
    // The row appears with the successful create, before the evaluation has answered. From here on
    // the form counts as saved, so its title follows the name.
    ASSERT_TRUE(state.row());
    EXPECT_TRUE(sameLinkTemplate(*state.row(), sent)) << "row is a copy of what was sent";
    EXPECT_EQ(state.title(), "Register");
    ASSERT_EQ(h.service.methods(), (std::vector<std::string>{"CreateHyperlink", "EvaluateHyperlink"}));
    EXPECT_EQ(h.service.calls[1].key.objecttype(), miravolt_api::ObjectType_Asset);
    EXPECT_EQ(h.service.calls[1].key.int32value(), 3) << "the chosen test record";
    EXPECT_TRUE(state.isFormLock()) << "the evaluation runs under the lock";
    h.service.answer();
    EXPECT_FALSE(state.isFormLock());
    ASSERT_TRUE(state.evaluation());
    EXPECT_EQ(state.evaluation()->value().title(), "Register 3");
    EXPECT_EQ(state.actions(), (std::vector<LinkTemplateAction>{LinkTemplateAction::Validate}));

    // The name now differs from the saved row, so the button changes to the update; restoring it
    // below brings "Validate" back.
    state.setText(LinkTemplateText::Name, QStringLiteral("Register!"));
    EXPECT_EQ(state.actions(), (std::vector<LinkTemplateAction>{LinkTemplateAction::UpdateAndValidate}));
    EXPECT_EQ(state.title(), "Register!");
    state.setText(LinkTemplateText::Name, QStringLiteral("Register"));
    EXPECT_EQ(state.actions(), (std::vector<LinkTemplateAction>{LinkTemplateAction::Validate})) << "edited back";
    EXPECT_TRUE(h.errors.empty());
}

TEST(LinkTemplateFormStateTest, AFailedCreateShowsTheErrorAndNoEvaluationFollows)
{
    LinkTemplateHarness h;
    LinkTemplateFormState state(std::nullopt);
    fillInLinkTemplate(state);
    startLinkTemplateTask(state.press(LinkTemplateAction::CreateAndValidate, h.shower()));
    h.service.answer(failureOf("Name already used"));
    EXPECT_EQ(h.errors, (std::vector<std::string>{"Name already used"}));
    EXPECT_EQ(h.service.methods(), (std::vector<std::string>{"CreateHyperlink"}));
    // Without a row the form stays in the state of a new template, so pressing the same button
    // again is a second attempt to create it.
    EXPECT_FALSE(state.row()) << "still new";
    EXPECT_FALSE(state.isFormLock());
    EXPECT_EQ(state.linkDefinition().name(), "Register") << "the entries stay";
    EXPECT_EQ(state.actions(), (std::vector<LinkTemplateAction>{LinkTemplateAction::CreateAndValidate}));
}

// Takes one saved template through four presses in a row: an update whose evaluation fails, an
// unchanged copy, and an update that is refused, each starting from what the one before left
// behind.
TEST(LinkTemplateFormStateTest, UpdateWhenChangedStraightToTheEvaluationWhenNot)
{
    LinkTemplateHarness h;
    const LinkTemplate saved = linkTemplateOf("id-1", "Register");
    LinkTemplateFormState state(saved);
    EXPECT_EQ(state.title(), "Register");
    // Emptying a condition counts as a change until the press fills it with "true" again.
    state.setText(LinkTemplateText::IsEnabledExpression, QString());
    ASSERT_EQ(state.actions(), (std::vector<LinkTemplateAction>{LinkTemplateAction::UpdateAndValidate}));
    // A second edit is needed: the helper's template already has "true" as its condition, so after
    // filling the copy would equal the row again and no update would be sent.
    state.setText(LinkTemplateText::TitleExpression, QStringLiteral("\"New title\""));

    startLinkTemplateTask(state.press(LinkTemplateAction::UpdateAndValidate, h.shower()));
    ASSERT_EQ(h.service.methods(), (std::vector<std::string>{"UpdateHyperlink"}));
    EXPECT_EQ(h.service.calls[0].definition.isenabledexpression(), "true");
    EXPECT_EQ(h.service.calls[0].definition.titleexpression(), "\"New title\"");
    h.service.answer();
    EXPECT_EQ(h.service.calls.back().method, "EvaluateHyperlink");
    EXPECT_EQ(h.service.calls.back().key.int32value(), 0) << "no test record: id 0";
    h.service.answer(failureOf("Evaluation failed"));
    EXPECT_EQ(h.errors, (std::vector<std::string>{"Evaluation failed"}));
    EXPECT_FALSE(state.evaluation()) << "no evaluation to keep";
    // The update itself succeeded, so the row has taken over the edits and nothing is left to
    // save, although the evaluation failed.
    EXPECT_EQ(state.actions(), (std::vector<LinkTemplateAction>{LinkTemplateAction::Validate}));

    // Edited and edited back: "Update and Validate" pressed on an unchanged copy evaluates.
    state.setText(LinkTemplateText::Name, QStringLiteral("x"));
    state.setText(LinkTemplateText::Name, QStringLiteral("Register"));
    // The button pressed does not decide by itself: the copy is compared with the row once more,
    // and with no difference the update is skipped.
    startLinkTemplateTask(state.press(LinkTemplateAction::UpdateAndValidate, h.shower()));
    EXPECT_EQ(h.service.calls.back().method, "EvaluateHyperlink");
    h.service.answer();
    EXPECT_TRUE(state.evaluation());

    // A failed update: no evaluation, the edit stays, the previous evaluation stays.
    state.setText(LinkTemplateText::LinkExpression, QStringLiteral("\"https://other\""));
    // Remembered so that the check below can show that the refused update added exactly one call
    // and no evaluation.
    const std::size_t before = h.service.calls.size();
    startLinkTemplateTask(state.press(LinkTemplateAction::UpdateAndValidate, h.shower()));
    h.service.answer(failureOf("Update refused"));
    EXPECT_EQ(h.service.calls.size(), before + 1);
    EXPECT_EQ(h.errors.back(), "Update refused");
    EXPECT_TRUE(state.evaluation());
    // The row keeps its old link, so the edit still counts as unsaved and the update can be
    // pressed again.
    EXPECT_EQ(state.actions(), (std::vector<LinkTemplateAction>{LinkTemplateAction::UpdateAndValidate}));
}

TEST(LinkTemplateFormStateTest, AnotherObjectTypeDropsTheTestRecordAndKeepsTheEvaluation)
{
    LinkTemplateHarness h;
    // Each call is answered as soon as it is made, so a press can be run to its end in one step
    // instead of being followed by hand.
    h.service.answerAtOnce = true;
    LinkTemplateFormState state(linkTemplateOf("id-1", "Register"));
    state.chooseTestRecord(linkTemplateAssetKey(3));
    EXPECT_EQ(state.testKey().int32value(), 3);
    testing_support::runTask(state.press(LinkTemplateAction::Validate, h.shower()));
    ASSERT_TRUE(state.evaluation());
    // Choosing a type drops the test record even when it is the type the template already has, as
    // here with Asset.
    state.chooseObjectType(miravolt_api::ObjectType_Asset);
    EXPECT_FALSE(state.testRecord());
    EXPECT_TRUE(state.evaluation()) << "the result stays on screen until the next evaluation";
    testing_support::runTask(state.press(LinkTemplateAction::Validate, h.shower()));
    // With the record gone the evaluation falls back to the id 0 instead of reusing 3.
    EXPECT_EQ(h.service.calls.back().key.int32value(), 0);
}

// Covers two kinds of independence: the form does not follow later changes to the template it was
// given, and an update answered after the form is gone does not go on to evaluate.
TEST(LinkTemplateFormStateTest, ADeepCopyOfTheRowAndAnAnswerAfterTheFormIsGone)
{
    LinkTemplateHarness h;
    LinkTemplate row = linkTemplateOf("id-1", "Register");
    auto state = std::make_unique<LinkTemplateFormState>(row);
    row.set_name("changed by the page");
    EXPECT_EQ(state->linkDefinition().name(), "Register");
    state->setText(LinkTemplateText::Name, QStringLiteral("typed"));
    // The saved row must stay as it was, because it is what the working copy is compared with to
    // find out whether an update is needed.
    EXPECT_EQ(state->row()->name(), "Register") << "edits go to the working copy only";
    startLinkTemplateTask(state->press(LinkTemplateAction::UpdateAndValidate, h.shower()));
    // Destroys the form while its update is waiting. The answer below resumes the task, which has
    // to stop there: the list of calls would otherwise show an EvaluateHyperlink as well.
    state.reset();
    h.service.answer();
    EXPECT_EQ(h.service.methods(), (std::vector<std::string>{"UpdateHyperlink"})) << "nothing follows";
}

} // namespace link_template_state_test
