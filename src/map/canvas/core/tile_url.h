#pragma once

// The address of one tile from a layer's URL template: {x}, {y} and {z} are the tile's column,
// row and zoom; {s} one of the layer's subdomains, taken in turn by (x + y) (empty without
// subdomains); {r} is empty (tiles of 256 pixels); {d} the tile size; any other {name} comes
// from the layer's additional options, such as {accessKey}. A name the layer has no value for,
// or a text that is no valid address, fails; the failure's text names the placeholder but
// never the address, whose query may carry a key.

#include "map/canvas/core/tile_index.h"

#include "meta/results/result.h"

#include <QUrl>

namespace store {
struct MapTileLayer;
}

namespace map {

meta::Result<QUrl> buildTileUrl(const store::MapTileLayer &layer, const TileIndex &tile);

} // namespace map
