#pragma once

// Loads the client's optional modules (shared libraries opened at their first use, such as
// the HTTP/2 transport and the sign-in browser) and finds their entry points.

#include <QString>
#include <QStringList>

namespace platform {

// Where a module may be found: beside the running executable first, then where the build
// put it (`builtPath`).
QStringList modulePaths(const QString &builtPath);

// The entry point `symbol` of the first of `paths` that loads and has it, or null with the
// reasons every path failed in `failure`. A module that has loaded stays loaded to the end of
// the run (it is never unloaded); loading it again only finds it.
QFunctionPointer loadModuleEntry(const QStringList &paths, const char *symbol, QString &failure);

} // namespace platform
