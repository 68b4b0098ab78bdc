/*
 * Couples a boolean field to a check box without drawing anything. The constructor refuses a field
 * of another type, else starts the pre-edit check, whose answer opens the box for editing. The
 * checked state is read from the field on request, so the model holds no copy that could go stale.
 * A change passes through setChecked, which starts the busy time and then hands the value to the
 * callback or the field.
 */
#include "form/boolean_input_model.h"

#include "form/pre_edit_check.h"
#include "form/field_write.h"
#include "meta/records/field_state.h"

#include <QPointer>


namespace form {

namespace {

QCoro::Task<void> runPreEditCheck(QPointer<BooleanInputModel> model, meta::FieldState &fieldState,
                                  std::function<void(bool)> answer)
{
    const bool allowed = co_await shouldStartEditingRecordField(model ? model->parent() : nullptr, fieldState);
    // The model may be destroyed during the wait; the answer captures its raw pointer and must not
    // run then.
    if (model)
        answer(allowed);
}

} // namespace

BooleanInputModel::BooleanInputModel(meta::FieldState &fieldState, ChangeCallback onChanged, QObject *parent)
    : QObject(parent), m_fieldState(fieldState), m_onChanged(std::move(onChanged))
{
    if (m_fieldState.initialValue()->valueType() != miravolt_api::ValueType_Boolean) {
        m_error = QStringLiteral("TextInput cannot be used for ") + QString::fromStdString(m_fieldState.toString());
        return;
    }
    runPreEditCheck(this, m_fieldState, [this](bool allowed) {
        m_editAllowed = allowed;
        Q_EMIT changed();
    });
}

bool BooleanInputModel::checked() const
{
    const meta::LooseValue value = m_fieldState.getCurrentValue()->loosePayload();
    const bool *truth = std::get_if<bool>(&value);
    return truth && *truth;
}

bool BooleanInputModel::enabled() const { return !m_error && m_editAllowed && !m_busy && !m_fieldState.readOnly(); }

void BooleanInputModel::setChecked(bool checked)
{
    if (!enabled() || checked == this->checked())
        return;
    m_busy = true;
    Q_EMIT changed();
    meta::runAfter(busyTime, this, [this] {
        m_busy = false;
        Q_EMIT changed();
    });
    // A given callback replaces the write to the field.
    const meta::ValuePtr value = m_fieldState.initialValue()->coerceOrNull(checked);
    if (m_onChanged) {
        m_onChanged(value);
        return;
    }
    writeField(m_fieldState, value);
}

} // namespace form

#include "moc_boolean_input_model.cpp"
