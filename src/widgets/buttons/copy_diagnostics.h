#pragma once

// The text the copy button puts on the clipboard: the build, the connected server and the
// text the screen provides.

#include "widgets/build_information.h"

#include <QString>

#include <optional>

namespace api {
class SessionModel;
}

namespace widgets {

// "not connected" without an API session or its summary; otherwise "database = " + the
// application database + ", username = " + the application user name + "\n" + the server
// address + "\n" + the API version + "\n".
QString connectedApiInfo(const api::SessionModel &session);

// "Build " + version ("na") + " (" + commit ("dev") + ")\n" + "\n" + server + "\n" + provided;
// none for an empty provided text.
std::optional<QString> copyDiagnosticsText(const BuildInformation &build, const QString &serverInfo,
                                           const QString &provided);

} // namespace widgets
