/*
 * Reads assets whole from the Qt resource tree; the awaitable form does the same blocking read
 * without suspending.
 */
#include "meta/runtime/assets.h"

#include "meta/log/console.h"

#include <QFile>

namespace meta {

AssetNotFound::AssetNotFound(const QString &path)
    : std::runtime_error("path not found: " + path.toStdString()), m_path(path)
{
}

QByteArray readAsset(const QString &path)
{
    QFile file(QStringLiteral(":/") + path);
    // Tested before opening, so that a missing asset is told apart from other read failures.
    if (!file.exists()) {
        consolePrint(path.toStdString() + " not found");
        throw AssetNotFound(path);
    }
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    return file.readAll();
}

QCoro::Task<QByteArray> getAsset(QString path)
{
    co_return readAsset(path);
}

} // namespace meta
