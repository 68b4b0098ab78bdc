// The "Code Editor" page against the fixture server: the picker picks the first System list,
// a Condition list's edited points are saved with UpdateCodeList, a new list is created with
// CreateCodeList and then shown under its new id; "New Code" and the delete dialog; the
// mobile-view switch of a saved view; the code-field browser over a cached list. Screenshots.
#include "explorers/code_editor_page.h"
#include "explorers/code_editor_state.h"
#include "explorers/code_field_browser.h"
#include "explorers/mark_as_available_to_mobile.h"
#include "explorers/object_list_editor_view.h"
#include "explorers/object_list_editor_view_provider.h"

#include "api/session/session_dependencies.h"
#include "commands/delete_code_list_command.h"
#include "commands/record_command.h"
#include "form/record_task_drawer.h"
#include "record/record_command_registry.h"
#include "shell/models/app_controller.h"
#include "widgets/observable_values.h"
#include "form/code_input_rules.h"
#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/list_item_tile.h"
#include "lists/object_selector.h"
#include "meta/future/future_value_store.h"
#include "record/code_field_service.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/display/move_up_down_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QScopeGuard>
#include <QToolButton>

#include <gtest/gtest.h>

namespace code_editor_fixture_gui_tests {

using testing_support::processPendingEvents;
using testing_support::waitFor;
using testing_support::runTask;

// The permission is given by its enum name, so the same helper serves the editing fixture and the
// read-only test; the other options keep their defaults.
testing_support::SessionOptions editOptions(const char *permission)
{
    testing_support::SessionOptions options;
    options.codesPermission = permission;
    return options;
}

// Each test gets a new object of this class. Its members are built in the order of declaration and
// destroyed in reverse, so the window goes before the session, and the session before the future
// values.
class CodeEditorFixtureGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        // The session member is already built when this body runs, so the journal is emptied here
        // and the tests count the calls from this point on.
        server.control("DELETE", QStringLiteral("journal"));
        window.resize(1000, 700);
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
    }
    void TearDown() override
    {
        // The page must go while the session and the future values it works with still exist, so
        // it isn't left to the window's destructor. Deleting null is harmless, which covers the
        // tests that open no page.
        delete page;
        // Events left over from the deleted page are handled before the dependencies are replaced
        // by empty ones.
        processPendingEvents();
        api::SessionDependencies::install({});
    }
    // An ASSERT in here leaves only this helper, not the test that called it. The window already
    // has its layout from SetUp, and the page is added to that.
    void open()
    {
        page = new explorers::ObjectListEditorPage(
            [](QWidget *parent) -> QWidget * { return new explorers::CodeListPicker(parent); },
            [](QWidget *parent) -> QWidget * { return new explorers::CodeEditorDetails(parent); }, std::nullopt, &window);
        window.layout()->addWidget(page);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        processPendingEvents();
    }
    explorers::CodeListPicker *picker() const { return page->findChild<explorers::CodeListPicker *>(); }
    // Null until the details pane has built its page, so waits test the result before using it.
    // The lookup is made anew on each call, and open() must have run first.
    explorers::CodeEditorPage *editor() const
    {
        auto *details = page->findChild<explorers::CodeEditorDetails *>();
        return details ? details->page() : nullptr;
    }
    // Until the editor shows the list of `id`.
    void waitForList(std::int32_t id)
    {
        // The editor and its list arrive at different times, so each step of the chain is checked
        // for null on every poll.
        waitFor([&] { return editor() && editor()->state()->edited() && editor()->state()->edited()->codelistid() == id; });
    }
    // The array is a snapshot of the journal at the time of the call; a wait has to call this
    // again to see later requests.
    QJsonArray calls(const char *method) { return server.journal(QString::fromLatin1(method)); }

    meta::ScopedFutureValueStore futures;
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server, editOptions("PermissionType_Edit")};
    QWidget window;
    // Owned through its parent window, yet deleted by hand. A test that deletes it early must set
    // it to null, or TearDown would delete it a second time.
    explorers::ObjectListEditorPage *page = nullptr;
};

TEST_F(CodeEditorFixtureGuiTest, OpensOnTheFirstSystemListAndSavesTheEditedPointsOfACondition)
{
    open();
    // The first System list of the fixture is "InspectionType" (5).
    waitForList(5);
    EXPECT_EQ(picker()->kind(), miravolt_api::CodeListType_System);
    // A list of the System kind can't be added; after the switch to Condition lists the same
    // button is enabled.
    EXPECT_FALSE(picker()->addButton()->isEnabled());
    testing_support::saveScreenshot(&window, QStringLiteral("code_editor_system"));

    picker()->chooseKind(miravolt_api::CodeListType_Condition);
    // The editor keeps its list until a list of the kind is tapped.
    EXPECT_EQ(editor()->state()->edited()->codelistid(), 5);
    EXPECT_TRUE(picker()->addButton()->isEnabled());
    ASSERT_GE(picker()->list()->count(), 1);
    EXPECT_TRUE(picker()->list()->item(0)->text().startsWith(QStringLiteral("Condition")));
    picker()->tapRow(0);
    waitForList(1);
    // The pointer is used until the end of the test, so it relies on the editor keeping its state
    // object through the save and the reload.
    explorers::CodeEditorState *state = editor()->state();
    ASSERT_TRUE(state->editable());
    // Two codes are needed: with a single one the "down" button checked below could not be
    // enabled.
    ASSERT_GE(state->edited()->items_size(), 2);
    // The user types the points into the first code's cell.
    form::BuildTextFieldCell *points = nullptr;
    // The cells are built some time after the list is set, so the wait also does the lookup and
    // leaves the pointer filled when it ends.
    waitFor([&] { return (points = editor()->body()->findChild<form::BuildTextFieldCell *>(QStringLiteral("points0"))); });
    points->editor()->setFocus();
    // Selecting the old text makes the typed keys replace it; otherwise "42.5" would be inserted
    // into the points already there.
    points->editor()->selectAll();
    QTest::keyClicks(points->editor(), QStringLiteral("42.5"));
    processPendingEvents();
    // The edited list takes the value while the user types, without leaving the cell, and the cell
    // must not be rebuilt under the cursor by that change.
    EXPECT_DOUBLE_EQ(state->edited()->items(0).weight().value(), 42.5);
    EXPECT_TRUE(points->editor()->hasFocus()) << "typing keeps the cell";
    // The move panel follows the selection: first code, up disabled, down enabled.
    state->select(0);
    processPendingEvents();
    widgets::MoveUpDownPanel *panel = editor()->body()->movePanel();
    EXPECT_FALSE(panel->button(1)->isEnabled());
    EXPECT_TRUE(panel->button(2)->isEnabled());
    testing_support::saveScreenshot(&window, QStringLiteral("code_editor_condition"));

    // Typing changes the local copy only, so no update may have been sent before the save.
    EXPECT_TRUE(calls("KnowledgeBaseService/UpdateCodeList").isEmpty());
    editor()->save();
    // The save runs asynchronously, so the request is awaited in the journal before it is read.
    waitFor([&] { return !calls("KnowledgeBaseService/UpdateCodeList").isEmpty(); });
    const QJsonObject sent = calls("KnowledgeBaseService/UpdateCodeList").last().toObject()["request"].toObject();
    EXPECT_EQ(sent["CodeListID"].toInt(), 1);
    const QJsonArray items = sent["Updated"].toObject()["Items"].toArray();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_DOUBLE_EQ(items[0].toObject()["Weight"].toDouble(), 42.5);
    waitFor([&] { return !state->busy(); });
    // The save reloads the lists; the reloaded list holds the saved weight.
    waitFor([&] { return state->edited()->items(0).weight().value() == 42.5 && calls("KnowledgeBaseService/GetCodeLists").size() >= 2; });
}

TEST_F(CodeEditorFixtureGuiTest, ANewListIsCreatedWithItsTypeAndThenShownUnderItsNewId)
{
    open();
    waitForList(5);
    picker()->chooseKind(miravolt_api::CodeListType_User);
    static_cast<QAbstractButton *>(picker()->addButton())->click();
    // An id of 0 marks a list that the server doesn't know yet.
    waitFor([&] { return editor() && editor()->state()->edited() && editor()->state()->edited()->codelistid() == 0; });
    explorers::CodeEditorState *state = editor()->state();
    EXPECT_EQ(state->edited()->type(), miravolt_api::CodeListType_User);
    // The text is put into the field and into the state as well, so the request carries the name
    // whether or not setText in code counts as an edit.
    editor()->body()->caption()->setText(QStringLiteral("Colours"));
    state->setCaption(QStringLiteral("Colours"));
    // The first code of an empty list; a second is refused while its text is empty.
    EXPECT_TRUE(state->newCode());
    EXPECT_FALSE(state->selected());
    EXPECT_FALSE(state->newCode());
    EXPECT_EQ(state->edited()->items_size(), 1);
    state->setText(0, QStringLiteral("Red"));
    EXPECT_TRUE(state->newCode());
    state->setText(1, QStringLiteral("Blue"));
    processPendingEvents();
    testing_support::saveScreenshot(&window, QStringLiteral("code_editor_new_list"));

    editor()->save();
    waitFor([&] { return !calls("KnowledgeBaseService/CreateCodeList").isEmpty(); });
    const QJsonObject sent = calls("KnowledgeBaseService/CreateCodeList").last().toObject()["request"].toObject()["ChangeSet"].toObject();
    EXPECT_EQ(sent["CodeListID"].toInt(), 0);
    // Array equality includes the order, so the changed fields must come exactly as Description,
    // Items, Type.
    EXPECT_EQ(sent["Changes"].toArray(), (QJsonArray{"Description", "Items", "Type"}));
    EXPECT_EQ(sent["Updated"].toObject()["Type"].toString(), QStringLiteral("CodeListType_User"));
    EXPECT_EQ(sent["Updated"].toObject()["Description"].toString(), QStringLiteral("Colours"));
    // The fixture server gives the created list the id 100, and the same state object goes on with
    // it. The two items must survive the change of id.
    waitFor([&] { return state->edited()->codelistid() == 100; });
    EXPECT_EQ(state->edited()->items_size(), 2);
    // A later save updates the created list.
    editor()->save();
    waitFor([&] { return !calls("KnowledgeBaseService/UpdateCodeList").isEmpty(); });
    EXPECT_EQ(calls("KnowledgeBaseService/UpdateCodeList").last().toObject()["request"].toObject()["CodeListID"].toInt(), 100);
}

// The dialog is confirmed twice, first without the option and then with it. The count must fall by
// exactly one over both passes, so the first confirmation has deleted nothing.
TEST_F(CodeEditorFixtureGuiTest, DeletingACodeNeedsTheOptionAndReachesTheServerOnlyWithASave)
{
    open();
    waitForList(5);
    picker()->chooseKind(miravolt_api::CodeListType_Condition);
    picker()->tapRow(0);
    waitForList(1);
    const int before = editor()->state()->edited()->items_size();
    explorers::CodeEditorBody *body = editor()->body();
    for (const bool chooseOption : {false, true}) {
        explorers::CodeDeletionDialog *dialog = nullptr;
        // The dialog must be announced before askToDelete returns, since the pointer is checked
        // right after the call. The lambda refers to a variable of this pass, which is why the
        // connection is cut before the pass ends.
        QObject::connect(body, &explorers::CodeEditorBody::deletionAsked, body,
                         [&dialog](explorers::CodeDeletionDialog *asked) { dialog = asked; });
        body->askToDelete(0);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->findChild<QLabel *>(QStringLiteral("consequence"))->text().contains(QStringLiteral("Condition Code")));
        EXPECT_EQ(dialog->option()->text(), QStringLiteral("Delete the Code and recalculate Asset Conditions"));
        if (chooseOption)
            dialog->option()->click();
        if (chooseOption)
            testing_support::saveScreenshot(dialog, QStringLiteral("code_editor_delete_dialog"));
        static_cast<QAbstractButton *>(dialog->findChild<QWidget *>(QStringLiteral("Ok")))->click();
        processPendingEvents();
        QObject::disconnect(body, &explorers::CodeEditorBody::deletionAsked, body, nullptr);
        // Looked up again for the next pass, so the test doesn't depend on the editor keeping the
        // same body after a confirmed dialog.
        body = editor()->body();
    }
    EXPECT_EQ(editor()->state()->edited()->items_size(), before - 1);
    // The code is gone from the edited list, but without a save the server must not have heard of
    // it.
    EXPECT_TRUE(calls("KnowledgeBaseService/UpdateCodeList").isEmpty());
}

// The task drawer of the shown list: docked while the drawer is locked in workstation mode,
// else the end drawer behind the app bar's menu button; its "Delete" removes the whole list
// on the server, and the picker then picks the first list of the kind that is left.
TEST_F(CodeEditorFixtureGuiTest, TheTaskDrawerDocksWhenLockedAndItsDeleteRemovesTheWholeList)
{
    // The registry is reduced to the one delete command, so the drawer's rows don't depend on
    // other commands. The call returns the former provider, which is kept for restoring.
    const record::RecordCommandRegistryProvider commands = record::setRecordCommandRegistryProvider([] {
        return record::RecordCommandRegistry(std::make_shared<const std::vector<record::RecordCommandEntry>>(
            std::vector<record::RecordCommandEntry>{commands::commandEntry(commands::deleteCodeListCommand())}));
    });
    std::vector<std::string> asked;
    // Stands in for the real dialog: it notes the text, chooses the option and then answers as OK
    // would. The option has to be chosen before the answer is taken. The former dialog is kept for
    // restoring.
    commands::CodeListDeletionDialog dialog = commands::installCodeListDeletionDialog(
        [&asked](QObject *, std::shared_ptr<commands::CodeListDeletionConfirmation> confirmation) -> QCoro::Task<bool> {
            asked.push_back(confirmation->text());
            confirmation->choose();
            co_return confirmation->okAnswer();
        });
    const bool workstation = widgets::workstationMode().value();
    // These settings are shared by the whole process. The guard puts them back even when an ASSERT
    // leaves the test early, and it runs before TearDown, while the page may still be open.
    const auto restore = qScopeGuard([&] {
        widgets::workstationMode().set(workstation);
        commands::installCodeListDeletionDialog(std::move(dialog));
        record::setRecordCommandRegistryProvider(commands);
    });
    // The drawer docks only if it is locked and workstation mode is on. The test switches the mode
    // itself but takes the lock as given, so it stops here without it.
    ASSERT_TRUE(shell::AppController::instance().drawerLocked());

    widgets::workstationMode().set(true);
    open();
    waitForList(5);
    EXPECT_TRUE(editor()->drawerDocked());
    EXPECT_FALSE(editor()->drawerButton()->isVisible()) << "no menu button beside a docked drawer";
    waitFor([&] { return editor()->taskDrawer()->isVisible(); });
    // A System list may not be deleted: the row is there but grey.
    waitFor([&] { return editor()->taskDrawer()->findChild<QWidget *>(QStringLiteral("taskTile:delete_code_list")); });
    EXPECT_FALSE(editor()->taskDrawer()->findChild<QWidget *>(QStringLiteral("taskTile:delete_code_list"))->isEnabled());
    testing_support::saveScreenshot(&window, QStringLiteral("code_editor_docked_tasks"));

    // The open page follows the layout mode (the window narrowed below the width where the
    // drawer locks, then widened again): the drawer becomes the closed end drawer behind the
    // menu button, then docks again.
    widgets::workstationMode().set(false);
    // The switch takes effect through later events. The editor is fetched and checked for null in
    // each poll, so the wait also holds if the page is rebuilt on the way.
    waitFor([&] { return editor() && !editor()->taskDrawer()->isVisible() && editor()->drawerButton()->isVisible(); });
    EXPECT_FALSE(editor()->drawerDocked());
    EXPECT_TRUE(editor()->hasEndDrawer());
    static_cast<QToolButton *>(editor()->drawerButton())->click();
    waitFor([&] { return editor()->taskDrawer()->isVisible(); });
    testing_support::saveScreenshot(&window, QStringLiteral("code_editor_end_drawer_after_narrowing"));
    widgets::workstationMode().set(true);
    waitFor([&] { return editor() && editor()->drawerDocked() && !editor()->drawerButton()->isVisible(); });
    EXPECT_TRUE(editor()->taskDrawer()->isVisible());
    EXPECT_EQ(editor()->taskDrawer()->objectName(), QStringLiteral("dockedTasks"));
    delete page;
    // Cleared so that TearDown doesn't delete the page again; open() then builds a second one,
    // which starts in the other layout mode.
    page = nullptr;
    processPendingEvents();

    widgets::workstationMode().set(false);
    open();
    waitForList(5);
    picker()->chooseKind(miravolt_api::CodeListType_User);
    // One list is deleted and another must be left for the picker to choose, so two are needed.
    ASSERT_GE(picker()->list()->count(), 2) << "the fixture has two User lists";
    // Remembered before the deletion: once the first row is gone, this text must have moved up to
    // row 0.
    const QString second = picker()->list()->item(1)->text();
    picker()->tapRow(0);
    // The id of the tapped list isn't fixed in the test, so the wait goes by the type and the id
    // is read afterwards.
    waitFor([&] { return editor() && editor()->state()->edited() && editor()->state()->edited()->type() == miravolt_api::CodeListType_User; });
    const std::int32_t deleted = editor()->state()->edited()->codelistid();
    EXPECT_FALSE(editor()->drawerDocked());
    EXPECT_FALSE(editor()->taskDrawer()->isVisible()) << "the end drawer starts closed";
    static_cast<QToolButton *>(editor()->drawerButton())->click();
    // Gives the row only when it can really be clicked: the drawer is open and the row is enabled
    // and visible. findChild also finds hidden or grey rows, so its result alone isn't enough.
    const auto deleteRow = [&]() -> QWidget * {
        QWidget *row = editor()->taskDrawer()->isVisible() ? editor()->taskDrawer()->findChild<QWidget *>(QStringLiteral("taskTile:delete_code_list")) : nullptr;
        return row && row->isEnabled() && row->isVisible() ? row : nullptr;
    };
    waitFor([&] { return deleteRow() != nullptr; });
    testing_support::saveScreenshot(&window, QStringLiteral("code_editor_end_drawer"));
    // The drawer redraws its rows when the shown record settles, which the events after
    // the wait and the screenshot may let happen: the row is looked up right before the click.
    waitFor([&] { return deleteRow() != nullptr; });
    QWidget *row = deleteRow();
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    waitFor([&] { return !calls("KnowledgeBaseService/DeleteCodeList").isEmpty(); });
    EXPECT_EQ(calls("KnowledgeBaseService/DeleteCodeList")[0].toObject()["request"].toObject()["CodeListID"].toInt(), deleted);
    // The dialog must have been asked exactly once for one click on the row.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Code List"), std::string::npos);
    // The reset provider: the picker picks the first User list that is left.
    waitFor([&] {
        // Three signs together: the editor shows another list, the picker has at least one row,
        // and that row is the former second one. The count is tested before item(0) is used.
        return editor() && editor()->state()->edited() && editor()->state()->edited()->codelistid() != deleted &&
               picker()->list()->count() >= 1 && picker()->list()->item(0)->text() == second;
    });
    EXPECT_EQ(picker()->kind(), miravolt_api::CodeListType_User);
}

// A plain TEST, because the fixture class builds its session with the edit right before a test can
// change it. Setup and cleanup are therefore repeated here.
TEST(CodeEditorReadOnlyFixtureGuiTest, WithoutTheEditRightCellsAreReadOnlyAndMovesDisabled)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    server.reset();
    meta::ScopedFutureValueStore futures;
    testing_support::FixtureSession session{server, editOptions("PermissionType_ReadOnly")};
    QWidget window;
    window.resize(900, 600);
    auto *row = new QHBoxLayout(&window);
    auto *page = new explorers::ObjectListEditorPage(
        [](QWidget *parent) -> QWidget * { return new explorers::CodeListPicker(parent); },
        [](QWidget *parent) -> QWidget * { return new explorers::CodeEditorDetails(parent); }, std::nullopt, &window);
    row->addWidget(page);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto editor = [page] { return page->findChild<explorers::CodeEditorDetails *>()->page(); };
    waitFor([&] { return editor() && editor()->state()->edited(); });
    explorers::CodeEditorState *state = editor()->state();
    EXPECT_FALSE(state->editable());
    // The second code is chosen because the first could not move up in any case; here the refusal
    // has to come from the missing right.
    state->select(1);
    EXPECT_FALSE(state->canMoveUp());
    EXPECT_FALSE(state->newCode());
    processPendingEvents();
    EXPECT_FALSE(editor()->body()->findChild<QWidget *>(QStringLiteral("newCode")));
    EXPECT_TRUE(editor()->body()->caption()->isEnabled());
    testing_support::saveScreenshot(&window, QStringLiteral("code_editor_read_only"));
    // The same order as in the fixture's TearDown: the page goes first, while its session still
    // exists, then the pending events, then the dependencies.
    delete page;
    processPendingEvents();
    api::SessionDependencies::install({});
}

TEST_F(CodeEditorFixtureGuiTest, TheMobileSwitchOfASavedViewTogglesOnceWhileBusyAndHidesForAnUnknownFilter)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Filter);
    key.set_int32value(12);
    auto *known = new explorers::MarkAsAvailableToMobile(key, &window);
    key.set_int32value(9999);
    auto *unknown = new explorers::MarkAsAvailableToMobile(key, &window);
    bool unknownLoaded = false;
    // The unknown view never gets a button to wait for, so this signal is the sign that its load
    // has ended. It is connected before any events are processed, so it can't be missed.
    QObject::connect(unknown, &explorers::MarkAsAvailableToMobile::loaded, unknown, [&] { unknownLoaded = true; });
    window.layout()->addWidget(known);
    window.layout()->addWidget(unknown);
    window.show();
    waitFor([&] { return known->button() != nullptr && unknownLoaded; });
    EXPECT_TRUE(unknown->isHidden());
    EXPECT_FALSE(unknown->button());
    EXPECT_TRUE(known->isVisible());
    EXPECT_EQ(known->button()->toolTip(), QStringLiteral("Mobile view"));
    EXPECT_TRUE(known->state()->available());
    testing_support::saveScreenshot(known, QStringLiteral("mobile_switch_available"));

    // No events run between the two clicks, so the second one arrives while the first call is
    // still busy. It must be dropped, or the view would be switched back on by a second request.
    known->button()->click();
    known->button()->click();
    waitFor([&] { return !known->state()->busy() && !calls("ViewService/MarkAsAvailableToMobile").isEmpty(); });
    processPendingEvents();
    const QJsonArray sent = calls("ViewService/MarkAsAvailableToMobile");
    ASSERT_EQ(sent.size(), 1);
    // The default of true makes a request without the IsAvailable field fail this check instead of
    // passing as false.
    EXPECT_FALSE(sent[0].toObject()["request"].toObject()["IsAvailable"].toBool(true));
    EXPECT_FALSE(known->state()->available());
    EXPECT_TRUE(known->button()->isEnabled());
    testing_support::saveScreenshot(known, QStringLiteral("mobile_switch_off"));
}

TEST_F(CodeEditorFixtureGuiTest, TheCodeFieldBrowserFiltersOnTextsAndMarksTheSelectedCode)
{
    const record::CodeFieldService service;
    const record::CodeListId id = record::CodeListId::withListId(1);
    // The list is loaded to the end before the browser opens, so the browser finds it already
    // cached.
    runTask(service.loadList(id).nextState());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The task is kept and not awaited yet: it ends only with the dialog, which the test has to
    // work with in the meantime.
    QCoro::Task<std::optional<miravolt_api::CodeListItem>> browsing =
        explorers::showCodeFieldListBrowser({.context = &window, .codeListId = id, .codeId = 2});
    waitFor([&] { return lists::openObjectSelectorDialog(&window) != nullptr; });
    lists::ObjectSelectorDialog *dialog = lists::openObjectSelectorDialog(&window);
    auto *body = dialog->findChild<explorers::CodeListBody *>();
    ASSERT_TRUE(body);
    waitFor([&] { return !body->tiles().empty(); });
    // The count shows that just one tile is marked, and the lookup by object name shows that it is
    // the one of code 2, which was passed as the current code.
    int marked = 0;
    for (lists::ListItemTile *tile : body->tiles())
        marked += tile->content().selected ? 1 : 0;
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(dialog->findChild<explorers::CodeListBody *>()->findChild<lists::ListItemTile *>(QStringLiteral("code2"))->content().selected);
    testing_support::saveScreenshot(dialog, QStringLiteral("code_field_browser"));
    dialog->content()->cancel();
    // Cancelling lets the waiting task finish, and it must give no item, not the code that was
    // marked. A QCoro task can't be copied, so it is moved into runTask.
    const std::optional<miravolt_api::CodeListItem> chosen = runTask(std::move(browsing));
    EXPECT_FALSE(chosen);
}

// Needs neither server nor window, since the rules are static functions over a list. One item has
// the code 0 and the other 17, a code that differs from its position.
TEST(CodeFieldBrowserRulesTest, FiltersOnTheTextOnlyAndOffersClearBelowCodeOne)
{
    miravolt_api::CodeList list;
    auto *zero = list.add_items();
    zero->set_codeid(0);
    zero->set_description("None");
    auto *good = list.add_items();
    good->set_codeid(17);
    good->set_description("Good");
    // No item has the code 1, so the 1 is a position: it picks the second item, whose only key is
    // the text "Good". The code 17 is not offered to the filter.
    EXPECT_EQ(explorers::CodeFieldBrowserRules::keys(list, 1), (std::vector<QString>{"Good"}));
    // The selection counts as empty for 0, where the item with code 0 stands, and for -1, but not
    // for 1.
    EXPECT_TRUE(explorers::CodeFieldBrowserRules::selectionIsEmpty(list, 0));
    EXPECT_FALSE(explorers::CodeFieldBrowserRules::selectionIsEmpty(list, 1));
    EXPECT_TRUE(explorers::CodeFieldBrowserRules::selectionIsEmpty(list, -1));
    EXPECT_EQ(explorers::CodeFieldBrowserRules::title(std::nullopt), QStringLiteral("Select an item"));
}

} // namespace code_editor_fixture_gui_tests
