// The registry of open diary lists, the rules of the list and its cards, and the new-diary
// form, over recorded calls.

#include "actions/diaries_controller.h"
#include "actions/diary_notes_model.h"
#include "actions/new_diary_form_model.h"

#include "meta/results/err.h"
#include "meta/values/date_format.h"
#include "record/command_form_state.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include "meta/runtime/async.h"

#include <gtest/gtest.h>

namespace diary_notes_tests {

using namespace miravolt_api;

// Builds the failure the fakes answer with. It is a shared pointer to a const error, so one
// failure can be stored in a field and returned by several calls.
meta::FailurePtr failure(meta::ErrStatusCode status, const char *text = "refused")
{
    return std::make_shared<const meta::Err>(status, std::string(text));
}

// The action id is fixed at 1, which matches actionKey(1), so a refresh after a change to this
// note reaches whatever is registered under 1. The default time is 2026-03-02 09:00 UTC.
// mutable_createtime() creates the message even for zero seconds, so the time is present in that
// case too.
Diary note(int id, const std::string &content, const std::string &user = "DREYES", std::int64_t seconds = 1772442000)
{
    Diary d;
    d.set_diaryid(id);
    d.set_actionid(1);
    d.set_content(content);
    d.set_user(user);
    d.mutable_createtime()->set_seconds(seconds);
    return d;
}

ObjectKey actionKey(int id)
{
    ObjectKey key;
    key.set_objecttype(ObjectType_Action);
    key.set_int32value(id);
    return key;
}

// Calls answered by what the test sets; each request is kept.
struct RecordedCalls {
    // The answers are read when a call runs, so a test can change them between two calls of the
    // same model.
    meta::Result<GetDiariesResult> diaries = meta::Result<GetDiariesResult>::empty();
    meta::FailurePtr updateFailure;
    meta::FailurePtr deleteFailure;
    std::vector<int> loads;
    std::vector<Diary> updates;
    std::vector<int> deletes;

    // The lambdas capture this object by pointer, so it has to outlive the models that hold the
    // calls. The tests declare it before the models for that reason.
    actions::DiaryCalls calls()
    {
        return {
            .getDiaries = [this](GetDiariesCommand command) -> QCoro::Task<meta::Result<GetDiariesResult>> {
                loads.push_back(command.actionid());
                co_return diaries;
            },
            .updateDiary = [this](UpdateDiaryCommand command) -> QCoro::Task<meta::Result<UpdateDiaryResult>> {
                // The request is kept before the answer is chosen, so refused updates count in
                // updates as well. deleteDiary follows the same order.
                updates.push_back(command.diary());
                if (updateFailure)
                    co_return meta::Result<UpdateDiaryResult>(updateFailure);
                co_return meta::Result<UpdateDiaryResult>::empty();
            },
            .deleteDiary = [this](std::int32_t id) -> QCoro::Task<meta::Result<RemoveDiaryResult>> {
                deletes.push_back(id);
                if (deleteFailure)
                    co_return meta::Result<RemoveDiaryResult>(deleteFailure);
                co_return meta::Result<RemoveDiaryResult>::empty();
            },
        };
    }
};

// Registering again for the same action replaces the earlier callback instead of adding to it.
// Removing answers true once and false when nothing is left, and a refresh without a registration
// does nothing.
TEST(DiariesController, KeepsOneRefreshPerAction)
{
    actions::DiariesController registry;
    int first = 0;
    int second = 0;
    registry.refresh(3); // nothing registered: nothing happens
    registry.addDiary(3, [&] { ++first; });
    EXPECT_TRUE(bool(registry.addDiary(3, [&] { ++second; })));
    registry.refresh(3);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(bool(registry.removeDiary(3)));
    EXPECT_FALSE(bool(registry.removeDiary(3)));
    registry.refresh(3);
    EXPECT_EQ(second, 1);
}

// Uses the shared registry under action 1, which the lists join and leave by their own lifetime.
// The inner scope therefore decides when the registration of the second list ends.
TEST(DiaryNoteListModel, LoadsInServerOrderAndKeepsAFailure)
{
    RecordedCalls server;
    GetDiariesResult two;
    *two.add_diaries() = note(5, "b");
    *two.add_diaries() = note(2, "a");
    server.diaries = meta::Result<GetDiariesResult>::success(two);
    {
        actions::DiaryNoteListModel list(actionKey(1), server.calls());
        testing_support::runTask(list.load());
        // One request for action 1 has gone out so far, which is the explicit load above;
        // constructing the list sent none.
        EXPECT_EQ(server.loads, std::vector<int>{1});
        ASSERT_EQ(list.diaries().size(), 2u);
        // The notes arrive as 5 then 2 and are not sorted by id, so the first card is 5.
        EXPECT_EQ(actions::DiaryNoteListModel::cardKey(list.diaries()[0]), "Diary(5)");
        EXPECT_EQ(list.failure(), nullptr);

        // Another list of the action takes the registration; closing it removes it.
        {
            actions::DiaryNoteListModel later(actionKey(1), server.calls());
            // The failing answer is set before the refresh, because the load reads it when it
            // runs. The first list has already finished loading and is not affected.
            server.diaries = meta::Result<GetDiariesResult>(failure(meta::ErrStatusCode::unhandled));
            actions::diaries().refresh(1);
            // refresh() does not hand back a task to wait on, so the events are run until the load
            // it started has finished.
            testing_support::processPendingEvents();
            EXPECT_NE(later.failure(), nullptr);
            EXPECT_TRUE(later.diaries().empty());
            // The first list keeps its two notes, which shows that the refresh reached the later
            // list and not both.
            EXPECT_EQ(list.diaries().size(), 2u);
        }
        // The first list is still open here, yet the action has no entry: closing the later list
        // does not give the registration back to the earlier one.
        EXPECT_FALSE(actions::diaries().contains(1));
    }
    EXPECT_TRUE(actions::DiaryNoteListModel::isSupported(ObjectType_DiaryEntry));
    EXPECT_FALSE(actions::DiaryNoteListModel::isSupported(ObjectType_Asset));
}

// Follows one tile through undo, a refused save and an accepted save. Edits go to a working copy,
// and stored() takes the new text once the server has accepted it.
TEST(DiaryTileModel, SavesTheWorkingCopyAndUndoesToTheStoredText)
{
    RecordedCalls server;
    actions::DiaryTileModel tile(note(4, "Seal wear"), server.calls());
    tile.startEditing();
    // Entering edit mode is not enough to offer saving; the text has to differ from the stored
    // one.
    EXPECT_FALSE(tile.saveVisible());
    tile.setText("Seal wear, replaced");
    EXPECT_TRUE(tile.saveVisible());
    tile.undo();
    EXPECT_EQ(tile.text(), "Seal wear");
    EXPECT_FALSE(tile.editMode());

    tile.startEditing();
    tile.setText(QString(300, 'x'));
    // 300 characters are cut to the limit as they are set, so the text that is later sent holds
    // 255.
    EXPECT_EQ(tile.text().size(), actions::DiaryTileModel::maxLength);
    server.updateFailure = failure(meta::ErrStatusCode::unhandled, "server down");
    // A refused save returns the failure, stays in edit mode and keeps the typed text, so the user
    // can try again without retyping.
    EXPECT_NE(testing_support::runTask(tile.save()), nullptr);
    EXPECT_TRUE(tile.editMode());
    EXPECT_EQ(tile.text().size(), 255);

    server.updateFailure.reset();
    tile.setText("Seal replaced");
    EXPECT_EQ(testing_support::runTask(tile.save()), nullptr);
    // Two requests: the refused one with the long text and the accepted one. The checks on back()
    // look at the second.
    ASSERT_EQ(server.updates.size(), 2u);
    EXPECT_EQ(server.updates.back().content(), "Seal replaced");
    EXPECT_EQ(server.updates.back().diaryid(), 4);
    EXPECT_FALSE(tile.editMode());
    EXPECT_EQ(tile.stored().content(), "Seal replaced");
    EXPECT_FALSE(tile.hasChanges());
}

TEST(DiaryTileModel, DeletesAndReloadsTheActionsList)
{
    RecordedCalls server;
    // The question quotes the content while it is short. This text has 19 characters and is
    // quoted; the next one has 20 and gets the general wording, so the switch lies at 20.
    EXPECT_EQ(actions::DiaryTileModel(note(1, "nineteen characters"), server.calls()).deleteQuestion(),
              "Delete nineteen characters?");
    EXPECT_EQ(actions::DiaryTileModel(note(1, "twenty characters..."), server.calls()).deleteQuestion(),
              "Delete this diary?");

    int reloads = 0;
    // This callback stands in for an open list of action 1 and counts its reloads. It refers to a
    // local variable in a registry shared with the other tests, so it has to be removed before the
    // test ends.
    actions::diaries().addDiary(1, [&] { ++reloads; });
    actions::DiaryTileModel tile(note(9, "gone"), server.calls());
    struct Case {
        meta::FailurePtr answer;
        bool reloads;
    };
    // A diary the server no longer finds counts as deleted: the list reloads and no failure is
    // returned. Another failure is returned to the caller and leaves the list alone.
    for (const Case &c : {Case{nullptr, true}, Case{failure(meta::ErrStatusCode::not_found), true},
                          Case{failure(meta::ErrStatusCode::unhandled), false}}) {
        server.deleteFailure = c.answer;
        // The counter runs on across the cases, so each case is judged by its difference.
        const int before = reloads;
        const meta::FailurePtr shown = testing_support::runTask(tile.remove());
        EXPECT_EQ(reloads - before, c.reloads ? 1 : 0);
        EXPECT_EQ(shown != nullptr, !c.reloads);
    }
    EXPECT_EQ(server.deletes, (std::vector<int>{9, 9, 9}));
    actions::diaries().removeDiary(1);
}

TEST(DiaryCreationDetails, ShowsTheDateAndTheUser)
{
    const std::int64_t seconds = 1772442000;
    // The expected date goes through the same conversion and formatter as the model's, so the test
    // holds in whatever time zone and date format it runs.
    const QString date = meta::dateFormat().format(meta::timestampToDateTime([&] {
        google::protobuf::Timestamp t;
        t.set_seconds(seconds);
        return t;
    }()));
    struct Case {
        Diary diary;
        bool hidden;
        QString date;
        QString user;
    };
    // The comma belongs to the date text and depends on the user alone: date and user give
    // "date,", no user gives the bare date, and zero seconds with a user gives just ",". The last
    // case, a negative time with the user "noone", hides the line and empties both texts.
    for (const Case &c : {Case{note(1, "", "DREYES"), false, date + ",", "DREYES"}, Case{note(1, "", ""), false, date, ""},
                          Case{note(1, "", "DREYES", 0), false, ",", "DREYES"},
                          Case{note(1, "", "noone", -5), true, "", ""}}) {
        const actions::DiaryCreationDetails details = actions::diaryCreationDetails(c.diary);
        EXPECT_EQ(details.hidden, c.hidden);
        EXPECT_EQ(details.date, c.date);
        EXPECT_EQ(details.user, c.user);
    }
}

// The new-diary form.

class NewDiaryFormModelTest : public ::testing::Test {
protected:
    commands::FormState form{meta::RecordKey(meta::RecordType::Command, actionKey(1), std::nullopt, std::nullopt, "new_diary"), nullptr};
    std::vector<commands::FormState> submitted;
    meta::FailurePtr refusal;
    // The state is taken by value, so it lives in the coroutine itself. Refused submissions are
    // recorded too, as the recording comes first.
    QCoro::Task<commands::SendResult> send(commands::FormState state)
    {
        submitted.push_back(state);
        if (refusal)
            co_return commands::SendResult(refusal);
        co_return commands::SendResult::empty();
    }
    commands::SendFunction sender()
    {
        return [this](commands::FormState state) { return send(std::move(state)); };
    }
};

// Covers a refused and then an accepted save of the same form. The clock starts one minute before
// local midnight so that a time read at saving would show a different date.
TEST_F(NewDiaryFormModelTest, SendsTheNoteWithTheTimeTheFormWasMade)
{
    // The fake clock has to be in place before the model is built, since the model takes its
    // creation time then.
    testing_support::FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(23, 59), Qt::LocalTime).toUTC());
    actions::NewDiaryFormModel model(actionKey(1), form, sender());
    int closes = 0;
    QObject::connect(&model, &actions::NewDiaryFormModel::closeRequested, [&] { ++closes; });
    EXPECT_EQ(model.createdBy(), ""); // no API session
    model.setContent("Checked");
    EXPECT_TRUE(model.highlighted());
    model.setContent("");
    EXPECT_FALSE(model.highlighted());
    model.setContent("Checked");
    // Moves the clock to 00:01 on 3 March. The form still shows 2 March, and the command below
    // carries 23:59.
    clock.advance(std::chrono::minutes(2));
    EXPECT_EQ(model.createdAtText(), "2026-03-02");

    int reloads = 0;
    actions::diaries().addDiary(1, [&] { ++reloads; });
    refusal = failure(meta::ErrStatusCode::unhandled);
    // A refusal answers false and keeps the content; the form does not ask to be closed and the
    // list is not reloaded.
    EXPECT_FALSE(testing_support::runTask(model.save()));
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(model.content(), "Checked");

    refusal.reset();
    EXPECT_TRUE(testing_support::runTask(model.save()));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(reloads, 1);
    ASSERT_EQ(submitted.size(), 2u);
    // The cast gives null for another command type, so the assertion after it guards the field
    // checks.
    const auto *command = dynamic_cast<const AddDiaryCommand *>(submitted.back().command().get());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->diary().actionid(), 1);
    EXPECT_EQ(command->diary().content(), "Checked");
    EXPECT_EQ(command->diary().user(), "");
    EXPECT_EQ(command->diary().createtime().seconds(),
              QDateTime(QDate(2026, 3, 2), QTime(23, 59), Qt::LocalTime).toSecsSinceEpoch());
    EXPECT_FALSE(command->diary().has_diaryid());
    actions::diaries().removeDiary(1);
}

// Holds the first submission open on a completion, which makes the time in between observable. A
// second save in that time answers false without calling the sender.
TEST_F(NewDiaryFormModelTest, SaveIsDisabledWhileASubmissionRuns)
{
    meta::Completion<> release;
    int sends = 0;
    actions::NewDiaryFormModel model(actionKey(1), form, [&](commands::FormState) -> QCoro::Task<commands::SendResult> {
        ++sends;
        co_await release;
        co_return commands::SendResult::empty();
    });
    // The task starts running at once and stops at the await in the sender, so the submitting
    // state can be checked without running events.
    QCoro::Task<bool> first = model.save();
    EXPECT_TRUE(model.submitting());
    EXPECT_FALSE(model.saveEnabled());
    EXPECT_FALSE(testing_support::runTask(model.save()));
    EXPECT_EQ(sends, 1);
    release.complete();
    // The first save is run to its end before the locals it refers to go out of scope.
    EXPECT_TRUE(testing_support::runTask(std::move(first)));
    EXPECT_TRUE(model.saveEnabled());
}

} // namespace diary_notes_tests
