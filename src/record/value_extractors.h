#pragma once

// The plain JSON form of a record's values, as server-extension hooks receive them, and the
// signed-in user's name as forms propose it.

#include "meta/records/change_map.h"
#include "meta/values/record_field_map.h"

#include <QJsonObject>

#include <string>

namespace record {

// Field name to plain JSON value: object values give the empty text, key and hierarchy
// values the key's id, geography values {"latitude", "longitude"}, date and date-time values
// the ISO 8601 text of the local time, decimal values the number (0.0 when empty), other
// values their payload (null when unset). A value that has no plain form is printed and
// left out.
QJsonObject extractValues(const meta::RecordFieldMap &values);

// extractValues of `values` with each pending change put in for the fields `values` has: an
// update's value, null for a clear; other kinds keep the stored value.
QJsonObject extractCurrentValues(const meta::ChangeMap &changes, const meta::RecordFieldMap &values);

// The signed-in user's first name, a blank and the last name; "" without a profile.
std::string userDisplayName();

} // namespace record
