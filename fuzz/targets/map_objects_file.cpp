// The item cache's "map_objects" file, read from the application data folder: read by its own
// reader and, when that succeeds, by the numbered JSON reader too, which must make the same
// record set of it. A text that is no such file is the reader's std::exception.
#include "map/data/map_objects_file.h"

#include "wire/forms/numbered_json.h"
#include "wire/json_limits.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    map::MapObjectsFile file;
    try {
        file = map::readMapObjectsFile(text);
    } catch (const std::exception &) {
        return 0;
    }
    miravolt_api::MapObjectsRecordSet same;
    const nlohmann::ordered_json json = wire::parseJsonOrDiscarded(text);
    if (!json.is_object() || !json.contains("mapObjectsRecordSet") ||
        !wire::mergeFromNumberedJsonValue(json.at("mapObjectsRecordSet"), same) ||
        same.SerializeAsString() != file.recordSet.SerializeAsString())
        std::abort();
    return 0;
}
