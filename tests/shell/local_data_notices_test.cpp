// What the root tells the user about the local data: the notices of the local files shown over
// it once its window is up, and the question before a sign-out that would delete unsent edits.

#include "shell/views/local_data_notices.h"

#include "api/signin/session_actions.h"
#include "meta/runtime/store.h"
#include "record/object_state.h"
#include "record/state_readers.h"
#include "store/file_notices.h"
#include "store/record_store.h"

#include "support/gated_stash_repository.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::processPendingEvents;

namespace {

// Drops the notices that waited for a presenter, so that a test starts and ends without any.
void dropWaitingNotices()
{
    // Setting a presenter hands it the waiting notices, and this one discards them. The empty
    // presenter set after it makes later notices wait again, so the two calls cannot be swapped.
    store::setFileNoticePresenter([](const store::FileNotice &) {});
    store::setFileNoticePresenter({});
}

// Gives each dialog found below the window as "title: message", for example "Local data was not
// deleted: told later". The search goes through the whole child tree, so a dialog parented to the
// root inside the window is found too.
std::vector<QString> shownNotices(const QWidget &window)
{
    std::vector<QString> shown;
    for (const QDialog *dialog : window.findChildren<QDialog *>(QStringLiteral("commonDialog")))
        shown.push_back(dialog->windowTitle() + ": " +
                        dialog->findChild<QLabel *>(QStringLiteral("dialogMessage"))->text());
    return shown;
}

TEST(LocalDataNoticesTest, FileNoticesShowOverTheRootOnceItsWindowIsUp)
{
    dropWaitingNotices();
    // Told before the window and the notices object exist, so it has to be kept until there is
    // something to show it.
    store::tellFileNotice({"A damaged file was set aside", "told at start-up"});
    QWidget window;
    auto *root = new QWidget(&window);
    auto *notices = new shell::LocalDataNotices(root);
    processPendingEvents();
    EXPECT_TRUE(shownNotices(window).empty()) << "not before the window shows";
    window.show();
    processPendingEvents();
    EXPECT_EQ(shownNotices(window), std::vector<QString>{QStringLiteral("A damaged file was set aside: told at start-up")});
    store::tellFileNotice({"Local data was not deleted", "told later"});
    processPendingEvents();
    EXPECT_EQ(shownNotices(window).size(), 2u);
    // Clicks the first button found in each dialog. The dialogs leave the window's child tree once
    // the pending events have run, which is why the count is checked after them.
    for (QDialog *dialog : window.findChildren<QDialog *>(QStringLiteral("commonDialog")))
        dialog->findChild<QAbstractButton *>()->click();
    processPendingEvents();
    EXPECT_TRUE(shownNotices(window).empty());
    delete notices;
    // With the notices object gone, nothing presents this notice and it stays waiting. The notices
    // outlive a test, so the last call drops it before another test's root could show it.
    store::tellFileNotice({"A damaged file was set aside", "waits for the next root"});
    processPendingEvents();
    EXPECT_TRUE(shownNotices(window).empty());
    dropWaitingNotices();
}

TEST(LocalDataNoticesTest, TheSignOutQuestion)
{
    // Zero unsent edits give no question at all, while an unreadable stash (nullopt) still gives
    // one, since edits may be lost there. One edit takes the singular "1 edit that was", three
    // take "3 edits that were".
    EXPECT_EQ(shell::signOutQuestion(0), std::nullopt);
    EXPECT_EQ(*shell::signOutQuestion(1),
              QStringLiteral("The stash holds 1 edit that was never sent. Signing out deletes them from this computer, "
                             "with the offline copy. Sign out anyway?"));
    EXPECT_TRUE(shell::signOutQuestion(3)->startsWith(QStringLiteral("The stash holds 3 edits that were never sent.")));
    EXPECT_TRUE(shell::signOutQuestion(std::nullopt)->startsWith(QStringLiteral("The stash could not be read")));
}

// Counts the sign-out actions that are dispatched, which tells a sign-out that went ahead from one
// that was called off at the question.
class SignOutRecorder final : public meta::StoreBase {
public:
    SignOutRecorder() { on(api::signOut, [this] { ++signOuts; }); }
    int signOuts = 0;
};

// With unsent edits in the stash the sign-out asks first, and "No" keeps them; with none it
// signs out at once.
TEST(LocalDataNoticesTest, ASignOutWithUnsentEditsAsksFirst)
{
    testing_support::TempAppData appData;
    // The readers are global to the process. The ones in force are kept here and put back on the
    // last line, so that later tests find them unchanged.
    const store::StateReaders previousReaders = store::setStateReaders({});
    record::installRecordStateReaders();
    testing_support::ScopedGatedStash gated;
    store::ScopedRecordStore records("records.db");
    testing_support::runTask(records.store().repository().init());
    testing_support::GatedStashRepository &stash = gated.last();
    SignOutRecorder recorder;
    QWidget window;
    window.resize(800, 600);
    auto *page = new QWidget(&window);
    window.show();
    // Clicks the visible button with this caption. Hidden buttons are passed over, and the result
    // is false when none matches, so an assertion on it also proves that the question was showing.
    const auto answer = [&](const QString &caption) {
        for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
            if (button->text() == caption && button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                processPendingEvents();
                return true;
            }
        }
        return false;
    };

    // The task is started and not run to its end, because with a question open it finishes only
    // after a click. Here the stash is empty, so it is done as soon as the pending events have
    // run.
    auto none = testing_support::startTask(shell::signOutAsking(page));
    processPendingEvents();
    EXPECT_TRUE(none.isDone());
    EXPECT_EQ(recorder.signOuts, 1) << "nothing unsent: no question";

    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    const meta::Record record(key, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap{}, ""), meta::Revision());
    // One stashed change of asset 3, saved for later, is what the question counts as 1 unsent
    // edit. The row is written straight into the stash under the record's storage key, in the JSON
    // form that the installed state readers read.
    stash.rows[key.storageKey()] = record::ObjectRecordState(
                                       meta::RecordStateFields{.i = 2, .status = meta::StashItemStatus::SavedModifiedForLater},
                                       record)
                                       .toJson();
    auto kept = testing_support::startTask(shell::signOutAsking(page));
    processPendingEvents();
    const QLabel *question = window.findChild<QLabel *>(QStringLiteral("message"));
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->text().contains(QStringLiteral("1 edit that was never sent"))) << question->text().toStdString();
    ASSERT_TRUE(answer(QStringLiteral("No")));
    EXPECT_TRUE(kept.isDone());
    EXPECT_EQ(recorder.signOuts, 1) << "\"No\" keeps the edits";
    EXPECT_EQ(stash.rows.size(), 1u);

    // The row is still in the stash after "No", so the same question comes up again. "Yes" then
    // raises the recorder's count from 1 to 2.
    auto signedOut = testing_support::startTask(shell::signOutAsking(page));
    processPendingEvents();
    ASSERT_TRUE(answer(QStringLiteral("Yes")));
    EXPECT_TRUE(signedOut.isDone());
    EXPECT_EQ(recorder.signOuts, 2);
    store::setStateReaders(previousReaders);
}

} // namespace
