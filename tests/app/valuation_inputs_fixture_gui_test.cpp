// The valuation inputs in the client, against the fixture server: the "Valuation" tab of asset 6
// ("Trunk Main 300mm") shows its measurement read-only in metres and its three valuation
// transactions, and switching the valuation asset off asks for the write-back date and saves it;
// on asset type 4 ("Pipe") a standard residual of 120 % is refused.
#include "route_window.h"
#include "custom_field_wiring.h"
#include "object_page_steps.h"
#include "visible_windows.h"

#include "actions/transaction_date_dialog.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "commands/field_command_dependencies.h"
#include "commands/views/field_menu_dialogs.h"
#include "custom_fields/valuation_inputs.h"
#include "form/boolean_inputs.h"
#include "form/record_form.h"
#include "form/save_record_button.h"
#include "form/simple_text_editing_input.h"
#include "form/text_input.h"
#include "form/text_input_model.h"
#include "lists/object_list.h"
#include "lists/object_list_page.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_view.h"
#include "meta/runtime/provider.h"
#include "pages/object_page.h"
#include "support/screenshot.h"
#include "widgets/dialogs/dialog_launchers.h"
#include "widgets/dialogs/responsive_dialog_view.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace valuation_fixture_testing {

using app_testing::PickingDay;
using app_testing::showTab;
using app_testing::showsLabel;
using end_to_end_testing::visibleWindows;
using lists_testing::waitUntil;

// What the client's wiring installs for these forms: the record forms' wiring, the valuation
// dialogs over the common dialogs and the transaction date dialog; the previous ones come back
// at the end.
class ValuationWiring {
public:
    // Members are set up in the order of their declaration, so the record forms' wiring stands
    // before the dialogs are laid over it. setFeatureDialogFactories() answers the factories it
    // replaces, and m_factories keeps those, not the new ones.
    ValuationWiring()
        : m_dialogs(commands::FieldCommandDependencies{
              .valuationDialogs = [](QObject *context) -> std::shared_ptr<meta::ValuationDialogs> {
                  return std::make_shared<commands::WidgetValuationDialogs>(qobject_cast<QWidget *>(context));
              }}),
          m_factories(widgets::setFeatureDialogFactories(
              {.transactionDate = [](const widgets::TransactionDateDialogArgs &args) -> QWidget * {
                  return actions::newTransactionDateDialog(args);
              }}))
    {
    }
    // The destructor's body runs before the members go, so the dialog factories are put back
    // first, then the field command dependencies, and the forms' wiring last: the reverse of the
    // set-up.
    ~ValuationWiring() { widgets::setFeatureDialogFactories(m_factories); }
    // A copy would put the old factories back a second time, possibly over ones installed since,
    // so copying is ruled out.
    ValuationWiring(const ValuationWiring &) = delete;
    ValuationWiring &operator=(const ValuationWiring &) = delete;

private:
    app_testing::CustomFieldWiring m_forms;
    commands::ScopedFieldCommandDependencies m_dialogs;
    widgets::FeatureDialogFactories m_factories;
};

meta::RecordKey objectOf(miravolt_api::ObjectType type, int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(type, {.id = id}));
}

// The first shown widget of that kind below `root`, once there is one; null when none comes.
template <typename Widget>
Widget *shown(QWidget *root)
{
    // The search does not stop at a match: if several visible widgets of the kind are there in one
    // poll, the last one in findChildren() order is answered. Callers therefore pass a root narrow
    // enough to show one of the kind, such as a single tab.
    Widget *found = nullptr;
    waitUntil([&] {
        for (Widget *candidate : root->findChildren<Widget *>())
            if (candidate->isVisible())
                found = candidate;
        return found != nullptr;
    });
    return found;
}

// The shown top-level widget holding a label with exactly `text`; null when none does.
QWidget *windowWithLabel(const QString &text)
{
    // This looks once and does not wait, so callers put it inside waitUntil(). The text must match
    // in full, and the label itself has to be visible, not just its window.
    for (QWidget *top : visibleWindows())
        for (QLabel *label : top->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return top;
    return nullptr;
}

// The demo user may edit valuations: the session's summary says so, as the server's does for
// a valuer.
void grantValuationEdit()
{
    // The session is changed by copying: the fields are taken out, edited and built into a new
    // model. The summary sits behind a shared pointer, so it is cloned first; otherwise the edit
    // would reach those who hold the old one. A session with a summary must already exist, as both
    // are dereferenced unchecked.
    const api::SessionModel model = api::sessionStore().model();
    api::MiravoltApiSession::Fields fields = model.apiSession()->fields();
    auto summary = std::make_shared<miravolt_api::SessionSummary>(*fields.summary);
    summary->set_assetvaluationpermission("Edit");
    fields.summary = std::move(summary);
    api::SessionModel::Fields next = model.fields();
    next.apiSession = api::MiravoltApiSession(std::move(fields));
    api::setSession.dispatch(api::SessionModel(std::move(next)));
    // The pending events are run so that work queued by the new session is done before a page is
    // opened.
    testing_support::processPendingEvents();
}

class ValuationInputsInTheClient : public ::testing::Test {
protected:
    // The constructor's body runs after the members below are built, so the client and its session
    // are there to be changed, and the permission is in place before a test opens its page.
    ValuationInputsInTheClient() { grantValuationEdit(); }

    // The order of these members matters: the wiring is laid over a running client and the window
    // is opened last. They go in reverse, so the window and its pages are gone before the wiring
    // is taken back.
    app_testing::WiredClient client;
    ValuationWiring wiring;
    app_testing::RouteWindow window{QSize(1200, 1100)};
};

// Reads the tab first, then changes it: the measurement and the list are checked as loaded, the
// valuation box is unticked, the date dialog is answered, and the saved request is compared with
// what was chosen.
TEST_F(ValuationInputsInTheClient, TheTrunkMainsValuationTabShowsItsMetresAndTransactionsAndWritesBack)
{
    // Answers the date picker with 30 June 2024 without a calendar being shown. It is provided on
    // the window's root before the page opens, so widgets below find it there.
    PickingDay picker(QDate(2024, 6, 30));
    meta::provide<form::DateTimePickerService>(&window.root, &picker);
    QPointer<pages::ObjectPage> page = window.showObject(objectOf(miravolt_api::ObjectType_Asset, 6));
    ASSERT_TRUE(page);
    QWidget *tab = showTab(*page, "Valuation");
    ASSERT_TRUE(tab);

    // The measurement: read-only ("DimValBy" 1 of type 4) with the unit of the type.
    auto *measurement = shown<custom_fields::ValuationMeasurementView>(tab);
    ASSERT_TRUE(measurement);
    EXPECT_TRUE(measurement->input()->model().controller().text().startsWith(QStringLiteral("1200")))
        << measurement->input()->model().controller().text().toStdString();
    // The unit is waited for, as it may come after the number. The suffix is read straight after
    // without a wait of its own, so the two have to change together.
    EXPECT_TRUE(waitUntil([&] { return measurement->unit() == QStringLiteral("m"); }));
    EXPECT_EQ(measurement->input()->model().configuration().suffix.value_or(QString()), QStringLiteral("m"));
    EXPECT_TRUE(app_testing::formRow(*page, "Measurement")->fieldState().readOnly());

    // The transactions: the asset's three, titled "Transactions".
    auto *transactions = shown<custom_fields::AssetValuationTransactionsList>(tab);
    ASSERT_TRUE(transactions);
    EXPECT_EQ(transactions->page()->title(), "Transactions");
    // The list view and its object list may both be missing at first; each is checked in every
    // poll before the rows are counted.
    EXPECT_TRUE(waitUntil([&] {
        lists::ObjectListView *list = transactions->page()->listView();
        return list && list->objectList() && list->objectList()->rows()->rowCount() == 3;
    }));
    // Scrolling only serves the screenshot. A tab without a form skips it and the test goes on.
    if (auto *form = tab->findChild<form::RecordForm *>())
        form->ensureWidgetVisible(measurement);
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(page.data(), QStringLiteral("valuation_tab_trunk_main"));
    if (auto *form = tab->findChild<form::RecordForm *>())
        form->ensureWidgetVisible(transactions);
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(page.data(), QStringLiteral("valuation_tab_trunk_main_transactions"));

    // Unticking "Valuation asset" asks for the write-back date.
    auto *valuation = shown<custom_fields::AssetValuationView>(tab);
    ASSERT_TRUE(valuation);
    QCheckBox *box = valuation->input()->checkBox();
    // click() does nothing on a disabled box, and on an unticked one it would switch the valuation
    // on. The box must be enabled and ticked for the next click to mean "write back".
    ASSERT_TRUE(waitUntil([&] { return box->isEnabled(); }));
    ASSERT_TRUE(box->isChecked());
    client.server().control("DELETE", QStringLiteral("journal"));
    box->click();
    QWidget *dialog = nullptr;
    // The dialog may be a window of its own or lie inside the main window. In the first case
    // `dialog` is set; in the second it stays null, and the lines below search window.root
    // instead. The date form itself is looked for only when no such window was found.
    ASSERT_TRUE(waitUntil([&] { return (dialog = windowWithLabel(QStringLiteral("Write Back Transaction"))) != nullptr ||
                                       shown<actions::TransactionDateDialog>(&window.root); }));
    auto *body = shown<actions::TransactionDateDialog>(dialog ? dialog : &window.root);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->message()->text(), "Enter the transaction date on which you want to write back the Asset");
    EXPECT_TRUE(showsLabel(dialog ? dialog : &window.root, QStringLiteral("Write Back Transaction")));
    // The day is taken after conversion to UTC, here and after the pick below, so both comparisons
    // are about the UTC day and not the machine's local one.
    EXPECT_EQ(body->chosenDate().toUTC().date(), QDate(2024, 2, 1)) << "the asset's last transaction";
    testing_support::saveScreenshot(dialog ? dialog : &window.root, QStringLiteral("valuation_write_back_dialog"));
    QTest::mouseClick(body->dateInput()->picker(), Qt::LeftButton);
    // The picked day replaces 1 February. Accepting is held back until it has arrived, or the
    // dialog could close with the suggested date.
    ASSERT_TRUE(waitUntil([&] { return body->chosenDate().toUTC().date() == QDate(2024, 6, 30); }));
    body->accept();

    // "Save" sends the three fields in the asset's update.
    ASSERT_TRUE(waitUntil([&] { return page->hasUnsavedChanges() && page->saveControl(); }));
    EXPECT_FALSE(box->isChecked());
    page->saveControl()->press();
    QJsonArray updates;
    ASSERT_TRUE(waitUntil([&] {
        updates = client.server().journal(QStringLiteral("AssetService/UpdateAsset"));
        return !updates.isEmpty();
    }));
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    const QJsonArray changes = sent["Changes"].toArray();
    // Only the box was unticked, yet "Depreciate" has to be among the changes as well: giving up
    // the valuation also ends the depreciation.
    for (const char *name : {"ValuationAsset", "Depreciate", "TransactionDateWriteBack"})
        EXPECT_TRUE(changes.contains(QString::fromLatin1(name))) << name << " " << QJsonDocument(sent).toJson().toStdString();
    const QJsonObject updated = sent["Updated"].toObject();
    // The default of true makes a missing field fail: if "ValuationAsset" were not sent at all,
    // toBool(true) would answer true. A plain toBool() would let that pass as false.
    EXPECT_FALSE(updated["ValuationAsset"].toBool(true));
    EXPECT_FALSE(updated["Depreciate"].toBool(true));
    EXPECT_TRUE(updated["TransactionDateWriteBack"].toObject()["value"].toString().startsWith("2024-06-30"))
        << QJsonDocument(updated).toJson().toStdString();
}

TEST_F(ValuationInputsInTheClient, ThePipesStandardResidualRefusesAPercentageAbove100)
{
    QPointer<pages::ObjectPage> page = window.showObject(objectOf(miravolt_api::ObjectType_AssetType, 4));
    ASSERT_TRUE(page);
    form::RecordField *row = nullptr;
    // The tab that holds "StandRes" is not assumed. Tabs are shown one after another until the
    // field is visible; a tab without it costs a full wait before the next one is tried.
    for (std::size_t i = 0; !row && i < page->tabs().size(); ++i) {
        showTab(*page, page->tabs()[i].title);
        waitUntil([&] {
            for (auto *field : page->findChildren<form::RecordField *>())
                if (field->isVisible() && field->fieldState().field().name() == "StandRes")
                    row = field;
            return row != nullptr;
        });
    }
    ASSERT_TRUE(row) << "a tab shows the standard residual";
    auto *percentage = row->findChild<custom_fields::PercentageValueView *>();
    ASSERT_TRUE(percentage);
    // Several turns are run because handling one event can queue others, and the picture should
    // show the settled page.
    for (int turn = 0; turn < 20; ++turn)
        testing_support::processPendingEvents();
    if (auto *form = page->findChild<form::RecordForm *>())
        form->ensureWidgetVisible(row);
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(page.data(), QStringLiteral("valuation_asset_type_pipe"));
    QWidget *editor = percentage->input()->editor();
    ASSERT_TRUE(editor);
    editor->setFocus();
    // The old text is selected first so that typing replaces it. Without this, the keys would be
    // added to the 12 already there instead of making 120.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "120");
    QWidget *error = nullptr;
    // No Enter is pressed and the focus is not moved: the refusal has to come from the typing
    // alone.
    ASSERT_TRUE(waitUntil([&] { return (error = windowWithLabel(QStringLiteral("Value must be between 0% and 100%"))); }));
    testing_support::saveScreenshot(error, QStringLiteral("valuation_stand_res_range_error"));
    // The record's value is a variant, and std::get throws when another type is held, so the type
    // is asserted first. The expected 12 is the value from before the typing.
    const meta::LooseValue held = page->controller().currentState()->objectRecord()["StandRes"];
    ASSERT_TRUE(std::holds_alternative<double>(held));
    EXPECT_EQ(std::get<double>(held), 12) << "120 was not written";
    error->close();
}

} // namespace valuation_fixture_testing
