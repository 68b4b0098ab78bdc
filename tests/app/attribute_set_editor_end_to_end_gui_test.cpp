// The attribute set editor, the dimension selector and the unit drop-downs in the running
// client against the fixture server: attribute set 1, opened from the drawer's "Attribute
// Editor", shows its nine sections through the user-field grid and saves a labelled user text
// field; asset type 4 "Pipe" picks its
// dimension "Length", shows its unit "m" read-only and its tab "Attribute Set" shows set 4
// "Pipes"; action 5 takes the unit "h" beside its estimated quantity and saves it as "UOM"; the
// unit of an action's actual quantity stays editable at issue, and the rates of labour resource 2
// show their units of time.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"
#include "hierarchy_rows.h"
#include "object_page_steps.h"

#include "custom_fields/attribute_set_editor.h"
#include "custom_fields/dimension_attribute_value_selector.h"
#include "custom_fields/unit_selectors.h"
#include "explorers/build_user_field_form.h"
#include "explorers/hierarchy_browser.h"
#include "form/combo_box.h"
#include "form/enumeration_inputs.h"
#include "form/growing_text_edit.h"
#include "form/number_input_field.h"
#include "form/record_form.h"
#include "form/text_field_cell.h"
#include "meta/keys/object_key.h"
#include "widgets/display/expansion_tile.h"

#include <QFrame>
#include <QJsonArray>
#include <QScrollArea>
#include <QJsonDocument>
#include <QTest>


#include <gtest/gtest.h>

namespace attribute_set_editor_end_to_end {

using namespace end_to_end_testing;

using app_testing::showTab;
using explorers::user_fields::UserFieldColumn;

// The object page shown once it has settled; null when none does in time.
pages::ObjectPage *settledPage(QWidget *root)
{
    pages::ObjectPage *page = nullptr;
    waitUntil([&] {
        // Pages that are hidden or still loading are passed over. If several qualify, the last one
        // found is answered.
        for (auto *at : root->findChildren<pages::ObjectPage *>())
            if (at->isVisible() && app_testing::settled(*at))
                page = at;
        return page != nullptr;
    });
    return page;
}

// Opens the object by its type and id; the title is passed along for showing and does not select
// anything. The answer is null when no page settles in time, so callers assert on it.
pages::ObjectPage *openObject(QWidget *root, miravolt_api::ObjectType type, int id, const QString &title)
{
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showObject(shown(root, QStringLiteral("findToolHeaderView")), title,
                                                meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(type, {.id = id}))));
    return settledPage(root);
}

// The section titles the editor shows, in order.
QStringList sectionTitles(QWidget *editor)
{
    QStringList titles;
    // findChildren walks the object tree in the order of the children, which makes the result
    // comparable with assetSections as an ordered list. Folded sections are included, since only
    // the tiles' titles are read.
    for (auto *tile : editor->findChildren<widgets::ExpansionTile *>())
        titles << tile->title();
    return titles;
}

// The order matters, as the lists are compared element by element. Both the set "Pumps" and the
// set "Pipes" are held against it.
const QStringList assetSections{"Condition Attributes", "Dimension Attributes", "Environment Attributes",
                                "User Text Fields",     "User Number Fields",   "User Date Fields",
                                "User Check Fields",    "User List Fields",     "Other Fields"};

// Scrolls the nearest shown scroll area around `widget` so that it shows, for the picture.
void scrollTo(QWidget *widget)
{
    // Hidden scroll areas on the way up are skipped. The margins keep 50 pixels beside the widget
    // and 200 above and below it in view where there is room.
    for (QWidget *at = widget->parentWidget(); at; at = at->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(at); scroll && scroll->isVisible()) {
            scroll->ensureWidgetVisible(widget, 50, 200);
            break;
        }
    // Lets the scrolling take effect before the caller takes its picture.
    testing_support::processPendingEvents();
}

// The drawer's "Knowledge Base", its "Editors" and "Attribute Editor", then the set's row in the
// attribute set hierarchy; answers the page the row opens.
pages::ObjectPage *openFromAttributeEditor(QWidget *root, const QString &setName)
{
    // The function returns a pointer, so the ASSERT macros, which return nothing, cannot be used
    // in it. This records the failed step and gives the null the caller checks for.
    const auto failedAt = [](const char *step) -> pages::ObjectPage * {
        ADD_FAILURE() << step;
        return nullptr;
    };
    shell::ContextMenuRow *knowledgeBase = nullptr;
    if (!waitUntil([&] { return (knowledgeBase = drawerRow(root, shell::DrawerEntry::KnowledgeBase)) != nullptr; }))
        return failedAt("no Knowledge Base row");
    click(knowledgeBase);
    // The drawer makes its panel anew as it opens: each section found opens its editors.
    shell::ContextMenuRow *editor = nullptr;
    // The condition acts as well as looks: a poll that finds the editors folded opens them and
    // reports "not yet", and a later poll searches for the row.
    waitUntil([&] {
        for (auto *section : root->findChildren<shell::KnowledgeBaseSection *>()) {
            if (!section->isVisible())
                continue;
            // Panels are found by their kind and not by a fixed position. The comparison with
            // openIndex() keeps a panel that is already open from being tapped again at the next
            // poll.
            for (int i = 0; i < int(section->panels().size()); ++i)
                if (section->panels()[std::size_t(i)] == shell::KnowledgeBasePanel::Editors && section->openIndex() != i) {
                    section->tapHeader(i);
                    // Leaves at once after the tap, because the tap may change the widgets these
                    // loops are walking over.
                    return false;
                }
            for (auto *row : section->findChildren<shell::ContextMenuRow *>())
                if (row->isVisible() && row->title() == QStringLiteral("Attribute Editor"))
                    editor = row;
        }
        return editor != nullptr;
    });
    // The pointer is tested instead of the wait's result; it is set exactly when the row was
    // found.
    if (!editor)
        return failedAt("no Attribute Editor row");
    click(editor);
    // The sets are grouped by the type they serve: the groups are opened until the set shows.
    const QStringList groups{"Asset Type Attribute Sets", "Action Category Attribute Sets",
                             "Standard Defect Attribute Sets", "Standard Inspection Attribute Sets"};
    explorers::HierarchyBrowser *browser = nullptr;
    // Kept outside the condition so that it lasts from poll to poll: it counts the groups opened
    // so far and so names the next one to open.
    int opened = 0;
    waitUntil([&] {
        for (auto *at : root->findChildren<explorers::HierarchyBrowser *>()) {
            if (!at->isVisible())
                continue;
            // The set is looked for before another group is opened. For "Pumps" the first poll may
            // open "Asset Type Attribute Sets"; if the next poll finds the set, the other groups
            // stay closed, otherwise it goes on to "Action Category Attribute Sets".
            if (rowOf(*at, setName) >= 0)
                browser = at;
            else if (opened < groups.size() && rowOf(*at, groups[opened]) >= 0)
                clickRow(*at, groups[opened++], true);
        }
        return browser != nullptr;
    });
    if (!browser) {
        // Collected only on failure, to tell a hierarchy that did not show from one that showed
        // without the set.
        QString shownRows;
        for (auto *at : root->findChildren<explorers::HierarchyBrowser *>())
            shownRows += (at->isVisible() ? "shown: " : "hidden: ") + rowNames(*at).join(", ") + "; ";
        // The temporary byte array lives until the end of the whole statement, so the pointer
        // stays valid while failedAt uses it.
        return failedAt(("no hierarchy with the set: " + shownRows).toUtf8().constData());
    }
    clickRow(*browser, setName);
    pages::ObjectPage *page = settledPage(root);
    return page ? page : failedAt("no page opened");
}

// Searches only below the given widget, so a test can pass a page or a single tab. It waits for a
// visible editor and answers null when none shows in time.
custom_fields::AttributeSetFields *shownEditor(QWidget *in)
{
    custom_fields::AttributeSetFields *editor = nullptr;
    waitUntil([&] {
        for (auto *at : in->findChildren<custom_fields::AttributeSetFields *>())
            if (at->isVisible())
                editor = at;
        return editor != nullptr;
    });
    return editor;
}

// The path goes from unfolding a section, through typing a caption and an order, to the fields in
// the saved request. The caption has to come first because the order input depends on it.
TEST_F(ClientEndToEnd, AnAttributeSetsPageShowsItsSectionsAndSavesALabelledUserTextField)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openFromAttributeEditor(root(), QStringLiteral("Pumps"));
    ASSERT_TRUE(page) << topTexts().toStdString();
    custom_fields::AttributeSetFields *editor = shownEditor(page);
    ASSERT_TRUE(editor) << topTexts().toStdString();
    EXPECT_EQ(sectionTitles(editor), assetSections);
    ASSERT_TRUE(editor->description());
    EXPECT_EQ(editor->description()->text(), "Pumps");
    auto *tile = editor->findChild<widgets::ExpansionTile *>(QStringLiteral("expansion_tile_User Text Fields"));
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->expanded()) << "sections start folded";
    // Unfolding is what brings the grid into the tile, hence the wait that follows.
    tile->setExpanded(true);
    explorers::BuildUserFieldForm *grid = nullptr;
    // The grid is assigned first and its first label cell tested after it; the short circuit keeps
    // a null grid from being asked for a cell.
    ASSERT_TRUE(waitUntil([&] { return (grid = tile->findChild<explorers::BuildUserFieldForm *>()) && grid->cell(0, UserFieldColumn::label); }))
        << "the section shows the user-field grid";
    if (auto *form = page->findChild<form::RecordForm *>())
        form->ensureWidgetVisible(grid);
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("attribute_set_user_text_grid"));

    // Emptied before the edit, so that the first update found later belongs to this save.
    server->control("DELETE", QStringLiteral("journal"));
    auto *label = qobject_cast<form::BuildTextFieldCell *>(grid->cell(0, UserFieldColumn::label)->content());
    ASSERT_TRUE(label && label->editor());
    label->editor()->setFocus();
    QTest::keyClicks(label->editor(), QStringLiteral("Serial number"));
    form::NumberInputField *order = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The cell can exist before it holds a number input. The cast gives null for other content
        // and the wait goes on until the right kind is there.
        return grid->cell(0, UserFieldColumn::order) &&
               (order = qobject_cast<form::NumberInputField *>(grid->cell(0, UserFieldColumn::order)->content()));
    })) << "the order input appears once the row has a caption";
    // The order is given to the input's model directly, while the caption above was typed with key
    // events.
    order->model().textChanged(QStringLiteral("1"));
    // Saving waits for both: the edit must have reached the page as an unsaved change, and the
    // page must have come to rest.
    ASSERT_TRUE(waitUntil([&] { return page->hasUnsavedChanges() && app_testing::settled(*page); }));
    ASSERT_NO_FATAL_FAILURE(save(page));
    QJsonArray updates;
    ASSERT_TRUE(waitUntil([&] {
        return !(updates = server->journal(QStringLiteral("KnowledgeBaseService/UpdateAttributeSet"))).isEmpty();
    }));
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    QJsonObject written;
    // The field is found by its name, as its place in the list is not fixed by this test. If it is
    // missing, the object stays empty and the caption check fails with the request printed.
    for (const QJsonValue field : sent["Updated"].toObject()["AttributeSet"].toObject()["Fields"].toArray())
        if (field.toObject()["FieldName"].toString() == "UserText1")
            written = field.toObject();
    EXPECT_EQ(written["Caption"].toString(), "Serial number") << QJsonDocument(sent).toJson().toStdString();
}

// The dimension, the unit and the attribute set are read from the same page. The menu is opened
// only to read it, so the record must not list the unit as changed.
TEST_F(ClientEndToEnd, AnAssetTypePicksItsDimensionAndShowsItsAttributeSet)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openObject(root(), miravolt_api::ObjectType_AssetType, 4, QStringLiteral("Pipe"));
    ASSERT_TRUE(page);
    form::RecordField *dimValBy = nullptr;
    form::RecordField *unit = nullptr;
    // The second lookup runs only once the first has succeeded, so both pointers are set when the
    // wait ends well.
    ASSERT_TRUE(waitUntil([&] { return (dimValBy = app_testing::rowOf(page, "DimValBy")) && (unit = app_testing::rowOf(page, "Unit")); }));
    auto *selector = dimValBy->findChild<custom_fields::DimensionAttributeValueSelectorView *>();
    ASSERT_TRUE(selector);
    using DimensionCombo = form::ComboBox<miravolt_api::AttributeSetField>;
    ASSERT_TRUE(waitUntil([&] {
        // The combo box is fetched anew at each poll and may still be null. The cast is unchecked:
        // it holds only as long as the selector's items are attribute set fields.
        auto *combo = static_cast<DimensionCombo *>(selector->comboBox());
        return combo && combo->items().size() == 2;
    }));
    auto *dimensions = static_cast<DimensionCombo *>(selector->comboBox());
    EXPECT_EQ(dimensions->closedText(), "Length");
    dimensions->openMenu();
    EXPECT_EQ(dimensions->shownTexts(), (QStringList{"Length", "Mass"}));
    // Closed without a choice, so that opening the menu leaves the record as it was for the check
    // of its changes below.
    dimensions->closeMenu();
    auto *unitField = unit->findChild<custom_fields::UnitTypeSelectorField *>();
    ASSERT_TRUE(unitField);
    EXPECT_TRUE(unit->fieldState().readOnly()) << "the unit follows the dimension";
    // The field exists before its unit has arrived, so the text is awaited and only then is the
    // drop-down checked for being disabled.
    ASSERT_TRUE(waitUntil([&] { return unitField->dropDown()->comboBox()->closedText() == "m"; }));
    EXPECT_FALSE(unitField->dropDown()->comboBox()->isEnabled());
    // The names of the fields the record holds as changed. Showing a unit that follows the
    // dimension must not by itself add "Unit" to them.
    const std::vector<std::string> changed = page->controller().currentState()->objectRecord().changes().names();
    EXPECT_TRUE(std::find(changed.begin(), changed.end(), "Unit") == changed.end()) << "the unit already is the dimension's";
    scrollTo(unit);
    screenshot(QStringLiteral("asset_type_dimension_and_unit"));

    QWidget *tab = showTab(*page, "Attribute Set");
    // The lambda is called on the spot but only when the assertion fails; it then lists the tabs
    // the page does have.
    ASSERT_TRUE(tab) << [&] {
        std::string titles;
        for (const auto &shownTab : page->tabs())
            titles += shownTab.title + "; ";
        return titles;
    }();
    // Searched within the tab and not the page, so the editor found is the one this tab shows.
    custom_fields::AttributeSetFields *editor = shownEditor(tab);
    ASSERT_TRUE(editor) << "set 4 was fetched into the record";
    EXPECT_EQ(sectionTitles(editor), assetSections);
    ASSERT_TRUE(editor->description());
    EXPECT_EQ(editor->description()->text(), "Pipes");
    auto *condition = editor->findChild<widgets::ExpansionTile *>(QStringLiteral("expansion_tile_Condition Attributes"));
    ASSERT_TRUE(condition);
    condition->setExpanded(true);
    // The input for the condition type is null while its section is folded and appears some time
    // after the unfolding.
    ASSERT_TRUE(waitUntil([&] { return editor->conditionType() != nullptr; }));
    EXPECT_EQ(editor->conditionType()->closedText(), "Weighted Average (Default)");
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("asset_type_attribute_set_editor"));
}

// The unit is chosen beside the quantity but saved in a field of its own, so the test follows it
// from the drop-down's text to "UOM" in the request.
TEST_F(ClientEndToEnd, AnActionsEstimatedQuantityTakesAUnitThatIsSavedAsUOM)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openObject(root(), miravolt_api::ObjectType_Action, 5, QStringLiteral("Test switchboard"));
    ASSERT_TRUE(page);
    form::RecordField *quantity = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (quantity = app_testing::rowOf(page, "EstQuantity")) != nullptr; }));
    auto *view = quantity->findChild<custom_fields::UnitTypeSelectorView *>();
    ASSERT_TRUE(view && view->input());
    using UnitCombo = form::ComboBox<miravolt_api::CodeListItem>;
    auto *units = static_cast<UnitCombo *>(view->dropDown()->comboBox());
    // The units arrive after the view; without this wait the menu could open before "h" is in it.
    ASSERT_TRUE(waitUntil([&] { return units->items().size() == 4; }));
    EXPECT_EQ(units->closedText(), "Select") << "no unit chosen yet";
    scrollTo(quantity);
    units->openMenu();
    const qsizetype row = units->shownTexts().indexOf(QStringLiteral("h"));
    // indexOf() gives -1 for a missing text, which must not reach chooseShownRow().
    ASSERT_GE(row, 0);
    server->control("DELETE", QStringLiteral("journal"));
    units->chooseShownRow(int(row));
    // The closed text shows that the drop-down took the choice, and the unsaved change that the
    // record did too; saving needs the second.
    ASSERT_TRUE(waitUntil([&] { return units->closedText() == "h" && page->hasUnsavedChanges(); }));
    scrollTo(quantity);
    screenshot(QStringLiteral("action_estimated_quantity_unit"));
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page); }));
    ASSERT_NO_FATAL_FAILURE(save(page));
    QJsonArray updates;
    ASSERT_TRUE(waitUntil([&] { return !(updates = server->journal(QStringLiteral("ActionService/UpdateAction"))).isEmpty(); }));
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    // The request carries the number 7 for the unit shown as "h", not its text.
    EXPECT_EQ(sent["Updated"].toObject()["UOM"].toInt(), 7) << QJsonDocument(sent).toJson().toStdString();
}

// The input and the unit's drop-down are checked separately, since one could be locked without the
// other.
TEST_F(ClientEndToEnd, AnActionAtIssueKeepsItsActualQuantityAndItsUnitEditable)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openObject(root(), miravolt_api::ObjectType_Action, 2, QStringLiteral("Replace mechanical seals"));
    ASSERT_TRUE(page);
    form::RecordField *quantity = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (quantity = app_testing::rowOf(page, "ActualQuantity", true)) != nullptr; }));
    auto *view = quantity->findChild<custom_fields::UnitTypeSelectorView *>();
    ASSERT_TRUE(view);
    EXPECT_FALSE(quantity->fieldState().readOnly());
    EXPECT_TRUE(view->dropDown()->comboBox()->isEnabled());
}

// Both rates go through the same checks: each has an input, a divider and a drop-down for its unit
// of time.
TEST_F(ClientEndToEnd, ALabourResourcesRatesShowTheirUnitsOfTime)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openObject(root(), miravolt_api::ObjectType_ResourceL, 2, QStringLiteral("Fitter"));
    ASSERT_TRUE(page);
    form::RecordField *standard = nullptr;
    form::RecordField *overtime = nullptr;
    // Both rows are awaited together, so the loop below can use them without testing for null.
    ASSERT_TRUE(waitUntil([&] {
        return (standard = app_testing::rowOf(page, "StandardRate")) && (overtime = app_testing::rowOf(page, "OvertimeRate"));
    })) << topTexts().toStdString();
    for (form::RecordField *row : {standard, overtime}) {
        auto *view = row->findChild<custom_fields::UnitOfTimeSelectorView *>();
        ASSERT_TRUE(view) << row->fieldState().field().name();
        ASSERT_TRUE(view->input());
        EXPECT_TRUE(view->findChild<QFrame *>(QStringLiteral("unitOfTimeDivider")));
        // The unit is kept in a companion field named after the rate: "StandardRate" goes with
        // "StandardRateDisplayUnit".
        EXPECT_EQ(view->companion(), row->fieldState().field().name() + "DisplayUnit");
        // The drop-down is required to exist before its width and state are read in the next two
        // lines.
        ASSERT_TRUE(view->unitOfTime()) << "the form holds the rate's display unit";
        EXPECT_EQ(view->unitOfTime()->width(), 120);
        EXPECT_TRUE(view->unitOfTime()->isEnabled()) << "a labour resource's rates stay editable";
    }
    scrollTo(overtime);
    screenshot(QStringLiteral("resource_rates_units_of_time"));
}

} // namespace attribute_set_editor_end_to_end
