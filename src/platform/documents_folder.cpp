#include "platform/documents_folder.h"

#include <QStandardPaths>

namespace platform {

namespace {
QString &overriddenDocumentsFolder()
{
    static QString path;
    return path;
}
} // namespace

QString applicationDocumentsFolder()
{
    if (!overriddenDocumentsFolder().isEmpty())
        return overriddenDocumentsFolder();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Miravolt");
}

void setApplicationDocumentsFolder(const QString &path)
{
    overriddenDocumentsFolder() = path;
}

} // namespace platform
