#pragma once

// Opens the objects that deep links name: the link the client was started with (once per
// run), the links passed on while it runs, and a link that arrived while no handler was
// shown. One open at a time, and none within 2 s after the previous one ended. A link text
// is outside input: it is only ever parsed into an object type and an integer id.

#include "meta/keys/pinned_item.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ApplicationLinks;
}

namespace shell {

// What the handler reaches in other libraries; unset members take their defaults.
struct DeepLinkDependencies {
    // Default: platform::applicationLinks().
    std::function<platform::ApplicationLinks &()> links;
    // The active item once the pinned-items store has read it (default: none).
    std::function<QCoro::Task<meta::PinnedItemPtr>()> activeItem;
    // Default: Routes::openPinned.
    std::function<QCoro::Task<void>(QWidget *context, meta::PinnedItem item)> openPinned;
    // Default: the deployment configuration's "deepLinkHost".
    std::function<std::string()> linkHost;
    // Default: ShellHooks::offlineModeActive.
    std::function<bool()> offlineModeActive;

    static const DeepLinkDependencies &current();
    static void install(DeepLinkDependencies dependencies);
};

// The pinned item of a deep link: titled with the key's text; none for a text that is no
// link of `host` to an object.
std::optional<meta::PinnedItem> pinnedItemForLink(const QString &link, const std::string &host);

// How much of a link text a log line or a message shows.
inline constexpr int shownLinkLength = 200;
QString shownLink(const QString &link);

class ObserveAndNavigateDeepLinks : public QWidget {
    Q_OBJECT

public:
    ObserveAndNavigateDeepLinks(QWidget *home, QWidget *parent = nullptr);
    ~ObserveAndNavigateDeepLinks() override;

    QWidget *home() const { return m_home; }
    bool busy() const { return m_busy; }

    // Opens the object of `link` through the guard.
    QCoro::Task<void> openLink(QString link);
    // The start-up link, or else the active item of the last run, through the guard.
    QCoro::Task<void> openStartupItem();

    // Forgets what the process remembers between handlers: the time of the last open, the
    // start-up flag, links support, the buffered link and the link subscription (tests).
    static void resetForTesting();

private:
    void setUp();
    void observeIncomingLinks();
    void openBufferedLink();
    void subscribeToSessionStore();
    void sessionChanged();
    QCoro::Task<void> guardedOpen(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> startupAction();
    QCoro::Task<void> linkAction(QString link);
    std::optional<QString> getInitialLink() const;

    QWidget *m_home;
    bool m_busy = false;
    std::vector<QMetaObject::Connection> m_sessionSubscriptions;
};

} // namespace shell
