// The plain texts of map objects read without GEOS's reader: whatever the plain reader takes
// must be read by GEOS's reader too, into the same geometry (the well-known binary form: its
// type, dimension and every coordinate's bits). A text it does not take is GEOS's reader's,
// which geography_wkt feeds.
#include "map/geometry/geos_context.h"
#include "map/geometry/plain_wkt_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string wkb(const GEOSGeometry *geometry)
{
    GEOSContextHandle_t context = map::geos::context();
    GEOSWKBWriter *writer = GEOSWKBWriter_create_r(context);
    std::size_t size = 0;
    unsigned char *bytes = GEOSWKBWriter_write_r(context, writer, geometry, &size);
    std::string form(reinterpret_cast<const char *>(bytes), size);
    GEOSFree_r(context, bytes);
    GEOSWKBWriter_destroy_r(context, writer);
    return form;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const map::geos::GeometryPtr plain(map::_readPlainWkt(text));
    if (!plain)
        return 0;
    // The plain reader takes no NUL byte and nests three levels at most, so GEOS's reader may
    // read the same text whole.
    if (text.find('\0') != std::string::npos)
        std::abort();
    const map::geos::GeometryPtr read(
        GEOSWKTReader_read_r(map::geos::context(), map::geos::wktReader(), text.c_str()));
    if (!read || wkb(plain.get()) != wkb(read.get()))
        std::abort();
    return 0;
}
