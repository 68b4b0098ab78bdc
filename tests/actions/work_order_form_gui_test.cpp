/*
 * Drives the work order form on a real window against the fixture server, from loading the
 * proposal to issuing it, with the failures on the way. Choosing a format starts a job whose id
 * the recorder catches; the test then puts a finished job with that id into the store, and the
 * form exports the PDF and allows the issue. That order is fixed, since the id is not known before
 * the recorder was called. Submitting goes to small local coroutines, so the tests see the command
 * itself. Time comes from a fake clock that a test has to advance.
 */
#include "work_order_test_support.h"

#include "actions/preview_work_order_view.h"
#include "actions/report_export_service.h"
#include "actions/work_order_form.h"
#include "actions/work_order_form_state.h"
#include "api/http/transfer_http_client.h"
#include "lists/object_selector.h"
#include "widgets/buttons/text_button.h"
#include "lists/refreshable_object_list.h"
#include "meta/future/future_value_store.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "widgets/navigation/navigator.h"
#include "widgets/theme/theme_installer.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QMouseEvent>
#include <QPdfView>
#include <QPointer>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>

namespace work_order_form_gui_test {

using namespace actions;
using namespace work_order_testing;
using namespace std::chrono_literals;
using testing_support::FakeClock;
using testing_support::FixtureServer;
using testing_support::waitFor;

// The thumb moves over the track less its own length: with a track of 600 and a thumb of 100,
// value 500 of 1000 lies at half of 500, which is 250, and the end at 500. A range of 0 gives
// offset 0 instead of a division by zero. The way back turns 250 into 500 and clamps, so -20 gives
// 0 and 900, beyond the last offset, gives 1000.
TEST(ScrollThumbs, FollowTheScrollValueBothWays)
{
    EXPECT_EQ(thumbOffset(0, 1000, 600, 100), 0);
    EXPECT_EQ(thumbOffset(500, 1000, 600, 100), 250);
    EXPECT_EQ(thumbOffset(1000, 1000, 600, 100), 500);
    EXPECT_EQ(thumbOffset(50, 0, 600, 100), 0);
    EXPECT_EQ(valueForThumbOffset(250, 1000, 600, 100), 500);
    EXPECT_EQ(valueForThumbOffset(-20, 1000, 600, 100), 0);
    EXPECT_EQ(valueForThumbOffset(900, 1000, 600, 100), 1000);
}

// Gives the tests a session whose server offers e-mails and previews, a fixed clock, a job store
// and a recorder of monitored jobs. The window is declared last, so it is destroyed first, and the
// form inside it goes while the store and the session it uses still exist.
class WorkOrderFormGuiTest : public ::testing::Test {
protected:
    WorkOrderFormGuiTest() : server(FixtureServer::shared())
    {
        widgets::installTheme(widgets::getMiravoltThemData());
        server.reset();
        testing_support::SessionOptions options;
        // These two features decide what the form shows: previews bring the tabs, e-mails the
        // section for issuing by e-mail. A session without them gets the plain form.
        auto features = std::make_shared<miravolt_api::AvailableFeatures>();
        features->set_emails(true);
        features->set_previewworkorder(true);
        options.availableFeatures = features;
        session = std::make_unique<testing_support::FixtureSession>(server, options);
    }

    // Looked up anew at each call, and null once the form has left the window.
    WorkOrderForm *form() const { return window.findChild<WorkOrderForm *>(); }
    WorkOrderListRow *row(const QString &title) const
    {
        // Rows are found by an object name made from their title. Null until the list has loaded,
        // so the tests wait on it.
        return window.findChild<WorkOrderListRow *>(QStringLiteral("row:") + title);
    }
    bool issueEnabled() const { return form()->issueButton() && form()->issueButton()->isEnabled(); }

    FixtureServer &server;
    testing_support::TempAppData appData;
    // The fixed day is where the expected issue date 2026-03-02 comes from, whatever day the test
    // runs on.
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    // The form's proposal is a cached value keyed by the action and the issue date, the same
    // in every test here: each test loads its own from the server (and meets its faults).
    meta::ScopedFutureValueStore futures;
    // Held by pointer, so that a test can end this session and open one with other features.
    std::unique_ptr<testing_support::FixtureSession> session;
    lists::InMemoryJobMonitorStore store;
    MonitorJobRecorder monitor;
    QWidget window;
};

TEST_F(WorkOrderFormGuiTest, ChoosingAFormatPreviewsItsPdfAndIssueSendsIt)
{
    std::vector<commands::FormState> sent;
    // Stands for the server's side of the issue: it keeps the state that was sent and answers with
    // job "issue-1", which the recorder has to meet at the end.
    const commands::SendFunction submit = [&sent](commands::FormState state) -> QCoro::Task<commands::SendResult> {
        sent.push_back(state);
        auto result = std::make_shared<miravolt_api::IssueWorkOrderResult>();
        result->mutable_job_key()->set_job_id("issue-1");
        co_return commands::SendResult::success(result);
    };
    // The export service is pointed at the fixture server, so the PDF travels over HTTP as it
    // would in use.
    auto *view = new WorkOrderForm(newFormState(), submit, store, &window,
                                   std::make_unique<ReportExportService>(server.baseUrl().toString(), api::TransferHttpClient()));
    bool closed = false;
    QObject::connect(view, &WorkOrderForm::closeRequested, [&closed] { closed = true; });
    window.resize(1100, 800);
    // This window has no layout, so the form has to be sized by hand.
    view->resize(window.size());
    window.show();
    // Read before the first wait, while the proposal is still on its way.
    EXPECT_EQ(form()->statusMessage()->text(), QStringLiteral("loading ..."));
    ASSERT_EQ(form()->tabs()->count(), 2);
    EXPECT_EQ(form()->tabs()->tabText(0), QStringLiteral("Work Order Detail "));
    EXPECT_EQ(form()->tabs()->tabText(1), QStringLiteral("Preview "));
    EXPECT_EQ(form()->tabs()->tabToolTip(1), QStringLiteral("Preview work order"));

    waitFor([&] { return row(QStringLiteral("Standard work order")) != nullptr; });
    // The proposal has loaded but no format is chosen, so there is nothing to issue yet.
    EXPECT_FALSE(issueEnabled());
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("actionDescription"))->text(), QStringLiteral("Exercise valve"));
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("issueDate"))->text(), QStringLiteral("2026-03-02"));
    form()->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(form()->preview()->message());
    EXPECT_EQ(form()->preview()->message()->text(), QStringLiteral("Please select a work order format to preview"));
    form()->tabs()->setCurrentIndex(0);
    // Before the issue by e-mail is ticked none of its inputs or documents is shown.
    const auto shownNamed = [&](const QString &name) {
        // A widget that was not made and one that is hidden both count as not shown, so the checks
        // do not depend on how the form hides its section.
        auto *widget = window.findChild<QWidget *>(name);
        return widget && widget->isVisible();
    };
    for (const QString &name : {QStringLiteral("Contractor Email *"), QStringLiteral("Subject *"), QStringLiteral("Message *"),
                               QStringLiteral("documentsSection"), QStringLiteral("row:Valve drawing")})
        EXPECT_FALSE(shownNamed(name)) << name.toStdString();
    // The e-mail section with the two documents the server marked.
    window.findChild<QCheckBox *>(QStringLiteral("issueByEmail"))->click();
    for (const QString &name : {QStringLiteral("Subject *"), QStringLiteral("Message *"), QStringLiteral("emailEditor"),
                               QStringLiteral("documentsSection"), QStringLiteral("row:Valve drawing")})
        EXPECT_TRUE(shownNamed(name)) << name.toStdString();
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("subject"))->text(), QStringLiteral("Work order 4"));
    EXPECT_TRUE(window.findChild<QWidget *>(QStringLiteral("Contractor Email *"))->isVisible());
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("contractorEmail"))->text(), QStringLiteral("orders@brightline.test"));
    // The server's marks set the first selection: the drawing starts selected, the photo does not.
    EXPECT_TRUE(window.findChild<WorkOrderListRow *>(QStringLiteral("row:Valve drawing"))->selected());
    EXPECT_FALSE(window.findChild<WorkOrderListRow *>(QStringLiteral("row:Site photo"))->selected());
    testing_support::saveScreenshot(&window, QStringLiteral("work_order_form_detail"));

    // A pull to refresh loads the proposal again and keeps what was typed.
    QTest::keyClicks(window.findChild<QLineEdit *>(QStringLiteral("subject")), QStringLiteral(" (urgent)"));
    // Runs the refresh to its end, so the checks below see the form after the second reply. The
    // server still proposes "Work order 4", and the typed text has to win.
    testing_support::runTask(window.findChild<lists::RefreshableObjectList *>()->refresh());
    EXPECT_EQ(server.journal(QStringLiteral("ActionService/ListWorkOrders")).size(), 2);
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("subject"))->text(), QStringLiteral("Work order 4 (urgent)"));
    // The state is checked beside the input, because the state is what gets submitted.
    EXPECT_EQ(form()->state().subject(), QStringLiteral("Work order 4 (urgent)"));
    // Unticked, the section hides; ticked again, it shows what was typed.
    window.findChild<QCheckBox *>(QStringLiteral("issueByEmail"))->click();
    EXPECT_FALSE(shownNamed(QStringLiteral("Subject *")));
    EXPECT_FALSE(shownNamed(QStringLiteral("documentsSection")));
    window.findChild<QCheckBox *>(QStringLiteral("issueByEmail"))->click();
    EXPECT_TRUE(shownNamed(QStringLiteral("Subject *")));
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("subject"))->text(), QStringLiteral("Work order 4 (urgent)"));
    EXPECT_TRUE(window.findChild<WorkOrderListRow *>(QStringLiteral("row:Valve drawing"))->selected());

    QTest::mouseClick(row(QStringLiteral("Standard work order")), Qt::LeftButton);
    EXPECT_TRUE(row(QStringLiteral("Standard work order"))->selected());
    EXPECT_EQ(row(QStringLiteral("Standard work order"))->status(), QStringLiteral("busy"));
    // A format is chosen now, but with previews on the issue has to wait until its report is
    // ready.
    EXPECT_FALSE(issueEnabled());
    ASSERT_TRUE(form()->waitBar()->isVisible());
    EXPECT_EQ(form()->waitText()->text(), QStringLiteral("Please wait, Report is getting generated... (0%)"));
    testing_support::saveScreenshot(&window, QStringLiteral("work_order_form_waiting"));

    // The job id is made when the format is chosen, so it can be read just after the recorder was
    // called.
    waitFor([&] { return !monitor.calls.empty(); });
    store.setJobs({previewJob(monitor.calls[0].job.job_id(), standardReport(), miravolt_api::JobStatus_Completed, clock.now())});
    // Two things can hold up the report: a reply that needs real time, or a timer of the fake
    // clock that does not run by itself. The loop waits for either and moves the clock one second
    // when the report is still loading, as waiting alone would never fire the timer.
    while (form()->state().workOrderReport()->anyLoading()) {
        waitFor([&] { return !form()->state().workOrderReport()->anyLoading() || clock.pendingTimers() > 0; });
        if (form()->state().workOrderReport()->anyLoading())
            clock.advance(1s);
    }
    // With the store empty the row still has to say "ready", so its status must not hang on the
    // job being listed.
    store.setJobs({});
    EXPECT_EQ(row(QStringLiteral("Standard work order"))->status(), QStringLiteral("ready"));
    EXPECT_FALSE(form()->waitBar()->isVisible());
    EXPECT_TRUE(issueEnabled());

    form()->tabs()->setCurrentIndex(1);
    PdfFileViewer *viewer = form()->preview()->viewer();
    ASSERT_TRUE(viewer);
    // The document loads asynchronously and its page count means something just once it is ready.
    // The viewer is asked for again inside and after the wait, so the checks hold even if the
    // preview has made a new one meanwhile.
    waitFor([&] { return form()->preview()->viewer()->document() && qobject_cast<QPdfDocument *>(form()->preview()->viewer()->document())->status() == QPdfDocument::Status::Ready; });
    viewer = form()->preview()->viewer();
    EXPECT_EQ(qobject_cast<QPdfDocument *>(viewer->document())->pageCount(), 1);
    EXPECT_EQ(viewer->verticalThumb()->size(), QSize(8, 100));
    EXPECT_EQ(viewer->horizontalThumb()->size(), QSize(100, 8));
    // The page is drawn once rendered: some of it is dark text.
    waitFor([&] {
        // Looks at every second pixel in both directions for one darker than grey 80. White paper
        // alone would not pass, so a hit shows that text was drawn.
        const QImage shown = form()->preview()->viewer()->view()->viewport()->grab().toImage();
        for (int y = 0; y < shown.height(); y += 2)
            for (int x = 0; x < shown.width(); x += 2)
                if (qGray(shown.pixel(x, y)) < 80)
                    return true;
        return false;
    });
    // Dragging the vertical thumb scrolls the document.
    viewer = form()->preview()->viewer();
    // A page that fits the view has no scroll range, and dragging could not move it.
    if (viewer->view()->verticalScrollBar()->maximum() > 0) {
        QWidget *thumb = viewer->verticalThumb();
        QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(4, 4));
        // The move is built by hand so that it carries the held left button and a matching global
        // point. It goes from 4 to 200, a drag of 196 pixels down.
        QMouseEvent move(QEvent::MouseMove, QPointF(4, 200), thumb->mapToGlobal(QPointF(4, 200)), Qt::LeftButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(thumb, &move);
        QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(4, 200));
        EXPECT_GT(form()->preview()->viewer()->view()->verticalScrollBar()->value(), 0);
        // Back to the top, so the screenshot shows the start of the page.
        form()->preview()->viewer()->view()->verticalScrollBar()->setValue(0);
    }
    testing_support::saveScreenshot(&window, QStringLiteral("work_order_form_preview"));

    form()->tabs()->setCurrentIndex(0);
    QTest::mouseClick(form()->issueButton(), Qt::LeftButton);
    // Checked straight after the click with no wait between: the form asks to be closed without
    // waiting for the result of the issue.
    EXPECT_TRUE(closed);
    waitFor([&] { return !sent.empty(); });
    const auto issued = std::static_pointer_cast<const miravolt_api::IssueWorkOrderCommand>(sent[0].command());
    EXPECT_EQ(issued->report().reportdefinition(), "WorkOrders/Standard");
    // The id holds a question mark and a hash, which have a meaning of their own in a URL. It has
    // to reach the command unchanged, although the export goes over HTTP.
    EXPECT_EQ(issued->report().reportid(), "report?4#a");
    // Both come from the server's marks, as the test did not click any document.
    EXPECT_EQ(issued->relateddocuments_size(), 2);
    // The first call was for the preview's job, the second is for the job that the submit function
    // answered.
    waitFor([&] { return monitor.calls.size() == 2; });
    EXPECT_EQ(monitor.calls[1].job.job_id(), "issue-1");
}

TEST_F(WorkOrderFormGuiTest, AFailedIssueShowsItsMessageWithOkAfterTheFormClosed)
{
    // A server without previews: the form alone, and a chosen format can be issued at once.
    session.reset();
    // Made after the old session has ended, since a plain assignment would build the second while
    // the first still lived. It sets no features, so the form has no previews.
    session = std::make_unique<testing_support::FixtureSession>(server);
    const commands::SendFunction submit = [](commands::FormState) -> QCoro::Task<commands::SendResult> {
        co_return commands::SendResult(meta::Err(meta::ErrStatusCode::unhandled, "The action was issued already"));
    };
    // Opened as the command opens it, in a dialog of the window's navigator.
    auto *navigator = new widgets::Navigator(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator);
    window.resize(900, 700);
    window.show();
    // Not waited for here, because the task runs for as long as the form is open and the test has
    // to operate the form meanwhile.
    auto opened = testing_support::startTask(openWorkOrderForm(navigator, newFormState(), submit));
    waitFor([&] { return form() != nullptr; });
    // Turns null by itself if the form is deleted on closing, so it can still be asked afterwards.
    QPointer<WorkOrderForm> view = form();
    EXPECT_FALSE(form()->tabs());
    // Without previews the format is chosen in the selector dialog.
    waitFor([&] { return window.findChild<QLineEdit *>(QStringLiteral("workOrderFormat")) != nullptr; });
    QLineEdit *format = window.findChild<QLineEdit *>(QStringLiteral("workOrderFormat"));
    EXPECT_EQ(format->placeholderText(), QStringLiteral("Tap to select"));
    QTest::mouseClick(format, Qt::LeftButton);
    lists::ObjectSelectorDialog *dialog = nullptr;
    // The dialog is assigned inside the condition, so the pointer is set as soon as the wait ends.
    // Its rows load on their own and need a second wait.
    waitFor([&] { return (dialog = lists::openObjectSelectorDialog(&window)) != nullptr; });
    waitFor([&] { return dialog->findChild<WorkOrderListRow *>(QStringLiteral("row:Contractor work order")) != nullptr; });
    QTest::mouseClick(dialog->findChild<WorkOrderListRow *>(QStringLiteral("row:Contractor work order")), Qt::LeftButton);
    EXPECT_TRUE(dialog->findChild<WorkOrderListRow *>(QStringLiteral("row:Contractor work order"))->selected());
    // The pick remakes the bottom bar's buttons: they show at once, inside the dialog's box.
    for (const QString &caption : {QStringLiteral("Cancel"), QStringLiteral("Select")}) {
        const widgets::TextButton *shown = dialog->content()->button(caption);
        ASSERT_TRUE(shown) << caption.toStdString();
        EXPECT_TRUE(shown->isVisible()) << caption.toStdString();
        // The button's rectangle is moved into the coordinates of the dialog's content, so one
        // placed even partly outside the box fails.
        const QRect box = dialog->content()->rect();
        EXPECT_TRUE(box.contains(QRect(shown->mapTo(dialog->content(), QPoint(0, 0)), shown->size()))) << caption.toStdString();
    }
    testing_support::saveScreenshot(&window, QStringLiteral("work_order_format_selector"));
    // Tapping a row just marks it; the form takes the format over when "Select" is pressed.
    QTest::mouseClick(dialog->content()->button(QStringLiteral("Select")), Qt::LeftButton);
    waitFor([&] { return window.findChild<QLineEdit *>(QStringLiteral("workOrderFormat"))->text() == QStringLiteral("Contractor work order"); });
    // Without previews there is no report to wait for, so the chosen format is enough.
    ASSERT_TRUE(issueEnabled());
    QTest::mouseClick(form()->issueButton(), Qt::LeftButton);

    QLabel *message = nullptr;
    // Waits for both parts at once: the message is visible and the form is gone, be it deleted or
    // hidden. The pointer is cleared at each try, so that a label from an earlier try is not kept.
    waitFor([&] {
        message = nullptr;
        for (auto *label : window.findChildren<QLabel *>(QStringLiteral("message")))
            if (label->isVisible() && label->text().contains(QStringLiteral("The action was issued already")))
                message = label;
        return message != nullptr && (view.isNull() || !view->isVisible());
    });
    // The task has ended while the message is still on the screen, so the command does not wait
    // for the "Ok".
    EXPECT_TRUE(opened.isDone());
    bool ok = false;
    for (auto *button : window.findChildren<QAbstractButton *>())
        ok |= button->isVisible() && button->text() == QStringLiteral("Ok");
    EXPECT_TRUE(ok);
    testing_support::saveScreenshot(&window, QStringLiteral("work_order_form_issue_failed"));
}

TEST_F(WorkOrderFormGuiTest, AFailedExportIsShownInTheErrorDialogAndInThePreview)
{
    // Makes the server refuse the start of the export with 401. The job before it still finishes
    // well, so the failure belongs to the export alone.
    server.updateSettings({{"workOrderExport", QJsonObject{{"start401", true}}}});
    auto *navigator = new widgets::Navigator(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator);
    window.resize(1000, 700);
    window.show();
    // Made without a parent, since the navigator takes it in below and form() then finds it in the
    // window. The submit function is empty because this test issues nothing.
    auto *view = new WorkOrderForm(newFormState(), {}, store, nullptr,
                                   std::make_unique<ReportExportService>(server.baseUrl().toString(), api::TransferHttpClient()));
    static_cast<void>(navigator->push(view, {.dialog = true, .barrierDismissible = false}));
    waitFor([&] { return row(QStringLiteral("Standard work order")) != nullptr; });
    QTest::mouseClick(row(QStringLiteral("Standard work order")), Qt::LeftButton);
    waitFor([&] { return !monitor.calls.empty(); });
    store.setJobs({previewJob(monitor.calls[0].job.job_id(), standardReport(), miravolt_api::JobStatus_Completed, clock.now())});
    const QString text = QStringLiteral("Exception: Export start failed (401): Export refused for this token");
    // The error dialog is looked for by its visible text anywhere in the window, as it is no part
    // of the form.
    waitFor([&] {
        for (auto *label : window.findChildren<QLabel *>())
            if (label->isVisible() && label->text().contains(QStringLiteral("An error has occurred")))
                return true;
        return false;
    });
    // The job monitor lets the finished job go; the red dot stays.
    store.setJobs({});
    EXPECT_EQ(row(QStringLiteral("Standard work order"))->status(), QStringLiteral("failed"));
    EXPECT_FALSE(issueEnabled());
    ASSERT_TRUE(form()->preview()->message());
    // The preview repeats the error where the PDF would have been, so the reason can still be read
    // once the dialog is closed.
    EXPECT_EQ(form()->preview()->message()->text(), text);
    EXPECT_TRUE(form()->preview()->message()->styleSheet().contains(QStringLiteral("#D32F2F")));
    testing_support::saveScreenshot(&window, QStringLiteral("work_order_export_failed"));
}

TEST_F(WorkOrderFormGuiTest, AFailedLoadShowsItsMessage)
{
    // The fault is set before the form exists, because the form starts to load by itself. It
    // covers four calls, so a load that is tried up to three more times fails as well.
    server.injectFault({{"method", "ActionService/ListWorkOrders"}, {"kind", "status"}, {"code", "internal"},
                        {"message", "The work orders are not available"}, {"count", 4}});
    auto *view = new WorkOrderForm(newFormState(), {}, store, &window);
    window.resize(900, 600);
    view->resize(window.size());
    window.show();
    EXPECT_EQ(form()->statusMessage()->text(), QStringLiteral("loading ..."));
    // Waits for the text to change and not for the expected one, so that a wrong message fails
    // below with its words printed instead of as a timeout.
    waitFor([&] { return form()->statusMessage()->text() != QStringLiteral("loading ..."); });
    EXPECT_TRUE(form()->statusMessage()->text().contains(QStringLiteral("The work orders are not available")))
        << form()->statusMessage()->text().toStdString();
    // After a failed load the button is still there but disabled, as there is no proposal to
    // issue.
    EXPECT_FALSE(form()->issueButton()->isEnabled());
    testing_support::saveScreenshot(&window, QStringLiteral("work_order_form_load_failed"));
}

} // namespace work_order_form_gui_test
