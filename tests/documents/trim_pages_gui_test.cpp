// The records-management connection page and the TRIM document search on screen, against the
// fixture server's TrimService.

#include "documents/trim/configure_trim_credentials_page.h"
#include "documents/trim/search_trim_documents.h"
#include "documents/trim/trim_rules.h"

#include "form/record_form.h"
#include "form/simple_text_editing_input.h"
#include "form/text_editing_controller.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/datatable/data_table_view.h"
#include "documents/trim/select_document_from_trim_folder.h"
#include "form/display_fields.h"
#include "form/hierarchy_inputs.h"
#include "widgets/display/progress_circle.h"
#include "meta/keys/object_key.h"
#include "meta/settings/unknown_error_notification.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/text_button.h"
#include "widgets/display/loadable_text_field.h"
#include "widgets/navigation/navigator.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace trim_pages_gui_test {

using documents::trim::ConfigureTrimCredentialsPage;

// Waits for `done`, delivering the posted events (deferred deletes too) between looks.
void settle(const std::function<bool()> &done)
{
    // A wait that never comes true ends in an exception rather than a silent return: the folder
    // page test catches std::exception around this helper to report more than the timeout.
    testing_support::waitFor([&] {
        testing_support::processPendingEvents();
        return done();
    });
}

// Stands in for the application's notification poster while it lives and keeps each error as
// "code: message", with an empty message when the error carries none. The installed lambda holds
// this object's address, so the object has to stay where it was made until its destructor has put
// the former poster back.
class TrimNotifications {
public:
    // Members are initialised in declaration order, so `posted` is already built when the new
    // poster goes in, and `m_previous` takes the poster that setNotificationPoster hands back.
    TrimNotifications()
        : m_previous(meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) {
              posted.push_back(n.error->errorCode() + ": " + n.error->message().value_or(""));
          }))
    {
    }
    ~TrimNotifications() { meta::setNotificationPoster(std::move(m_previous)); }
    std::vector<std::string> posted;

private:
    meta::NotificationPoster m_previous;
};

// Every console line of the test.
std::vector<QString> &consoleLines()
{
    // A function-local static, because the message handler that fills it is a plain function
    // without access to the fixture. Nothing empties it between tests, so a search through it also
    // covers lines from tests that ran earlier in the same process.
    static std::vector<QString> lines;
    return lines;
}

// The texts the results table shows in `column`, top to bottom.
std::vector<QString> shownColumn(documents::trim::SearchTrimDocuments *search, int column)
{
    std::vector<QString> texts;
    // The table appears some time after the search state has its results, so a missing, hidden or
    // model-less view gives an empty list instead of a failure. That lets callers poll this inside
    // settle() until the row count is right.
    auto *view = search->resultsTable() ? search->resultsTable()->findChild<lists::datatable::DataTableView *>() : nullptr;
    if (!view || !view->isVisible() || !view->model())
        return texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts.push_back(view->model()->index(row, column).data(Qt::DisplayRole).toString());
    return texts;
}

// Whether the dates shown ("dd/MM/yyyy", empty cells left out) rise (or fall) down the column.
bool inDateOrder(const std::vector<QString> &shown, bool rising)
{
    // The cells are parsed because their text does not sort by time: "09/07/2024" comes before
    // "10/06/2024" as text, yet it is the later day.
    std::vector<QDate> dates;
    for (const QString &text : shown)
        if (!text.isEmpty())
            dates.push_back(QDate::fromString(text, QStringLiteral("dd/MM/yyyy")));
    // Fewer than two dates would count as sorted in either direction, so they are rejected.
    // Falling order is checked by walking the list backwards, and equal neighbours pass both ways.
    return dates.size() >= 2 && (rising ? std::is_sorted(dates.begin(), dates.end())
                                        : std::is_sorted(dates.rbegin(), dates.rend()));
}

// Clicks the heading of the results table captioned `caption`.
void clickHeading(documents::trim::SearchTrimDocuments *search, const QString &caption)
{
    auto *view = search->resultsTable()->findChild<lists::datatable::DataTableView *>();
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but carries on
    // with its next line. The macro also requires the helper to return void.
    ASSERT_TRUE(view);
    QHeaderView *header = view->horizontalHeader();
    for (int section = 0; section < header->count(); ++section)
        if (view->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString() == caption) {
            // The position is relative to the viewport, so it stays right when the table is
            // scrolled sideways. A section that starts at 200 and is 120 wide is clicked at x =
            // 260.
            const QPoint middle(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                                header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
            return;
        }
    FAIL() << "no heading " << caption.toStdString();
}

void clickCell(documents::trim::SearchTrimDocuments *search, int row, int column)
{
    auto *view = search->resultsTable()->findChild<lists::datatable::DataTableView *>();
    ASSERT_TRUE(view);
    // visualRect() answers in viewport coordinates, so the click has to go to the viewport and not
    // to the view around it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, column)).center());
}

// Gives each test a shown window holding a navigator, with Qt's messages diverted to
// consoleLines(). The server is one shared object, while the window and navigator are made anew
// for each test; the navigator is a child of the window and is deleted with it.
class TrimPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because the server is shared and tests change its settings and journal; the
        // test's session and pages are made only afterwards.
        server.reset();
        // Qt takes a bare function pointer here, so the lambda cannot capture anything and reaches
        // its storage through consoleLines(). It does not pass the text on to the former handler,
        // which is kept for TearDown.
        m_previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            consoleLines().push_back(text);
        });
        window.resize(900, 640);
        navigator = new widgets::Navigator(&window);
        navigator->resize(window.size());
        // An empty page at the bottom of the stack, so a test can pop its own page and still leave
        // one behind.
        navigator->push(new QWidget);
        window.show();
    }
    void TearDown() override { qInstallMessageHandler(m_previousHandler); }

    // Returns the request bodies the server has journalled for one method, in journal order. Tests
    // empty the journal just before the action they examine, so that the counts cover that action
    // alone.
    std::vector<QJsonObject> requests(const QString &method)
    {
        std::vector<QJsonObject> found;
        for (const QJsonValue call : server.journal(method))
            found.push_back(call.toObject().value("request").toObject());
        return found;
    }
    // Sets the text through the controller rather than by key presses, so no focus or input events
    // are involved.
    static void type(form::TextEditingController &controller, const QString &text) { controller.setText(text); }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    QWidget window;
    widgets::Navigator *navigator = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

// Session options with the TRIM feature switched on. The version decides how the search asks for a
// record type: with the default 4.4.3 the dialog offers a drop-down, with 4.2.8 a text field.
testing_support::SessionOptions trimSession(std::string version = "4.4.3")
{
    testing_support::SessionOptions options;
    options.apiVersion = std::move(version);
    auto features = std::make_shared<miravolt_api::AvailableFeatures>();
    features->set_trimdocuments(true);
    options.availableFeatures = features;
    return options;
}

// Walks the connection page through its whole life: the first status check, typing, folding, a
// successful send, a refused send, and removal. The steps build on each other, since the refused
// send reuses the inputs left by the successful one.
TEST_F(TrimPagesTest, TheConnectionPageShowsTheStatusAndSendsTheCredentialsAsTyped)
{
    testing_support::FixtureSession session{server, trimSession()};
    TrimNotifications notifications;
    auto *page = new ConfigureTrimCredentialsPage;
    // Becomes null when the page is deleted, which is how the end of the test proves that popping
    // the page destroys it.
    const QPointer<ConfigureTrimCredentialsPage> guard(page);
    navigator->push(page);
    // While it checks (nothing has answered before the event loop runs): a spinner before the
    // muted text.
    ASSERT_TRUE(page->state().statusLoading());
    {
        widgets::LoadableTextField *status = page->statusField();
        // Lays the field out at once; the geometry compared below would otherwise not be settled
        // until the event loop runs, and by then the check might have been answered and the
        // spinner gone.
        status->layout()->activate();
        QWidget *spinner = status->indicatorWidget();
        ASSERT_TRUE(qobject_cast<widgets::ProgressCircle *>(spinner));
        EXPECT_TRUE(spinner->isVisible());
        EXPECT_LT(spinner->geometry().right(), status->textLabel()->geometry().left());
        EXPECT_TRUE(status->view().greyText);
    }
    // Both conditions are needed: loading has to be over and the text has to have arrived before
    // the label is compared.
    testing_support::waitFor([&] { return !page->state().statusLoading() && !page->state().statusText().isEmpty(); });
    EXPECT_FALSE(page->statusField()->indicatorWidget()) << "no spinner once checked";
    EXPECT_EQ(page->statusField()->textLabel()->text(), "User: trimadmin, Database: Harbourside Records(HR)");
    EXPECT_FALSE(page->statusField()->view().greyText);

    // The trailing space is deliberate: the request is compared with this exact string, so
    // trimming the password anywhere on the way would fail the test.
    const QString secret = QStringLiteral("s3cret-Pa55 ");
    type(page->userName(), QStringLiteral("records.admin"));
    type(page->password(), secret);
    // Folding the group keeps what was typed.
    page->group()->toggle();
    testing_support::processPendingEvents();
    EXPECT_FALSE(page->credentialsBox()->isVisible());
    page->group()->toggle();
    testing_support::processPendingEvents();
    EXPECT_TRUE(page->credentialsBox()->isVisible());
    EXPECT_EQ(page->password().text(), secret);
    auto *passwordLine = page->findChild<form::SimpleTextEditingInput *>(QStringLiteral("trimPassword"));
    ASSERT_TRUE(passwordLine);
    EXPECT_EQ(qobject_cast<QLineEdit *>(passwordLine->editor())->echoMode(), QLineEdit::Password);

    // Opening the page has already caused a status check. Emptying the journal here makes the
    // single CheckTrimStatus counted below the one that follows the successful send.
    server.control(QByteArrayLiteral("DELETE"), QStringLiteral("journal"));
    page->buttonsBar()->buttons()[0]->click();
    // Checked directly after the click, before any events are processed, so the page must enter
    // its submitting state within the click itself. The disabled button keeps a second click from
    // sending the credentials twice.
    EXPECT_TRUE(page->state().submitting());
    EXPECT_TRUE(page->connectingPill()->isVisible());
    EXPECT_TRUE(page->buttonsBar()->buttons()[0]->isDisabled());
    // The status named "trimadmin" before, so this prefix can only appear once the credentials
    // were accepted and the second check was answered. Both calls are in the journal by then.
    testing_support::waitFor([&] { return page->state().statusText().startsWith("User: records.admin"); });
    const auto sent = requests(QStringLiteral("TrimService/SendTrimCredentials"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (QJsonObject{{"UserName", "records.admin"}, {"Password", secret}}));
    EXPECT_EQ(requests(QStringLiteral("TrimService/CheckTrimStatus")).size(), 1u) << "a success checks again";
    testing_support::saveScreenshot(&window, QStringLiteral("trim_connection_page"));

    // A refused account: the server's message, no status check after it, the inputs kept.
    server.updateSettings(QJsonObject{{"trimCredentialsError", "The records manager refused the account"}});
    // Clears the successful round's calls, so that an empty CheckTrimStatus list below shows that
    // the refusal triggered no check.
    server.control(QByteArrayLiteral("DELETE"), QStringLiteral("journal"));
    page->buttonsBar()->buttons()[0]->click();
    settle([&] { return !notifications.posted.empty(); });
    // Comparing the whole vector also proves that the refusal was reported exactly once.
    EXPECT_EQ(notifications.posted,
              std::vector<std::string>{"ErrStatusCode.invalid_argument: The records manager refused the account"});
    EXPECT_TRUE(requests(QStringLiteral("TrimService/CheckTrimStatus")).empty());
    EXPECT_EQ(page->userName().text(), "records.admin");

    navigator->pop();
    // The page is still alive after pop(), as its deletion is only posted; that is why its
    // controller can be read here. The next line delivers the deferred delete explicitly, and both
    // guards must then be null.
    QPointer<form::TextEditingController> password(&page->password());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(password.isNull()) << "the controllers go with the page";
    for (const QString &line : consoleLines())
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();

    // A new page starts empty.
    auto *again = new ConfigureTrimCredentialsPage;
    // The second page is pushed in the same session, so text that outlived the first page in
    // shared state would show up in its fields.
    navigator->push(again);
    EXPECT_TRUE(again->userName().text().isEmpty());
    EXPECT_TRUE(again->password().text().isEmpty());
    testing_support::waitFor([&] { return !again->state().statusLoading() && !again->state().statusText().isEmpty(); });
}

TEST_F(TrimPagesTest, AFailedStatusCheckShowsItsMessageMutedWithoutADialog)
{
    testing_support::FixtureSession session{server, trimSession()};
    TrimNotifications notifications;
    // Has to be set before the page is made, because the page starts its status check without
    // being asked.
    server.updateSettings(QJsonObject{{"trimStatusError", "Records manager unreachable"}});
    auto *page = new ConfigureTrimCredentialsPage;
    navigator->push(page);
    testing_support::waitFor([&] { return page->state().statusFailed(); });
    EXPECT_EQ(page->statusField()->textLabel()->text(), "Records manager unreachable");
    EXPECT_TRUE(page->statusField()->view().greyText);
    EXPECT_TRUE(notifications.posted.empty());
}

// Follows one record, REC/24/0002, from the search through three re-sorts to the value the dialog
// returns. Its row number changes on the way, so the checks look it up by number each time instead
// of remembering a row.
TEST_F(TrimPagesTest, TheSearchDialogFindsSortsAndHandsBackTheChosenRecord)
{
    testing_support::FixtureSession session{server, trimSession()};
    // The dialog is a coroutine that finishes only when the user closes it, so it is started as a
    // task and the test goes on driving the window. Its result is read at the end, after isDone().
    auto dialog = testing_support::startTask(documents::trim::showTrimSearchDialog(navigator));
    testing_support::waitFor([&] { return window.findChild<documents::trim::SearchTrimDocuments *>() != nullptr; });
    auto *search = window.findChild<documents::trim::SearchTrimDocuments *>();
    testing_support::waitFor([&] { return search->state().recordTypeIsDropDown(); });
    EXPECT_TRUE(search->findChild<QWidget *>(QStringLiteral("recordTypeDropDown")));

    type(search->recordNumber(), QStringLiteral("REC/"));
    server.control(QByteArrayLiteral("DELETE"), QStringLiteral("journal"));
    search->search();
    // The results are an optional, so this waits for an answer as such; an empty answer would end
    // the wait too and then fail the size check below.
    testing_support::waitFor([&] { return search->state().results().has_value(); });
    EXPECT_TRUE(search->state().searchFieldsCollapsed());
    const auto sent = requests(QStringLiteral("TrimService/SearchTrimDocuments"));
    ASSERT_EQ(sent.size(), 1u);
    // Fields left blank are sent as empty strings and not left out of the request.
    EXPECT_EQ(sent[0], (QJsonObject{{"RecordNumber", "REC/"}, {"TitleWord", ""}, {"RecordType", ""}}));
    ASSERT_EQ(search->state().results()->size(), 4u);

    // The first tap on "Date Created" puts the newest first, the second the oldest; the
    // selected record stays selected wherever its row goes.
    settle([&] { return shownColumn(search, 2).size() == 4; });
    const std::vector<QString> numbers = shownColumn(search, 2);
    // If the record is missing, find() returns the end and the difference is 4, the number of
    // rows; the next line catches that before a row that does not exist is clicked.
    const int picked = int(std::find(numbers.begin(), numbers.end(), QStringLiteral("REC/24/0002")) - numbers.begin());
    ASSERT_LT(picked, 4);
    clickCell(search, picked, 1);
    settle([&] { return search->state().isRowSelected(picked); });
    // Finds the row that shows the record now and asks the table whether that row is selected. If
    // sorting moves the record from row 2 to row 0, it is row 0 that has to be selected.
    const auto selectedShown = [&] {
        const std::vector<QString> shown = shownColumn(search, 2);
        const auto at = std::find(shown.begin(), shown.end(), QStringLiteral("REC/24/0002"));
        return at != shown.end() && search->resultsTable()->table()->options().isRowSelected(int(at - shown.begin()));
    };
    clickHeading(search, QStringLiteral("Date Created"));
    // Sorting shows up only after events are delivered, so the test waits for the record, the
    // newest of the four, to reach the top before checking the whole date column.
    settle([&] { return shownColumn(search, 2).size() == 4 && shownColumn(search, 2)[0] == QStringLiteral("REC/24/0002"); });
    EXPECT_TRUE(inDateOrder(shownColumn(search, 4), false)) << "newest first";
    EXPECT_TRUE(selectedShown());
    clickHeading(search, QStringLiteral("Date Created"));
    settle([&] { return shownColumn(search, 2).size() == 4 && shownColumn(search, 2)[0] != QStringLiteral("REC/24/0002"); });
    EXPECT_TRUE(inDateOrder(shownColumn(search, 4), true)) << "oldest first";
    EXPECT_TRUE(selectedShown()) << "the selection follows its record";
    // A third tap returns to newest first, which puts the selected record in row 0 for the checks
    // that follow.
    clickHeading(search, QStringLiteral("Date Created"));
    settle([&] { return shownColumn(search, 2).size() == 4 && shownColumn(search, 2)[0] == QStringLiteral("REC/24/0002"); });
    EXPECT_TRUE(search->resultsTable()->table()->options().isRowSelected(0));
    EXPECT_EQ(search->resultsTable()->table()->options().rowCount, 4);
    testing_support::saveScreenshot(&window, QStringLiteral("trim_search_results"));
    // The bottom bar closes the dialog's box: flush below the scrolling list, at the box's
    // bottom edge, inside the window.
    {
        QWidget *bar = search->buttonsBar();
        ASSERT_TRUE(bar && bar->isVisible());
        QWidget *dialogPage = window.findChild<documents::trim::AddTrimDocument *>();
        // The bar and the list have different parents, so both rectangles are mapped into the
        // dialog page before they are compared.
        const QRect barInPage(bar->mapTo(dialogPage, QPoint(0, 0)), bar->size());
        QWidget *scroll = search->findChild<QWidget *>(QStringLiteral("trimSearchScroll"));
        const QRect scrollInPage(scroll->mapTo(dialogPage, QPoint(0, 0)), scroll->size());
        EXPECT_TRUE(dialogPage->rect().contains(barInPage));
        EXPECT_EQ(barInPage.bottom(), dialogPage->rect().bottom());
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: a list 400 high
        // starting at 0 has its bottom at 399, and a bar that touches it starts at 400.
        EXPECT_EQ(barInPage.top(), scrollInPage.bottom() + 1) << "no gap between the list and the bar";
        EXPECT_TRUE(window.rect().contains(QRect(dialogPage->mapTo(&window, QPoint(0, 0)), dialogPage->size())));
    }
    ASSERT_EQ(search->buttonsBar()->buttons().size(), 2u);
    search->buttonsBar()->buttons()[1]->click();
    testing_support::waitFor([&] { return dialog.isDone(); });
    const documents::SelectedFile chosen = dialog.value();
    EXPECT_EQ(chosen.link(), QString("trim://trim/REC/24/0002"));
    EXPECT_EQ(chosen.metadata().at("DocumentDescription"), "Pump station north wiring diagram");
    EXPECT_EQ(chosen.metadata().at("Created"), "2024-06-10 10:00:00.123456Z");
}

TEST_F(TrimPagesTest, OlderServersTypeTheRecordTypeAndCancelHandsBackNothing)
{
    testing_support::FixtureSession session{server, trimSession("4.2.8")};
    // Emptied before the dialog opens, so the empty GetRecordTypes list below covers everything
    // the dialog asked for from its start.
    server.control(QByteArrayLiteral("DELETE"), QStringLiteral("journal"));
    auto dialog = testing_support::startTask(documents::trim::showTrimSearchDialog(navigator));
    testing_support::waitFor([&] { return window.findChild<documents::trim::SearchTrimDocuments *>() != nullptr; });
    auto *search = window.findChild<documents::trim::SearchTrimDocuments *>();
    testing_support::processPendingEvents();
    EXPECT_TRUE(search->findChild<QWidget *>(QStringLiteral("recordTypeText")));
    EXPECT_TRUE(requests(QStringLiteral("TrimService/GetRecordTypes")).empty());
    EXPECT_TRUE(search->buttonsBar()->buttons()[1]->isDisabled()) << "Select waits for a record";
    search->buttonsBar()->buttons()[0]->click();
    testing_support::waitFor([&] { return dialog.isDone(); });
    // Cancelling still completes the task with a SelectedFile; callers tell it from a choice by
    // hasSelection().
    EXPECT_FALSE(dialog.value().hasSelection());
}

// What the process writes to its standard output and error while it lives (gRPC's own trace
// goes there, not through Qt's messages).
class CapturedOutput {
public:
    // Flushing first keeps text already buffered out of the capture. Both descriptors are
    // duplicated from the same open file and so share one write position: output and error text
    // follow each other instead of overwriting one another.
    CapturedOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_file.open();
        m_out = dup(1);
        m_err = dup(2);
        dup2(m_file.handle(), 1);
        dup2(m_file.handle(), 2);
    }
    // Also covers a test that leaves early through a failed ASSERT, so the output of later tests
    // reaches the real streams again.
    ~CapturedOutput() { restore(); }
    QString text()
    {
        // Capturing ends with the first call. Restoring flushes what is still buffered into the
        // file, and the seek is needed because writing has left the shared position at the end.
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    // Can run more than once: text() and the destructor both call it, and a negative m_out marks
    // the work as done. The flush must come before dup2, or buffered text would go to the real
    // streams instead of the file.
    void restore()
    {
        if (m_out < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(m_out, 1);
        dup2(m_err, 2);
        close(m_out);
        close(m_err);
        m_out = m_err = -1;
    }
    QTemporaryFile m_file;
    int m_out = -1;
    int m_err = -1;
};

TEST_F(TrimPagesTest, WithGrpcsCallTraceOnNothingPrintedHoldsThePassword)
{
    // The switch is read when the first channel starts, which this test makes.
    qputenv("GRPC_TRACE", "api,channel,http,call_error,op_failure");
    qputenv("GRPC_VERBOSITY", "DEBUG");
    // Declared outside the block below, so the capture also takes in what is printed while the
    // page and the session are torn down.
    CapturedOutput output;
    const QString secret = QStringLiteral("Tr1m-only-here");
    {
        // The calls go through grpc++ (HTTP/2), whose trace this is.
        testing_support::SessionOptions options = trimSession();
        options.http2 = true;
        testing_support::FixtureSession session{server, options};
        auto *page = new ConfigureTrimCredentialsPage;
        navigator->push(page);
        testing_support::waitFor([&] { return !page->state().statusLoading(); });
        type(page->userName(), QStringLiteral("records.admin"));
        type(page->password(), secret);
        page->buttonsBar()->buttons()[0]->click();
        testing_support::waitFor([&] { return page->state().statusText().startsWith("User: records.admin"); });
        ASSERT_EQ(requests(QStringLiteral("TrimService/SendTrimCredentials")).size(), 1u);
        navigator->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const QString printed = output.text();
    // Guards the check after it: without a trace that names the call, the output would lack the
    // password simply because nothing was printed.
    EXPECT_TRUE(printed.contains(QStringLiteral("SendTrimCredentials"))) << "the trace was on:\n" << printed.left(2000).toStdString();
    EXPECT_FALSE(printed.contains(secret));
    for (const QString &line : consoleLines())
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

// Builds the two-page dialog directly with its folder page on, swipes to that page, chooses a
// folder, swipes back and finally cancels from the folder page.
TEST_F(TrimPagesTest, WithFeaturesInDevelopmentASwipeShowsTheFolderPageWhoseSelectStaysDisabled)
{
    testing_support::FixtureSession session{server, trimSession()};
    std::vector<miravolt_api::ObjectKey> roots;
    // Replaces the folder browser with one that answers at once: it records the root it was asked
    // to browse and always picks "/Plans/". The former browser is kept and put back on the last
    // line, as this one refers to the local `roots`.
    const form::HierarchyBrowser previous = form::setHierarchyBrowser(
        [&roots](form::HierarchyBrowserRequest request) -> QCoro::Task<std::optional<form::HierarchySelection>> {
            roots.push_back(request.rootKey);
            miravolt_api::ObjectHeader header;
            *header.mutable_objectkey() = meta::objectKeyFor(miravolt_api::ObjectType_DocumentContainer, {.stringValue = "/Plans/"});
            header.set_objectname("Plans");
            co_return form::HierarchySelection{.header = header, .action = QStringLiteral("Select")};
        });
    // Empty until the dialog closes, which keeps "not closed yet" apart from "closed with nothing
    // chosen".
    std::optional<documents::SelectedFile> closedWith;
    auto *add = new documents::trim::AddTrimDocument(
        documents::trim::TrimService::live(), [&](documents::SelectedFile chosen) { closedWith = std::move(chosen); }, nullptr,
        /*withFolderPage=*/true);
    add->resize(800, 560);
    navigator->push(add, {.dialog = true});
    settle([&] { return add->isVisible(); });
    ASSERT_EQ(add->pages()->count(), 2);
    EXPECT_EQ(add->pages()->currentWidget(), add->searchPage());
    ASSERT_TRUE(add->folderPage());

    // A drag to the left over the search page's background turns to the folder page.
    QWidget *background = add->searchPage()->findChild<QWidget *>(QStringLiteral("trimSearchScroll"));
    ASSERT_TRUE(background);
    const QPoint from = background->rect().center();
    // Builds the event on the stack and delivers it synchronously; sendEvent() does not take
    // ownership. `buttons` is what is still held after the event, so it is the left button for the
    // press and move and none for the release.
    const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, background->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(background, &event);
    };
    // The drag runs 300 pixels to the left in two equal steps, in a dialog 800 wide.
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, from - QPoint(150, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, from - QPoint(300, 0), Qt::NoButton);
    settle([&] { return add->folderPage()->isVisible(); });

    documents::trim::SelectDocumentFromTrimFolder *folder = add->folderPage();
    bool captioned = false;
    for (auto *label : folder->findChildren<QLabel *>())
        captioned |= label->isVisible() && label->text().contains(QStringLiteral("Trim document"));
    EXPECT_TRUE(captioned);
    ASSERT_EQ(folder->buttonsBar()->buttons().size(), 2u);
    EXPECT_EQ(folder->buttonsBar()->buttons()[1]->text(), "Select");
    EXPECT_TRUE(folder->buttonsBar()->buttons()[1]->isDisabled());
    EXPECT_FALSE(folder->chosenFolder());

    QTest::mouseClick(folder->folderInput(), Qt::LeftButton);
    settle([&] { return folder->chosenFolder().has_value(); });
    // Asserted before roots[0] is read, and it also shows that one click opened the browser just
    // once.
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].objecttype(), miravolt_api::ObjectType_DocumentContainer);
    EXPECT_EQ(roots[0].stringvalue(), "/");
    EXPECT_EQ(folder->chosenFolder()->objecttype(), miravolt_api::ObjectType_DocumentContainer);
    EXPECT_EQ(folder->chosenFolder()->stringvalue(), "/Plans/");
    EXPECT_TRUE(folder->buttonsBar()->buttons()[1]->isDisabled()) << "a chosen folder does not enable it";
    // The field shows the chosen folder by its path, found: no not-found mark, no retry.
    const auto shownField = [&]() -> widgets::LoadableTextField * {
        // Looked up anew on each call, since the display may not exist yet while the test is
        // waiting; callers have to expect null.
        form::HierarchyDisplayField *display = add->folderPage()->folderInput()->display();
        return display ? display->field() : nullptr;
    };
    bool named = true;
    // A timeout is caught here so that the test can go on and report the text the field really
    // shows, along with its not-found and error marks.
    try {
        settle([&] {
            const widgets::LoadableTextField *field = shownField();
            return field && field->isVisible() && !field->state().loading &&
                   field->textLabel()->text() == QStringLiteral("/Plans/");
        });
    } catch (const std::exception &) {
        named = false;
    }
    if (const widgets::LoadableTextField *field = shownField()) {
        EXPECT_TRUE(named) << "the field shows \"" << field->textLabel()->text().toStdString() << "\"";
        EXPECT_FALSE(field->state().notFound);
        EXPECT_FALSE(field->state().error);
        EXPECT_TRUE(!field->refreshButton() || !field->refreshButton()->isVisible());
    } else {
        ADD_FAILURE() << "no folder field shown";
    }
    testing_support::saveScreenshot(&window, QStringLiteral("trim_folder_page"));

    // A drag back shows the search; "Cancel" on the folder page hands back nothing.
    QWidget *folderBackground = folder;
    const QPoint start = folderBackground->rect().center() + QPoint(0, 100);
    // This drag has no move event in between: a press and a release 300 pixels further right are
    // enough to turn the page back.
    QMouseEvent press(QEvent::MouseButtonPress, start, folderBackground->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(folderBackground, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, start + QPoint(300, 0), folderBackground->mapToGlobal(start + QPoint(300, 0)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(folderBackground, &release);
    settle([&] { return add->searchPage()->isVisible(); });
    // Returns to the folder page without another swipe, so that its own "Cancel" can be pressed.
    add->pages()->setCurrentWidget(folder);
    folder->buttonsBar()->buttons()[0]->click();
    // Checked without waiting: the click must call the closing callback before it returns.
    ASSERT_TRUE(closedWith);
    EXPECT_FALSE(closedWith->hasSelection());
    form::setHierarchyBrowser(previous);
}

TEST_F(TrimPagesTest, WithoutFeaturesInDevelopmentTheSearchIsTheOnlyPage)
{
    testing_support::FixtureSession session{server, trimSession()};
    auto dialog = testing_support::startTask(documents::trim::showTrimSearchDialog(navigator));
    testing_support::waitFor([&] { return window.findChild<documents::trim::AddTrimDocument *>() != nullptr; });
    auto *add = window.findChild<documents::trim::AddTrimDocument *>();
    EXPECT_EQ(add->pages()->count(), 1);
    EXPECT_FALSE(add->folderPage());
    // Closes the dialog so that its task can finish while the session it runs in is still there.
    add->searchPage()->cancel();
    testing_support::waitFor([&] { return dialog.isDone(); });
}

} // namespace trim_pages_gui_test
