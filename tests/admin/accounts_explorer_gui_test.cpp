// The "User Accounts" editor's left pane in a test window over a recording hierarchy loader and
// a recording command environment: where the first load starts, "Refresh" moving the focus to
// the root, the select rule, the snack bar on the root, "New User" / "New Group" and their
// command records, nothing without the command, and the menu button's round hover look; the
// client's snack bar showing "Select User" in white.
#include "admin/security/accounts_explorer.h"
#include "admin/security/accounts_explorer_rules.h"

#include "explorers/explorer_action_bar_rules.h"
#include "explorers/hierarchy_store.h"
#include "meta/keys/object_key.h"
#include "record/current_object.h"
#include "record/record_command_registry.h"
#include "record/record_command_view.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/notifications/snack_bar.h"
#include "widgets/observable_values.h"
#include "widgets/widget_hooks.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace accounts_explorer_gui_test {

using namespace miravolt_api;

// Shows an AccountsExplorer in a small window and catches what it asks of the outside: hierarchy
// loads, started commands and snack bar texts each land in a list of the fixture. No load
// completes by itself; a test passes a recorded one to finish() to play the store's answer, and
// the hierarchy focus moves only then. That focus, the snack bar presenter and the brand theme
// flag are shared by the whole process, so the fixture or the test puts them back.
class NamedCommand final : public record::RecordCommandViewModel {
public:
    std::string caption() const override { return "command"; }
    // Does nothing, and is not reached here: the environment's runCommand records the entry
    // instead of running it.
    QCoro::Task<void> run(QObject *, record::CallerParameters, record::RecordController *) const override { co_return; }
};

// Accounts are told apart by path alone: "/" is the root, "/Active User/12" a user and "/Group/5"
// a group, all under the user object type.
ObjectKey userKey(const std::string &path)
{
    return meta::objectKeyFor(ObjectType_User, {.stringValue = path});
}

// The environment's callbacks use commands and runs, so both are declared before scoped. The
// window comes last and is therefore destroyed first, taking any explorer still open with it while
// the environment is in force.
class AccountsExplorerGuiTest : public ::testing::Test {
protected:
    AccountsExplorerGuiTest()
    {
        // A focus left by an earlier test would decide which branch the first load asks for.
        record::currentHierarchyFocus().blur();
        previousSnack = widgets::setSnackBarPresenter([this](QWidget *, const QString &text) { snacks << text; });
        window.resize(360, 500);
        window.show();
    }
    ~AccountsExplorerGuiTest() override
    {
        widgets::setSnackBarPresenter(std::move(previousSnack));
        record::currentHierarchyFocus().blur();
    }

    // The explorer belongs to the window. Its loader only records the parameters, and pending
    // events are processed so that the first load is in loads on return.
    admin::AccountsExplorer *open()
    {
        auto *explorer = new admin::AccountsExplorer(&window, [this](explorers::LoadHierarchyParameters parameters) {
            loads.push_back(parameters);
        });
        explorer->resize(window.size());
        explorer->show();
        testing_support::processPendingEvents();
        return explorer;
    }
    // Ends a recorded load as the store would.
    void finish(const explorers::LoadHierarchyParameters &load)
    {
        // Reports the branch the load asked for as loaded, which is what lets the explorer move
        // the focus there.
        load.onLoaded(load.nodeKey);
        testing_support::processPendingEvents();
    }
    std::string focusText() const
    {
        return record::currentHierarchyFocus().current().objectKey().stringvalue();
    }

    explorers::ExplorerBarEnvironment environment()
    {
        return {.registry =
                    [this] {
                        // Built anew at each lookup from the current commands, so a test that
                        // clears them changes what an explorer already open can run.
                        auto entries = std::make_shared<std::vector<record::RecordCommandEntry>>();
                        for (const std::string &id : commands)
                            entries->push_back({id, {ObjectType_None}, std::make_shared<NamedCommand>()});
                        return record::RecordCommandRegistry(entries);
                    },
                .runCommand =
                    [this](QWidget *, const record::RecordCommandEntry &command, meta::RecordKey key, meta::Record record) {
                        // The number of fields is enough here: 0 shows that the command got an
                        // empty record.
                        runs.push_back({command.id, key, record.fields().entries().size()});
                    }};
    }

    struct Run {
        std::string id;
        meta::RecordKey key;
        std::size_t fields;
    };
    std::vector<std::string> commands{"new_user", "new_group"};
    std::vector<Run> runs;
    explorers::ScopedExplorerBarEnvironment scoped{environment()};
    std::vector<explorers::LoadHierarchyParameters> loads;
    QStringList snacks;
    widgets::SnackBarPresenter previousSnack;
    QWidget window;
};

// Follows three loads in turn: the first one with no focus, one with a user already focused, and a
// refresh. Only the first and the third are finished.
TEST_F(AccountsExplorerGuiTest, LoadsFromTheRootOrTheLastUserAndRefreshMovesTheFocusToTheRoot)
{
    admin::AccountsExplorer *explorer = open();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].objectKey.stringvalue(), "/");
    EXPECT_EQ(loads[0].nodeKey.stringvalue(), "/");
    EXPECT_TRUE(loads[0].includeInactiveItems);
    EXPECT_FALSE(loads[0].purgeExisting);
    EXPECT_FALSE(loads[0].includeFiles);
    finish(loads[0]);
    EXPECT_EQ(focusText(), "/") << "the root is the focus once the load ends";
    testing_support::saveScreenshot(&window, QStringLiteral("accounts_explorer"));
    // The next open() has to be a fresh explorer, since the starting branch is chosen when the
    // first load is made.
    delete explorer;

    // A user focused elsewhere: that branch is loaded first.
    record::currentHierarchyFocus().setCurrentForHierarchy(meta::RecordKey(meta::RecordType::Object, userKey("/Active User/12")));
    explorer = open();
    ASSERT_EQ(loads.size(), 2u);
    // nodeKey names the branch to load first, while objectKey stays at the root of the tree.
    EXPECT_EQ(loads[1].nodeKey.stringvalue(), "/Active User/12");
    EXPECT_EQ(loads[1].objectKey.stringvalue(), "/");

    explorer->actionBar()->refreshButton()->setFocus();
    // The second load was never finished, so the focus is still on "/Active User/12"; a refresh
    // must ask for the root all the same.
    explorer->refresh();
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[2].nodeKey.stringvalue(), "/");
    finish(loads[2]);
    EXPECT_EQ(focusText(), "/");
}

// A path needs both a kind and an id other than 0: "/Group/5" passes, "/Active User" has no id,
// and "/Group/0" has an id of 0.
TEST(AccountsExplorerRules, OnlyUsersAndGroupsCanBeSelected)
{
    const struct {
        const char *path;
        bool selectable;
    } cases[] = {{"/Active User/12", true}, {"/Group/5", true}, {"/Active User", false}, {"/", false}, {"/Group/0", false}};
    for (const auto &c : cases)
        EXPECT_EQ(admin::accountSelectable(userKey(c.path)), c.selectable) << c.path;
}

// The root is refused only by the message. It still becomes the selected item, until a later
// result replaces it.
TEST_F(AccountsExplorerGuiTest, ASelectionResultOnTheRootAsksForAUserAndStaysSelected)
{
    admin::AccountsExplorer *explorer = open();
    ObjectHeader root;
    *root.mutable_objectkey() = userKey("/");
    explorer->onResult(root);
    EXPECT_EQ(snacks, QStringList{"Select User"});
    EXPECT_EQ(explorer->selectedItem().objectkey().stringvalue(), "/");
    ObjectHeader anna;
    *anna.mutable_objectkey() = userKey("/Active User/12");
    explorer->onResult(anna);
    // Still 1 from the root before: a user is accepted without a message.
    EXPECT_EQ(snacks.size(), 1);
    EXPECT_EQ(explorer->selectedItem().objectkey().stringvalue(), "/Active User/12");

    // The client's own snack bar: "Select User" along the bottom of the window, in white.
    const widgets::StyledSnackBarPresenter recording = widgets::setStyledSnackBarPresenter(&widgets::presentSnackBar);
    // The real presenter takes over for one more result on the root; the one it replaces is kept
    // and put back on the last line.
    explorer->onResult(root);
    QLabel *bar = widgets::shownSnackBar(&window);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), "Select User");
    // A style sheet's colours reach the palette only when the widget is polished, so without this
    // the palette could still hold the default text colour.
    bar->ensurePolished();
    EXPECT_EQ(bar->palette().color(bar->foregroundRole()), QColor(Qt::white));
    // QRect::bottom() is top + height - 1, so a bar flush with the edge of a window 500 high ends
    // at 499.
    EXPECT_EQ(bar->geometry().bottom(), window.height() - 1);
    EXPECT_EQ(bar->width(), window.width());
    testing_support::saveScreenshot(&window, QStringLiteral("accounts_explorer_select_user"));
    widgets::setStyledSnackBarPresenter(recording);
}

TEST_F(AccountsExplorerGuiTest, NewUserAndNewGroupRunTheirCommandsOnEmptyCommandRecords)
{
    admin::AccountsExplorer *explorer = open();
    QMenu *menu = explorer->actionBar()->menu();
    ASSERT_TRUE(menu);
    QStringList captions;
    for (QAction *action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions, (QStringList{"New User", "New Group"}));
    // The entry is a push button inside the menu, found by its object name, so the click goes to
    // the button and not through the QAction.
    auto *newGroup = menu->findChild<QPushButton *>(QStringLiteral("New Group"));
    ASSERT_TRUE(newGroup);
    newGroup->click();
    // With false the action bar starts new_user, so the second run comes from this call and not
    // from the menu.
    explorer->actionBar()->createNewRecord(false);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, "new_group");
    // A command record's key names the kind of object to create, with id 0 as none exists yet, and
    // carries the command's id as its type parameter.
    EXPECT_EQ(runs[0].key.type(), meta::RecordType::Command);
    EXPECT_EQ(runs[0].key.objectKey().objecttype(), ObjectType_Group);
    EXPECT_EQ(runs[0].key.objectKey().int32value(), 0);
    EXPECT_EQ(runs[0].key.typeParameter(), "new_group");
    EXPECT_EQ(runs[0].fields, 0u);
    EXPECT_EQ(runs[1].id, "new_user");
    EXPECT_EQ(runs[1].key.objectKey().objecttype(), ObjectType_User);
    EXPECT_EQ(runs[1].key.typeParameter(), "new_user");

    // The menu was built while both commands existed; the lookup at the moment of running is what
    // finds nothing.
    commands.clear();
    explorer->actionBar()->createNewRecord(true);
    EXPECT_EQ(runs.size(), 2u) << "without the command nothing runs";
}

// The same hover events are sent with the theme off and on, each time to a new explorer, so no
// look carries over from the round before.
TEST_F(AccountsExplorerGuiTest, TheMenuButtonLightsUpOnHoverOnlyUnderTheNewBrandTheme)
{
    for (const bool brand : {false, true}) {
        widgets::newBrandThemeActive().set(brand);
        admin::AccountsExplorer *explorer = open();
        QWidget *area = explorer->actionBar()->menuArea();
        QEvent enter(QEvent::Enter);
        // sendEvent delivers before it returns, so the look can be checked on the next lines
        // without a real mouse.
        QApplication::sendEvent(area, &enter);
        // Without an effect the cast gives null, which is the expected result while the theme is
        // off.
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(area->graphicsEffect());
        EXPECT_EQ(explorer->actionBar()->hovered(), brand);
        EXPECT_EQ(shadow != nullptr, brand);
        if (shadow) {
            // The top byte is the alpha: 0x40 is 64 of 255, a black at about a quarter of full
            // strength.
            EXPECT_EQ(shadow->color(), QColor::fromRgba(0x40000000u));
            EXPECT_EQ(shadow->offset(), QPointF(0, 2));
            EXPECT_EQ(shadow->blurRadius(), 4);
            EXPECT_TRUE(area->styleSheet().contains("#fff2f2f2"));
        }
        if (brand) {
            // The lit area is round: its top middle takes the colour, its corners do not.
            const QImage look = explorer->actionBar()->grab(area->geometry()).toImage();
            const int side = look.width();
            // In a circle that fills the square, the point 3 pixels below the top middle lies
            // inside, while (1, 1) and its opposite lie outside. Comparing rgb() leaves the alpha
            // out.
            EXPECT_EQ(look.pixelColor(side / 2, 3).rgb(), QColor::fromRgba(0xFFF2F2F2u).rgb());
            EXPECT_NE(look.pixelColor(1, 1).rgb(), QColor::fromRgba(0xFFF2F2F2u).rgb());
            EXPECT_NE(look.pixelColor(side - 2, side - 2).rgb(), QColor::fromRgba(0xFFF2F2F2u).rgb());
            testing_support::saveScreenshot(explorer->actionBar(), QStringLiteral("accounts_menu_button_hovered"));
        }
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(area, &leave);
        // Holds in both rounds: the effect is taken away on leaving, or was never there.
        EXPECT_FALSE(area->graphicsEffect());
        delete explorer;
    }
    widgets::newBrandThemeActive().set(false);
    EXPECT_FALSE(admin::menuButtonHoverLook(false, true));
}

} // namespace accounts_explorer_gui_test
