#pragma once

// "New Miravolt Account": first name, last name and e-mail of a new account of the
// organisation; "Save" creates it, closes the page and opens the organisation's users again.
// The rules live in NewMiravoltAccountState.

#include "admin/organisation_admin_state.h"

#include <QCoroTask>
#include <QWidget>

namespace form {
class CustomFormTextField;
}

namespace admin {

class AccountSaveControl;

class NewMiravoltAccountPage final : public QWidget {
    Q_OBJECT
public:
    explicit NewMiravoltAccountPage(OrganisationAdminServices services = OrganisationAdminServices::defaults(),
                                    QWidget *parent = nullptr);

    NewMiravoltAccountState &state() { return *m_state; }
    AccountSaveControl *saveControl() const { return m_save; }
    // "First Name", "Last Name", "Email (Miravolt Account / Username)".
    const QList<form::CustomFormTextField *> &fields() const { return m_fields; }

    QCoro::Task<void> save();

private:
    void refresh();

    NewMiravoltAccountState *m_state;
    AccountSaveControl *m_save = nullptr;
    QList<form::CustomFormTextField *> m_fields;
};

} // namespace admin
