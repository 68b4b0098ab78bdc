// The answers of the two address-search services: the place suggestions and a place's
// location of the one, the address results of the other. A body none of them can use is
// their clear error (map::AddressAnswerError); anything else is a fault.
#include "map/search/address_answers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char *>(data), size);
    try {
        (void)map::readPlaceSuggestions(body);
    } catch (const map::AddressAnswerError &) {
    }
    try {
        (void)map::readPlaceLocation(body);
    } catch (const map::AddressAnswerError &) {
    }
    try {
        for (const map::LocationSearchResult &result : map::readAddressResults(body))
            if (!result.location || result.text.empty())
                std::abort();
    } catch (const map::AddressAnswerError &) {
    }
    return 0;
}
