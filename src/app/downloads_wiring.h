#pragma once

namespace app {

// The Downloads page ("/downloads") takes the place of its stand-in.
void installDownloadsPage();

} // namespace app
