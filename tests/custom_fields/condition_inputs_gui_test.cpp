// What the user sees of the asset's condition fields: the derived condition (read-only, dimmed
// with a warning) and the code input while it is set by hand; the current inspection's
// summary with its folded notes; the inspection date's confirmation dialog, disabled while it
// works, and the date input read-only where a pick would change nothing. With screenshots.
#include "asset_form_test_support.h"

#include "custom_fields/asset_overall_condition_input.h"
#include "custom_fields/condition_inspection_date_field.h"
#include "custom_fields/condition_inspection_date_flow.h"
#include "custom_fields/current_inspection_field.h"
#include "custom_fields/current_inspection_summary.h"

#include "form/code_inputs.h"
#include "form/date_inputs.h"
#include "form/date_time_picker.h"
#include "support/fake_record_controller.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/text_button.h"
#include "widgets/display/loadable_text_field.h"

#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace condition_inputs_gui_test {

using namespace custom_fields_testing;

// The search goes through the whole tree below root. Visibility is judged relative to root, so a
// label hidden inside it is left out, while the result does not depend on whether the window
// itself is on screen.
QStringList labelTexts(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root))
            texts << label->text();
    return texts;
}

class ConditionInputsTest : public AssetConditionTest {};

TEST_F(ConditionInputsTest, TheDerivedConditionIsReadOnlyTextUntilSetByHand)
{
    const auto form = openAsset(4, inletPump2(), pumpCondition());
    // Declared after the form, so the window and the input in it are destroyed before the state
    // the input was built on.
    Window window;
    auto *input = new custom_fields::AssetOverallConditionInput(form->state("Condition"), codes);
    window.show(input);
    // The cast gives null for any other kind of widget, so the assertion checks which input is
    // shown and also guards the calls below.
    auto *text = qobject_cast<widgets::LoadableTextField *>(input->shownInput());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->textLabel()->text(), "Good");
    EXPECT_FALSE(text->view().greyText);
    testing_support::saveScreenshot(&window.root, QStringLiteral("custom_fields_overall_condition"));

    // By hand: the ordinary code input, editable; back: the derived text at once.
    form->edit("ManCalcCnd", flag(true));
    // The edit swaps the shown widget for one of another kind. Pending events are run first and
    // shownInput() is asked again, since the pointer held from before the edit may no longer be
    // the shown one.
    testing_support::processPendingEvents();
    auto *codeInput = qobject_cast<form::CodeIdInput *>(input->shownInput());
    ASSERT_TRUE(codeInput);
    ASSERT_TRUE(codeInput->input()) << "the field names its list";
    EXPECT_FALSE(form->state("Condition").readOnly());
    form->edit("ManCalcCnd", flag(false));
    testing_support::processPendingEvents();
    text = qobject_cast<widgets::LoadableTextField *>(input->shownInput());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->textLabel()->text(), "Good");

    // A code that is not set: the warning, dimmed.
    form->edit("Attribute4", code(0));
    // Code 0 counts as not set, although the attribute does hold a value. The condition can then
    // not be derived, and the text names the list whose code is missing.
    testing_support::processPendingEvents();
    text = qobject_cast<widgets::LoadableTextField *>(input->shownInput());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->textLabel()->text(), "Code from code list 'Condition (1)' not set");
    EXPECT_TRUE(text->view().greyText);
    testing_support::saveScreenshot(&window.root, QStringLiteral("custom_fields_overall_condition_warning"));
    // The derived value is only displayed. Switching to manual and back and then emptying the
    // attribute leaves no pending change on Condition, so looking at the field never makes the
    // record dirty.
    EXPECT_FALSE(form->record().hasChange("Condition"));
}

TEST_F(ConditionInputsTest, WithoutAnAttributeSetModelTheConditionIsAnEmptyDisplay)
{
    const auto form = openAsset(4, inletPump2(), pumpCondition());
    // A form whose record model is not an object's: no attribute set at all.
    auto controller = testing_support::FakeRecordController::withFields(
        {{"Condition", integer(4)}}, objectKey(miravolt_api::ObjectType_Asset, 4).objectKey());
    // The field description is borrowed from the loaded form, but the values come from the fake
    // controller, which holds nothing but Condition = 4. The 4 must not show up as text, because
    // there is no attribute set to derive a condition from.
    meta::FieldState state(form->state("Condition").field(), controller);
    Window window;
    auto *input = new custom_fields::AssetOverallConditionInput(state, codes);
    window.show(input);
    auto *text = qobject_cast<widgets::LoadableTextField *>(input->shownInput());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->textLabel()->text(), "");
    // Without an attribute set there is nothing to look up, so the input must not ask the server
    // either.
    EXPECT_TRUE(callsSinceOpen().empty());
    delete input;
}

TEST_F(ConditionInputsTest, TheSummaryOfTheCurrentInspectionFoldsItsNotes)
{
    connect("4.3.9");
    const auto form = openAsset(4, inletPump2(), std::nullopt);
    // The list is queued before the field is built, so it is there when the field turns the
    // inspection's type into a text. Entry 1 supplies the "Condition survey" expected below.
    miravolt_api::GetCodeListsResult types;
    *types.add_lists() = codeList(5, "InspectionType", {{1, "Condition survey", std::nullopt}});
    reply(types);
    Window window;
    auto *input = new custom_fields::CurrentInspectorInput(form->state("Inspection"), codes);
    window.show(input);
    // Each entry is the full text of one label, and contains() compares whole entries. "from "
    // therefore has to be a label of its own, trailing space included; a longer label with those
    // words in it would not match.
    const QStringList shown = labelTexts(input);
    for (const QString &text : {QStringLiteral("Condition survey"), QStringLiteral("Fri, Mar 1 2024"),
                                QStringLiteral("inspected by "), QStringLiteral("Dana Reyes"), QStringLiteral("from "),
                                QStringLiteral("Water Services"), QStringLiteral("Tap to show inspection note")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " in " << shown.join('|').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Drive-end bearing noisy")));
    testing_support::saveScreenshot(&window.root, QStringLiteral("custom_fields_current_inspection"));

    // notesLine() is null when the inspection has no notes, hence the assertion before each use
    // that follows a possible rebuild. It is asked for again after every tap instead of being
    // kept.
    ASSERT_TRUE(input->notesLine());
    QTest::mouseClick(input->notesLine(), Qt::LeftButton);
    testing_support::processPendingEvents();
    ASSERT_TRUE(input->notesLine());
    EXPECT_EQ(input->notesLine()->text(), "Drive-end bearing noisy");
    EXPECT_EQ(input->notesLine()->toolTip(), custom_fields::CurrentInspectionSummary::hideNotesTip);
    // The same line works both ways: the first tap replaced the prompt with the note, the second
    // must bring the prompt back.
    QTest::mouseClick(input->notesLine(), Qt::LeftButton);
    testing_support::processPendingEvents();
    EXPECT_EQ(input->notesLine()->text(), custom_fields::CurrentInspectionSummary::showNotesText);

    // No notes: no line to tap.
    miravolt_api::InspectionRecord quiet = inspection();
    quiet.clear_inspectionnotes();
    // With the organisation gone its leading "from " has to go too, or the summary would end in a
    // dangling word.
    quiet.clear_inspectororganisation();
    // The whole inspection is replaced by a changed copy, so the field that is already on screen
    // has to follow the record and drop the parts it showed before.
    form->edit("Inspection", meta::ObjectValue::of(std::make_shared<const miravolt_api::InspectionRecord>(quiet)));
    testing_support::processPendingEvents();
    EXPECT_FALSE(input->notesLine());
    EXPECT_FALSE(labelTexts(input).contains(QStringLiteral("from ")));
    delete input;
}

TEST_F(ConditionInputsTest, TheConfirmationIsDisabledWhileItWorks)
{
    const auto form = openAsset(4, inletPump2(), std::nullopt);
    QWidget window;
    // The width matters: 40 % of 1200 is 480, the limit checked once the dialog is laid out.
    window.resize(1200, 800);
    window.show();
    // Keeps the action below suspended at its co_await, which holds the dialog in its busy state
    // until complete() is called.
    meta::Completion<> answered;
    int runs = 0;
    custom_fields::InspectionDateConfirmation::Options options;
    // The action refers to local variables of this test, so it has to finish before they go out of
    // scope; the call to complete() further down sees to that.
    options.onCreateNew = [&]() -> QCoro::Task<void> {
        ++runs;
        co_await answered;
    };
    QObject guard;
    auto confirmation = std::make_shared<custom_fields::InspectionDateConfirmation>(
        form->state("Inspection.InspectionDate"), QPointer<QObject>(&guard), form::LocalDateTime(at("2024-04-01T12:00:00Z")),
        options);
    // The dialog deletes itself when the work is done. The QPointer then turns null, which the
    // last check relies on; a plain pointer would dangle.
    QPointer<custom_fields::ConditionInspectionConfirmationDialog> dialog =
        new custom_fields::ConditionInspectionConfirmationDialog(confirmation, &window, &window);
    dialog->move(100, 100);
    dialog->adjustSize();
    dialog->show();
    testing_support::processPendingEvents();
    EXPECT_LE(dialog->width(), 480) << "at most 40 % of the window wide";
    EXPECT_TRUE(dialog->message()->text().contains(QStringLiteral("Do you want to create a new Inspection History record")));
    EXPECT_EQ(dialog->createNewChoice()->text(), "Yes, create a new Inspection History record");
    EXPECT_EQ(dialog->changeDateChoice()->text(), "No, only change the Inspection Date.");
    EXPECT_TRUE(dialog->createNewChoice()->isChecked());
    EXPECT_EQ(qobject_cast<widgets::TextButton *>(dialog->cancelButton())->type(), widgets::ButtonType::secondary);
    EXPECT_EQ(qobject_cast<widgets::TextButton *>(dialog->okButton())->type(), widgets::ButtonType::primary);
    EXPECT_LT(dialog->cancelButton()->x(), dialog->okButton()->x());
    testing_support::saveScreenshot(dialog, QStringLiteral("custom_fields_inspection_date_confirmation"));

    QTest::mouseClick(dialog->changeDateChoice(), Qt::LeftButton);
    EXPECT_EQ(confirmation->choice(), custom_fields::ConfirmationChoice::changeDate);
    // Back to creating a new record, because that is the choice whose action counts its runs and
    // waits.
    QTest::mouseClick(dialog->createNewChoice(), Qt::LeftButton);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    testing_support::processPendingEvents();
    EXPECT_FALSE(dialog->createNewChoice()->isEnabled());
    EXPECT_FALSE(dialog->changeDateChoice()->isEnabled());
    EXPECT_TRUE(qobject_cast<widgets::TextButton *>(dialog->okButton())->isDisabled());
    EXPECT_TRUE(qobject_cast<widgets::TextButton *>(dialog->cancelButton())->isDisabled());
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1) << "a second Ok does nothing";
    answered.complete();
    testing_support::processPendingEvents();
    EXPECT_TRUE(confirmation->finished());
    // Qt holds back deletions requested with deleteLater() until control returns to a suitable
    // event loop. A test has none to return to, so they are delivered by hand here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "the dialog closes once done";
}

TEST_F(ConditionInputsTest, TheDateIsReadOnlyWhereAPickWouldChangeNothing)
{
    // The defect's form below 4.4.3 drops every pick; the asset's inspections form takes them.
    connect("4.4.2");
    const auto form = openAsset(4, inletPump2(), std::nullopt);
    Window window;
    auto *onTab = new custom_fields::ConditionInspectionField(form->state("Inspection.InspectionDate"));
    window.show(onTab);
    EXPECT_FALSE(onTab->picksDropped());
    ASSERT_TRUE(onTab->input()->input()->dateTimeInput());
    EXPECT_FALSE(onTab->input()->input()->dateTimeInput()->dateInput()->picker()->readOnly());

    // Same data and same object attribute, only the form id becomes "asset_view". Whatever differs
    // between the two fields therefore comes from the form alone.
    const auto attribute = form->state("Inspection.InspectionDate").field().formAttribute();
    // The controller still belongs to the loaded form. The empty deleter makes this shared pointer
    // a mere reference, so the state must not outlive the form.
    meta::FieldState elsewhere(
        meta::Field(std::make_shared<const meta::FormAttribute>(std::make_shared<const meta::AttrData>(attribute->fieldData()),
                                                                "asset_view", attribute->objectAttribute())),
        std::shared_ptr<meta::RecordController>(&form->controller(), [](auto *) {}));
    auto *dropped = new custom_fields::ConditionInspectionField(elsewhere);
    window.layout->insertWidget(0, dropped);
    testing_support::processPendingEvents();
    EXPECT_TRUE(dropped->picksDropped());
    // The state and the picker inside the input must agree, otherwise the user could open a picker
    // whose result is thrown away.
    EXPECT_TRUE(elsewhere.readOnly());
    EXPECT_TRUE(dropped->input()->input()->dateTimeInput()->dateInput()->picker()->readOnly());
    // Must go before the end of the scope: elsewhere was declared after the window and is
    // destroyed first, so a field left to the window would outlive its state. A widget deleted by
    // hand leaves its parent, so the window does not delete it again.
    delete dropped;
    delete onTab;
}

} // namespace condition_inputs_gui_test
