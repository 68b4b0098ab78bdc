#pragma once

// One map tile of the EPSG:3857 pyramid: its zoom level and its column and row. A column
// outside 0 … 2^z − 1 is a copy of the world beside the first (the map wraps east–west);
// `wrapped()` names the tile that is fetched and stored for it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace map {

struct TileIndex {
    int z = 0;
    int x = 0;
    int y = 0;

    // The number of columns (and rows) of level z.
    static std::int64_t tilesPerSide(int z) { return std::int64_t(1) << z; }

    // The same tile with its column brought into 0 … 2^z − 1.
    TileIndex wrapped() const;
    // Whether the row lies within the world (rows do not wrap).
    bool rowInWorld() const { return y >= 0 && y < tilesPerSide(z); }
    // The tile `levels` zoom levels up that covers this one; none above level 0.
    std::optional<TileIndex> ancestor(int levels) const;

    friend bool operator==(const TileIndex &, const TileIndex &) = default;
    friend auto operator<=>(const TileIndex &, const TileIndex &) = default;
};

} // namespace map

template <>
struct std::hash<::map::TileIndex> {
    std::size_t operator()(const ::map::TileIndex &tile) const noexcept;
};
