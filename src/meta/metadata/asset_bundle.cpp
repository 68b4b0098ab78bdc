/*
 * Binds the bundle named "resources" to getAsset; the lambda only hands on getAsset's task.
 */
#include "meta/metadata/asset_bundle.h"

#include "meta/runtime/assets.h"

namespace meta {

AssetBundle AssetBundle::application()
{
    return AssetBundle{"resources", [](QString path) { return getAsset(std::move(path)); }};
}

} // namespace meta
