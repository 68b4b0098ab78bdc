#pragma once

namespace platform {

// Fills Qt's font database with the system's fonts (fontconfig's configuration, caches and font
// list), which the first text the UI thread lays out fills otherwise. Needs the application
// object; safe on any thread, any number of times, as every function of the font database is:
// the start-up runs it on a worker thread while the UI thread builds the first screen.
void prepareFontDatabase();

} // namespace platform
