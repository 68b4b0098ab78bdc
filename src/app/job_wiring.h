#pragma once

namespace app {

// Hands every server job the libraries start to the job monitor (with its completion
// callback), and lets the lists and the stash page read the monitor's jobs: the jobs of a type
// and the jobs of a record, told again whenever the monitor changes. Also installs the search
// page's start-up pass over the offline-download jobs and the error lists behind "View Error".
void installJobMonitor();

} // namespace app
