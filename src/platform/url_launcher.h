#pragma once

// Opening addresses (web pages, mail links) with the system's programs.

#include <QCoroTask>
#include <QUrl>

namespace platform {

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // Whether the system has a program for the address.
    virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
    // Hands the address to that program; false when it refused.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

// Over QDesktopServices.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl url) override;
    QCoro::Task<bool> launch(QUrl url) override;
};

// The launcher in force: the desktop one unless a test installed another.
UrlLauncher &urlLauncher();

// Installs a launcher for the lifetime of the object (tests).
class ScopedUrlLauncher {
public:
    explicit ScopedUrlLauncher(UrlLauncher &launcher);
    ~ScopedUrlLauncher();
    ScopedUrlLauncher(const ScopedUrlLauncher &) = delete;
    ScopedUrlLauncher &operator=(const ScopedUrlLauncher &) = delete;

private:
    UrlLauncher *m_previous;
};

} // namespace platform
