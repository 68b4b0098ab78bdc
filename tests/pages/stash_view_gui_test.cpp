// The stash list over a scripted source: the icon, title and subtitle rules as tables, the
// entries it shows and follows, the empty text, the error dialog, the question before a
// delete, the receipt removal, and the page with its explanation.
#include "pages/stash_view.h"

#include "meta/keys/object_key.h"
#include "meta/results/err.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/navigation/navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using meta::StashItemOperationStatus;
using meta::StashItemStatus;
using testing_support::processPendingEvents;

// Checks the stash rules as plain functions, then the widgets over a source that the tests fill by
// hand. entry() and job() build the data; the fixture installs ScriptedStashSource as the global
// source, and the view reads its entries, jobs and errors from there and sends deletions back to
// it. Signals emitted on the source make the view read again or update its rows. Dialogs run as
// tasks: a test starts one, lets the event loop run, presses a button and runs the loop again
// before it checks the result.
store::StashEntryInfo entry(int id, StashItemStatus status, std::optional<std::string> title = std::nullopt,
                            std::optional<StashItemOperationStatus> op = std::nullopt)
{
    return store::StashEntryInfo{
        .recordKey = meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset, {.id = id})),
        .title = std::move(title),
        .status = status,
        .opStatus = op,
    };
}

// An absent status leaves the progress out altogether, which differs from a queued job: the icon
// table expects JobInProgress for the first and the entry's own icon for the second.
JobState job(std::optional<JobStatus> status, const std::string &error = {})
{
    JobState state;
    if (status)
        state.mutable_progress()->set_status(*status);
    // Without an error text the result stays unset, so a completed job counts as done; with one
    // the same status counts as failed.
    if (!error.empty())
        state.mutable_result()->mutable_error()->mutable_error()->set_value(error);
    return state;
}

// Jobs and errors are kept by the storage key of the record; a record without them gives an empty
// vector and a null failure. clear() notes the key and leaves shown untouched, so the row numbers
// stay the same after a deletion.
class ScriptedStashSource final : public pages::StashSource {
public:
    std::vector<store::StashEntryInfo> shown;
    std::map<std::string, JobState> jobs;
    std::map<std::string, meta::FailurePtr> errors;
    std::map<std::string, std::string> captions;
    std::vector<meta::RecordKey> cleared;
    int reads = 0;

    QCoro::Task<std::vector<store::StashEntryInfo>> entries() override
    {
        ++reads;
        std::vector<store::StashEntryInfo> copy = shown;
        co_return copy;
    }
    QCoro::Task<meta::FailurePtr> error(meta::RecordKey key) override
    {
        const auto found = errors.find(key.storageKey());
        co_return found == errors.end() ? meta::FailurePtr() : found->second;
    }
    void clear(const meta::RecordKey &key) override { cleared.push_back(key); }
    std::vector<JobState> jobsFor(const meta::RecordKey &key) const override
    {
        const auto found = jobs.find(key.storageKey());
        return found == jobs.end() ? std::vector<JobState>() : std::vector<JobState>{found->second};
    }
    std::optional<std::string> commandCaption(const std::string &id) const override
    {
        const auto found = captions.find(id);
        return found == captions.end() ? std::nullopt : std::optional(found->second);
    }
};

TEST(StashRulesTest, TheLeadingIconTakesTheFirstRuleThatApplies)
{
    using I = pages::StashIcon;
    struct Case {
        const char *name;
        store::StashEntryInfo entry;
        std::optional<JobState> job;
        I icon;
    };
    // A job is looked at first, then the operation status, then the stash status. So a failed job
    // hides the conflict, and Submitting hides it too, while a queued job decides nothing and
    // NotStashed gives Editing.
    const std::vector<Case> cases{
        {"failed job wins over the status", entry(1, StashItemStatus::ChangeConflict), job(JobStatus_Completed, "boom"),
         I::JobFailed},
        {"processing", entry(1, StashItemStatus::NotStashed), job(JobStatus_Processing), I::JobInProgress},
        {"no progress yet", entry(1, StashItemStatus::NotStashed), job(std::nullopt), I::JobInProgress},
        {"completed", entry(1, StashItemStatus::NotStashed), job(JobStatus_Completed), I::JobCompleted},
        {"queued job: the status", entry(1, StashItemStatus::NotStashed), job(JobStatus_Queued), I::Editing},
        {"retrieving", entry(1, StashItemStatus::NotStashed, {}, StashItemOperationStatus::Retrieving), {}, I::Retrieving},
        {"submitting", entry(1, StashItemStatus::ChangeConflict, {}, StashItemOperationStatus::Submitting), {},
         I::Submitting},
        {"not stashed", entry(1, StashItemStatus::NotStashed), {}, I::Editing},
        {"saved for later", entry(1, StashItemStatus::SavedModifiedForLater), {}, I::SavedForLater},
        {"waiting for the network", entry(1, StashItemStatus::PendingNetworkConnectivity), {}, I::WaitingForNetwork},
        {"server failure", entry(1, StashItemStatus::BusinessRuleViolationOrServerFailure), {}, I::ServerFailure},
        {"conflict", entry(1, StashItemStatus::ChangeConflict), {}, I::ChangeConflict},
        {"deleted", entry(1, StashItemStatus::Deleted), {}, I::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pages::stashIcon(c.entry, c.job), c.icon) << c.name;
}

TEST(StashRulesTest, TitlesSubtitlesAndTheErrorText)
{
    // Knows a single id, so the test has both a command with a caption and one without, whose id
    // then becomes the title.
    const auto captions = [](const std::string &id) -> std::optional<std::string> {
        if (id == "send_email")
            return "Send E-mail";
        return std::nullopt;
    };
    EXPECT_EQ(pages::stashEntryTitle(entry(3, StashItemStatus::NotStashed, "Inlet Pump 1"), captions), "Inlet Pump 1");
    // The title is present but empty, which must count as no title for the caption to be used.
    store::StashEntryInfo command = entry(3, StashItemStatus::NotStashed, "");
    command.recordKey = meta::RecordKey(meta::RecordType::Command, command.recordKey.objectKey(), std::nullopt,
                                        std::nullopt, "send_email");
    EXPECT_EQ(pages::stashEntryTitle(command, captions), "Send E-mail");
    command.recordKey = meta::RecordKey(meta::RecordType::Command, command.recordKey.objectKey(), std::nullopt,
                                        std::nullopt, "retire_asset");
    EXPECT_EQ(pages::stashEntryTitle(command, captions), "retire_asset");

    EXPECT_EQ(pages::stashEntrySubtitle(entry(12, StashItemStatus::NotStashed)), "Asset 12");
    EXPECT_EQ(pages::stashEntrySubtitle(entry(12, StashItemStatus::NotStashed, {}, StashItemOperationStatus::Submitting)),
              "Asset 12, Submitting");
    // One key has two forms: "Asset 12" under a row and "Asset(12)" as the page title.
    EXPECT_EQ(pages::stashEntryPageTitle(entry(12, StashItemStatus::NotStashed)), "Asset(12)");

    const meta::FailurePtr stored = std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found, "the asset is gone");
    // Both errors are given, and the stored one must win. The job's message comes next, and the
    // fixed text is used when there is neither.
    EXPECT_EQ(pages::stashErrorText(stored, job(JobStatus_Completed, "job failed")),
              QString::fromStdString(stored->toString()));
    EXPECT_EQ(pages::stashErrorText(nullptr, job(JobStatus_Completed, "job failed")), "job failed");
    EXPECT_EQ(pages::stashErrorText(nullptr, std::nullopt), pages::noStashErrorText);
}

class StashViewGuiTest : public testing::Test {
protected:
    StashViewGuiTest()
    {
        // The views get their source from this global, so it has to be set before a test builds
        // one.
        pages::installStashSource(&source);
        window.resize(560, 420);
        navigator = new widgets::Navigator(&window);
        navigator->resize(560, 420);
    }
    // Takes the pointer back while source still exists, so it cannot be left naming a destroyed
    // one.
    ~StashViewGuiTest() override { pages::installStashSource(nullptr); }

    template <typename T>
    T *push(T *page)
    {
        navigator->push(page);
        window.show();
        // Lets the page read its entries and build its rows, so a test can check them on return.
        processPendingEvents();
        return page;
    }
    QAbstractButton *button(const QString &caption)
    {
        // The caption is looked up as the object name, which the buttons must therefore carry.
        // Hidden ones are passed over, and null means that none with this name is showing.
        for (QAbstractButton *b : navigator->findChildren<QAbstractButton *>(caption))
            if (b->isVisible())
                return b;
        return nullptr;
    }
    QString dialogText()
    {
        QStringList texts;
        // Gathers the visible labels under the navigator, not just those of a dialog, so the
        // checks ask for a contained text and not an equal one.
        for (QLabel *label : navigator->findChildren<QLabel *>())
            if (label->isVisible())
                texts << label->text();
        return texts.join('\n');
    }

    // Declared before window, so it is destroyed after the window and the widgets that the window
    // owns.
    ScriptedStashSource source;
    QWidget window;
    widgets::Navigator *navigator;
};

TEST_F(StashViewGuiTest, ListsTheEntriesWithTheirStatesAndFollowsChanges)
{
    source.shown = {entry(3, StashItemStatus::SavedModifiedForLater, "Inlet Pump 1"),
                    entry(4, StashItemStatus::PendingNetworkConnectivity, "Outlet Pump"),
                    entry(5, StashItemStatus::NotStashed, "Pipe", StashItemOperationStatus::Submitting),
                    entry(6, StashItemStatus::ChangeConflict, "Valve")};
    // The valve is a conflict by its status, and the failed job must override that in its row
    // below.
    source.jobs[source.shown[3].recordKey.storageKey()] = job(JobStatus_Completed, "rejected by the server");
    auto *page = push(new pages::StashPage);
    pages::StashView *view = page->view();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->model()->rowCount(), 4);
    EXPECT_FALSE(view->showsEmptyText());
    EXPECT_EQ(view->rowWidget(2)->findChild<QLabel *>("stashSubtitle")->text(), "Asset 5, Submitting");
    // The row exposes its icon as the number of the enum value in a property, so the test need not
    // compare pixels.
    EXPECT_EQ(view->rowWidget(3)->property("stashIcon").toInt(), int(pages::StashIcon::JobFailed));
    EXPECT_EQ(view->rowWidget(0)->findChild<QLabel *>("stashTitle")->text(), "Inlet Pump 1");
    // No offline functionality on this server: no download button.
    EXPECT_FALSE(page->downloadButton());
    ASSERT_TRUE(page->helpButton());
    testing_support::saveScreenshot(&window, QStringLiteral("stash_page"));

    // A record-store change reads the entries again; a job change updates the rows.
    source.shown.pop_back();
    // No new list is handed over: the signal makes the view call entries() again, which now gives
    // three.
    Q_EMIT source.entriesChanged();
    processPendingEvents();
    EXPECT_EQ(view->model()->rowCount(), 3);
    // Row 0 was saved for later; the processing job now decides its icon, though the entry itself
    // has not changed.
    source.jobs[source.shown[0].recordKey.storageKey()] = job(JobStatus_Processing);
    Q_EMIT source.jobsChanged();
    processPendingEvents();
    EXPECT_EQ(view->rowWidget(0)->property("stashIcon").toInt(), int(pages::StashIcon::JobInProgress));

    // The delete button waits for the pointer.
    auto *remove = view->rowWidget(1)->findChild<QToolButton *>("stashDelete");
    EXPECT_FALSE(remove->isVisible());

    // After a view is gone a change reaches nothing of it.
    navigator->pop();
    processPendingEvents();
    auto *gone = new pages::StashView;
    processPendingEvents();
    delete gone;
    // The guard turns null if the pop has already deleted the page, and deleting null does
    // nothing, so this works whether or not the page is still there.
    const QPointer<pages::StashPage> popped(page);
    delete popped.data();
    // Taken once both views are gone, so a later rise would come from one that still listens.
    const int reads = source.reads;
    Q_EMIT source.entriesChanged();
    Q_EMIT source.jobsChanged();
    processPendingEvents();
    EXPECT_EQ(source.reads, reads);
}

TEST_F(StashViewGuiTest, AnEmptyStashSaysAllIsSavedAndTheRefreshReadsAgain)
{
    auto *view = push(new pages::StashView);
    EXPECT_TRUE(view->showsEmptyText());
    EXPECT_EQ(view->findChild<QLabel *>("stashEmptyText")->text(), "All work has been saved");
    testing_support::saveScreenshot(&window, QStringLiteral("stash_empty"));
    source.shown = {entry(3, StashItemStatus::NotStashed, "Inlet Pump 1")};
    // A pull down the empty text reads the entries again.
    QWidget *empty = view->findChild<QWidget *>("stashEmpty");
    // Presses at y 40 and lets go at y 140, a pull of 100 pixels straight down.
    QTest::mousePress(empty, Qt::LeftButton, {}, QPoint(100, 40));
    QTest::mouseMove(empty, QPoint(100, 140));
    QTest::mouseRelease(empty, Qt::LeftButton, {}, QPoint(100, 140));
    processPendingEvents();
    EXPECT_FALSE(view->showsEmptyText());
    EXPECT_EQ(view->model()->rowCount(), 1);
}

TEST_F(StashViewGuiTest, TheErrorDialogClearsOrKeepsAndTheDeleteAsksFirst)
{
    source.shown = {entry(3, StashItemStatus::BusinessRuleViolationOrServerFailure, "Inlet Pump 1"),
                    entry(4, StashItemStatus::NotStashed, "Outlet Pump")};
    // Row 1 gets a failed job and row 0 stays without one, which gives the dialog one entry with a
    // message and one without.
    source.jobs[source.shown[1].recordKey.storageKey()] = job(JobStatus_Completed, "rejected by the server");
    auto *view = push(new pages::StashView);

    // No stored error: the job's message.
    auto showing = testing_support::startTask(view->showError(1));
    // showError() is started and not run to its end, because the test still has to press a button
    // in the dialog; showing keeps the task meanwhile.
    processPendingEvents();
    EXPECT_TRUE(dialogText().contains("rejected by the server")) << dialogText().toStdString();
    ASSERT_TRUE(button("Keep"));
    button("Keep")->click();
    processPendingEvents();
    EXPECT_TRUE(source.cleared.empty());
    showing = testing_support::startTask(view->showError(1));
    processPendingEvents();
    button("Clear")->click();
    processPendingEvents();
    ASSERT_EQ(source.cleared.size(), 1u);
    EXPECT_EQ(source.cleared[0], source.shown[1].recordKey);

    // Neither error: the dialog still comes, saying so.
    source.cleared.clear();
    showing = testing_support::startTask(view->showError(0));
    processPendingEvents();
    EXPECT_TRUE(dialogText().contains(pages::noStashErrorText));
    button("Keep")->click();
    processPendingEvents();

    // A delete asks; "Cancel" keeps the entry, "Delete" clears it.
    auto asking = testing_support::startTask(view->askToDelete(0));
    processPendingEvents();
    EXPECT_TRUE(dialogText().contains(pages::stashDeleteQuestion));
    testing_support::saveScreenshot(&window, QStringLiteral("stash_delete_question"));
    button("Cancel")->click();
    processPendingEvents();
    EXPECT_TRUE(source.cleared.empty());
    asking = testing_support::startTask(view->askToDelete(0));
    processPendingEvents();
    button("Delete")->click();
    processPendingEvents();
    ASSERT_EQ(source.cleared.size(), 1u);
    EXPECT_EQ(source.cleared[0], source.shown[0].recordKey);

    // Only a completed job's entry goes without a question.
    source.cleared.clear();
    // Row 0 has no job, so the call does nothing. The job of row 1 is completed, though with an
    // error, and that is enough.
    view->removeCompleted(0);
    EXPECT_TRUE(source.cleared.empty());
    view->removeCompleted(1);
    ASSERT_EQ(source.cleared.size(), 1u);
}

TEST_F(StashViewGuiTest, TheExplanationListsWhatTheStashHolds)
{
    auto *page = push(new pages::StashPage);
    page->helpButton()->click();
    processPendingEvents();
    ASSERT_TRUE(button("Ok"));
    EXPECT_TRUE(dialogText().contains("items you are working on (unsaved changes)"));
    // Blanks count in this comparison: there is a space after "workday." and a line of eight
    // spaces before "It contains:".
    EXPECT_TRUE(pages::stashExplanation().startsWith(
        "Your Stash is a place to hold/store things when going about your workday. \n        \nIt contains:\n"));
    EXPECT_TRUE(pages::stashExplanation().endsWith("(think errors and change conflicts)\n"));
    testing_support::saveScreenshot(&window, QStringLiteral("stash_explanation"));
    button("Ok")->click();
    processPendingEvents();
}

} // namespace
