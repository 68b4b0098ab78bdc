#pragma once

// Marks the place a command was started from: the asset-type explorer's action bar
// (NewAssetTypeExplorerActionBar) provides one (meta::provide) above the context it runs its
// commands with, so that a command can tell it was started there (meta::find).

namespace commands {

struct NewAssetTypeExplorerActionBarMarker {};

} // namespace commands
