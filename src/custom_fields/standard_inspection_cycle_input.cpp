// The inspection cycle of a standard inspection: the number with its unit of time beside it.
#include "custom_fields/inspection_cycle_units.h"

#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "form/enumeration_inputs.h"
#include "form/text_input.h"
#include "meta/records/field_state.h"

#include <QFrame>
#include <QHBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

Configuration stdInspectionCycleInput()
{
    return {.id = "std_inspection_frequency_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_StandardInspection, "InspectionCycle")}};
}

std::optional<meta::Field> inspectionCycleUnitField(const std::optional<std::vector<meta::FormFieldData>> &items)
{
    if (!items)
        return std::nullopt;
    for (const meta::FormFieldData &item : *items) {
        const auto object = item.field.objectAttribute();
        if ((object ? object->path() : item.name) == "InspectionCycleUnit")
            return item.field;
    }
    return std::nullopt;
}

InspectionCycleUnits::InspectionCycleUnits(meta::FieldState &cycle, std::shared_ptr<meta::RecordController> controller,
                                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("InspectionCycleUnits"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_number = new form::TextInput(cycle, std::nullopt, {}, this);
    row->addWidget(m_number, 1);
    m_divider = new QFrame(this);
    m_divider->setObjectName(QStringLiteral("cycleDivider"));
    m_divider->setFrameShape(QFrame::VLine);
    m_divider->setFrameShadow(QFrame::Plain);
    row->addWidget(m_divider);
    // The unit's own field state on the same controller: a choice is an ordinary update of
    // the unit field, and is saved with the record.
    const std::optional<meta::Field> unit = controller ? inspectionCycleUnitField(controller->formItems()) : std::nullopt;
    if (!unit)
        return;
    m_unitState = std::make_unique<meta::FieldState>(*unit, controller);
    m_unitState->setForcedReadOnly(cycle.readOnly());
    m_unit = new form::EnumerationInput(*m_unitState, {}, std::string("InspectionSingularCycleUnit"), this);
    m_unit->setObjectName(QStringLiteral("InspectionSingularCycleUnit"));
    m_unit->setFixedWidth(unitWidth);
    row->addWidget(m_unit);
}

// The unit's input goes before its field state.
InspectionCycleUnits::~InspectionCycleUnits()
{
    delete m_unit;
}

} // namespace custom_fields

#include "moc_inspection_cycle_units.cpp"
