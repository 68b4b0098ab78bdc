#include "platform/file_opener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {

namespace {

FileOpener *&installedOpener()
{
    static FileOpener *opener = nullptr;
    return opener;
}

} // namespace

QCoro::Task<QString> DesktopFileOpener::open(QString path, QString mimeType)
{
    (void)mimeType;
    if (!QFileInfo(path).isFile())
        co_return QStringLiteral("File not found: ") + QFileInfo(path).fileName();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        co_return QStringLiteral("No APP found to open this file");
    co_return QStringLiteral("done");
}

FileOpener &fileOpener()
{
    static DesktopFileOpener desktop;
    return installedOpener() ? *installedOpener() : desktop;
}

ScopedFileOpener::ScopedFileOpener(FileOpener &opener) : m_previous(installedOpener())
{
    installedOpener() = &opener;
}

ScopedFileOpener::~ScopedFileOpener()
{
    installedOpener() = m_previous;
}

} // namespace platform
