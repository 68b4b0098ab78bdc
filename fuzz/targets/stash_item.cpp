// The stash item JSON the record store reads back from its database: the stash list entry and
// the two kinds of stored record state. Text that is not JSON is the parser's clear error;
// JSON of the wrong shape is each reader's documented std::invalid_argument. A state read
// back is written again, as the store does when it checks it out.
#include "record/command_state.h"
#include "record/object_state.h"
#include "store/stash_entry.h"

#include "meta/log/console.h"

#include "wire/json_limits.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace {

template <typename Read>
void readAs(const Read &read)
{
    try {
        read();
    } catch (const std::invalid_argument &) {
        // the reader's clear error
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const meta::ConsoleSink quiet = meta::setConsoleSink([](std::string_view) {});
    const auto json = wire::parseJsonOrDiscarded(std::string_view(reinterpret_cast<const char *>(data), size));
    if (json.is_discarded())
        return 0;
    readAs([&] {
        const store::StashEntryInfo entry = store::StashEntryInfo::fromJson(json);
        (void)entry.recordKey.storageKey();
    });
    readAs([&] {
        const record::ObjectRecordState::Ptr state = record::ObjectRecordState::fromJson(json);
        (void)state->toJson().dump();
        (void)state->toString();
    });
    readAs([&] {
        const record::CommandRecordState::Ptr state = record::CommandRecordState::fromJson(json);
        (void)state->toJson().dump();
        (void)state->toString();
    });
    return 0;
}
