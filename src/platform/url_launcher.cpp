/*
 * Keeps the launcher in force in one static pointer, null by default, which ScopedUrlLauncher
 * replaces and later restores; urlLauncher falls back to a desktop launcher.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace platform {

namespace {

UrlLauncher *&installedLauncher()
{
    static UrlLauncher *launcher = nullptr;
    return launcher;
}

} // namespace

QCoro::Task<bool> DesktopUrlLauncher::canLaunch(QUrl url)
{
    co_return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url)
{
    co_return QDesktopServices::openUrl(url);
}

UrlLauncher &urlLauncher()
{
    static DesktopUrlLauncher desktop;
    return installedLauncher() ? *installedLauncher() : desktop;
}

ScopedUrlLauncher::ScopedUrlLauncher(UrlLauncher &launcher) : m_previous(installedLauncher())
{
    installedLauncher() = &launcher;
}

ScopedUrlLauncher::~ScopedUrlLauncher()
{
    // Nested scopes must end in reverse order, since each puts back the pointer it found.
    installedLauncher() = m_previous;
}

} // namespace platform
