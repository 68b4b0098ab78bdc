/*
 * Keeps the process-wide pointer to the tile stores in a function-local static; installing new
 * stores returns the pointer held before, so a caller can put it back.
 */
#include "store/tile_cache_stores.h"

namespace store {

namespace {

TileCacheStores *&installedTileStores()
{
    static TileCacheStores *installed = nullptr;
    return installed;
}

} // namespace

TileCacheStores::~TileCacheStores() = default;

TileCacheStores *setTileCacheStores(TileCacheStores *stores)
{
    TileCacheStores *previous = installedTileStores();
    installedTileStores() = stores;
    return previous;
}

TileCacheStores *tileCacheStores()
{
    return installedTileStores();
}

} // namespace store

#include "moc_tile_cache_stores.cpp"
