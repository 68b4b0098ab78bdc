#pragma once

namespace actions {

// Puts the repeat-schedules grid behind the "Action Dates" tab, the diary notes behind the
// "Diary Notes" tab, and the new-diary form behind the "New Diary" command.
void installActionTabViews();

} // namespace actions
