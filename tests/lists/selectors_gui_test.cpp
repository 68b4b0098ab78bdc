// The selectors: their rules (titles, combined keys, button kinds, sizes and forms), the list
// tiles, the "<none>" tile over a selection controller, and the object selector dialog opened
// from a test window with a small list of asset keys.
#include "lists/list_item_tile.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_selector.h"
#include "lists/selector_rules.h"

#include "meta/keys/object_key.h"
#include "meta/settings/settings_store.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/buttons/text_button.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace lists;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;

// An id of 0 makes the empty key, which the selector shows as Clear, so real assets in these tests
// use positive ids.
ObjectKey assetKey(int id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id});
}

// Handling one event can post another, as when a controller reports a change and a tile reacts to
// it, so one round may not be enough. Deferred deletions are not handled by processEvents.
void settleSelectors()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(SelectorRulesTest, TitlesCombinedKeysButtonKindsAndSizes)
{
    // The article follows the first letter and not the sound, hence "an User". Joined type names
    // are split into words with just the first one capitalised, and None gives the bare verb.
    const std::pair<ObjectType, const char *> names[] = {
        {miravolt_api::ObjectType_None, "Select"},
        {miravolt_api::ObjectType_Asset, "Select an Asset"},
        {miravolt_api::ObjectType_StandardAction, "Select a Standard action"},
        {miravolt_api::ObjectType_AssetInspection, "Select an Asset inspection"},
        {miravolt_api::ObjectType_Request, "Select a Request"},
        {miravolt_api::ObjectType_User, "Select an User"},
    };
    for (const auto &[type, name] : names)
        EXPECT_EQ(objectTypeToSelectorName(type), QString::fromUtf8(name));

    // Several keys become one key: it keeps their type and carries the ids as text in its string
    // value, so 12 and 40 give "[12, 40]". An empty list gives no key.
    const std::optional<ObjectKey> combined = combinedObjectKey({assetKey(12), assetKey(40)});
    ASSERT_TRUE(combined);
    EXPECT_EQ(combined->objecttype(), miravolt_api::ObjectType_Asset);
    EXPECT_EQ(combined->stringvalue(), "[12, 40]");
    const ObjectKey user = meta::objectKeyFor(miravolt_api::ObjectType_User, {.stringValue = "/Users/7"});
    EXPECT_EQ(selectedObjectIdsText({assetKey(3), user}), "[3, /Users/7]") << "a string id is kept, not 0";
    EXPECT_FALSE(combinedObjectKey({}));

    using K = SelectorButtonKind;
    // The arguments are the position and the number of buttons, and the rank counts from the end:
    // the last is primary, the one before it secondary, earlier ones tertiary. With three buttons,
    // positions 0, 1 and 2 give tertiary, secondary and primary.
    EXPECT_EQ(selectorButtonKind(0, 1), K::Primary);
    EXPECT_EQ(selectorButtonKind(0, 2), K::Secondary);
    EXPECT_EQ(selectorButtonKind(1, 2), K::Primary);
    EXPECT_EQ(selectorButtonKind(0, 3), K::Tertiary);
    EXPECT_EQ(selectorButtonKind(1, 3), K::Secondary);
    EXPECT_EQ(selectorButtonKind(2, 3), K::Primary);
    EXPECT_EQ(selectorButtonKind(3, 4), K::Primary);

    // What follows "/Users/" has to be a positive whole number, so 0, -3, x7 and nothing at all
    // are refused. A bare "12" without the prefix is accepted too.
    const std::pair<const char *, bool> users[] = {{"/Users/7", true}, {"/Users/0", false}, {"/Users/x7", false},
                                                   {"/Users/", false}, {"12", true},        {"/Users/-3", false}};
    for (const auto &[id, selectable] : users)
        EXPECT_EQ(userKeySelectable(meta::objectKeyFor(miravolt_api::ObjectType_User, {.stringValue = id})), selectable)
            << id;

    // The flag picks the wide or the narrow box, and the height is the same for both. The scale
    // multiplies both sides but stops at 1.3: 496 × 1.3 = 644.8 and 518 × 1.3 = 673.4, although
    // 2.0 was asked for.
    EXPECT_EQ(selectorDialogSize(true, 1.0), QSizeF(496, 518));
    EXPECT_EQ(selectorDialogSize(false, 1.0), QSizeF(330, 518));
    const QSizeF scaled = selectorDialogSize(true, 2.0);
    EXPECT_NEAR(scaled.width(), 644.8, 1e-9) << "the scale is capped at 1.3";
    EXPECT_NEAR(scaled.height(), 673.4, 1e-9);

    // An explicit choice in the first argument beats the workstation flag in the second, which
    // counts just when the first is empty.
    EXPECT_TRUE(selectorUsesDialogForm(true, false, SelectorHost::Plain));
    EXPECT_FALSE(selectorUsesDialogForm(false, true, SelectorHost::Plain));
    EXPECT_TRUE(selectorUsesDialogForm(std::nullopt, true, SelectorHost::Plain)) << "workstation mode decides";
    EXPECT_FALSE(selectorUsesDialogForm(std::nullopt, false, SelectorHost::Plain));
    // For these hosts the answer is no even with both flags true, so the host is a stronger rule
    // than either of them.
    for (SelectorHost host : {SelectorHost::AppDrawer, SelectorHost::TypeExplorer, SelectorHost::AssetExplorer,
                              SelectorHost::ViewManagerHierarchy, SelectorHost::ResourceLibraryExplorer,
                              SelectorHost::AccountsExplorer})
        EXPECT_FALSE(selectorUsesDialogForm(true, true, host)) << "a page inside explorers and drawers";
}

TEST(ListItemTileTest, SelectionMarksAndColours)
{
    // The arguments are selected, hovered, a flag that switches the palette, and the hover colour.
    // Selected is judged before hovered; the given hover colour comes back unchanged when the tile
    // is hovered and not selected.
    EXPECT_EQ(listItemTileBackground(true, true, false, QColor::fromRgba(0xFFE5F3FF)).rgba(), 0xFFCDE8FF)
        << "a selected tile keeps its colour while hovered";
    EXPECT_EQ(listItemTileBackground(true, false, true, {}).rgba(), 0x1AFFFFFFu);
    EXPECT_EQ(listItemTileBackground(false, true, false, QColor::fromRgba(0xFFE5F3FF)).rgba(), 0xFFE5F3FF);
    EXPECT_EQ(listItemTileBackground(false, false, false, {}).rgba(), 0x99FFFFFFu);
    EXPECT_EQ(listItemTileBackground(false, false, true, {}).rgba(), 0x1F000000u);
    EXPECT_EQ(listItemTileBorder(true, false).rgba(), 0xFFEEEEEE);
    EXPECT_EQ(listItemTileBorder(true, true).rgba(), 0x73000000u);
    // An unselected tile has a fully transparent border, so alpha is tested and the other channels
    // do not matter.
    EXPECT_EQ(listItemTileBorder(false, false).alpha(), 0);

    // The first three members are input for the tile. The last two are expected results: ticked
    // for the check box and tick for the separate tick mark.
    struct Case {
        bool selected, showCheckBox, hideMark, ticked, tick;
    };
    // A selected tile shows its state in one place: in the check box if it has one, otherwise as
    // the tick mark. Hiding the mark turns off both, and an unselected tile shows neither.
    const Case cases[] = {
        {true, true, false, true, false},  {true, true, true, false, false}, {true, false, false, false, true},
        {true, false, true, false, false}, {false, false, false, false, false},
    };
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    std::vector<ListItemTile *> tiles;
    for (const Case &c : cases) {
        ListItemTileContent content;
        content.title = QStringLiteral("Pump %1").arg(tiles.size());
        content.subtitle = QStringLiteral("North station");
        content.selected = c.selected;
        content.showCheckBox = c.showCheckBox;
        content.hideSelectionMark = c.hideMark;
        auto *tile = new ListItemTile(content);
        // Adding the tile to the layout makes the window its parent, so the raw pointers in tiles
        // stay valid until the window goes out of scope.
        layout->addWidget(tile);
        tiles.push_back(tile);
    }
    window.resize(420, 400);
    // isVisible() is true only inside a shown window, so the tick checks below would fail without
    // this.
    window.show();
    settleSelectors();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // The ticked state is combined with showCheckBox because it matters just for tiles that
        // show a box.
        EXPECT_EQ(tiles[i]->checkBoxTicked() && cases[i].showCheckBox, cases[i].ticked) << i;
        EXPECT_EQ(tiles[i]->tick()->isVisible(), cases[i].tick) << i;
    }
    // The enter event is sent by hand, so the test does not depend on where the real pointer is.
    // Tile 4 is the unselected one and therefore free to take the hover colour.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(tiles[4], &enter);
    EXPECT_TRUE(tiles[4]->hovered());
    EXPECT_EQ(tiles[4]->background().rgba(), 0xFFE5F3FF);
    int taps = 0;
    ListItemTile tapped(ListItemTileContent{}, [&taps] { ++taps; });
    tapped.resize(200, 40);
    // The click lands 10 pixels from the right edge of a 200 pixel wide tile, away from the start
    // of the row.
    QTest::mouseClick(&tapped, Qt::LeftButton, {}, QPoint(190, 20));
    EXPECT_EQ(taps, 1) << "a tap anywhere on the row";
    const int before = tapped.settingsRebuilds();
    // The store's signal is emitted directly, so the rebuild is tested without altering a setting
    // that other tests share.
    Q_EMIT meta::settingsStore().changed();
    EXPECT_EQ(tapped.settingsRebuilds(), before + 1) << "a settings change redraws the tile";
    testing_support::saveScreenshot(&window, "list_item_tiles");
}

TEST(AdhocTileTest, FollowsItsControllersSelections)
{
    // Single mode is what makes the tile and the other rows exclude each other.
    SelectionController<ObjectKey> controller(false);
    const ObjectKey none = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 0});
    controller.select(assetKey(5));
    // The last argument starts the tile as selected, and the constructor passes that on to the
    // controller. Key 5 is therefore gone at once, before an event has been delivered.
    AdhocTile tile(QStringLiteral("<none>"), none, &controller, true);
    EXPECT_TRUE(tile.selected());
    ASSERT_EQ(controller.selection().size(), 1u) << "selecting it drops the other selection";
    EXPECT_TRUE(sameSelectionItem(controller.selection().front(), none));
    EXPECT_EQ(tile.tile()->content().titleWeight, 600);
    // Controller events arrive after the operation, so those from the constructor are delivered
    // here and cannot mix with the next selection.
    settleSelectors();

    controller.select(assetKey(8));
    settleSelectors();
    EXPECT_FALSE(tile.selected()) << "another row unticks it";
    // updateSelection() does what a tap does: it selects the key while the tile is unticked and
    // deselects it while ticked.
    tile.updateSelection();
    settleSelectors();
    EXPECT_TRUE(tile.selected());
    tile.updateSelection();
    settleSelectors();
    EXPECT_FALSE(tile.selected()) << "a tap on the ticked tile deselects it";
    EXPECT_TRUE(controller.selection().empty());

    tile.updateSelection();
    settleSelectors();
    // The tile reacts to selection events and not to cleared ones. After this the controller is
    // empty while the tile is still ticked, so the tick alone does not prove that the controller
    // holds the key.
    controller.clear();
    settleSelectors();
    EXPECT_TRUE(tile.selected()) << "a cleared controller leaves the tick as it was";
}

// A window with a list of asset keys; a pick makes the key current.
struct SelectorWindow {
    QWidget window;
    SelectorWindow()
    {
        // The window has to have room for the largest box expected below, 645 × 673, and still
        // leave its corner free for a tap outside the box.
        window.resize(1000, 800);
        window.show();
        settleSelectors();
    }

    static ObjectSelectorOptions options()
    {
        ObjectSelectorOptions options;
        options.title = QStringLiteral("Select an Asset");
        // This test decides the caption: an item it calls empty turns Select into Clear.
        options.selectionIsEmpty = [](const QVariant &item) {
            return meta::isEmptyObjectKey(item.value<ObjectKey>());
        };
        // The list reports picks through the select callback. The row handler keeps its own copy
        // of it, because the handler runs long after this function has returned.
        options.buildList = [](std::function<void(QVariant)> select, QWidget *parent) {
            auto *list = new QListWidget(parent);
            list->setObjectName(QStringLiteral("assetList"));
            for (int id : {0, 7, 12})
                list->addItem(QStringLiteral("Asset %1").arg(id));
            // The row numbers have to match the ids added above: 0, 1 and 2 stand for 0, 7 and 12.
            // The signal comes only when the row changes, so picking the current row again reports
            // nothing.
            QObject::connect(list, &QListWidget::currentRowChanged, list, [select](int row) {
                select(QVariant::fromValue(assetKey(row == 0 ? 0 : row == 1 ? 7 : 12)));
            });
            return list;
        };
        return options;
    }

    // The dialog is looked up on each call instead of being stored, so a closed one gives null and
    // not a dangling pointer.
    ObjectSelectorDialog *dialog() { return openObjectSelectorDialog(&window); }
    ObjectSelectorContent *content() { return dialog() ? dialog()->content() : nullptr; }
    // Needs an open dialog, since content() is null without one. The cast holds because options()
    // builds the list as a QListWidget.
    void pick(int row)
    {
        static_cast<QListWidget *>(content()->list())->setCurrentRow(row);
        settleSelectors();
    }
};

TEST(ObjectSelectorTest, ButtonsFollowTheCurrentItemAndResultsReachTheCallerOnce)
{
    SelectorWindow screen;
    ObjectSelectorOptions options = SelectorWindow::options();
    // Both notifiers are created here and not deleted here, as the selector takes them over. The
    // QPointers turn null once they are destroyed, which the end of the test relies on.
    auto *refresh = new RefreshNotifier;
    auto *complete = new CompleteSelectionNotifier;
    QPointer<RefreshNotifier> refreshWatch(refresh);
    QPointer<CompleteSelectionNotifier> completeWatch(complete);
    options.refreshNotifier = refresh;
    options.completeSelectionNotifier = complete;
    // The selector waits for the user, so it is started as a task that stays open while the test
    // clicks, and isDone() tells whether it has answered.
    auto result = testing_support::startTask(showObjectSelector(&screen.window, options));
    settleSelectors();
    ObjectSelectorContent *content = screen.content();
    ASSERT_TRUE(content);
    // The options name no actions, so the selector shows its own two buttons, and the last one is
    // primary.
    ASSERT_EQ(content->buttons().size(), 2u);
    EXPECT_EQ(content->buttons()[0]->text(), "Cancel");
    EXPECT_EQ(content->buttons()[0]->type(), widgets::ButtonType::secondary);
    EXPECT_EQ(content->buttons()[1]->text(), "Select");
    EXPECT_EQ(content->buttons()[1]->type(), widgets::ButtonType::primary);
    EXPECT_FALSE(content->button("Cancel")->isDisabled()) << "Cancel is always enabled";
    EXPECT_TRUE(content->button("Select")->isDisabled()) << "nothing current yet";
    EXPECT_EQ(screen.dialog()->box()->size(), QSize(496, 518));

    // Row 0 is the key with id 0. The caption changes on the button itself, so it has to be looked
    // up as "Clear" now and as "Select" after the next pick.
    screen.pick(0);
    EXPECT_TRUE(content->button("Clear")) << "the empty key reads Clear";
    screen.pick(1);
    ASSERT_TRUE(content->button("Select"));
    EXPECT_FALSE(content->button("Select")->isDisabled());
    testing_support::saveScreenshot(&screen.window, "object_selector");

    // Completing from outside with the current item ends nothing.
    complete->set(QVariant::fromValue(assetKey(7)));
    settleSelectors();
    EXPECT_FALSE(result.isDone());

    // Key 7 is still current here, so there is a value that could have leaked into the result.
    QTest::mouseClick(content->button("Cancel"), Qt::LeftButton);
    settleSelectors();
    ASSERT_TRUE(result.isDone());
    EXPECT_TRUE(std::holds_alternative<SelectionCancelled>(result.value())) << "Cancel never carries a value";
    EXPECT_EQ(actionOf(result.value()), "Cancel");
    settleSelectors();
    EXPECT_FALSE(screen.dialog()) << "only the dialog closed";
    EXPECT_TRUE(screen.window.isVisible());
    // Deferred deletions have to be sent explicitly, because processEvents leaves them waiting.
    // Without this the notifiers could still be alive in the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(refreshWatch) << "the selector disposes its notifiers";
    EXPECT_FALSE(completeWatch);
}

TEST(ObjectSelectorTest, ClearCompletionAndTheWaysToCancel)
{
    SelectorWindow screen;
    {
        auto result = testing_support::startTask(showObjectSelector(&screen.window, SelectorWindow::options()));
        settleSelectors();
        screen.pick(0);
        QTest::mouseClick(screen.content()->button("Clear"), Qt::LeftButton);
        settleSelectors();
        ASSERT_TRUE(result.isDone());
        const auto *made = selectionMade(result.value());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->action, "Clear");
        // Clear is a real choice and not a way of cancelling: the result carries the empty key as
        // its value.
        EXPECT_TRUE(meta::isEmptyObjectKey(made->value.value<ObjectKey>()));
    }
    {
        ObjectSelectorOptions options = SelectorWindow::options();
        auto *complete = new CompleteSelectionNotifier;
        options.completeSelectionNotifier = complete;
        auto result = testing_support::startTask(showObjectSelector(&screen.window, options));
        settleSelectors();
        // Nothing has been picked, so key 12 differs from the current item and completes the
        // selector as if Select had been pressed. In the test above the key was already current
        // and the same call ended nothing.
        complete->set(QVariant::fromValue(assetKey(12)));
        settleSelectors();
        ASSERT_TRUE(result.isDone());
        const auto *made = selectionMade(result.value());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->action, "Select");
        EXPECT_EQ(made->value.value<ObjectKey>().int32value(), 12);
    }
    // The three ways are the close button in the title bar, the Escape key, and a click near the
    // dialog's corner, outside the box.
    const std::function<void(SelectorWindow &)> cancels[] = {
        [](SelectorWindow &s) { QTest::mouseClick(s.content()->titleBar()->findChild<QWidget *>("selectorClose"), Qt::LeftButton); },
        [](SelectorWindow &s) { QTest::keyClick(s.dialog(), Qt::Key_Escape); },
        [](SelectorWindow &s) { QTest::mouseClick(s.dialog(), Qt::LeftButton, {}, QPoint(5, 5)); },
    };
    for (const auto &cancel : cancels) {
        auto result = testing_support::startTask(showObjectSelector(&screen.window, SelectorWindow::options()));
        settleSelectors();
        // An item is made current first, to show that cancelling drops it.
        screen.pick(2);
        cancel(screen);
        settleSelectors();
        ASSERT_TRUE(result.isDone());
        EXPECT_TRUE(std::holds_alternative<SelectionCancelled>(result.value()));
        EXPECT_EQ(actionOf(result.value()), "Cancel");
        settleSelectors();
        EXPECT_FALSE(screen.dialog());
    }
}

TEST(ObjectSelectorTest, ContentUsersActionsAndScale)
{
    std::vector<SelectorResult> results;
    ObjectSelectorOptions options = SelectorWindow::options();
    // The content is used here without showObjectSelector, so results arrive through this callback
    // and can be counted.
    options.onResult = [&results](SelectorResult result) { results.push_back(std::move(result)); };
    std::vector<std::string> handed;
    // The third member of an action is a maker: it gets the current id as text and returns the
    // function to run, or an empty one when the action does not apply. Here it answers for "7" and
    // for nothing else.
    options.actions = {{QStringLiteral("Cancel"), true, {}},
                       {QStringLiteral("Open"), true, [&handed](const std::string &id) -> std::function<void()> {
                            handed.push_back(id);
                            return id == "7" ? std::function<void()>([] {}) : std::function<void()>();
                        }}};
    // Answers yes for each caption in this test, so it cannot be what disables Open further down.
    options.selectActionIsEnabled = [](const QVariant &, const QString &caption) { return caption != "Never"; };
    ObjectSelectorContent content(options);
    content.resize(500, 500);
    content.show();
    // The two given actions come first and Select is added after them. Three buttons rank as
    // tertiary, secondary and primary.
    ASSERT_EQ(content.buttons().size(), 3u);
    EXPECT_EQ(content.buttons()[0]->type(), widgets::ButtonType::tertiary);
    EXPECT_EQ(content.buttons()[1]->type(), widgets::ButtonType::secondary);
    EXPECT_EQ(content.buttons()[2]->type(), widgets::ButtonType::primary);
    content.select(QVariant::fromValue(assetKey(7)));
    EXPECT_FALSE(content.button("Open")->isDisabled()) << "the maker gets the string id";
    EXPECT_EQ(handed.back(), "7");
    content.select(QVariant::fromValue(assetKey(9)));
    EXPECT_TRUE(content.button("Open")->isDisabled()) << "a maker answering none leaves it disabled";

    // Key 9 is still current and goes out with the result. Through showObjectSelector the same
    // button gives SelectionCancelled without a value.
    content.press(QStringLiteral("Cancel"));
    ASSERT_EQ(results.size(), 1u);
    const auto *made = selectionMade(results.front());
    ASSERT_TRUE(made) << "a direct user gets the current item with Cancel";
    EXPECT_EQ(made->action, "Cancel");
    content.press(QStringLiteral("Select"));
    EXPECT_EQ(results.size(), 1u) << "one result at most";

    ObjectSelectorOptions users = SelectorWindow::options();
    users.readOnly = true;
    ObjectSelectorContent readOnly(users);
    EXPECT_FALSE(readOnly.button("Select")) << "no select button when read only";
    users.readOnly = false;
    // Without this test the content cannot tell Select from Clear, so it offers neither.
    users.selectionIsEmpty = nullptr;
    ObjectSelectorContent noEmptyTest(users);
    EXPECT_FALSE(noEmptyTest.button("Select")) << "no select button without selectionIsEmpty";
    users = SelectorWindow::options();
    ObjectSelectorContent userPicker(users);
    // The key's own type brings in the user rule, although these options were written for assets.
    userPicker.select(QVariant::fromValue(meta::objectKeyFor(miravolt_api::ObjectType_User, {.stringValue = "/Users/x"})));
    EXPECT_TRUE(userPicker.button("Select")->isDisabled()) << "a user key without a positive number";
    userPicker.select(QVariant::fromValue(meta::objectKeyFor(miravolt_api::ObjectType_User, {.stringValue = "/Users/4"})));
    EXPECT_FALSE(userPicker.button("Select")->isDisabled());

    // The text scale is global, so it has to go back to 1.0 below, or later dialogs would come out
    // larger than their tests expect.
    setClientTextScale(2.0);
    SelectorWindow screen;
    auto result = testing_support::startTask(showObjectSelector(&screen.window, SelectorWindow::options()));
    settleSelectors();
    // The scale of 2.0 is capped at 1.3, and the fractions are rounded to whole pixels.
    EXPECT_EQ(screen.dialog()->box()->size(), QSize(645, 673)) << "644.8 × 673.4";
    EXPECT_EQ(screen.dialog()->resizeAnimation()->duration(), 50);
    setClientTextScale(1.0);
    // Closing the dialog from code also ends the waiting task, so nothing stays open when the
    // window is destroyed.
    screen.dialog()->reject();
    settleSelectors();
    EXPECT_TRUE(result.isDone());
}

TEST(ObjectSelectorTest, AttributeSetsAskFirst)
{
    for (const bool yes : {true, false}) {
        SelectorWindow screen;
        ObjectSelectorOptions options = SelectorWindow::options();
        // The object type in the options triggers the question, not the type of the picked key,
        // which is an asset here.
        options.objectType = miravolt_api::ObjectType_AttributeSet;
        auto result = testing_support::startTask(showObjectSelector(&screen.window, options));
        settleSelectors();
        screen.pick(1);
        QTest::mouseClick(screen.content()->button("Select"), Qt::LeftButton);
        settleSelectors();
        EXPECT_FALSE(result.isDone()) << "the confirmation comes first";
        QWidget *answer = nullptr;
        // The question is not reached through the selector's content, so its button is searched
        // for among the application's widgets by caption. The visibility test skips hidden buttons
        // with the same text.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *button = qobject_cast<widgets::TextButton *>(widget);
                button && button->isVisible() && button->text() == (yes ? "Yes" : "No"))
                answer = button;
        ASSERT_TRUE(answer);
        QTest::mouseClick(answer, Qt::LeftButton);
        // The answer may need several rounds to reach the task. The limit of 20 makes a stuck task
        // fail the next check instead of hanging the test.
        for (int i = 0; i < 20 && !result.isDone(); ++i)
            settleSelectors();
        ASSERT_TRUE(result.isDone());
        if (yes) {
            ASSERT_TRUE(selectionMade(result.value()));
            EXPECT_EQ(actionOf(result.value()), "Select");
        } else {
            // Answering No ends the selector as cancelled; it does not go back to the list.
            EXPECT_TRUE(std::holds_alternative<SelectionCancelled>(result.value()));
        }
    }
}

} // namespace
