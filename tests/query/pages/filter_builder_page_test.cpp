// The filter builder page against the fixture server: a new user view filter's details and
// controls, the save request and what follows it (the list, the delayed close of the page's
// own tab, a failure), and the query editor's tabs and SQL text.
#include "lists/list_dependencies.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/filter_builder_rules.h"
#include "query/pages/filter_builder_page.h"
#include "meta/keys/object_key.h"
#include "query/pages/filter_details_header.h"
#include "query/pages/pages_dependencies.h"
#include "query/pages/query_filter_editor_view.h"
#include "query/view_manager_dependencies.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/models/routes.h"
#include "widgets/buttons/text_button.h"

#include "query_session.h"
#include "recording_presenter.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets_fixture.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using query::FilterBuilderPage;
using testing_support::waitFor;

using query_pages_testing::RecordingPresenter;

// The desktop tabs above the page: a home tab, the page's tab and another page's tab.
struct DesktopTabs {
    // Declared before the tab controller, so it is destroyed after it. Pages built with this
    // window as parent belong to it from the start and need no delete in the tests.
    QWidget window;
    shell::PageNavigationController tabs;
    DesktopTabs()
    {
        // The same controller is provided under two types, its own and the widgets::PageNavigation
        // interface, so code below the window can ask for either one.
        meta::provide(&window, &tabs);
        meta::provide<widgets::PageNavigation>(&window, &tabs);
        auto *home = new QWidget(&window);
        // The home tab is added with a title and no label, yet labels() gives "Home" for it. The
        // tests count on that entry at index 0, which puts the page under test at index 1.
        home->setProperty("homePage", true);
        testing_support::runTask(tabs.addTab(home, QStringLiteral("/")));
    }
    // Runs the asynchronous addTab to its end, so the tab is in openTabs() when this returns. The
    // label, not the title, is what labels() reports and what the tests compare.
    void add(QWidget *page, const QString &title, const QString &label)
    {
        testing_support::runTask(tabs.addTab(page, title, {.semanticLabel = label}));
    }
    // Reads the labels afresh in tab order, so a renamed, relabelled or closed tab shows up at the
    // next call.
    QStringList labels() const
    {
        QStringList out;
        for (const shell::Tab &tab : tabs.openTabs())
            out << tab.semanticLabel;
        return out;
    }
};

// Connects each test to the shared fixture server as "jane" and swaps the process-wide hooks for
// ones that write to errors and calls. Tests act on a page, then compare three records: the
// server's journal of requests, these two vectors and the tabs.
class FilterBuilderPageTest : public widgets_testing::WidgetsTest {
protected:
    // The server is reset before the session connects to it, and the journal is emptied last, so
    // that requests made during the setup don't count in the tests' exact journal sizes.
    void SetUp() override
    {
        server.reset();
        // This user name matters later: a filter saved without an owner is sent with "jane" as its
        // owner.
        session.connect(server.baseUrl().toString(), server.apiToken(), {.applicationUsername = "jane"});
        // Error notifications land in errors as text, so a test can count them. The poster that
        // was set before is kept for TearDown.
        previousPoster = meta::setNotificationPoster(
            [this](const meta::UnknownErrorNotification &n) { errors.push_back(n.error->toString()); });
        // Both hooks write to the same vector, so a test can check the order of the refresh and
        // the tab removal as well as their number.
        query::ViewManagerDependencies::install({
            .removeTabsByLabel = [this](const QString &label) { calls.push_back("remove tabs " + label.toStdString()); },
            .toggleRefresh = [this] { calls.push_back("refresh"); },
        });
        // Works on a copy of the current dependencies and replaces just the task panel, leaving
        // the other hooks as they were. The untouched copy goes back in TearDown.
        lists::ListDependencies current = lists::ListDependencies::current();
        previousLists = current;
        // Stands in for the real task panel with a plain label carrying the filter id. The parent
        // passed in owns it.
        current.taskPanel = [](QWidget *parent, int filterId) -> QWidget * {
            auto *panel = new QLabel(QStringLiteral("tasks %1").arg(filterId), parent);
            panel->setObjectName(QStringLiteral("tasksPanel"));
            return panel;
        };
        lists::ListDependencies::install(current);
        server.control("DELETE", QStringLiteral("journal"));
    }
    // The installed lambdas capture this fixture, so they have to be gone before it is destroyed.
    // The poster and the list dependencies get their earlier values back, while the view manager's
    // are set to empty ones.
    void TearDown() override
    {
        meta::setNotificationPoster(previousPoster);
        query::ViewManagerDependencies::install({});
        lists::ListDependencies::install(previousLists);
    }

    // Returns the recorded calls of one server method. Each test reads the sent message from an
    // entry's "request" object.
    QJsonArray journal(const char *method) { return server.journal(QString::fromLatin1(method)); }
    // Waits until the page has a controller that is done loading and a header built for it, then
    // handles the events still queued. Call it again after a cancel or a successful save, because
    // the page then has a new controller, and pointers fetched earlier should be fetched anew.
    static void settle(FilterBuilderPage &page)
    {
        waitFor([&] { return page.controller() && !page.controller()->isFilterLoading() && page.header(); });
        testing_support::processPendingEvents();
    }
    // Gives null when the page's editor is of another kind, which is why callers assert on the
    // result before using it.
    static query::QueryFilterEditorView *queryEditor(FilterBuilderPage &page)
    {
        return qobject_cast<query::QueryFilterEditorView *>(page.editor());
    }

    // One server is shared by the tests, so filters saved by one test would reach the next without
    // the reset in SetUp.
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    query_testing::ConnectedSession session;
    std::vector<std::string> errors;
    std::vector<std::string> calls;
    meta::NotificationPoster previousPoster;
    lists::ListDependencies previousLists;
};

TEST_F(FilterBuilderPageTest, NewUserViewFilterShowsItsDetailsAndControlsOnceEdited)
{
    // Filter id 0 means a new filter. The third argument becomes its owner, as the label and the
    // controller's filter show below.
    FilterBuilderPage page("Assets", 0, "route owner", miravolt_api::FilterType_UserView);
    page.resize(1000, 700);
    page.show();
    settle(page);
    query::FilterDetailsHeader *header = page.header();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->detailsOpen());
    EXPECT_EQ(header->nameField()->text(), QStringLiteral("New Filter"));
    EXPECT_EQ(header->nameField()->maxLength(), 80);
    // "New Filter" has 10 characters, counted against the field's limit of 80.
    EXPECT_EQ(header->nameCounter()->text(), QStringLiteral("10/80"));
    EXPECT_EQ(header->ownerLabel()->text(), QStringLiteral("route owner"));
    EXPECT_EQ(header->useFieldNames(), nullptr);
    EXPECT_NE(page.backButton(), nullptr);
    // The tasks panel needs a saved filter. In the save test it appears once the filter has an id.
    EXPECT_EQ(page.tasksPanel(), nullptr);
    EXPECT_EQ(page.controller()->filter.owner(), "route owner");
    EXPECT_FALSE(page.controller()->filter.system());
    EXPECT_EQ(page.saveControl(), nullptr);
    // A new user view filter has nothing to load, so the page becomes ready without asking the
    // server for one.
    EXPECT_EQ(journal("ViewService/GetCriterionFilter").size(), 0);
    testing_support::saveScreenshot(&page, "filter_builder_new_user_view");

    // A change back to the first texts marks nothing; a real change shows save and cancel.
    header->nameField()->setText(QStringLiteral("New Filter"));
    EXPECT_EQ(page.saveControl(), nullptr);
    // The stored name is trimmed but the counter goes by the typed text: two spaces, five letters
    // and two spaces give 9, while the filter holds "Pumps".
    header->nameField()->setText(QStringLiteral("  Pumps  "));
    ASSERT_NE(page.saveControl(), nullptr);
    EXPECT_EQ(page.controller()->filter.filtername(), "Pumps");
    EXPECT_EQ(header->nameCounter()->text(), QStringLiteral("9/80"));
    EXPECT_EQ(page.cancelControl()->toolTip(), QStringLiteral("Cancel"));
    // Before the brand is switched the save control is some other widget than a TextButton, so the
    // cast gives null. The end of this test checks the opposite case.
    EXPECT_EQ(qobject_cast<widgets::TextButton *>(page.saveControl()), nullptr);
    // Once edited, typing the first name again doesn't take the mark away. The same text set
    // before any edit left the filter unmarked.
    header->nameField()->setText(QStringLiteral("New Filter"));
    EXPECT_TRUE(page.controller()->isFilterEdited());

    // Cancel: a new controller starts empty again.
    query::ViewEditorController *before = page.controller();
    // Discards the edits by replacing the controller, so the header is read through the page again
    // from here on, not through the pointer taken at the start.
    page.resetFilterChanges();
    settle(page);
    EXPECT_NE(page.controller(), before);
    EXPECT_FALSE(page.controller()->isFilterEdited());
    EXPECT_EQ(page.saveControl(), nullptr);
    EXPECT_EQ(page.header()->nameField()->text(), QStringLiteral("New Filter"));

    // The new brand's controls are text buttons.
    useBrand(true);
    // The cancel left the filter unedited and without a save control, so a fresh edit is needed to
    // bring one up in the new brand. It also shows that the description counts as an edit.
    page.header()->descriptionField()->setPlainText(QStringLiteral("in the north"));
    auto *save = qobject_cast<widgets::TextButton *>(page.saveControl());
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), QStringLiteral("Save"));
}

TEST_F(FilterBuilderPageTest, SavedUserViewFilterOpensItsListAndReloadsItself)
{
    // Records the list the page asks to open after the save, so no real one has to be shown.
    RecordingPresenter presenter;
    widgets::ScopedLayoutState layout(false, true);
    DesktopTabs desktop;
    auto *page = new FilterBuilderPage("Assets", 0, "", miravolt_api::FilterType_UserView, &desktop.window);
    // The tab starts with a label for an unsaved filter. After the save it has to carry the new
    // id, "40", instead.
    desktop.add(page, QStringLiteral("New Assets Filter"), QStringLiteral("Assets:17"));
    settle(*page);
    EXPECT_EQ(page->backButton(), nullptr);
    page->header()->nameField()->setText(QStringLiteral("Pumps"));
    // Drives the save to its end, so the request, the tab changes and the hooks' calls can be
    // checked straight after it.
    testing_support::runTask(page->save());

    const QJsonArray saves = journal("ViewService/UpdateCriterionFilter");
    // Asserted, not just expected, since the next line takes the first entry.
    ASSERT_EQ(saves.size(), 1);
    const QJsonObject sent = saves.first().toObject().value("request").toObject();
    EXPECT_EQ(sent.value("Filter").toObject().value("FilterName").toString(), QStringLiteral("Pumps"));
    // The page was given an empty owner, so the name comes from the connected user.
    EXPECT_EQ(sent.value("Filter").toObject().value("Owner").toString(), QStringLiteral("jane"));
    // These two fields belong to no user view filter's save, so they must be absent from the
    // request, not merely false.
    EXPECT_FALSE(sent.contains("UseFieldNamesInSQL"));
    EXPECT_FALSE(sent.contains("IsFromRunSQL"));

    // The page's own tab is renamed and labelled with the new id; the saved filter's tabs close.
    EXPECT_EQ(desktop.labels(), (QStringList{QStringLiteral("Home"), QStringLiteral("40")}));
    EXPECT_EQ(desktop.tabs.openTabs()[1].title, QStringLiteral("Pumps"));
    // Comparing the whole vector fixes the order too: the refresh comes first, then the removal of
    // the tabs labelled for filter 40, and nothing else.
    EXPECT_EQ(calls, (std::vector<std::string>{"refresh", "remove tabs " + query::savedFilterTabLabel(40).toStdString()}));
    EXPECT_EQ(page->tickStatus(), widgets::MiravoltTickStatus::None);
    EXPECT_EQ(page->currentFilterId(), 40);
    // Waited for, as the panel may come after the save has finished. It was not there while the id
    // was 0.
    waitFor([&] { return page->tasksPanel() != nullptr; });

    // The list of the saved filter opens.
    ASSERT_EQ(presenter.requests.size(), 1u);
    EXPECT_EQ(presenter.requests[0].title, QStringLiteral("Pumps"));

    // A new controller loads the saved filter.
    settle(*page);
    // The page began with id 0 and loaded nothing, so this single request is the reload after the
    // save.
    EXPECT_EQ(journal("ViewService/GetCriterionFilter").size(), 1);
    EXPECT_EQ(page->controller()->filter.filterid(), 40);
    EXPECT_FALSE(page->controller()->isFilterEdited());
}

TEST_F(FilterBuilderPageTest, FailedSaveKeepsTheEditsAndTheTab)
{
    widgets::ScopedLayoutState layout(false, true);
    DesktopTabs desktop;
    auto *page = new FilterBuilderPage("Assets", 12, "", miravolt_api::FilterType_UserView, &desktop.window);
    desktop.add(page, QStringLiteral("Pumps in poor condition"), QStringLiteral("12"));
    settle(*page);
    // A saved filter of the user's opens with its details folded, while a new one opens with them
    // unfolded.
    EXPECT_FALSE(page->header()->detailsOpen());
    EXPECT_EQ(page->header()->ownerLabel()->text(), QStringLiteral("DREYES"));
    page->header()->descriptionField()->setPlainText(QStringLiteral("changed"));
    // Makes the save call fail with a status error. It is injected after the page has settled, so
    // the filter is already loaded and edited when the error comes.
    server.injectFault({{QStringLiteral("method"), QStringLiteral("ViewService/UpdateCriterionFilter")},
                        {QStringLiteral("kind"), QStringLiteral("status")},
                        {QStringLiteral("code"), QStringLiteral("unavailable")},
                        {QStringLiteral("message"), QStringLiteral("the server is busy")}});
    // Kept to prove that a failed save leaves the same controller in place. A successful one
    // replaces it, and the unsaved edits would go with the old one.
    query::ViewEditorController *controller = page->controller();
    testing_support::runTask(page->save());
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(page->controller(), controller);
    EXPECT_TRUE(controller->isFilterEdited());
    EXPECT_EQ(controller->filter.description(), "changed");
    EXPECT_EQ(page->tickStatus(), widgets::MiravoltTickStatus::None);
    EXPECT_NE(page->saveControl(), nullptr);
    EXPECT_EQ(desktop.labels(), (QStringList{QStringLiteral("Home"), QStringLiteral("12")}));
    // Neither the refresh nor the removal of tabs may happen when nothing was saved.
    EXPECT_TRUE(calls.empty());
}

TEST_F(FilterBuilderPageTest, QueryFilterWithItsOwnSqlSavesTheTextAndClosesOnlyItsOwnTab)
{
    // The delay before the tab closes is stepped by hand through this clock. It is declared before
    // the scope that installs it, so it outlives that use.
    testing_support::FakeClock clock;
    meta::ScopedClock useClock(clock);
    widgets::ScopedLayoutState layout(false, true);
    // The first pass stays on the page's tab and expects it to close. The second moves to another
    // tab during the delay and expects the page's tab to stay.
    for (const bool switchAway : {false, true}) {
        // The first pass has already saved filter 32, so the second needs the stored SQL back and
        // an empty journal, or its count of one save would be wrong.
        server.reset();
        calls.clear();
        DesktopTabs desktop;
        auto *page = new FilterBuilderPage("Assets", 32, "", miravolt_api::QueryBuilderFilter, &desktop.window);
        // Turns null by itself if the page is deleted, so the check after the save can't touch a
        // dead page.
        QPointer<FilterBuilderPage> alive(page);
        desktop.add(page, QStringLiteral("Hand-written"), QStringLiteral("32"));
        desktop.add(new QWidget(&desktop.window), QStringLiteral("Other"), QStringLiteral("other"));
        // Puts the page's tab in front, since adding the other tab may have moved the focus.
        // Whether this tab is current decides if it closes later.
        desktop.tabs.changeFocusToIndex(1);
        settle(*page);
        query::QueryFilterEditorView *editor = queryEditor(*page);
        ASSERT_NE(editor, nullptr);
        testing_support::processPendingEvents();
        // A query with its own SQL text offers just the SQL tab, and its text can be edited.
        // Filter 30, built from output fields, has three tabs and a disabled SQL text.
        EXPECT_EQ(editor->tabIds(), (std::vector<QString>{QStringLiteral("SQL")}));
        EXPECT_TRUE(editor->currentContent()->isEnabled());
        EXPECT_EQ(editor->sqlText(), QStringLiteral("SELECT * FROM v_Assets WHERE Cost > 1000"));
        EXPECT_EQ(page->controller()->querySQL(), "SELECT * FROM v_Assets WHERE Cost > 1000");
        // Filling the document with the loaded text must not count as an edit. Only the change
        // below does.
        EXPECT_FALSE(page->controller()->isFilterEdited());

        editor->sqlDocument()->setPlainText(QStringLiteral("SELECT AssetID FROM v_Assets"));
        EXPECT_TRUE(page->controller()->isFilterEdited());
        testing_support::runTask(page->save());
        const QJsonArray saves = journal("ViewService/UpdateCriterionFilter");
        ASSERT_EQ(saves.size(), 1);
        EXPECT_EQ(saves.first().toObject().value("request").toObject().value("Filter").toObject().value("Sql").toString(),
                  QStringLiteral("SELECT AssetID FROM v_Assets"));
        // The save has finished but the page must still be there, as its tab closes after a delay.
        ASSERT_TRUE(alive);
        EXPECT_EQ(desktop.labels(), (QStringList{QStringLiteral("Home"), QStringLiteral("32"), QStringLiteral("other")}));

        if (switchAway)
            desktop.tabs.changeFocusToIndex(2);
        // The close is due at 2000 ms: at 1900 ms all three tabs are still open, and the next 100
        // ms reach the limit.
        clock.advance(std::chrono::duration_cast<meta::Duration>(1900ms));
        EXPECT_EQ(desktop.tabs.openTabs().size(), 3u);
        clock.advance(std::chrono::duration_cast<meta::Duration>(100ms));
        // The closing may take further turns of the event loop after the clock reaches the limit,
        // so they are run before the labels are read.
        testing_support::processPendingEvents();
        if (switchAway)
            EXPECT_EQ(desktop.labels(), (QStringList{QStringLiteral("Home"), QStringLiteral("32"), QStringLiteral("other")}));
        else
            EXPECT_EQ(desktop.labels(), (QStringList{QStringLiteral("Home"), QStringLiteral("other")}));
    }
}

TEST_F(FilterBuilderPageTest, QueryFilterWithOutputFieldsShowsTheServersSqlAndTheResult)
{
    FilterBuilderPage page("Assets", 30, "", miravolt_api::QueryBuilderFilter);
    page.resize(1200, 800);
    page.show();
    settle(page);
    query::QueryFilterEditorView *editor = queryEditor(page);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->tabIds(), (std::vector<QString>{QStringLiteral("view_and_fields"), QStringLiteral("criteria"),
                                                      QStringLiteral("SQL")}));
    EXPECT_EQ(page.header()->useFieldNames(), nullptr);
    // The selection arrives after the filter itself, so a settled page doesn't yet mean that the
    // fields are there.
    waitFor([&] { return !page.controller()->selectedViewFields.empty(); });
    // The loaded selection was applied once, and the SQL of its fields asked for once.
waitFor([&] { return journal("ViewService/GetSQLForQuery").size() == 1; });
    EXPECT_FALSE(page.controller()->viewSelectionPending);
    ASSERT_EQ(page.controller()->selectedViewFields.size(), 2u);
    std::vector<int> ids;
    for (const miravolt_api::ViewField &field : page.controller()->selectedViewFields)
        ids.push_back(field.fieldid());
    // Sorted because the test is about which fields are selected, not in what order they came.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{101, 109}));
    editor->showTab(QStringLiteral("SQL"));
    testing_support::processPendingEvents();
    // The SQL of a query built from fields comes from the server, so it is shown but can't be
    // typed into.
    EXPECT_FALSE(editor->currentContent()->isEnabled());
waitFor([&] { return editor->sqlText().startsWith(QStringLiteral("SELECT Assets.F101")); });
    EXPECT_EQ(page.controller()->querySQL(), editor->sqlText().toStdString());
    editor->showTab(QStringLiteral("view_and_fields"));
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(&page, "filter_builder_query_view_and_fields");

    // A new attribute set: the field lists ask again.
waitFor([&] { return journal("KnowledgeBaseService/ListViewFields").size() == 3; });
    // The wait above lets the first three requests arrive, so the two that follow, taking the
    // count from 3 to 5, can be put down to this change. The last of them must carry the new id,
    // 7.
    page.controller()->setAssetAttributeID(7);
waitFor([&] { return journal("KnowledgeBaseService/ListViewFields").size() == 5; });
    EXPECT_EQ(journal("KnowledgeBaseService/ListViewFields")
                  .last()
                  .toObject()
                  .value("request")
                  .toObject()
                  .value("assetAttributeSetKey")
                  .toObject()
                  .value("int32Value")
                  .toInt(),
              7);

    // A run's rows: the result tab appears and is shown.
    miravolt_api::RecordSet records;
    // Builds a small result by hand: one column "ID" and three rows with the values 1, 2 and 3. No
    // query is run.
    records.add_columns()->set_caption("ID");
    for (int i = 0; i < 3; ++i)
        records.add_rows()->add_columns()->set_int32value(i + 1);
    page.controller()->setRecordSet(records);
    // The result tab is added after the three existing ones, which gives it index 3. The wait that
    // follows checks that it is also brought to the front.
    EXPECT_EQ(editor->tabIds().back(), QStringLiteral("Result"));
waitFor([&] { return editor->currentTab() == 3; });
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(&page, "filter_builder_query_result");
    page.controller()->setRecordSet(std::nullopt);
    testing_support::processPendingEvents();
    // Taking the records away keeps the result tab: the three first tabs and this one still make
    // 4.
    EXPECT_EQ(editor->tabIds().size(), 4u);
}

// The queries tree and the history open a saved query without a view context: its views are
// offered and its own output fields ticked all the same.
TEST_F(FilterBuilderPageTest, QueryFilterOpenedWithoutAViewContextOffersItsViewsAndFields)
{
    FilterBuilderPage page("", 30, "", miravolt_api::QueryBuilderFilter);
    page.resize(1200, 800);
    page.show();
    settle(page);
    // Waits for both fields and not just for the first, so the ids compared below are complete.
    waitFor([&] { return page.controller()->selectedViewFields.size() == 2; });
    std::vector<int> ids;
    for (const miravolt_api::ViewField &field : page.controller()->selectedViewFields)
        ids.push_back(field.fieldid());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{101, 109}));
    QCheckBox *assets = nullptr;
    // Searches the page again on each try, since the boxes are created as answers arrive. Only
    // visible ones count, which is why the page has to be shown first.
    waitFor([&] {
        for (QCheckBox *box : page.findChildren<QCheckBox *>())
            if (box->isVisible() && box->text() == QStringLiteral("Assets"))
                assets = box;
        return assets != nullptr;
    });
    ASSERT_NE(assets, nullptr) << "the query's view is offered";
    EXPECT_TRUE(assets->isChecked()) << "and ticked, as the query selects it";
    // The output fields are listed by their views and labels.
    QStringList outputs;
    // Collects the visible output buttons from top to bottom and starts from an empty list on each
    // try, so a half-filled page leaves nothing behind. It ends when exactly two are shown.
    waitFor([&] {
        std::vector<std::pair<int, QString>> shownTop;
        for (QPushButton *button : page.findChildren<QPushButton *>())
            if (button->isVisible() && button->text().startsWith(QStringLiteral("Assets | ")))
                shownTop.emplace_back(button->mapTo(&page, QPoint()).y(), button->text());
        std::sort(shownTop.begin(), shownTop.end());
        outputs.clear();
        for (const auto &[top, text] : shownTop)
            outputs << text;
        return outputs.size() == 2;
    });
    // Their order is the stored one or the views', whichever answer comes last.
    outputs.sort();
    EXPECT_EQ(outputs, (QStringList{QStringLiteral("Assets | Asset ID"), QStringLiteral("Assets | Cost")}));
    testing_support::saveScreenshot(&page, "filter_builder_query_without_view_context");
}

TEST_F(FilterBuilderPageTest, CategoryPickerAndUseFieldNames)
{
    // The picker's next answer, read by reference when it is called. The test sets it before each
    // pick: a key stands for a choice, a key of no type for clearing, and no value for a cancelled
    // picker.
    std::optional<miravolt_api::ObjectKey> picked;
    QString pickerTitle;
    // The lambda refers to picked and pickerTitle, which live in this test, so the hook is taken
    // out again below, once the picks are done.
    query::PagesDependencies::install({.pickNode = [&](miravolt_api::ObjectKey, miravolt_api::ObjectKey, QString title)
                                           -> QCoro::Task<std::optional<miravolt_api::ObjectKey>> {
        pickerTitle = title;
        co_return picked;
    }});
    FilterBuilderPage page("Actions", 0, "", miravolt_api::FilterType_UserView);
    settle(page);
    query::FilterDetailsHeader *header = page.header();
    ASSERT_NE(header->categoryField(), nullptr);
    EXPECT_EQ(header->categoryField()->placeholderText(), QStringLiteral("Tap to select"));

    // Select: the id is stored and the name shown; the same category again marks nothing new.
    picked = meta::objectKeyFor(miravolt_api::ObjectType_ActionCategory, {.id = 2});
    testing_support::runTask(header->pickCategory());
    EXPECT_EQ(pickerTitle, QStringLiteral("Category"));
    EXPECT_EQ(page.controller()->selectedCategoryID(), 2);
    EXPECT_EQ(page.controller()->filter.categoryid(), 2);
    EXPECT_TRUE(page.controller()->isFilterEdited());
    // Clear (a key of no type): -1 and an empty field.
    picked = miravolt_api::ObjectKey();
    testing_support::runTask(header->pickCategory());
    // No category is stored as -1, not 0, both in the controller and in the filter that would be
    // saved.
    EXPECT_EQ(page.controller()->selectedCategoryID(), -1);
    EXPECT_EQ(page.controller()->filter.categoryid(), -1);
    EXPECT_TRUE(header->categoryField()->text().isEmpty());
    // Cancelled: nothing changes.
    picked.reset();
    testing_support::runTask(header->pickCategory());
    EXPECT_EQ(page.controller()->filter.categoryid(), -1);
    query::PagesDependencies::install({});

    // A new query filter offers "Use field names in SQL"; a tap flips it. (An administrator:
    // the fixture stores the created filter without owner, which makes it another user's.)
    session.connect(server.baseUrl().toString(), server.apiToken(), {.isAdmin = true, .applicationUsername = "jane"});
    // Until the new filter is created and loaded the page shows only that it is loading; the
    // creation is held back so that this is seen before its answer.
    server.injectFault({{QStringLiteral("method"), QStringLiteral("ViewService/UpdateCriterionFilter")},
                        {QStringLiteral("kind"), QStringLiteral("delay")},
                        {QStringLiteral("delayMs"), 1000}});
    FilterBuilderPage query("Assets", 0, "", miravolt_api::QueryBuilderFilter);
    testing_support::processPendingEvents();
    EXPECT_EQ(query.statusText(), QStringLiteral("Loading filter..."));
    EXPECT_EQ(query.header(), nullptr);
    settle(query);
    // Unlike a new user view filter, which keeps id 0 until it is saved, a new query filter has an
    // id as soon as the page is ready.
    EXPECT_NE(query.controller()->filter.filterid(), 0);
    ASSERT_NE(query.header(), nullptr);
    ASSERT_NE(query.header()->useFieldNames(), nullptr);
    EXPECT_FALSE(query.controller()->useFieldNames());
    // A real click on the box, so both the controller's value and the box's own state are checked
    // afterwards.
    query.header()->useFieldNames()->click();
    EXPECT_TRUE(query.controller()->useFieldNames());
    EXPECT_TRUE(query.header()->useFieldNames()->isChecked());
}

TEST_F(FilterBuilderPageTest, AnotherUsersQueryFilterIsDimmedAndClosedToInput)
{
    // Connects again as another user than the one from SetUp. As "jane" the same filter 32 can be
    // edited and saved.
    session.connect(server.baseUrl().toString(), server.apiToken(), {.applicationUsername = "bob"});
    FilterBuilderPage page("Assets", 32, "", miravolt_api::QueryBuilderFilter);
    page.show();
    settle(page);
    EXPECT_TRUE(page.controller()->readOnly());
    // A filter that can't be changed still shows its details unfolded, with the name field
    // read-only.
    EXPECT_TRUE(page.header()->detailsOpen());
    EXPECT_TRUE(page.header()->nameField()->isReadOnly());
    query::QueryFilterEditorView *editor = queryEditor(page);
    ASSERT_NE(editor, nullptr);
    QWidget *sql = editor->currentContent();
    EXPECT_FALSE(sql->isEnabled());
    // Gives null if the widget has no effect or one of another kind, hence the assertion before
    // the opacity is read.
    auto *dim = qobject_cast<QGraphicsOpacityEffect *>(sql->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.5);
}

} // namespace
