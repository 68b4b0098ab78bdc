#pragma once

// "User Management": the organisation of the connected database with its picture, the picture
// buttons for organisation administrators, and the entries to the organisation's users, its
// Microsoft login provider and the current user sessions. The rules live in
// ServicesAdministrationState.

#include "admin/organisation_admin_state.h"

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace widgets {
class OrganisationValue;
class WithOrganisationAvatarSliverAppBar;
} // namespace widgets

namespace admin {

class ServicesAdministrationPage final : public QWidget {
    Q_OBJECT
public:
    explicit ServicesAdministrationPage(OrganisationAdminServices services = OrganisationAdminServices::defaults(),
                                        QWidget *parent = nullptr);

    ServicesAdministrationState &state() { return *m_state; }
    QLabel *title() const { return m_title; }
    QAbstractButton *updateButton() const { return m_update; }
    QAbstractButton *removeButton() const { return m_remove; }
    widgets::OrganisationValue *organisation() const { return m_organisation; }
    widgets::WithOrganisationAvatarSliverAppBar *organisationView() const { return m_view; }
    QWidget *busyOverlay() const { return m_overlay; }

private:
    void refresh();

    ServicesAdministrationState *m_state;
    widgets::OrganisationValue *m_organisation;
    QLabel *m_title = nullptr;
    QAbstractButton *m_update = nullptr;
    QAbstractButton *m_remove = nullptr;
    widgets::WithOrganisationAvatarSliverAppBar *m_view = nullptr;
    QWidget *m_overlay = nullptr;
};

// A list tile of the administration page: the icon (20), the caption and a chevron.
QAbstractButton *administrationEntry(char32_t icon, bool regular, const QString &caption, std::function<void()> onTap,
                                     QWidget *parent);

} // namespace admin
