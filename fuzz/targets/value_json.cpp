// The value JSON reader: values of every type, record values nested in field maps. Text that
// is not JSON or breaks the JSON limits is the parser's clear error; JSON of the wrong shape
// is the reader's documented std::invalid_argument.
#include "meta/json/value_json.h"
#include "meta/values/value.h"

#include "wire/json_limits.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto json = wire::parseJsonOrDiscarded(std::string_view(reinterpret_cast<const char *>(data), size));
    if (json.is_discarded())
        return 0;
    try {
        const meta::ValuePtr value = meta::valueFromJson(json);
        if (value) {
            (void)value->toString();
            (void)meta::valueToJson(*value).dump();
        }
    } catch (const std::invalid_argument &) {
        // the reader's clear error
    }
    return 0;
}
