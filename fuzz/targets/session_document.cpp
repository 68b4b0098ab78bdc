// The saved session document ("__SESSION__") as the session store restores it.
#include "api/session/session_document.h"

#include "wire/json_limits.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto json = wire::parseJsonOrDiscarded(std::string_view(reinterpret_cast<const char *>(data), size));
    if (json.is_discarded())
        return 0;
    const meta::Result<api::SessionModel> model = api::sessionModelFromJson(json);
    // JSON that parses may still give no model, so success and a present value are both checked
    // before the dereference. Nothing is caught here: an exception from reading or writing back
    // escapes.
    if (model.isSuccess() && model.value())
        (void)api::sessionModelToJson(*model.value()).dump();
    return 0;
}
