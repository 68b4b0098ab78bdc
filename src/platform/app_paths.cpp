/*
 * Resolves the application's data folder, from a process-wide override when one is set and
 * otherwise from QStandardPaths, and makes sure of the folder at each request.
 */
#include "platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

namespace {
QString &overridden()
{
    static QString path;
    return path;
}
} // namespace

QString applicationDataFolder()
{
    QString path = overridden().isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                          : overridden();
    QDir().mkpath(path);
    return path;
}

void setApplicationDataFolder(const QString &path)
{
    overridden() = path;
}

} // namespace platform
