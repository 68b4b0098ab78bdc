/*
 * Keeps one process-wide check in a function-local static and puts each question to it, falling
 * back to the field's read-only state while that function is empty.
 */
#include "form/pre_edit_check.h"

#include "meta/records/field_state.h"

namespace form {

namespace {

PreEditCheck &installedPreEditCheck()
{
    static PreEditCheck check;
    return check;
}

QCoro::Task<bool> defaultCheck(meta::FieldState &fieldState) { co_return !fieldState.readOnly(); }

} // namespace

QCoro::Task<bool> shouldStartEditingRecordField(QObject *context, meta::FieldState &fieldState)
{
    if (installedPreEditCheck())
        return installedPreEditCheck()(context, fieldState);
    return defaultCheck(fieldState);
}

PreEditCheck setPreEditCheck(PreEditCheck check)
{
    // Taken out before the slot is overwritten, so the caller can put the old check back later.
    PreEditCheck previous = std::move(installedPreEditCheck());
    installedPreEditCheck() = std::move(check);
    return previous;
}

} // namespace form
