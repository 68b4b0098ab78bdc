/*
 * Connects field configurations to the widgets that edit or show them. Each registration pairs the
 * address of a configuration function with a builder, which receives the field's state and the row
 * widget it is built for. The helpers at the top use the row to find what some inputs need beyond
 * the state: a code field service, the form's controller, or a flag telling whether the record is
 * being reloaded. Three further groups of inputs are registered by their own install functions at
 * the end.
 */
#include "custom_fields/custom_inputs.h"

#include "custom_fields/asset_overall_condition_input.h"
#include "custom_fields/attribute_set_editor.h"
#include "custom_fields/dimension_attribute_value_selector.h"
#include "custom_fields/unit_selectors.h"
#include "custom_fields/clear_organisation_unit_input.h"
#include "custom_fields/condition_inspection_date_field.h"
#include "custom_fields/current_inspection_field.h"
#include "custom_fields/defect_notes_input.h"
#include "custom_fields/email_body_input.h"
#include "custom_fields/defect_severity_inputs.h"
#include "custom_fields/financial_tool_inputs.h"
#include "custom_fields/inspection_cycle_units.h"
#include "custom_fields/inspection_frequencies_input.h"
#include "custom_fields/inspection_history_field.h"
#include "custom_fields/logbook_readings_input.h"
#include "custom_fields/form_configuration_selector.h"
#include "custom_fields/master_action_inputs.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/record_input_registry.h"
#include "custom_fields/report_inputs.h"
#include "custom_fields/valuation_inputs.h"
#include "custom_fields/user_account_inputs.h"
#include "custom_fields/work_order_report_input.h"

#include "form/record_form.h"
#include "meta/runtime/provider.h"
#include "record/code_field_service.h"
#include "record/record_controller.h"

#include <QTimer>

namespace custom_fields {

namespace {

// The code field service the screen provides; a service of the input's own (with its own
// lists) where none is provided.
record::CodeFieldService codeFieldServiceAt(const QWidget *context)
{
    // The search starts from the given widget, so an input gets the service of the screen it sits
    // in. A null context skips the search and leads to the fallback.
    if (const auto *provided = context ? meta::find<record::CodeFieldService>(context) : nullptr)
        return *provided;
    return record::CodeFieldService();
}

// The controller of the form the row belongs to; null for an input made outside a form row.
std::shared_ptr<meta::RecordController> controllerOfRow(QWidget *row)
{
    // The cast yields null for a null row as well as for a widget that is not a record field.
    // Every input built with this result must therefore accept a null controller. The pointer has
    // the meta base type; builders that need the object key or the count of changes cast it
    // further.
    auto *recordField = qobject_cast<form::RecordField *>(row);
    return recordField ? recordField->controller() : nullptr;
}

// Whether the row's record controller is reloading its record now (never for a controller
// that does not reload, such as a preview's).
RefreshingFlag refreshingOfRow(QWidget *row)
{
    // The row is used only now and is not captured, so the returned flag does not depend on its
    // lifetime. The weak pointer keeps the flag from holding the controller alive: once the
    // controller is gone, or if the cast failed, the answer is false.
    std::weak_ptr<record::RecordController> controller =
        std::dynamic_pointer_cast<record::RecordController>(controllerOfRow(row));
    return [controller] {
        const auto locked = controller.lock();
        return locked && locked->refreshing();
    };
}

} // namespace

// The builders below use the row only to look things up and never pass it on as a parent. Inputs
// receive the state by reference, so it has to outlive them.
void installCustomInputs()
{
    setInputBuilder(&changeActionResponseFieldsToClearOrganisationUnitField,
                    [](meta::FieldState &state, QWidget *row) -> QWidget * {
                        return new ClearOrganisationUnitInput(state, controllerOfRow(row));
                    });
    setInputBuilder(&newAssetOverallConditionInput, [](meta::FieldState &state, QWidget *row) -> QWidget * {
        return new AssetOverallConditionInput(state, codeFieldServiceAt(row));
    });
    // The defect inputs from here to the standard defect severity list need nothing but the field
    // state, so their builders leave the row unnamed.
    setInputBuilder(&newDefectSeverityInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new DefectSeverityInput(state);
    });
    setInputBuilder(&newDefectSeverityScoreInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new DefectSeverityScoreField(state);
    });
    setInputBuilder(&newDefectResponseDateField, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new DefectResponseDateField(state);
    });
    setInputBuilder(&newDefectSeveritySelectionForStdDefectInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new StandardDefectSeverityList(state);
    });
    setInputBuilder(&newDefectNotesInput, [](meta::FieldState &state, QWidget *row) -> QWidget * {
        // Outside a record controller's form (a preview) there is no action to read for.
        const auto controller = std::dynamic_pointer_cast<record::RecordController>(controllerOfRow(row));
        // Key and loaded flag are taken once, when the input is built; the view hands both to
        // defectNotesWanted() to decide whether to query. A preview passes an empty key and false.
        return new ActionAndDefectNotesView(state, controller ? controller->objectKey() : miravolt_api::ObjectKey(),
                                            controller && controller->loaded());
    });
    // The service found from the row is what the summary reads its "InspectionType" list through.
    setInputBuilder(&newAssetCurrentInspectionField, [](meta::FieldState &state, QWidget *row) -> QWidget * {
        return new CurrentInspectorInput(state, codeFieldServiceAt(row));
    });
    setInputBuilder(&conditionInspectionDateField, [](meta::FieldState &state, QWidget *row) -> QWidget * {
        auto *field = new ConditionInspectionField(state);
        // A form where every pick changes nothing shows the row read-only, label included.
        if (field->picksDropped())
            if (auto *recordField = qobject_cast<form::RecordField *>(row))
                QTimer::singleShot(0, recordField, [recordField] { recordField->setForcedReadOnly(true); });
        return field;
    });
    // The input gets a function and not a value, because reloading starts and stops during the
    // input's life and has to be asked for at the moment it matters.
    setInputBuilder(&inspectionHistoryListField, [](meta::FieldState &state, QWidget *row) -> QWidget * {
        return new InspectionHistoryField(state, refreshingOfRow(row));
    });
    setInputBuilder(&stdInspectionCycleInput, [](meta::FieldState &state, QWidget *row) -> QWidget * {
        return new InspectionCycleUnits(state, controllerOfRow(row));
    });
    setInputBuilder(&logBookReadingsRecordInput, [](meta::FieldState &state, QWidget *row) -> QWidget * {
        // The record controller's count of pending changes; outside one (a preview) the
        // record's own.
        const auto controller = std::dynamic_pointer_cast<record::RecordController>(controllerOfRow(row));
        const std::weak_ptr<record::RecordController> weak = controller;
        const meta::FieldState *field = &state;
        // The count is worked out at each call. A live controller with no count to give yields 0,
        // not the record's own number; only when there is no controller, or it has gone, are the
        // record's changes counted, so two changes in a preview give 2. The field is held as a
        // plain pointer and must outlive this function.
        auto pending = [weak, field]() -> std::size_t {
            if (const auto held = weak.lock())
                return held->nChanges().value_or(0);
            return field->record().changes().size();
        };
        // The controller's key takes precedence over the record's own. A key that carries no
        // number yields 0, the protobuf default.
        const int id = controller ? controller->objectKey().int32value() : state.record().recordKey().objectKey().int32value();
        return new LogReadingsRecordTabsWidget(state, id, pending, unitCodeListsLoader(), logBookStdActionsLoader());
    });
    setInputBuilder(&newStandardSelectorInput, [](meta::FieldState &state, QWidget *row) -> QWidget * {
        return new StandardObjectFilterList(state, controllerOfRow(row));
    });
    setInputBuilder(&stdMasterActionValueInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new StdMasterActionInput(state);
    });
    setInputBuilder(&selectionMethodValueInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new SelectionMethodView(state);
    });
    setInputBuilder(&actionMasterCompletionInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new MasterActionCompletionView(state);
    });
    // The attribute set and the hierarchy come in through loaders passed as arguments, so the
    // widget needs nothing from the row.
    setInputBuilder(&stdInspectionAssetPriorityFrequenciesInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new StdInspectionAssetPriorityFrequencies(state, assetAttributeSetLoader(), hierarchyStoreLoader());
    });
    setInputBuilder(&postTransactionSummaryFieldsInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new SummaryFieldsWidget(state);
    });
    setInputBuilder(&postTransValueTransactionInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new PostTransactionsValuationInput(state);
    });
    setInputBuilder(&batchRevaluationOptionsInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new BatchRevaluationOptionsInput(state);
    });
    setInputBuilder(&filterObjectKeyFinancialTools, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new FilterObjectKeyCustomView(state);
    });
    setInputBuilder(&emailBodyQuillInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new EmailBodyInput(state);
    });
    setInputBuilder(&newWorkOrderReportInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new WorkOrderReportInput(state);
    });
    // The report list and the report preview look up the controller separately, each from its own
    // row; within one form both lookups are meant to meet at the form's controller.
    setInputBuilder(&reportListField, [](meta::FieldState &state, QWidget *row) -> QWidget * {
        return new ReportListView(state, controllerOfRow(row));
    });
    setInputBuilder(&reportPreviewField, [](meta::FieldState &state, QWidget *row) -> QWidget * {
        return new ReportPreview(state, controllerOfRow(row));
    });
    setInputBuilder(&newAttributeSetInput, [](meta::FieldState &state, QWidget *row) -> QWidget * {
        return new LoadAttributeSetsViewsInput(state, controllerOfRow(row));
    });
    setInputBuilder(&dimensionAttributeValueSelectorField, [](meta::FieldState &state, QWidget *row) -> QWidget * {
        return new DimensionAttributeValueSelectorView(state, controllerOfRow(row));
    });
    installValuationInputs();
    installUserAccountInputs();
    // controllerOfRow() is local to this source, so the unit selectors are given its address to
    // find the controller in the same way as the inputs above.
    installUnitSelectorInputs(&controllerOfRow);
}

} // namespace custom_fields
