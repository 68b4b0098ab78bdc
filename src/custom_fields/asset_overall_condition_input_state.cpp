/*
 * Works out what an asset's condition field shows and when to recalculate it. Unless the condition
 * is set by hand, a change of the field goes to load, which builds a new calculation and starts
 * runCalculation; that coroutine stores the finished one and emits changed. shown turns m_loading
 * and m_calculation into a snapshot for the view. The previous calculation stays in place while a
 * new one runs, so its text remains on show, dimmed.
 */
#include "custom_fields/asset_overall_condition_input_state.h"

#include "custom_fields/rule_reading.h"

#include "meta/log/logging_client.h"
#include "meta/records/field_state.h"
#include "meta/results/err.h"
#include "record/object_record_model.h"

#include <exception>
#include <optional>

namespace custom_fields {

namespace {

// The model's own set, not a copy: the presence test runs on every look at the field.
const record::AttributeSetModel *attributeSetOf(const meta::FieldState &fieldState)
{
    const auto *model = dynamic_cast<const record::ObjectRecordModel *>(fieldState.model());
    return model ? model->attributeSet() : nullptr;
}

bool valueUnset(const meta::FieldState &fieldState)
{
    try {
        const meta::ValuePtr value = fieldState.currentValue();
        return !value || value->isUnset();
    } catch (const std::exception &) {
        // A read that throws counts as unset, so shown dims the field instead of passing the
        // exception on.
        return true;
    }
}

} // namespace

AssetOverallConditionInputState::AssetOverallConditionInputState(meta::FieldState &fieldState,
                                                                 record::CodeFieldService codes, QObject *parent)
    : QObject(parent), m_fieldState(fieldState), m_codes(std::move(codes))
{
    m_listener = m_fieldState.addListener([this] { fieldChanged(); });
    load(false);
}

AssetOverallConditionInputState::~AssetOverallConditionInputState()
{
    m_fieldState.removeListener(m_listener);
}

bool AssetOverallConditionInputState::manual() const
{
    return currentTrue(&m_fieldState.record(), "ManCalcCnd");
}

bool AssetOverallConditionInputState::hasAttributeSet() const
{
    return attributeSetOf(m_fieldState) != nullptr;
}

void AssetOverallConditionInputState::fieldChanged()
{
    // By hand the ordinary input shows; otherwise every change recomputes from the cached lists.
    if (manual())
        Q_EMIT changed();
    else
        load(false);
}

QCoro::Task<void> runCalculation(QPointer<AssetOverallConditionInputState> state,
                                 std::shared_ptr<OverallConditionCalculation> calculation, bool force)
{
    try {
        co_await calculation->load(force);
    } catch (...) {
        // A failure is only logged. The steps below still run, since m_loading left at true would
        // block each later load.
        meta::debugLog()(meta::Result<>(meta::Err::coerce(std::current_exception())));
    }
    meta::debugLog().debug(calculation->toString());
    // The state can be destroyed during the await; the QPointer is then null and the result is
    // dropped.
    if (!state)
        co_return;
    state->m_loading = false;
    state->m_calculation = std::move(calculation);
    Q_EMIT state->changed();
}

void AssetOverallConditionInputState::load(bool force)
{
    // One calculation at a time, so an older result can't overwrite a newer one.
    if (m_loading || manual())
        return;
    const record::AttributeSetModel *set = attributeSetOf(m_fieldState);
    if (!set) {
        m_calculation.reset();
        Q_EMIT changed();
        return;
    }
    auto calculation = std::make_shared<OverallConditionCalculation>(*set, m_fieldState.record(), m_codes);
    // Set before the call: the coroutine starts at once and may already clear the flag before it
    // returns.
    m_loading = true;
    Q_EMIT changed();
    runCalculation(this, std::move(calculation), force);
}

AssetOverallConditionInputState::Shown AssetOverallConditionInputState::shown() const
{
    Shown s;
    s.loading = m_loading;
    if (!hasAttributeSet()) {
        s.dimmed = valueUnset(m_fieldState);
        return s;
    }
    if (manual()) {
        s.manual = true;
        return s;
    }
    s.longPressReloads = true;
    if (!m_calculation) {
        s.dimmed = valueUnset(m_fieldState);
        return s;
    }
    // A warning takes the place of the condition's name and is dimmed.
    const std::optional<std::string> warning = m_calculation->warning();
    if (warning)
        s.text = QString::fromStdString(*warning);
    else if (const std::optional<std::string> name = m_calculation->codeFieldName())
        s.text = QString::fromStdString(*name);
    s.dimmed = warning.has_value() || m_loading;
    return s;
}

} // namespace custom_fields

#include "moc_asset_overall_condition_input_state.cpp"
