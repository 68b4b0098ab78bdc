#pragma once

// Turns the session status into the screen: the start page until the saved session has been
// restored, the sign-in scaffold, the environment selection scaffold, or the connected main
// layout (header bar over the scaffold of the drawer and the home view). It also starts the
// restore and offers to sign in again after 10 s without the API server.

#include "api/session/session_status.h"
#include "meta/runtime/clock.h"
#include "shell/views/device_scaffold.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QVBoxLayout;

namespace shell {

inline constexpr std::chrono::seconds lostConnectionDelay{10};

class AuthenticatedNavigation : public QWidget {
    Q_OBJECT

public:
    using Builder = DeviceScaffold::Builder;

    AuthenticatedNavigation(Builder signInBuilder, Builder selectEnvironmentBuilder, Builder homeBuilder,
                            QWidget *parent = nullptr);
    ~AuthenticatedNavigation() override;

    api::SessionStatus status() const { return m_status; }
    bool connected() const { return m_connected; }
    // The view of the held status (InitPage, a scaffold, or the main layout).
    QWidget *current() const { return m_current; }
    DeviceScaffold *scaffold() const;
    QWidget *headerBar() const { return m_header; }

    // The connectivity dialog; also what the cloud-off icon shows.
    void showConnectivityDialog();

private:
    void sessionChanged();
    void reachabilityChanged();
    bool computeConnected() const;
    // "Use Miravolt in offline mode" is on where offline work is available.
    static bool offlineWorkChosen();
    void rebuild();
    // What the header bar shows that a change of the settings or of the reachability can change;
    // the find box and the profile photo follow the rest themselves.
    struct HeaderContent {
        bool newBrand = false;
        bool offline = false;
        bool connected = false;
        // The find box's types follow request mode.
        bool requestMode = false;
        std::optional<QString> environmentWarning;
        // The profile photo shows the session's picture as it was when the header was made.
        std::optional<std::string> profilePicture;

        bool operator==(const HeaderContent &) const = default;
    };
    HeaderContent headerContent() const;
    QWidget *buildHeader(QWidget *parent);
    // Makes the header again where what it shows changed.
    void replaceHeader();

    Builder m_signInBuilder;
    Builder m_selectEnvironmentBuilder;
    Builder m_homeBuilder;
    api::SessionStatus m_status = api::SessionStatus::unknown;
    bool m_connected = false;
    meta::Timer m_lostConnectionTimer;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_header;
    HeaderContent m_headerContent;
    QPointer<QWidget> m_home;
};

} // namespace shell
