#pragma once

// The screen of the signed-in user who is not connected yet: the choice of organisation,
// database and application instance, the progress of the connection attempt for the chosen
// pair, and "Begin", which hands the prepared session to the session store.

#include "shell/models/select_environment_model.h"

#include "api/http/organisation_info.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace widgets {
class IconButton;
}

namespace shell {

// The preference that keeps the filter for preferred entries.
inline const std::string onlyShowPreferredInstancesKey = "only_show_preferred_instances";

// Whether a change of the session matters to the page (its status, its switching state or its
// connecting state changed while signed in): then the page makes its model anew.
bool switchingStatusChanged(const api::SessionModel &current, const api::SessionModel &next, bool offlineMode);

// The page's frame: the app bar with the drawer button, the title and the actions, a body that
// a pull past its top refreshes, and the drawer.
class SelectEnvironmentScaffold final : public QWidget {
    Q_OBJECT

public:
    struct Parts {
        std::function<void()> onRefresh;
        std::vector<QWidget *> actionButtons;
        QWidget *drawerButton = nullptr;
        std::function<void(bool open)> onDrawerChanged;
    };

    explicit SelectEnvironmentScaffold(Parts parts, QWidget *parent = nullptr);

    // Replaces the body.
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *drawer() const { return m_drawer; }
    void setDrawerOpen(bool open);

    // Each element at most 450 pixels wide, with side margins only in the narrow layout.
    static QWidget *withPadding(QWidget *element, QWidget *context);

    // The pull that counts as a refresh, in pixels.
    static constexpr int pullDistance = 80;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Parts m_parts;
    QScrollArea *m_scroll;
    QWidget *m_body = nullptr;
    QWidget *m_drawer;
    std::optional<int> m_pullStart;
};

class SelectEnvironmentPage final : public QWidget {
    Q_OBJECT

public:
    using Confirm = std::function<void(QWidget *context, const api::SessionModel &model)>;

    explicit SelectEnvironmentPage(Confirm onConnect, SelectEnvironmentOperations operations = {},
                                   QWidget *parent = nullptr);
    ~SelectEnvironmentPage() override;

    SelectEnvironmentModel *model() const { return m_model; }
    SelectEnvironmentScaffold *scaffold() const { return m_scaffold; }
    const api::OrganisationInfo &organisationInfo() const { return m_organisationInfo; }

    // The toggle of the app bar: writes the inverse filter, then applies it and fetches.
    QCoro::Task<void> togglePreferredOnly();

Q_SIGNALS:
    // After every rebuild of the view.
    void rebuilt();

private:
    QCoro::Task<void> initSession();
    QCoro::Task<void> readPreferenceAndApply();
    void setPreferredOnly(bool value);
    void sessionChanged(const api::SessionModel &session);
    void setSession(const api::SessionModel &session);
    void onModelChanged();
    void rebuild();
    QWidget *buildView();
    QWidget *connectToApplication(const api::RegisteredApplication &application);
    // `element` in a row, with the model's error button beside it when there is an error.
    QWidget *rowWithError(QWidget *element, const QString &name);
    QWidget *buildError(const meta::FailurePtr &failure);

    Confirm m_onConnect;
    SelectEnvironmentOperations m_operations;
    SelectEnvironmentModel *m_model = nullptr;
    SelectEnvironmentScaffold *m_scaffold;
    api::OrganisationInfo m_organisationInfo;
    widgets::IconButton *m_toggleButton = nullptr;
    bool m_drawerOpen = false;
    bool m_disposed = false;
};

} // namespace shell
