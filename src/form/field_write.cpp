/*
 * Sends one value to a record field as an update and reports a std::exception from the write on
 * the console instead of passing it on.
 */
#include "form/field_write.h"

#include "meta/log/console.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"

#include <exception>

namespace form {

void writeField(meta::FieldState &fieldState, const meta::ValuePtr &value)
{
    try {
        fieldState.performUpdate(meta::makeUpdate(value));
    } catch (const std::exception &error) {
        meta::consolePrint("failed to write " + fieldState.field().name() + ": " + error.what());
    }
}

} // namespace form
