#pragma once

// The records-management connection page behind its dialog route, the TRIM search behind
// "Search TRIM document", the desktop's barcode scanning page and the home page's barcode find.

namespace app {

void installRecordsManagement();

} // namespace app
