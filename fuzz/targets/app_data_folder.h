#pragma once

// The application data folder of a target that reads files: a temporary folder made at first
// use and kept for the whole run.

#include "platform/app_paths.h"

#include <QString>
#include <QTemporaryDir>

namespace fuzzing {

inline const QString &temporaryAppDataFolder()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        platform::setApplicationDataFolder(dir.path());
        return dir.path();
    }();
    return path;
}

} // namespace fuzzing
