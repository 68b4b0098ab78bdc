#include "platform/module_loader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace platform {

QStringList modulePaths(const QString &builtPath)
{
    QStringList paths = {QCoreApplication::applicationDirPath() + u'/' + QFileInfo(builtPath).fileName()};
    if (!paths.contains(builtPath))
        paths << builtPath;
    return paths;
}

QFunctionPointer loadModuleEntry(const QStringList &paths, const char *symbol, QString &failure)
{
    QStringList reasons;
    for (const QString &path : paths) {
        QLibrary library(path);
        if (!library.load()) {
            reasons << library.errorString();
            continue;
        }
        if (const QFunctionPointer entry = library.resolve(symbol))
            return entry;
        // QLibrary gives no reason when a symbol is missing.
        reasons << path + QStringLiteral(": no entry point ") + QLatin1String(symbol);
    }
    failure = reasons.isEmpty() ? QStringLiteral("no module to load") : reasons.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace platform
