// The custom input registry in the client, against the fixture server: the object pages of
// actions hide and protect fields by the actions' state and lock, the expiry date calculator
// opened from the drawer's financial utilities shows its condition date only for the condition
// method, and the page of asset 4 shows its derived condition, asks before its inspection date
// moves forward and, on servers without the inspections tab, summarises its inspection; the
// inspections tab of asset 3 lists its histories and due dates and saves a new due date, and
// the interval of standard inspection 1 shows its cycle and its frequencies by asset priority;
// defect 1 shows its severity, score and response date and saves another severity, action
// 4 shows the notes of its defect below its own, and standard action 1's form configuration
// tab lists its tabs and its category's user fields and saves another left-out tab.
#include "route_window.h"
#include "custom_field_wiring.h"
#include "object_page_steps.h"

#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "api/signin/system_settings_client.h"
#include "custom_fields/asset_overall_condition_input.h"
#include "custom_fields/asset_overall_condition_input_state.h"
#include "custom_fields/overall_condition_calculation.h"
#include "custom_fields/condition_inspection_date_field.h"
#include "commands/command_dependencies.h"
#include "custom_fields/current_inspection_field.h"
#include "custom_fields/defect_notes_input.h"
#include "custom_fields/defect_severity_inputs.h"
#include "custom_fields/form_configuration_rules.h"
#include "custom_fields/form_configuration_selector.h"
#include "form/combo_box.h"
#include "explorers/hierarchy_seams.h"
#include "explorers/hierarchy_store.h"
#include "form/display_fields.h"
#include "query/query_dependencies.h"
#include "query/view_manager_dependencies.h"
#include "record/hierarchy_node_lookup.h"
#include "custom_fields/inspection_cycle_units.h"
#include "custom_fields/inspection_frequencies_input.h"
#include "custom_fields/inspection_history_field.h"
#include "custom_fields/inspection_history_rules.h"
#include "form/save_record_button.h"
#include "form/text_input.h"
#include "lists/object_list.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_view.h"
#include "widgets/display/expansion_tile.h"
#include "custom_fields/record_input_registry.h"
#include "form/date_time_picker.h"
#include "meta/runtime/provider.h"
#include "meta/settings/system_settings_api.h"
#include "widgets/display/loadable_text_field.h"
#include "form/date_inputs.h"
#include "form/enumeration_inputs.h"
#include "form/record_form.h"
#include "meta/metadata/api_version_gate.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/record_controller.h"
#include "meta/values/api_version_gate.h"
#include "pages/object_page.h"
#include "record/field_services.h"
#include "shell/models/drawer_entries.h"
#include "shell/views/app_drawer.h"
#include "support/screenshot.h"
#include "widgets/observable_values.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using lists_testing::waitUntil;

using app_testing::CustomFieldWiring;
using app_testing::PickingDay;
using app_testing::rowOf;
using app_testing::showTab;
using app_testing::showsLabel;

// Whether the row shows its value as read-only text rather than in an editor.
bool showsReadOnlyText(form::RecordField *row)
{
    // The test goes by the object name "readOnlyText" of a child widget, so it sees what the row
    // really built and not just the state that the field reports.
    return row->findChild<QWidget *>(QStringLiteral("readOnlyText")) != nullptr;
}

// Whether the page shows a "bug, ..." text, as a row whose input could not be made does.
bool showsBugText(QWidget *page)
{
    // Hidden labels are passed over: only a text the user could see counts as a failed input.
    for (QLabel *label : page->findChildren<QLabel *>())
        if (label->isVisible() && label->text().startsWith(QStringLiteral("bug,")))
            return true;
    return false;
}

// Chooses the entry showing `text` in an enumeration input, as a user does: in its menu, or by
// its radio button when it shows few entries.
bool chooseMethod(form::EnumerationInput &input, const QString &text)
{
    // A dropdown without a combo box is taken to show radio buttons. In either form, a text that
    // is not offered gives false and chooses nothing, so callers assert on the result.
    if (auto *combo = input.dropdown()->comboBox()) {
        combo->openMenu();
        // The index is taken from the texts the open menu shows, and chooseShownRow counts in that
        // same list, so the menu must be opened before the texts are read.
        const qsizetype row = combo->shownTexts().indexOf(text);
        if (row < 0)
            return false;
        combo->chooseShownRow(int(row));
        return true;
    }
    for (QRadioButton *radio : input.dropdown()->radioButtons())
        if (radio->text() == text) {
            radio->click();
            return true;
        }
    return false;
}

meta::RecordKey action(int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id}));
}

meta::RecordKey asset(int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}));
}

// The shown top-level dialog route of that kind; null when none shows.
template <typename Dialog>
Dialog *shownDialog()
{
    // The walk goes over all widgets and not just the windows, because a dialog can be a child
    // inside a window: the inspection date test compares a dialog's width with that of its window.
    // The first visible match is returned, so it suits tests that have one dialog of the kind
    // open.
    for (QWidget *top : QApplication::allWidgets())
        if (auto *dialog = qobject_cast<Dialog *>(top); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Patches the API version the session reports (the server's own is patched with it).
void reportApiVersion(testing_support::FixtureServer &server, const std::string &version)
{
    server.updateSettings(QJsonObject{{"apiVersion", QString::fromStdString(version)}});
    // A session with a summary must already be in the store, since both are dereferenced
    // unchecked. The test fixture's wired client provides it.
    const api::SessionModel model = api::sessionStore().model();
    api::MiravoltApiSession::Fields fields = model.apiSession()->fields();
    // The summary is copied into a new object before it is changed. Whoever still holds the old
    // session model keeps the old version, and the change becomes visible only through the
    // dispatch below.
    auto summary = std::make_shared<miravolt_api::SessionSummary>(*fields.summary);
    summary->set_apiversion(version);
    fields.summary = std::move(summary);
    api::SessionModel::Fields next = model.fields();
    next.apiSession = api::MiravoltApiSession(std::move(fields));
    api::setSession.dispatch(api::SessionModel(std::move(next)));
    // Work that the dispatch has queued runs here, before the caller goes on to open a page that
    // depends on the version.
    testing_support::processPendingEvents();
}

// The client wired to the fixture server with the custom fields installed, and a window of
// pages.
class CustomFieldsInTheClient : public ::testing::Test {
protected:
    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse: the window and its pages go first, then the wiring puts the earlier seams back, and
    // the client with its server goes last, so no page outlives what it was wired to.
    app_testing::WiredClient client;
    CustomFieldWiring wiring;
    app_testing::RouteWindow window{QSize(1200, 900)};
};

TEST_F(CustomFieldsInTheClient, TheMasterActionHidesItsParentAndKeepsItsType)
{
    // The guarded pointer turns null if the page is destroyed while the waits below run the event
    // loop.
    QPointer<pages::ObjectPage> page = window.showObject(action(1));
    ASSERT_TRUE(page);
    form::RecordField *type = nullptr;
    // Both rows must exist before anything is judged. A hidden field still has its row, only an
    // empty one, so a null from rowOf means that the form has not loaded yet and does not mean
    // that the field is hidden.
    ASSERT_TRUE(waitUntil([&] { return (type = rowOf(page, "ActionType")) && rowOf(page, "ParentID"); }));
    // "Quarterly pump service" is a master action: no master action field of its own.
    EXPECT_TRUE(rowOf(page, "ParentID")->isEmptyRow());
    EXPECT_FALSE(showsLabel(page, QStringLiteral("Parent ID")));
    EXPECT_TRUE(showsLabel(page, QStringLiteral("Action type")));
    EXPECT_TRUE(type->fieldState().readOnly());
    auto *input = type->findChild<form::EnumerationInput *>();
    ASSERT_TRUE(input && input->dropdown());
    // Which widget the dropdown shows is judged only after its entries have loaded; a check made
    // earlier could pass just because no combo box had been built yet.
    ASSERT_TRUE(waitUntil([&] { return input->dropdown()->loaded(); }));
    EXPECT_TRUE(input->dropdown()->readOnlyField()) << "the type shows as read-only text";
    EXPECT_FALSE(input->dropdown()->comboBox());
    testing_support::saveScreenshot(page.data(), QStringLiteral("custom_fields_master_action"));
}

TEST_F(CustomFieldsInTheClient, AnActionAtIssueKeepsItsCompletionFieldsEditable)
{
    QPointer<pages::ObjectPage> page = window.showObject(action(2));
    ASSERT_TRUE(page);
    // The three rows are awaited together because the checks below dereference them at once,
    // without looking for null.
    ASSERT_TRUE(waitUntil([&] {
        return rowOf(page, "ActualCost") && rowOf(page, "ActionNotes") && rowOf(page, "ActionDescription");
    }));
    // "Replace mechanical seals" is at issue: its cost stays editable, its notes do not.
    form::RecordField *cost = rowOf(page, "ActualCost");
    form::RecordField *notes = rowOf(page, "ActionNotes");
    // Each field is checked twice: fieldState tells what the rules decided, and showsReadOnlyText
    // tells what the row built from that decision. A rule that the row ignored would pass the
    // first check and fail the second.
    EXPECT_FALSE(cost->fieldState().readOnly());
    EXPECT_FALSE(showsReadOnlyText(cost));
    EXPECT_TRUE(notes->fieldState().readOnly());
    EXPECT_TRUE(showsReadOnlyText(notes));
    EXPECT_TRUE(rowOf(page, "ActionDescription")->fieldState().readOnly());
    // A sub-action shows its master action field.
    EXPECT_FALSE(rowOf(page, "ParentID")->isEmptyRow());
    // The cost's row is on screen for the picture.
    if (auto *form = page->findChild<form::RecordForm *>())
        form->ensureWidgetVisible(cost);
    testing_support::saveScreenshot(page.data(), QStringLiteral("custom_fields_action_at_issue"));
}

TEST_F(CustomFieldsInTheClient, TheExpiryDateCalculatorShowsTheConditionDateForTheConditionMethod)
{
    // The demo user administers the application, as the server's session summary says.
    {
        // The session is changed the way reportApiVersion does it, on copies that are then
        // dispatched, and before the panel below is created, so the panel is built for an
        // administrator.
        const api::SessionModel model = api::sessionStore().model();
        api::MiravoltApiSession::Fields fields = model.apiSession()->fields();
        auto summary = std::make_shared<miravolt_api::SessionSummary>(*fields.summary);
        summary->set_isadmin(true);
        fields.summary = std::move(summary);
        api::SessionModel::Fields next = model.fields();
        next.apiSession = api::MiravoltApiSession(std::move(fields));
        api::setSession.dispatch(api::SessionModel(std::move(next)));
        testing_support::processPendingEvents();
    }
    const bool workstation = widgets::workstationMode().value();
    widgets::workstationMode().set(true);
    window.root.show();

    // The panel the drawer's "Tools" row unfolds (the drawer lists that row for a session that
    // has chosen its environment; this one is connected to the API only), then its "Financial
    // Utilities", then "Expiry Date Calculator".
    auto *tools = new shell::SectionPanel(shell::SubMenuContext::Tools, &window.root);
    tools->resize(300, 800);
    tools->show();
    ASSERT_TRUE(tools->accordion() && tools->accordion()->header(0));
    EXPECT_EQ(tools->accordion()->header(0)->title(), "Financial Utilities");
    tools->accordion()->tapHeader(0);
    shell::UtilityList *utilities = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (utilities = tools->findChild<shell::UtilityList *>(QStringLiteral("FinancialUtilities"))) != nullptr;
    }));
    ASSERT_EQ(utilities->row(0)->title(), "Expiry Date Calculator");
    // The number of tabs is noted before the tap. One more afterwards means that the calculator
    // has opened, and its tab is then the last in the list.
    const std::size_t before = window.tabs().openTabs().size();
    // The row's signal is emitted directly, so this step checks what a tap leads to and does not
    // depend on the row's position on screen.
    Q_EMIT utilities->row(0)->tapped();
    ASSERT_TRUE(waitUntil([&] { return window.tabs().openTabs().size() == before + 1; }));
    QPointer<QWidget> page = window.tabs().openTabs().back().body.data();
    ASSERT_TRUE(page);
    // The tab's body is placed in the test window with a size of its own and shown, because the
    // label checks below and the screenshot need a page that is really on screen.
    page->setParent(&window.root);
    page->resize(900, 900);
    page->show();
    // The panel is no longer needed once the tab is open. The page is a child of the window's
    // root, not of the panel, so it survives this.
    delete tools;

    form::RecordField *method = nullptr;
    // The condition date's row is awaited although it should be empty: its presence shows that the
    // form has loaded, and only then does emptiness say anything about the rule.
    ASSERT_TRUE(waitUntil([&] {
        return (method = rowOf(page, "ExpiryDateRecalculationMethods")) && rowOf(page, "ConditionDate");
    }));
    EXPECT_TRUE(rowOf(page, "ConditionDate")->isEmptyRow()) << "no method chosen yet";
    EXPECT_FALSE(showsLabel(page, QStringLiteral("Condition date")));

    // The user picks "Condition" among the fixture's methods.
    auto *input = method->findChild<form::EnumerationInput *>();
    ASSERT_TRUE(input && input->dropdown());
    // The methods come from the server, so choosing one before they have loaded would find no
    // entry and make chooseMethod return false.
    ASSERT_TRUE(waitUntil([&] { return input->dropdown()->loaded(); }));
    ASSERT_TRUE(chooseMethod(*input, QStringLiteral("Condition")));
    // The row is looked up again on each pass instead of being kept from before, so the check
    // holds even if the form builds a new row when the method changes.
    ASSERT_TRUE(waitUntil([&] {
        form::RecordField *date = rowOf(page, "ConditionDate");
        return date && !date->isEmptyRow() && showsLabel(page, QStringLiteral("Condition date"));
    }));
    // The label alone would also stand beside a row whose input failed. Finding the date input,
    // and no "bug," text on the page, shows that the field was really made.
    EXPECT_TRUE(rowOf(page, "ConditionDate")->findChild<form::DateInput *>()) << "the row has its date input";
    EXPECT_FALSE(showsBugText(page));
    testing_support::saveScreenshot(page.data(), QStringLiteral("custom_fields_expiry_date_calculator"));

    // Back to "Date created": the condition date goes again.
    ASSERT_TRUE(chooseMethod(*input, QStringLiteral("Date created")));
    EXPECT_TRUE(waitUntil([&] { return rowOf(page, "ConditionDate")->isEmptyRow(); }));
    EXPECT_FALSE(showsLabel(page, QStringLiteral("Condition date")));
    widgets::workstationMode().set(workstation);
}

TEST_F(CustomFieldsInTheClient, TheAssetShowsTheConditionItsAttributesGive)
{
    // As the find box opens it: through the object route.
    QPointer<pages::ObjectPage> page = window.showObject(asset(4));
    ASSERT_TRUE(page);
    form::RecordField *row = nullptr;
    custom_fields::AssetOverallConditionInput *input = nullptr;
    // The chain stops at the first part that is not there yet, so each pass may run while the row,
    // its input or the shown text is still missing. Only the final text "Good" ends the wait.
    ASSERT_TRUE(waitUntil([&] {
        return (row = rowOf(page, "Condition", true)) &&
               (input = row->findChild<custom_fields::AssetOverallConditionInput *>()) &&
               qobject_cast<widgets::LoadableTextField *>(input->shownInput()) &&
               qobject_cast<widgets::LoadableTextField *>(input->shownInput())->textLabel()->text() == "Good";
    })) << "(1·1 + 2·3) / 4 = 1.75 is nearest to Good";
    // Stored as "Poor" (4): the page shows what the attributes give and writes nothing.
    EXPECT_EQ(std::get<std::int64_t>(page->controller().currentState()->objectRecord()["Condition"]), 4);
    EXPECT_FALSE(page->hasUnsavedChanges());
    EXPECT_TRUE(row->fieldState().readOnly());
    EXPECT_TRUE(input->state().calculation()->loaded()) << "MaxCode came from the server";
    EXPECT_FALSE(showsBugText(page));
    testing_support::processPendingEvents();
    // The walk does not stop at the first form it meets: each record form that encloses the row
    // scrolls to it, which matters when one form lies inside another.
    for (QWidget *up = row; up; up = up->parentWidget())
        if (auto *form = qobject_cast<form::RecordForm *>(up))
            form->ensureWidgetVisible(row);
    testing_support::saveScreenshot(page.data(), QStringLiteral("custom_fields_asset_condition"));
    testing_support::saveScreenshot(row, QStringLiteral("custom_fields_asset_condition_row"));
    // From 4.3.10 the summary of the inspection gives way to the inspections tab.
    ASSERT_TRUE(rowOf(page, "Inspection"));
    // The row must be present and empty. The test of version 4.3.9 below checks the opposite case,
    // where the same row is filled.
    EXPECT_TRUE(rowOf(page, "Inspection")->isEmptyRow());
}

TEST_F(CustomFieldsInTheClient, ALaterInspectionDateKeepsTheCurrentInspectionInTheHistory)
{
    PickingDay picker(QDate(2024, 4, 1));
    // The picker is provided on the window's root before the page is opened, so the date input
    // below it asks this object and no real picker window has to be operated.
    meta::provide<form::DateTimePickerService>(&window.root, &picker);
    QPointer<pages::ObjectPage> page = window.showObject(asset(4));
    ASSERT_TRUE(page);
    // The value -1 stands for "not found yet". The tabs are searched again on each pass because
    // the page's tab controller appears only some time after the page itself.
    int inspections = -1;
    ASSERT_TRUE(waitUntil([&] {
        if (!page->tabController())
            return false;
        for (std::size_t i = 0; i < page->tabs().size(); ++i)
            if (page->tabs()[i].title == "Inspections")
                inspections = int(i);
        return inspections >= 0;
    })) << "the asset page has its inspections tab";
    page->tabController()->setIndex(inspections);
    custom_fields::ConditionInspectionField *field = nullptr;
    // The tab's content may still be null right after the switch. The field must also be visible,
    // since the click on it below goes to a real widget position.
    ASSERT_TRUE(waitUntil([&] {
        QWidget *tab = page->tabContent(inspections);
        return tab && (field = tab->findChild<custom_fields::ConditionInspectionField *>()) && field->isVisible();
    }));
    EXPECT_FALSE(field->picksDropped());
    auto *date = field->input()->input()->dateTimeInput();
    ASSERT_TRUE(date);
    // The text is written day first: 01/03/2024 is 1 March, the same day that picker.initial is
    // compared with further down.
    EXPECT_EQ(date->dateInput()->picker()->text(), "01/03/2024");
    testing_support::saveScreenshot(page.data(), QStringLiteral("custom_fields_inspections_tab"));

    // Loading the page has already read the asset. With the journal emptied here, a GetAsset entry
    // found later proves that the record was read again after the dialog was confirmed.
    client.server().control("DELETE", QStringLiteral("journal"));
    QTest::mouseClick(date->dateInput()->picker(), Qt::LeftButton);
    QPointer<custom_fields::ConditionInspectionConfirmationDialog> dialog;
    ASSERT_TRUE(waitUntil([&] {
        return (dialog = shownDialog<custom_fields::ConditionInspectionConfirmationDialog>()) != nullptr;
    })) << "1 April is after 1 March: the confirmation opens";
    // The picker was opened on the date the field already showed, so the user starts from the
    // current inspection and not from today.
    EXPECT_EQ(picker.initial, QDate(2024, 3, 1));
    EXPECT_TRUE(dialog->createNewChoice()->isChecked());
    // The dialog may take at most 40 percent of its window's width, with one pixel to spare for
    // rounding: in a window 1200 wide the limit is 480 + 1 = 481.
    EXPECT_LE(dialog->width(), int(dialog->window()->width() * 0.4) + 1);
    testing_support::saveScreenshot(dialog->window(), QStringLiteral("custom_fields_inspection_date_dialog"));
    testing_support::saveScreenshot(dialog.data(), QStringLiteral("custom_fields_inspection_date_dialog_box"));

    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    QJsonArray calls;
    ASSERT_TRUE(waitUntil([&] {
        calls = client.server().journal(QStringLiteral("AssetService/CreateAssetConditionHistory"));
        return !calls.isEmpty();
    }));
    // Exactly one call is expected, so a confirmation that was handled twice, and would add two
    // histories, fails here.
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject request = calls[0].toObject()["request"].toObject();
    EXPECT_EQ(request["AssetObjectKey"].toObject()["int32Value"].toInt(), 4);
    EXPECT_EQ(request["AssetObjectKey"].toObject()["objectType"].toString(), "ObjectType_Asset");
    EXPECT_TRUE(request["InspectionDate"].toString().startsWith(QStringLiteral("2024-04-0")))
        << request["InspectionDate"].toString().toStdString();
    // The guarded pointer becomes null only when the dialog is destroyed, so this asks for more
    // than a hidden dialog.
    EXPECT_TRUE(waitUntil([&] { return !dialog; })) << "the dialog closes";
    // The record is read again and shows the server's new inspection; nothing waits to be saved.
    EXPECT_TRUE(waitUntil([&] { return !client.server().journal(QStringLiteral("AssetService/GetAsset")).isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] {
        auto *shown = field ? field->input()->input()->dateTimeInput() : nullptr;
        return shown && shown->dateInput()->picker()->text() == "01/04/2024";
    }));
    EXPECT_FALSE(page->hasUnsavedChanges());
}

TEST_F(CustomFieldsInTheClient, BelowTheInspectionsTabTheConditionGroupSummarisesTheInspection)
{
    // The version has to be lowered before the page is opened, because the choice between the
    // summary and the inspections tab is checked on the page built for that session.
    reportApiVersion(client.server(), "4.3.9");
    QPointer<pages::ObjectPage> page = window.showObject(asset(4));
    ASSERT_TRUE(page);
    custom_fields::CurrentInspectorInput *summary = nullptr;
    // Besides a filled row, the wait asks for the "Condition survey" label. The summary's widget
    // can exist before its texts do, and the label checks that follow do not wait.
    ASSERT_TRUE(waitUntil([&] {
        form::RecordField *row = rowOf(page, "Inspection");
        return row && !row->isEmptyRow() && (summary = row->findChild<custom_fields::CurrentInspectorInput *>()) &&
               showsLabel(page, QStringLiteral("Condition survey"));
    }));
    for (const QString &text : {QStringLiteral("Fri, Mar 1 2024"), QStringLiteral("Dana Reyes"),
                                QStringLiteral("Water Services"), QStringLiteral("Tap to show inspection note")})
        EXPECT_TRUE(showsLabel(page, text)) << text.toStdString();
    // The summary replaces the tab, so both are checked: the texts are there and no tab of that
    // title is.
    for (const auto &tab : page->tabs())
        EXPECT_NE(tab.title, "Inspections");
    // The form lays itself out before the pictures.
    testing_support::processPendingEvents();
    if (auto *form = page->findChild<form::RecordForm *>())
        form->ensureWidgetVisible(summary);
    testing_support::saveScreenshot(page.data(), QStringLiteral("custom_fields_current_inspection_summary"));
    testing_support::saveScreenshot(rowOf(page, "Inspection"), QStringLiteral("custom_fields_current_inspection_row"));
}

meta::RecordKey standardInspection(int id)
{
    return meta::RecordKey(meta::RecordType::Object,
                           meta::objectKeyFor(miravolt_api::ObjectType_StandardInspection, {.id = id}));
}

using app_testing::showTab;

// The rows a list of the tab has loaded; -1 while it loads.
int loadedRows(QWidget *tab, const QString &context)
{
    // A result of -1 covers both a table that does not exist yet and one without its list. Zero is
    // different: it means a list that is there and has no rows. Callers can therefore wait for an
    // exact count.
    for (auto *table : tab->findChildren<custom_fields::ResizableDataTable *>(context))
        if (table->listView() && table->listView()->objectList())
            return table->listView()->objectList()->rows()->rowCount();
    return -1;
}

TEST_F(CustomFieldsInTheClient, TheInspectionsTabListsTheHistoriesAndSavesADueDate)
{
    PickingDay picker(QDate(2024, 10, 15));
    meta::provide<form::DateTimePickerService>(&window.root, &picker);
    QPointer<pages::ObjectPage> page = window.showObject(asset(3));
    ASSERT_TRUE(page);
    QWidget *tab = showTab(*page, "Inspections");
    ASSERT_TRUE(tab);
    custom_fields::InspectionDueDatesView *dueDates = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dueDates = tab->findChild<custom_fields::InspectionDueDatesView *>()); }));
    EXPECT_TRUE(waitUntil([&] { return loadedRows(tab, QStringLiteral("AssetConditionHistoriesForAsset")) == 2; }))
        << loadedRows(tab, QStringLiteral("AssetConditionHistoriesForAsset"));
    EXPECT_TRUE(waitUntil([&] { return loadedRows(tab, QStringLiteral("DefectInspectionsForAsset")) == 1; }));
    // The count is asserted and not just expected, because the tiles are indexed right after it.
    ASSERT_EQ(dueDates->tiles().size(), 2u);
    EXPECT_EQ(dueDates->tiles()[0]->title(), "Annual pump inspection");
    EXPECT_EQ(dueDates->tiles()[1]->title(), "Quarterly vibration survey");
    dueDates->tiles()[0]->setExpanded(true);
    // The search starts from the first tile and not from the whole tab. Both tiles could hold a
    // table with this context, and only the one under "Annual pump inspection" is meant.
    EXPECT_TRUE(waitUntil([&] {
        return loadedRows(dueDates->tiles()[0], QStringLiteral("AssetInspectionsRelatedToStdInspectionOfAsset")) == 1;
    })) << "asset inspection 1 was made under standard inspection 1";
    testing_support::processPendingEvents();
    if (auto *form = tab->findChild<form::RecordForm *>())
        form->ensureWidgetVisible(dueDates);
    testing_support::saveScreenshot(page.data(), QStringLiteral("custom_fields_inspection_history_tab"));

    // A new "Next Inspection" date, then "Save".
    auto *date = dueDates->dateRow(0)->findChild<form::SimpleDateTimeInput *>();
    ASSERT_TRUE(date);
    EXPECT_EQ(date->dateInput()->picker()->text(), "01/09/2024");
    client.server().control("DELETE", QStringLiteral("journal"));
    QTest::mouseClick(date->dateInput()->picker(), Qt::LeftButton);
    // The click is answered by the picker with 15 October. The save control is awaited as well as
    // the unsaved change, because it is pressed on the next line.
    ASSERT_TRUE(waitUntil([&] { return page->hasUnsavedChanges() && page->saveControl(); }));
    page->saveControl()->press();
    QJsonArray updates;
    ASSERT_TRUE(waitUntil([&] {
        updates = client.server().journal(QStringLiteral("AssetService/UpdateAsset"));
        return !updates.isEmpty();
    }));
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    // The due dates travel as one field: its name appears once in the list of changes, and the
    // whole list is sent. That is why two details are expected below although only the first date
    // was changed.
    EXPECT_TRUE(sent["Changes"].toArray().contains(QStringLiteral("AssetInspectionsDueDates")))
        << QJsonDocument(sent).toJson().toStdString();
    const QJsonArray details = sent["Updated"].toObject()["AssetInspectionsDueDates"].toObject()["InspectionDueDateDetails"].toArray();
    ASSERT_EQ(details.size(), 2);
    // The prefix accepts 10 to 19 October, so the check holds whether the timestamp falls on the
    // 14th or the 15th once the time zone is taken into account.
    EXPECT_TRUE(details[0].toObject()["NextInspectionDate"].toObject()["value"].toString().startsWith("2024-10-1"));
    EXPECT_TRUE(waitUntil([&] { return !page->hasUnsavedChanges(); }));
    // The record is read again: the saved date is the one "Undo" would restore, so only
    // "Clear" is offered.
    EXPECT_TRUE(waitUntil([&] {
        // The entries are read afresh on each pass, since reading the record again can replace
        // them. While there are none, the date is empty and the wait goes on.
        const auto &entries = dueDates->dueDates().entries();
        const std::optional<QDateTime> next =
            entries.empty() ? std::nullopt : form::LocalDateTime::fromTimestampValue(entries[0].nextinspectiondate()).utc();
        return next && next->date() == QDate(2024, 10, 15) &&
               dueDates->dueDates().menu(0) == std::vector<custom_fields::DueDateMenuEntry>{custom_fields::DueDateMenuEntry::Clear};
    }));
}

// The explorers' hierarchy store behind the seams of the lower libraries, as the client's
// wiring puts it; the seams in force before come back at the end.
class HierarchyStoreWiring {
public:
    // The setters hand back what was installed before, so saving and clearing are one step. The
    // members with initialisers in the class come earlier in the declaration order, so the three
    // sets of dependencies are already saved at this point.
    HierarchyStoreWiring()
        : m_form(form::setHierarchyStore(nullptr)), m_lookup(record::installHierarchyNodeLookup({}))
    {
        // This runs only after all the members hold their saved values. Installing any earlier
        // would save the new seams as if they were the old ones, and the destructor would then
        // restore the wrong ones.
        explorers::installHierarchyStoreSeams();
    }
    // The body runs before the members are destroyed, so the seams point back to their earlier
    // targets while the store is still alive.
    ~HierarchyStoreWiring()
    {
        form::setHierarchyStore(m_form);
        record::installHierarchyNodeLookup(m_lookup);
        query::QueryDependencies::install(m_queries);
        query::ViewManagerDependencies::install(m_views);
        commands::CommandDependencies::install(m_commands);
    }
    // A copy would restore the same seams a second time, possibly over ones installed in between.
    HierarchyStoreWiring(const HierarchyStoreWiring &) = delete;
    HierarchyStoreWiring &operator=(const HierarchyStoreWiring &) = delete;

private:
    // Declared first, the store is created before the other members and destroyed after them.
    explorers::ScopedHierarchyStore m_store;
    query::QueryDependencies m_queries = query::QueryDependencies::current();
    query::ViewManagerDependencies m_views = query::ViewManagerDependencies::current();
    commands::CommandDependencies m_commands = commands::CommandDependencies::current();
    std::shared_ptr<form::HierarchyStore> m_form;
    record::HierarchyNodeLookup m_lookup;
};

TEST_F(CustomFieldsInTheClient, TheIntervalShowsTheCycleWithItsUnitAndTheFrequenciesByPriority)
{
    // The wiring has to stand before the page is opened, because the page's list of asset
    // priorities is loaded through the hierarchy store.
    HierarchyStoreWiring hierarchies;
    QPointer<pages::ObjectPage> page = window.showObject(standardInspection(1));
    ASSERT_TRUE(page);
    QWidget *tab = showTab(*page, "Interval");
    ASSERT_TRUE(tab);
    custom_fields::InspectionCycleUnits *cycle = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cycle = tab->findChild<custom_fields::InspectionCycleUnits *>()); }));
    ASSERT_TRUE(cycle->unitInput()) << "the form holds the unit field";
    EXPECT_EQ(cycle->numberInput()->model().controller().text(), "3");
    form::ApiEnumerationDropdown *unit = nullptr;
    // The unit's dropdown is looked up anew on each pass and judged only when loaded; until then
    // it has no text of a chosen entry to compare.
    ASSERT_TRUE(waitUntil([&] { return (unit = cycle->unitInput()->dropdown()) && unit->loaded(); }));
    ASSERT_TRUE(unit->comboBox());
    EXPECT_EQ(unit->comboBox()->closedText(), "Month");
    // The unit may have no row of its own or an empty one; either passes. Only a filled row would
    // show the unit a second time.
    EXPECT_FALSE(rowOf(page, "InspectionCycleUnit", true) && !rowOf(page, "InspectionCycleUnit", true)->isEmptyRow())
        << "the unit stands beside the cycle only";

    custom_fields::StdInspectionAssetPriorityFrequencies *frequencies = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (frequencies = tab->findChild<custom_fields::StdInspectionAssetPriorityFrequencies *>()) &&
               !frequencies->frequencies().loading();
    })) << "the asset priorities load through the hierarchy store";
    // The names are compared in order, not just as a set. The order gives the index used below:
    // Low is 0, Medium is 1 and High is 2.
    std::vector<std::string> names;
    for (const custom_fields::FrequencyRow &row : frequencies->frequencies().rows())
        names.push_back(row.node.objectname());
    EXPECT_EQ(names, (std::vector<std::string>{"Low", "Medium", "High"}));
    // A priority can be without a frequency, so its presence is asserted before the value is read
    // through it.
    ASSERT_TRUE(frequencies->frequencies().rows()[2].frequency);
    EXPECT_EQ(frequencies->frequencies().rows()[2].frequency->inspectioncycle().value(), 6);
    // High's unit shows among the server's cycle units.
    form::ApiEnumerationDropdown *highUnit = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        // The number in the object name is the row's index, so "UOM_2" belongs to High, the third
        // priority.
        highUnit = frequencies->findChild<form::ApiEnumerationDropdown *>(QStringLiteral("UOM_2"));
        return highUnit && highUnit->loaded() && highUnit->comboBox() && highUnit->comboBox()->closedText() == "Months";
    }));
    // Showing the cycle and filling the frequencies must not count as an edit; otherwise merely
    // opening the tab would offer to save.
    EXPECT_FALSE(page->hasUnsavedChanges());
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(page.data(), QStringLiteral("custom_fields_std_inspection_interval"));
}

meta::RecordKey defect(int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Defect, {.id = id}));
}

// The text the defect input shows as read-only text; empty while it shows another widget.
QString shownText(custom_fields::DefectSeverityFieldBase *input)
{
    // The cast gives null when the input shows some other widget, and the result is then an empty
    // text. A null input gives the same, so the function can be called in a wait before the form
    // exists.
    auto *text = input ? qobject_cast<widgets::LoadableTextField *>(input->shown()) : nullptr;
    return text ? text->textLabel()->text() : QString();
}

// The date shown by the defect's input, as the picker's text; empty when there is no input, no
// date widget or no picker yet.
QString shownDate(custom_fields::DefectSeverityFieldBase *input)
{
    auto *date = input ? qobject_cast<form::SimpleDateInput *>(input->shown()) : nullptr;
    return date && date->picker() ? date->picker()->text() : QString();
}

TEST_F(CustomFieldsInTheClient, TheDefectShowsItsSeverityScoreAndResponseDateAndSavesAnotherSeverity)
{
    QPointer<pages::ObjectPage> page = window.showObject(defect(1));
    ASSERT_TRUE(page);
    custom_fields::DefectSeverityInput *severity = nullptr;
    custom_fields::DefectSeverityScoreField *score = nullptr;
    custom_fields::DefectResponseDateField *date = nullptr;
    form::ComboBox<miravolt_api::StandardDefectSeverity> *box = nullptr;
    // The inputs are looked up on each pass because they arrive with the form, and the score and
    // the date fill in later still. "Select date" is the text of a picker without a date, so it
    // does not count as a loaded response date.
    ASSERT_TRUE(waitUntil([&] {
        severity = page->findChild<custom_fields::DefectSeverityInput *>();
        score = page->findChild<custom_fields::DefectSeverityScoreField *>();
        date = page->findChild<custom_fields::DefectResponseDateField *>();
        // This is a dynamic_cast because a class template cannot carry Qt's Q_OBJECT macro, so
        // qobject_cast could not tell this combo box apart by its value type.
        box = severity ? dynamic_cast<form::ComboBox<miravolt_api::StandardDefectSeverity> *>(severity->shown())
                       : nullptr;
        return box && shownText(score) == "40" && !shownDate(date).isEmpty() && shownDate(date) != "Select date";
    }));
    EXPECT_EQ(box->closedText(), "Minor");
    box->openMenu();
    EXPECT_EQ(box->shownTexts(), (QStringList{"Minor", "Major"}));
    const QString minorDate = shownDate(date);
    EXPECT_EQ(minorDate, "18/03/2024");
    if (auto *form = page->findChild<form::RecordForm *>())
        form->ensureWidgetVisible(severity);
    testing_support::saveScreenshot(page.data(), QStringLiteral("custom_fields_defect_severity"));

    // Row 1 is "Major", counted from 0 in the menu just checked. The score must go from 40 to 80
    // and the response date from 18 March to 6 March, twelve days sooner, before anything is
    // saved.
    box->chooseShownRow(1);
    ASSERT_TRUE(waitUntil([&] { return shownText(score) == "80" && shownDate(date) == "06/03/2024"; }));
    testing_support::saveScreenshot(page.data(), QStringLiteral("custom_fields_defect_severity_major"));
    // The change also has to pass through the save control's rules: it is pressed only once they
    // no longer hold an op.
    ASSERT_TRUE(waitUntil([&] { return page->saveControl() && !page->saveControl()->rules().op; }));
    page->saveControl()->press();
    // The page must have settled with nothing left to save before the journal is read, since that
    // read is made once and not repeated. The journal was not cleared in this test, so the single
    // update is the only one since its start.
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page) && !page->hasUnsavedChanges(); }));
    const QJsonArray updates = client.server().journal(QStringLiteral("DefectService/UpdateDefect"));
    ASSERT_EQ(updates.size(), 1);
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    EXPECT_TRUE(sent["Changes"].toArray().contains(QStringLiteral("SeverityID")));
    // The id of the severity is sent, 2 for "Major", and not its row in the menu, which was 1.
    EXPECT_EQ(sent["Updated"].toObject()["SeverityID"].toInt(), 2);
}

TEST_F(CustomFieldsInTheClient, TheActionShowsTheNotesOfItsDefectsBelowItsNotes)
{
    QPointer<pages::ObjectPage> page = window.showObject(action(4));
    ASSERT_TRUE(page);
    custom_fields::ActionAndDefectNotesView *notes = nullptr;
    // The panel is awaited separately from the view, because the view can be there before the
    // defects' notes that fill its panel.
    ASSERT_TRUE(waitUntil([&] {
        notes = page->findChild<custom_fields::ActionAndDefectNotesView *>();
        return notes && notes->panel();
    }));
    EXPECT_TRUE(showsLabel(page, QStringLiteral("Action notes")));
    EXPECT_EQ(notes->panel()->findChild<QLabel *>(QStringLiteral("DefectNotesTitle"))->text(), "Defect Notes");
    const QList<QWidget *> entries = notes->panel()->findChildren<QWidget *>(QStringLiteral("DefectNotesEntry"));
    // The single entry is asserted before it is indexed. Its title, subtitle and tool tip are then
    // checked together, which ties the entry to defect 2.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->findChild<QLabel *>(QStringLiteral("DefectNotesEntryTitle"))->text(), "Flange bolts corroded");
    EXPECT_EQ(entries[0]->findChild<QLabel *>(QStringLiteral("DefectNotesEntrySubtitle"))->text(), "Weeping flange joint");
    EXPECT_EQ(entries[0]->toolTip(), "Defect ID : 2");
    if (auto *form = page->findChild<form::RecordForm *>())
        form->ensureWidgetVisible(notes);
    // The layout has to run before sizes are compared; without this the heights below could still
    // be those from before the panel was added.
    testing_support::processPendingEvents();
    EXPECT_TRUE(notes->panel()->isVisible());
    // The view must be at least as high as the ordinary input and the panel together, so neither
    // covers the other. Spacing between them may make it higher.
    EXPECT_GE(notes->height(), notes->ordinaryInput()->height() + notes->panel()->height()) << "the row makes room";
    testing_support::saveScreenshot(page.data(), QStringLiteral("custom_fields_action_defect_notes"));
}

TEST_F(CustomFieldsInTheClient, TheStandardActionsFormConfigurationListsItsTabsAndSavesAnUncheckedTab)
{
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_StandardAction, {.id = 1}));
    QPointer<pages::ObjectPage> page = window.showObject(key);
    ASSERT_TRUE(page);
    QWidget *tab = showTab(*page, "Form Configuration");
    ASSERT_TRUE(tab);
    // The two lambdas below capture this pointer by reference. It is null until the wait assigns
    // it, so rowNamed and checked may be called only after the list has been found.
    custom_fields::StandardObjectFilterList *list = nullptr;
    const auto rowNamed = [&](const QString &name) -> QWidget * {
        // Rows are told apart by their itemName property and not by their label, so the lookup
        // does not depend on how the name is drawn.
        for (QWidget *row : list->findChildren<QWidget *>(QStringLiteral("StandardActionFilterItem")))
            if (row->property("itemName").toString() == name)
                return row;
        return nullptr;
    };
    // A name without a row reads as not checked.
    const auto checked = [&](const QString &name) {
        QWidget *row = rowNamed(name);
        return row && row->findChild<QCheckBox *>(QStringLiteral("FilterItemCheck"))->isChecked();
    };
    // The category's attribute set arrives after the first build.
    ASSERT_TRUE(waitUntil([&] {
        list = tab->findChild<custom_fields::StandardObjectFilterList *>();
        return list && rowNamed(QStringLiteral("Permit number")) && rowNamed(QStringLiteral("Isolation required"));
    }));
    EXPECT_TRUE(showsLabel(tab, QStringLiteral("Tabs")));
    ASSERT_TRUE(rowNamed(QStringLiteral("Action Category User Fields")));
    // A checked row is a tab that the form keeps; an unchecked one is left out. "Diary Notes" is
    // left out from the start, which explains why it is in the saved list although the test never
    // touches it.
    EXPECT_FALSE(checked(QStringLiteral("Diary Notes")));
    EXPECT_TRUE(checked(QStringLiteral("Documents")));
    if (auto *form = tab->findChild<form::RecordForm *>())
        form->ensureWidgetVisible(rowNamed(QStringLiteral("Isolation required")));
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(page.data(), QStringLiteral("custom_fields_form_configuration"));

    client.server().control("DELETE", QStringLiteral("journal"));
    QWidget *documents = rowNamed(QStringLiteral("Documents"));
    // The click lands 5 pixels from the row's right edge, at half its height. It is sent to the
    // row itself and not to its check box, so it shows that the row toggles as a whole.
    QTest::mouseClick(documents, Qt::LeftButton, {}, QPoint(documents->width() - 5, documents->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return !checked(QStringLiteral("Documents")) && page->hasUnsavedChanges() && page->saveControl(); }));
    // Only after the change has registered are the save control's rules awaited; asked earlier,
    // they could still describe the state before the click.
    ASSERT_TRUE(waitUntil([&] { return !page->saveControl()->rules().op; }));
    page->saveControl()->press();
    QJsonArray updates;
    ASSERT_TRUE(waitUntil([&] {
        updates = client.server().journal(QStringLiteral("StandardActionService/UpdateStandardAction"));
        return !updates.isEmpty();
    }));
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    // The arrays are compared in order: the tab left out before stays first and the new one
    // follows. Sending "Documents" alone would bring "Diary Notes" back into the form.
    EXPECT_EQ(sent["Updated"].toObject()["FormConfiguration"].toObject()["ExcludeTabs"].toArray(),
              (QJsonArray{QStringLiteral("Diary Notes"), QStringLiteral("Documents")}))
        << QJsonDocument(sent).toJson().toStdString();
}

} // namespace
