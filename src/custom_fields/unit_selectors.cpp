// Quantities and rates with their unit types and units of time: the configurations, the unit
// drop-down and the inputs beside it.
#include "custom_fields/unit_selectors.h"

#include "custom_fields/field_rules.h"
#include "custom_fields/logbook_readings_input.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/record_input_registry.h"
#include "custom_fields/rule_reading.h"
#include "custom_fields/unit_type_selection.h"

#include "form/combo_box.h"
#include "form/enumeration_inputs.h"
#include "form/record_button_decoration.h"
#include "form/text_input.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/records/record_controller.h"
#include "meta/values/integer_value.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

namespace custom_fields {

using namespace miravolt_api;

// This configuration sets no rule of its own and only announces an input. The builder is
// registered in installUnitSelectorInputs under this function's address, so hasInputBuilder and
// that registration belong together.
Configuration unitTypeSelectorInput()
{
    return {.id = "unit_type_selector_input_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Action, "EstQuantity")}};
}

// Follows the after-lock rule of the other action fields that stay editable.
Configuration unitTypeActualQuantitySelectorInput()
{
    return {.id = "unit_type_actual_quantity_selector_field",
        .readOnly = &actionFieldsReadOnlyAfterLock,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Action, "ActualQuantity")}};
}

// The rule locks the unit while "DimValBy" is set and not 0. The input for this one is the framed
// drop-down alone, with no number beside it.
Configuration unitTypeSelector()
{
    return {.id = "unit_type_selector_field",
        .readOnly = &assetTypeUnitReadOnly,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_AssetType, "Unit")}};
}

// The two rates share one configuration, and the view finds out from the field's name which
// display-unit field goes with which rate. "OvertimeRate" is also listed in
// resourceEditorFieldsInput, which carries a read-only rule; this configuration carries the input.
Configuration overAndDoubleRateUnitOfTimeSelectorInput()
{
    return {.id = "over_and_double_rate_unit_of_time_selector_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Resource, "OvertimeRate"), attribute(ObjectType_Resource, "DoubleRate")}};
}

// Follows the rule of the other details of a resource.
Configuration stdAndStandByUnitOfTimeSelectorInput()
{
    return {.id = "std_and_standby_unit_of_time_selector_field",
        .readOnly = &resourceDetailsReadOnly,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Resource, "StandardRate"), attribute(ObjectType_Resource, "StandbyRate")}};
}

// One configuration serves two object types, but the hidden rule acts on ResourceC records alone,
// so a ResourceM rate is not hidden by it. These rates get a drop-down of units, unlike the
// standard rate of ObjectType_Resource, which gets one of units of time.
Configuration unitTypeStandardRateResourceSelectorInput()
{
    return {.id = "unit_type_std_rate_resource_selector_field",
        .readOnly = &resourceStandardRateReadOnly,
        .hidden = &contractorStandardRateHidden,
        .hasInputBuilder = true,
        .attributes = {
            attribute(ObjectType_ResourceM, "StandardRate"), attribute(ObjectType_ResourceC, "StandardRate")}};
}

namespace {

// The first form field named `names`' first match; null when the form has none (or is not loaded).
std::unique_ptr<meta::FieldState> formField(const std::shared_ptr<meta::RecordController> &controller,
                                            const std::function<bool(const std::string &)> &named)
{
    if (!controller)
        return nullptr;
    const std::optional<std::vector<meta::FormFieldData>> items = controller->formItems();
    if (!items)
        return nullptr;
    // The order of the form decides, not the order of the names in the predicate: with "Unit"
    // before "UOM" on the form, a predicate that accepts both yields "Unit".
    for (const meta::FormFieldData &item : *items)
        if (named(item.field.name()))
            return std::make_unique<meta::FieldState>(item.field, controller);
    return nullptr;
}

QCoro::Task<std::optional<CodeList>> loadUnitList()
{
    // Online the first list the server answers for "Unit", offline the offline copy's first.
    const std::optional<std::vector<CodeList>> lists = co_await unitCodeListsLoader()();
    // A failed read and an empty answer both become nullopt, so UnitTypeSelection::start needs one
    // test and front() is never called on an empty vector.
    if (!lists || lists->empty())
        co_return std::nullopt;
    co_return lists->front();
}

} // namespace

// Wires three parts: the form's unit field, the display-free UnitTypeSelection and the combo box.
// A pick goes from the combo to choose() and on to the unit field; a record change comes back
// through recordChanged(), changed() and redraw(). Without a controller or a unit field the list
// is still loaded, but nothing is selected or written.
UnitTypeDropDown::UnitTypeDropDown(std::shared_ptr<meta::RecordController> controller, bool readOnly, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller))
{
    setObjectName(QStringLiteral("UnitTypeDropDown"));
    m_unitField = formField(m_controller, [](const std::string &name) { return name == "UOM" || name == "Unit"; });
    meta::FieldState *unit = m_unitField.get();
    UnitTypeSelection::Access access{.loadList = &loadUnitList};
    // Both functions stay empty when the form has no unit field, and UnitTypeSelection tests them
    // before calling. They hold a plain pointer into m_unitField, so that field must not be
    // replaced while the selection is in use.
    if (unit) {
        // The value is read at each call and not kept, so that select() sees what the record holds
        // at that moment.
        access.unit = [unit]() -> std::optional<std::int64_t> {
            const meta::ValuePtr value = unit->getCurrentValue();
            if (!value)
                return std::nullopt;
            const meta::LooseValue payload = value->loosePayload();
            // A payload of another type than a 64-bit integer counts as unset, which leaves the
            // drop-down without a selection.
            const auto *number = std::get_if<std::int64_t>(&payload);
            return number ? std::optional<std::int64_t>(*number) : std::nullopt;
        };
        access.writeUnit = [unit](std::int32_t code) {
            unit->performUpdate(meta::makeUpdate(std::make_shared<const meta::IntegerValue>(code)));
        };
    }
    m_selection = new UnitTypeSelection(std::move(access), readOnly, this);
    connect(m_selection, &UnitTypeSelection::changed, this, &UnitTypeDropDown::redraw);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    using Combo = form::ComboBox<CodeListItem>;
    Combo::OnChanged onChanged;
    if (!readOnly)
        onChanged = [this](std::optional<CodeListItem> item) { m_selection->choose(item); };
    auto *combo = new Combo({}, onChanged, std::nullopt,
                            {.hint = QStringLiteral("Select"), .inlineStyle = true, .isReadOnly = readOnly}, {}, this);
    combo->setObjectName(QStringLiteral("unitDropDown"));
    combo->setEnabled(!readOnly);
    m_combo = combo;
    layout->addWidget(combo);
    // Must come after the connect and after m_combo is set. A QCoro task runs at once up to its
    // first suspension, so a list that is ready immediately emits changed() inside this call, and
    // redraw() then uses m_combo.
    m_selection->start();
    if (m_controller)
        m_subscription = m_controller->subscribe([selection = QPointer<UnitTypeSelection>(m_selection)] {
            if (selection)
                selection->recordChanged();
        });
}

UnitTypeDropDown::~UnitTypeDropDown()
{
    // The subscription stays -1 when there was no controller to subscribe to.
    if (m_controller && m_subscription >= 0)
        m_controller->unsubscribe(m_subscription);
}

void UnitTypeDropDown::redraw()
{
    // The cast relies on the constructor having created exactly this combo type; m_combo is
    // declared as its base so that the header needs no template. Until the list arrives, items()
    // is empty and so is the drop-down.
    static_cast<form::ComboBox<CodeListItem> *>(m_combo)->setItems(m_selection->items(), m_selection->selected());
}

UnitTypeSelectorView::UnitTypeSelectorView(meta::FieldState &fieldState,
                                           std::shared_ptr<meta::RecordController> controller, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("UnitTypeSelectorView"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_input = new form::TextInput(fieldState, std::nullopt, {}, this);
    row->addWidget(m_input, 1);
    // The unit's box is as wide as the unit of time's, so that the number keeps the row.
    auto *box = new QWidget(this);
    box->setFixedSize(120, 30);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(0, 0, 0, 0);
    // The unit takes its read-only state from the quantity or rate, once, at construction; a view
    // that is already built does not follow a later change.
    m_dropDown = new UnitTypeDropDown(std::move(controller), fieldState.readOnly(), box);
    boxRow->addWidget(m_dropDown);
    row->addWidget(box, 0);
}

UnitTypeSelectorField::UnitTypeSelectorField(meta::FieldState &fieldState,
                                             std::shared_ptr<meta::RecordController> controller, QWidget *parent)
    : QWidget(parent), m_readOnly(fieldState.readOnly())
{
    setObjectName(QStringLiteral("UnitTypeSelectorField"));
    auto *row = new QHBoxLayout(this);
    // The margins leave room for the frame drawn in paintEvent, which the child drop-down would
    // otherwise cover.
    row->setContentsMargins(4, 2, 4, 2);
    m_dropDown = new UnitTypeDropDown(std::move(controller), m_readOnly, this);
    row->addWidget(m_dropDown, 1);
}

void UnitTypeSelectorField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The half-pixel inset puts the centre of a one-pixel line on pixel centres. A widget of 100
    // by 30 gives a rectangle from (0.5, 0.5) to (99.5, 29.5), inside the widget on all sides.
    form::paintRecordButtonDecoration(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_readOnly);
}

// Derives the companion field from the rate's name: "OvertimeRate" looks for
// "OvertimeRateDisplayUnit" on the same form. If the name has no companion, or the form lacks that
// field, m_unitOfTime stays null and the row ends with the divider.
UnitOfTimeSelectorView::UnitOfTimeSelectorView(meta::FieldState &fieldState,
                                               std::shared_ptr<meta::RecordController> controller, QWidget *parent)
    : QWidget(parent), m_companion(unitOfTimeCompanion(fieldState.field().name()))
{
    setObjectName(QStringLiteral("UnitOfTimeSelectorView"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_input = new form::TextInput(fieldState, std::nullopt, {}, this);
    row->addWidget(m_input, 1);
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("unitOfTimeDivider"));
    divider->setFrameShape(QFrame::VLine);
    row->addWidget(divider);
    // An empty companion means that the field is not one of the known rates, so no search is made
    // for a field with an empty name.
    if (!m_companion.empty())
        m_companionField = formField(controller, [this](const std::string &name) { return name == m_companion; });
    if (m_companionField) {
        // The unit of time follows the rate: read-only with it.
        m_companionField->setForcedReadOnly(fieldState.readOnly());
        m_unitOfTime = new form::EnumerationInput(*m_companionField, {}, m_companion, this);
        m_unitOfTime->setFixedWidth(120);
        row->addWidget(m_unitOfTime);
    }
}

// C++ destroys the members before the QWidget base, and it is the base that deletes child widgets.
// Left to that order, m_companionField would go while the input still refers to it. Deleting a
// child also takes it off its parent's list, so it is not deleted twice, and deleting null does
// nothing.
UnitOfTimeSelectorView::~UnitOfTimeSelectorView()
{
    // The input goes before the field state it reads.
    delete m_unitOfTime;
}

void installUnitSelectorInputs(RowController controllerOfRow)
{
    // The function pointer is captured by value, so the builders do not depend on this call's
    // parameter after it returns. The row serves only to find the controller and is not made the
    // parent of the new widget.
    const auto quantity = [controllerOfRow](meta::FieldState &state, QWidget *row) -> QWidget * {
        return new UnitTypeSelectorView(state, controllerOfRow(row));
    };
    setInputBuilder(&unitTypeSelectorInput, quantity);
    setInputBuilder(&unitTypeActualQuantitySelectorInput, quantity);
    setInputBuilder(&unitTypeStandardRateResourceSelectorInput, quantity);
    setInputBuilder(&unitTypeSelector, [controllerOfRow](meta::FieldState &state, QWidget *row) -> QWidget * {
        return new UnitTypeSelectorField(state, controllerOfRow(row));
    });
    const auto rate = [controllerOfRow](meta::FieldState &state, QWidget *row) -> QWidget * {
        return new UnitOfTimeSelectorView(state, controllerOfRow(row));
    };
    // Both rate configurations share a builder, since the view itself tells the rates apart by
    // field name.
    setInputBuilder(&overAndDoubleRateUnitOfTimeSelectorInput, rate);
    setInputBuilder(&stdAndStandByUnitOfTimeSelectorInput, rate);
}

} // namespace custom_fields

#include "moc_unit_selectors.cpp"
