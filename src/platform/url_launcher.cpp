#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace platform {

namespace {

class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool canLaunch(const QUrl &url) const override { return url.isValid() && !url.isRelative(); }
    bool launch(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

UrlLauncher *&installed()
{
    static UrlLauncher *launcher = nullptr;
    return launcher;
}

} // namespace

UrlLauncher &UrlLauncher::current()
{
    static DesktopUrlLauncher desktop;
    return installed() ? *installed() : desktop;
}

void UrlLauncher::install(UrlLauncher *launcher)
{
    installed() = launcher;
}

} // namespace platform
