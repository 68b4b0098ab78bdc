#pragma once

// A way for a script to see when a screen first appears: with MIRAVOLT_REPORT_SHOWN set to an
// object name (or several, separated by commas), the first paint of a widget of such a name
// prints "shown <name>" on the standard output and ends the program. Without the variable
// nothing is installed and nothing changes. The start-up benchmark times the client and a bare
// window with it; the end-to-end test sees with it which page a new start comes up on.

class QCoreApplication;

namespace app {

// Installs the report on `application` when the environment asks for it.
void installShownReport(QCoreApplication &application);

} // namespace app
