#pragma once

#include <QString>

namespace platform {

// The folder of the application's own data files (preference files, local databases,
// downloads). Created on first use.
QString applicationDataFolder();

// Points the application data folder elsewhere (tests use a temporary folder); an empty
// path restores the standard location.
void setApplicationDataFolder(const QString &path);

} // namespace platform
