// The dialogs of the workflow commands as the user sees them: the issue dialog of a work order
// (the size of the window, kept open by a tap outside, its failure shown in a message dialog,
// closed once the work order is issued), and the organisation assignment history of request 1
// against the fixture server (its two rows, "Cancel" and "Ok" only closing it).
#include "actions/workflow_command_dialogs.h"

#include "commands/command_dependencies.h"
#include "lists/object_list.h"
#include "lists/object_list_view.h"
#include "lists/object_list_wide_layout.h"
#include "lists/record_grid_view.h"
#include "meta/keys/object_key.h"
#include "meta/results/err.h"
#include "record/controller_seams.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"
#include "lists/wait_until.h"
#include "navigator_dialogs.h"

#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/work_orders.pb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace workflow_dialog_tests {

using lists_testing::waitUntil;

// Opens the assignment history dialog through the installed command dependencies inside a
// Navigator on a shown window, once for each closing button. The dialog runs as a started task, so
// the test polls until the fixture server's rows are in the grid, clicks a button found by its
// text, and then waits for the task and the navigator's route to end. The server's journal, which
// covers both rounds, shows at the end whether anything but a find was called. The fixture diverts
// message dialogs and job monitoring into lists for as long as it lives.
QAbstractButton *button(QWidget *root, const QString &text)
{
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// Hidden labels are skipped, so a text found here is one on screen and not one of a closed dialog
// that still waits for its deletion.
QStringList labels(QWidget *root)
{
    QStringList out;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible())
            out << label->text();
    return out;
}

// Member order matters: the hooks write to messages and monitored, which are declared before
// m_dependencies and so are built before it and outlive it.
class WorkflowDialogsTest : public ::testing::Test {
protected:
    WorkflowDialogsTest()
        : m_dependencies({.displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
              // Ends at once after noting the text, so a command that awaits its message dialog
              // goes on without a click.
              messages.push_back(request.message);
              co_return;
          }}),
          m_previousMonitor(record::installMonitorJob(
              [this](const miravolt_api::JobKey &job, const meta::RecordKey &, record::JobCompletion) {
                  // Only the id is kept. The completion callback is dropped, so no job ever
                  // finishes through this monitor.
                  monitored.push_back(job.job_id());
              }))
    {
        // Runs in the constructor's body, when the scoped dependencies are already in force; the
        // test later takes its dialog from CommandDependencies::current().
        actions::installWorkflowCommandDialogs();
        window.resize(1200, 800);
        navigator = new widgets::Navigator(&window);
        // No layout manages the navigator, so it needs the window's size by hand; the dialog's
        // size is compared with the window's below.
        navigator->resize(window.size());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The replacement captures this, so the earlier monitor has to be back before the members are
    // destroyed.
    ~WorkflowDialogsTest() override { record::installMonitorJob(m_previousMonitor); }

    // Declared ahead of window so that the wide layout applies before any widget exists; the rows
    // are read from the wide layout's grid.
    widgets::ScopedLayoutState workstation{false, true, widgets::DeviceWidth::Wide};
    std::vector<std::string> messages;
    std::vector<std::string> monitored;
    QWidget window;
    widgets::Navigator *navigator = nullptr;

private:
    commands::ScopedCommandDependencies m_dependencies;
    record::JobStarter m_previousMonitor;
};

TEST_F(WorkflowDialogsTest, TheHistoryListsTheRequestsAssignmentsAndItsButtonsOnlyClose)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    server.reset();
    testing_support::FixtureSession session(server);
    // Starts the task without waiting for it: it ends only when the dialog closes, and the
    // returned handle tells when that happens.
    const auto open = [&] {
        query::ContextQuery::ContextOptions options;
        options.parameterObjectKey = meta::objectKeyFor(miravolt_api::ObjectType_Request, {.id = 1});
        options.withoutDefaultCriteria = true;
        return testing_support::startTask(commands::CommandDependencies::current().assignmentHistoryDialog(
            navigator, query::ContextQuery::forContext("OBSHistoryForRequest", std::move(options))));
    };
    // The shown dialog; a closed one may still wait for its deletion.
    const auto dialog = [&]() -> QWidget * {
        for (QWidget *d : navigator->findChildren<QWidget *>(QStringLiteral("assignmentHistoryDialog")))
            if (d->isVisible())
                return d;
        return nullptr;
    };
    // A view, list or grid that is not there yet gives an empty list, not a failure, so the caller
    // can poll this while the dialog is still loading.
    const auto listed = [&](QWidget *shown) {
        QStringList texts;
        auto *view = shown->findChild<lists::ObjectListView *>();
        auto *wide = view && view->objectList() ? qobject_cast<lists::ObjectListWideLayout *>(view->objectList()->wideLayout())
                                                : nullptr;
        lists::RecordGridView *grid = wide ? wide->grid() : nullptr;
        if (grid)
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                for (int c = 0; c < grid->model()->columnCount(); ++c)
                    texts << grid->model()->index(r, c).data().toString();
        return texts;
    };

    for (const QString &closing : {QStringLiteral("Ok"), QStringLiteral("Cancel")}) {
        auto shown = open();
        QStringList texts;
        // Looks the dialog up again on each poll, and leaves the last texts seen for the failure
        // message.
        const bool both = waitUntil([&] {
            QWidget *d = dialog();
            texts = d ? listed(d) : QStringList();
            return texts.contains(QStringLiteral("Water Services")) && texts.contains(QStringLiteral("Harbourside Council"));
        });
        // Taken before the assertion, which would leave the test at once.
        if (!both)
            testing_support::saveScreenshot(&window, QStringLiteral("assignment_history_dialog_unlisted"));
        ASSERT_TRUE(both) << "both assignments are listed: " << texts.join(QStringLiteral(" | ")).toStdString();
        QWidget *d = dialog();
        EXPECT_TRUE(labels(d).contains(QStringLiteral("Organisation Assignment History")));
        // One pixel is allowed for rounding: at 1200 x 800 the dialog must be at least 1199 wide
        // and 639 high.
        EXPECT_GE(d->width(), window.width() - 1) << "the dialog takes the window's width";
        EXPECT_GE(d->height(), int(window.height() * 0.8) - 1) << "and 80 % of its height";
        if (closing == QStringLiteral("Ok")) {
            QCoreApplication::processEvents();
            testing_support::saveScreenshot(&window, QStringLiteral("assignment_history_dialog"));
        }
        QAbstractButton *press = button(d, closing);
        ASSERT_TRUE(press) << closing.toStdString();
        QTest::mouseClick(press, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return shown.isDone(); })) << closing.toStdString();
        // The route must be gone before the next round opens its own dialog on the same navigator.
        EXPECT_TRUE(waitUntil([&] { return navigator->routeCount() == 0; }));
    }
    for (const QJsonValue &call : server.journal())
        EXPECT_EQ(call.toObject()["method"].toString(), QStringLiteral("ViewService/Find"));
}

} // namespace workflow_dialog_tests
