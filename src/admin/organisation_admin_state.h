#pragma once

// The rules of organisation administration, without a display: the administration page's
// picture change, the organisation user list (its enabled filter, text filter, agents, role
// and enabled changes, selection), the new account form and the agent grant form. Every call
// to the services tier goes through OrganisationAdminServices, which tests answer by hand.

#include "api/http/empty_response.h"
#include "api/http/organisation_info.h"
#include "api/http/profile_info.h"
#include "api/http/role.h"
#include "api/http/user.h"
#include "meta/results/result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace admin {

struct OrganisationAdminServices {
    std::function<QCoro::Task<meta::Result<std::vector<api::User>>>(QString organisationId)> getUsers;
    std::function<QCoro::Task<meta::Result<api::EmptyResponse>>(QString userId, bool disabled)> setDisabled;
    std::function<QCoro::Task<meta::Result<api::EmptyResponse>>(QString userId, api::Role role, bool agent)> setRole;
    std::function<QCoro::Task<meta::Result<api::User>>(QString userName, QString firstName, QString lastName)> addUser;
    std::function<QCoro::Task<meta::Result<QString>>(QString user, QString organisationId, api::Role role)> grant;
    std::function<QCoro::Task<meta::Result<api::EmptyResponse>>(QString avatar)> updateImage;
    // The chosen picture file's bytes; none when the choice was cancelled.
    std::function<QCoro::Task<std::optional<QByteArray>>(QWidget *context)> choosePicture;
    // The JPEG of a picture in base64, none for bytes that are no image.
    std::function<std::optional<QString>(const QByteArray &)> encodePicture;
    // The organisation of the database selected in the API session (empty texts without one).
    std::function<QString()> databaseOrganisationId;
    std::function<QString()> databaseOrganisationName;
    std::function<std::optional<api::ProfileInfo>()> profile;
    std::function<std::optional<QString>()> makerOrganisationId;
    std::function<bool()> isOrganisationAdmin;
    // Posts an error notification, shown on the page's notification scope.
    std::function<void(meta::FailurePtr)> postError;

    static OrganisationAdminServices defaults();
};

// The text of a failure a page shows: the message of an error or, for a service error without
// one, its raw response text; none when there is no text.
std::optional<QString> failureText(const meta::FailurePtr &failure);

// The administration page's state: the organisation shown and the busy flag of a picture change.
class ServicesAdministrationState final : public QObject {
    Q_OBJECT
public:
    explicit ServicesAdministrationState(OrganisationAdminServices services = OrganisationAdminServices::defaults(),
                                         QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    const api::OrganisationInfo &organisationInfo() const { return m_info; }
    bool pictureButtonsVisible() const { return m_services.isOrganisationAdmin(); }
    QString title() const { return m_services.databaseOrganisationName(); }

    // "Update picture": nothing while busy; else busy until the choice, the encoding and the
    // request have ended.
    QCoro::Task<void> updatePicture(QWidget *context);
    // "Remove": nothing while busy; sends the empty picture without becoming busy.
    QCoro::Task<void> removePicture();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> send(QString avatar);
    void setBusy(bool busy);

    OrganisationAdminServices m_services;
    api::OrganisationInfo m_info;
    bool m_busy = false;
};

// The tri-state enabled filter of the user list: only enabled (true), only disabled (false) or
// all (none). A tap goes checked → mixed → unchecked → checked.
std::optional<bool> nextEnabledFilter(std::optional<bool> filter);
std::vector<api::User> usersByEnabledFilter(const std::vector<api::User> &users, std::optional<bool> filter);
// The texts the filter box matches a row on: display name, user name, organisation name and
// the role's text.
QStringList userSearchTexts(const api::User &user, bool inMakerOrganisation);
bool userMatchesFilter(const api::User &user, const QString &filter, bool inMakerOrganisation);

// The organisation user list's state.
class LicenceManagementState final : public QObject {
    Q_OBJECT
public:
    explicit LicenceManagementState(OrganisationAdminServices services = OrganisationAdminServices::defaults(),
                                    QObject *parent = nullptr);

    // Absent while a full reload waits for the server.
    const std::optional<std::vector<api::User>> &loadedUsers() const { return m_loaded; }
    // The loaded users that pass the enabled filter and the text filter, in the loaded order.
    const std::vector<api::User> &shownUsers() const { return m_shown; }
    // The app bar's filter box and two buttons show while the enabled filter leaves a user.
    bool appBarActionsVisible() const { return !m_enabledFiltered.empty(); }
    std::optional<bool> enabledFilter() const { return m_enabledFilter; }
    const QString &textFilter() const { return m_textFilter; }

    bool isAgent(const api::User &user) const;
    bool inMakerOrganisation() const;
    // A role drop-down shows unless the staff test holds; it can be changed for modifiable roles.
    bool showsRoleControl(const api::User &user) const;
    bool canChangeRole(const api::User &user) const;
    QString roleText(api::Role role) const;
    // Only a member's enabled box can be changed.
    bool canChangeEnabled(const api::User &user) const { return !isAgent(user); }

    QCoro::Task<void> reload();
    void tapEnabledFilter();
    void setTextFilter(const QString &text);
    QCoro::Task<void> setEnabled(QString userId, bool enabled);
    QCoro::Task<void> setRole(QString userId, std::optional<api::Role> role);

    // A negative row clears the selection; the selection follows the user's id.
    void changeSelectedRow(int row);
    bool isRowSelected(int row) const;
    const std::optional<QString> &selectedUserId() const { return m_selectedId; }

Q_SIGNALS:
    void changed();

private:
    void applyFilters();
    const api::User *loadedUser(const QString &id) const;
    void post(const meta::FailurePtr &failure) const;

    OrganisationAdminServices m_services;
    std::optional<std::vector<api::User>> m_loaded = std::vector<api::User>();
    std::vector<api::User> m_enabledFiltered;
    std::vector<api::User> m_shown;
    std::optional<bool> m_enabledFilter = true;
    QString m_textFilter;
    std::optional<QString> m_selectedId;
    int m_reloads = 0;
};

// The new account form: complete when the three fields hold text (blanks count).
class NewMiravoltAccountState final : public QObject {
    Q_OBJECT
public:
    explicit NewMiravoltAccountState(OrganisationAdminServices services = OrganisationAdminServices::defaults(),
                                     QObject *parent = nullptr);

    std::optional<QString> firstName, lastName, email;
    bool isBusy() const { return m_busy; }
    bool canSubmit() const;
    // "Save" is enabled while the form is complete and no request runs.
    bool saveEnabled() const { return canSubmit() && !m_busy; }
    QString saveToolTip() const;
    void setField(std::optional<QString> NewMiravoltAccountState::*field, const QString &text);

    // The created user, or the failure to show in the error dialog.
    QCoro::Task<meta::Result<api::User>> submit();

Q_SIGNALS:
    void changed();

private:
    OrganisationAdminServices m_services;
    bool m_busy = false;
};

// The grant form: the profile's organisation, a user name and one of three roles.
class UserGrantState final : public QObject {
    Q_OBJECT
public:
    explicit UserGrantState(OrganisationAdminServices services = OrganisationAdminServices::defaults(),
                            QObject *parent = nullptr);

    // "IT Administrator", "Administrator", "User", in this order.
    static const std::vector<api::Role> &roleChoices();

    QString organisationName() const;
    const std::optional<QString> &username() const { return m_username; }
    const std::optional<api::Role> &role() const { return m_role; }
    bool isBusy() const { return m_busy; }
    bool canSubmit() const;
    bool saveEnabled() const { return canSubmit() && !m_busy; }
    QString saveToolTip() const;

    void setUsername(const QString &text);
    // The radio button: the role becomes the chosen one.
    void chooseRole(api::Role role);
    // The tile: the chosen role is cleared, another one chosen.
    void toggleRole(api::Role role);

    // The server's answer, or the failure to show; refused when the profile's organisation is
    // not the one of the connected database.
    QCoro::Task<meta::Result<QString>> submit();

Q_SIGNALS:
    void changed();

private:
    OrganisationAdminServices m_services;
    QString m_organisationId;
    std::optional<QString> m_username;
    std::optional<api::Role> m_role;
    bool m_busy = false;
};

} // namespace admin
