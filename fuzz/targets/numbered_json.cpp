// The numbered JSON reader into the messages the client reads most.
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/profile.pb.h"
#include "miravolt_software/api_v4/view.pb.h"
#include "wire/forms/numbered_json.h"
#include "wire/forms/text_form.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

template <typename M>
void readInto(std::string_view text)
{
    M message;
    if (wire::mergeFromNumberedJson(text, message))
        (void)wire::toNumberedJson(message); // what was read writes back
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    readInto<miravolt_api::FindResult>(text);
    readInto<miravolt_api::AssetEntity>(text);
    readInto<miravolt_api::SessionSummary>(text);
    return 0;
}
