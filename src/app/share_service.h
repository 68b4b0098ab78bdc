#pragma once

namespace app {

// Linux has no share sheet: shared text is saved as UTF-8 to a file the user picks in the
// save dialog; a failure to write shows on the page that shared.
void installShareService();

} // namespace app
