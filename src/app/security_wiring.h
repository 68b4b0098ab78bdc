#pragma once

namespace app {

// The asset type's "Security" tab (the dedicated view "SecurityPage") and the "User Accounts"
// editor's left pane "AccountsExplorer". Runs after installEditors.
void installSecurityAndAccounts();

} // namespace app
