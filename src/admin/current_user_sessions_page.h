#pragma once

// "Current User Sessions": the services tier's sessions of the connected application instance
// (user, application, database, device), the user's own marked " (You)", and a "LOGOUT" on every
// other one that ends it after "Logout this session?". What it shows comes from
// CurrentUserSessionsState and the rules in user_sessions_rules.h.

#include "admin/user_sessions_rules.h"

#include <QCoroTask>
#include <QWidget>

class QAbstractButton;

namespace lists {
class RefreshableObjectList;
}
namespace lists::datatable {
class CustomDataTable;
}

namespace admin {

class CurrentUserSessionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit CurrentUserSessionsPage(UserSessionsServices services = UserSessionsServices::defaults(),
                                     QWidget *parent = nullptr);

    CurrentUserSessionsState &state() { return *m_state; }
    lists::datatable::CustomDataTable *table() const { return m_table; }
    lists::RefreshableObjectList *list() const { return m_list; }
    QAbstractButton *refreshButton() const { return m_refresh; }
    // The text of a cell of the listed rows ("User" gives its first line, "Database" the
    // connection or the empty text).
    QString cellText(int row, int column) const;

    // The row's "LOGOUT": the confirmation dialog for another session, nothing for the own one.
    void logoutPressed(int row);

private:
    void rebuildTable();
    QWidget *userCell(int row, QWidget *parent) const;
    QWidget *logoutButton(int row, QWidget *parent);
    QCoro::Task<void> showLogoutDialog(UserSessionPtr session);

    CurrentUserSessionsState *m_state;
    lists::RefreshableObjectList *m_list = nullptr;
    lists::datatable::CustomDataTable *m_table = nullptr;
    QAbstractButton *m_refresh = nullptr;
};

} // namespace admin
