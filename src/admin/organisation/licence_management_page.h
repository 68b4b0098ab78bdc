#pragma once

// "Organisation Users": the organisation's users and agents in a table with their role
// drop-downs and enabled boxes, the tri-state enabled filter in the header, the text filter
// and the buttons to the grant and new account pages. The rules live in LicenceManagementState.

#include "admin/organisation_admin_state.h"

#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QStackedLayout;

namespace lists {
class RefreshableObjectList;
class RefreshableObjectListLoading;
}
namespace lists::datatable {
class CustomDataTable;
}

namespace admin {

class LicenceManagementPage final : public QWidget {
    Q_OBJECT
public:
    explicit LicenceManagementPage(OrganisationAdminServices services = OrganisationAdminServices::defaults(),
                                   QWidget *parent = nullptr);

    LicenceManagementState &state() { return *m_state; }
    lists::datatable::CustomDataTable *table() const { return m_table; }
    QLineEdit *filterBox() const { return m_filter; }
    QAbstractButton *grantButton() const { return m_grant; }
    QAbstractButton *newAccountButton() const { return m_newAccount; }
    // The header's tri-state box of the Enabled column.
    QCheckBox *enabledHeaderBox() const;
    // Shown in the table's place while a full reload waits for the server.
    lists::RefreshableObjectListLoading *loadingView() const { return m_loading; }

protected:
    // Shown again (its tab chosen again, or opened again after a new account): reloads.
    void showEvent(QShowEvent *event) override;

private:
    void rebuildTable();
    void refreshActions();
    void showLoadingWhileReloading();
    QWidget *userCell(const api::User &user, QWidget *parent) const;
    QWidget *roleCell(const api::User &user, QWidget *parent);
    QWidget *enabledCell(const api::User &user, QWidget *parent);
    QWidget *enabledHeader(QWidget *parent);

    LicenceManagementState *m_state;
    lists::RefreshableObjectList *m_list = nullptr;
    lists::datatable::CustomDataTable *m_table = nullptr;
    lists::RefreshableObjectListLoading *m_loading = nullptr;
    QStackedLayout *m_layers = nullptr;
    QLineEdit *m_filter = nullptr;
    QAbstractButton *m_grant = nullptr;
    QAbstractButton *m_newAccount = nullptr;
    QCheckBox *m_enabledFilter = nullptr;
    bool m_shownBefore = false;
};

} // namespace admin
