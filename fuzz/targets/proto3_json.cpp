// The proto3 JSON reader into the messages the client reads most.
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/profile.pb.h"
#include "miravolt_software/api_v4/view.pb.h"
#include "wire/forms/proto3_json.h"
#include "wire/forms/text_form.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Each call merges into a fresh message, so nothing read for one type carries over to the next.
// Only a text the reader accepts goes on to the text form; a refused one simply ends the call
// without a fault.
template <typename M>
void readInto(std::string_view text)
{
    M message;
    if (wire::mergeFromProto3Json(text, message))
        (void)wire::textForm(message);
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
