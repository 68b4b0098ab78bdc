#pragma once

namespace app {

// The explorers in the running client: the home tab "Asset Explorer", the drawer's panels
// "AssetExplorer", "TypeExplorer" and "AttributeSetHierarchy", the "Resource Library" page's
// tabs, and the view manager's tree bars in the explorers' bar frame. Runs after installPages.
void installExplorers();

} // namespace app
