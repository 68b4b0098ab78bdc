#pragma once

// "Grant an Agent access to organisation": the profile's organisation (read-only), the agent's
// user name and one of three roles; "Save" grants access and closes the page. The rules live in
// UserGrantState.

#include "admin/organisation_admin_state.h"

#include <QCoroTask>
#include <QWidget>

class QRadioButton;

namespace form {
class CustomFormTextField;
}

namespace admin {

class AccountSaveControl;

// One dense role tile: a radio button, then the role's text. A press on the tile elsewhere
// toggles the role.
class RoleTile final : public QWidget {
    Q_OBJECT
public:
    RoleTile(api::Role role, QWidget *parent = nullptr);
    QRadioButton *radio() const { return m_radio; }
    api::Role role() const { return m_role; }

Q_SIGNALS:
    void tileTapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    api::Role m_role;
    QRadioButton *m_radio;
};

class UserGrantPage final : public QWidget {
    Q_OBJECT
public:
    explicit UserGrantPage(OrganisationAdminServices services = OrganisationAdminServices::defaults(),
                           QWidget *parent = nullptr);

    UserGrantState &state() { return *m_state; }
    AccountSaveControl *saveControl() const { return m_save; }
    form::CustomFormTextField *organisationField() const { return m_organisation; }
    form::CustomFormTextField *emailField() const { return m_email; }
    const QList<RoleTile *> &roleTiles() const { return m_tiles; }

    // Sends the grant; on success the page closes with the server's answer as its result.
    QCoro::Task<void> save();
    // The answer of the grant that closed the page; none before.
    const std::optional<QString> &result() const { return m_result; }

Q_SIGNALS:
    // The page's result, just before it closes: the server's answer text, unchanged.
    void granted(const QString &answer);

private:
    void refresh();

    UserGrantState *m_state;
    std::optional<QString> m_result;
    AccountSaveControl *m_save = nullptr;
    form::CustomFormTextField *m_organisation = nullptr;
    form::CustomFormTextField *m_email = nullptr;
    QList<RoleTile *> m_tiles;
};

} // namespace admin
