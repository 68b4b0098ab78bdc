#pragma once

// "Connect Microsoft Login Provider": the organisation's Microsoft (Azure) tenant ids, one a
// line in one text box, and the check button that submits the edited list while it differs
// from the loaded one. What it shows comes from TenantIdsState (tenant_ids_rules.h).

#include "admin/tenant_ids_rules.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace form {
class SimpleTextEditingInput;
}
namespace lists {
class RefreshableObjectList;
}

namespace admin {

class ManageAzureTenantIdPage final : public QWidget {
    Q_OBJECT
public:
    explicit ManageAzureTenantIdPage(TenantIdsServices services = TenantIdsServices::defaults(),
                                     QWidget *parent = nullptr);

    TenantIdsState &state() { return *m_state; }
    lists::RefreshableObjectList *list() const { return m_list; }
    QAbstractButton *submitButton() const { return m_submit; }
    // The text box; null while the tenant ids are being loaded the first time.
    form::SimpleTextEditingInput *textInput() const { return m_input; }

private:
    void stateChanged();
    void showField();
    void unfocusTextField();

    TenantIdsState *m_state;
    lists::RefreshableObjectList *m_list = nullptr;
    QAbstractButton *m_submit = nullptr;
    QPointer<form::SimpleTextEditingInput> m_input;
};

// The tenant identifiers page by the name the administration page knows it.
using TenantIdsPage = ManageAzureTenantIdPage;

// Opens the page on the route "/azure_id_settings" titled "Microsoft Login Provider".
QCoro::Task<void> showManageAzureTenantIdPage(QWidget *context);

} // namespace admin
