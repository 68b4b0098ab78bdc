// The image bytes a tile server answers (or a tile store gives back), decoded as the map
// canvas draws them: bytes that are no image, too many bytes or an image too large give a null
// image; a decoded image keeps within the tile limits. Anything else is a fault.
#include "map/canvas/tiles/tile_loader.h"

#include "core_application.h"

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzing::ensureCoreApplication(); // the image format plugins
    const QImage image = map::decodeTileBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!image.isNull() && (image.width() > map::kMaxTileSide || image.height() > map::kMaxTileSide))
        std::abort();
    return 0;
}
