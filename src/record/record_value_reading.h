#pragma once

// Reading the loose field values of a record (Record[]) the way titles and header look-ups
// need them: as text, and as the id or key of a referenced object.

#include "meta/values/loose_value.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <cstdint>
#include <optional>
#include <string>

namespace record {

// The value as text; nothing when unset.
std::optional<std::string> looseText(const meta::LooseValue &value);
// The id of a referenced object: an integer value, or the id of an object key; nothing
// otherwise.
std::optional<std::int32_t> looseObjectId(const meta::LooseValue &value);
// The object key a value holds; nothing for any other value.
std::optional<miravolt_api::ObjectKey> looseObjectKey(const meta::LooseValue &value);

} // namespace record
