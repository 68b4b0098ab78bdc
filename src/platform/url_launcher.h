#pragma once

// Opens an address in the system's browser. The program uses the desktop's handler; tests
// install a recording fake.

#include <QUrl>

namespace platform {

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // Whether the address can be opened (a valid absolute address).
    virtual bool canLaunch(const QUrl &url) const = 0;
    // Opens it; answers whether the desktop took it.
    virtual bool launch(const QUrl &url) = 0;

    // The launcher in force: the desktop's unless one is installed.
    static UrlLauncher &current();
    // `launcher` is not owned; null restores the desktop's.
    static void install(UrlLauncher *launcher);
};

} // namespace platform
