#pragma once

#include "meta/values/value.h"

namespace meta {
class FieldState;
}

namespace form {

// Writes an Update of `value` into the field; a write the record refuses is printed to the
// console ("failed to write <field>: <error>") and otherwise dropped.
void writeField(meta::FieldState &fieldState, const meta::ValuePtr &value);

} // namespace form
