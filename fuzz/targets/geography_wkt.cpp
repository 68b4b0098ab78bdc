// The well-known text of map objects and location fields: decoded into a geography, written
// back and decoded again, and made into a mapped item whose derived values and area tests run.
// A text GEOS cannot read, an empty point and a text beyond the reader's limits are the
// decoder's clear error (map::GeometryError).
#include "map/geometry/geography.h"
#include "map/geometry/geos_context.h"
#include "map/geometry/mapped_item.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const map::GeographyPtr geography = map::Geography::decode(text);
        (void)geography->toString();
        (void)map::Geography::decode(geography->wkt());
    } catch (const map::GeometryError &) {
        // the decoder's clear error
    }
    miravolt_api::MapObject object;
    object.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_Asset);
    object.mutable_objectkey()->set_int32value(1);
    object.set_wkt(text);
    const map::MappedItem item = map::MappedItem::fromMapObject(object);
    item.prepare();
    (void)item.toMapObject();
    (void)item.toString();
    (void)(item == item);
    (void)item.isWithinBounds(meta::LatLngBounds({-34, 150}, {-33, 152}));
    (void)item.isGeographyWithinDrawnArea({{-34, 150}, {-34, 152}, {-32, 151}});
    return 0;
}
