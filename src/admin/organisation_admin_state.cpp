/*
 * Holds the rules behind the organisation administration pages: changing the organisation's
 * picture, filtering and editing its users, creating an account and granting access. Each state
 * object gets its outside actions as functions in an OrganisationAdminServices, and defaults()
 * binds these to the session store and the services requests. Actions are coroutines that call
 * such a function, wait, check through a QPointer that the state still exists, and only then store
 * the result and emit changed. The views read the state again on that signal. In the user list a
 * successful edit is followed by a reload instead of a local change.
 */
#include "admin/organisation_admin_state.h"

#include "api/http/organisation_admin_requests.h"
#include "admin/profile/profile_picture.h"

#include "api/session/deployment_configuration.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/miravolt_services_client.h"
#include "api/signin/session_roles.h"
#include "api/signin/session_store.h"
#include "meta/results/err.h"
#include "meta/results/http_service_error.h"
#include "meta/settings/unknown_error_notification.h"

#include <QFile>
#include <QPointer>

#include <exception>

namespace admin {

namespace {

// Sends the request `make` builds through the session store's services client.
template <typename Response, typename Make>
QCoro::Task<meta::Result<Response>> callServices(Make make)
{
    // The client is a local of this coroutine and so lives through the wait below. Without a
    // services session the caller gets a failure result, not an exception.
    const std::optional<api::MiravoltServicesClient> client = api::sessionStore().model().servicesClient();
    if (!client)
        co_return meta::Result<Response>(
            meta::Err(meta::ErrStatusCode::failed_precondition, "There is no services session."));
    const auto request = [make](const api::MiravoltServicesSession &) { return make(); };
    co_return co_await client->call(request);
}

// A cancelled dialog gives nullopt, while an unreadable file throws, so updatePicture() can stay
// silent for the first and report the second. An empty file is neither: it gives empty bytes.
QCoro::Task<std::optional<QByteArray>> choosePictureFile(QWidget *context)
{
    QCoro::Task<std::optional<QString>> choosing = chooseFileDesktop(context);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path)
        co_return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("The picture file cannot be read.");
    co_return file.readAll();
}

meta::FailurePtr invalidArgument(const QString &text)
{
    return std::make_shared<meta::Err>(meta::ErrStatusCode::invalid_argument, text.toStdString());
}

} // namespace

// The functions look up the session when they are called, not when they are bound, so one set of
// services follows a later change of session or database.
OrganisationAdminServices OrganisationAdminServices::defaults()
{
    OrganisationAdminServices services;
    services.getUsers = [](QString organisationId) {
        return callServices<std::vector<api::User>>([organisationId] { return api::GetUsersRequest(organisationId); });
    };
    services.setDisabled = [](QString userId, bool disabled) {
        return callServices<api::EmptyResponse>(
            [userId, disabled] { return api::SetIfDisabledUserRequest(userId, disabled); });
    };
    // Agents and the organisation's own users have separate endpoints; the caller decides which
    // applies, see isAgent().
    services.setRole = [](QString userId, api::Role role, bool agent) -> QCoro::Task<meta::Result<api::EmptyResponse>> {
        if (agent)
            return callServices<api::EmptyResponse>([userId, role] { return api::SetAgentRoleRequest(userId, role); });
        return callServices<api::EmptyResponse>([userId, role] { return api::SetUserRoleRequest(role, userId); });
    };
    services.addUser = [](QString userName, QString firstName, QString lastName) {
        return callServices<api::User>(
            [userName, firstName, lastName] { return api::AddUserRequest(userName, firstName, lastName); });
    };
    services.grant = [](QString user, QString organisationId, api::Role role) {
        return callServices<QString>([user, organisationId, role] {
            return api::GrantUserAccessToOrganisationRequest(user, organisationId, role);
        });
    };
    services.updateImage = [](QString avatar) {
        return callServices<api::EmptyResponse>([avatar] { return api::UpdateOrganisationImageRequest(avatar); });
    };
    services.choosePicture = &choosePictureFile;
    services.encodePicture = &getBase64EncodedResizedImageString;
    // Without a session or a connected database the id is the empty text, and callers have to
    // treat that as "no organisation".
    services.databaseOrganisationId = [] {
        const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
        return session && session->database() ? QString::fromStdString(session->database()->organisationId) : QString();
    };
    services.databaseOrganisationName = [] {
        const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
        return session && session->database() ? QString::fromStdString(session->database()->organisationName)
                                              : QString();
    };
    services.profile = []() -> std::optional<api::ProfileInfo> {
        const std::optional<api::MiravoltServicesSession> &session = api::sessionStore().model().servicesSession();
        if (!session)
            return std::nullopt;
        return session->profile();
    };
    services.makerOrganisationId = [] { return api::DeploymentConfiguration::current().makerOrganisationId(); };
    services.isOrganisationAdmin = &api::isOrganisationAdmin;
    services.postError = [](meta::FailurePtr error) {
        meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(std::move(error));
        notification.alwaysShow = true;
        meta::sendNotification(notification);
    };
    return services;
}

// Takes the failure's message first and falls back to the raw text of an HTTP error: an empty
// message with the raw text "Locked" gives "Locked". If both are empty the result is nullopt,
// never an empty text.
std::optional<QString> failureText(const meta::FailurePtr &failure)
{
    if (!failure)
        return std::nullopt;
    std::optional<std::string> text = failure->message();
    if ((!text || text->empty()))
        if (const auto *http = dynamic_cast<const meta::HttpServiceError *>(failure.get()))
            text = http->raw();
    if (!text || text->empty())
        return std::nullopt;
    return QString::fromStdString(*text);
}

// The administration page.

ServicesAdministrationState::ServicesAdministrationState(OrganisationAdminServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // Read once, so id and name stay those of the database connected at construction.
    m_info.id = m_services.databaseOrganisationId().toStdString();
    m_info.name = m_services.databaseOrganisationName().toStdString();
}

// Emits even if the flag does not change. Other fields have to be set before the call so that
// listeners see them together with the new flag.
void ServicesAdministrationState::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT changed();
}

QCoro::Task<void> ServicesAdministrationState::updatePicture(QWidget *context)
{
    // A second call while one is running ends at once, so only one file dialog is opened by this
    // state.
    if (m_busy)
        co_return;
    QPointer<ServicesAdministrationState> self(this);
    setBusy(true);
    std::optional<QString> avatar;
    bool failed = false;
    try {
        // The function is copied into the coroutine, which keeps it alive through the wait even if
        // the state and its services are deleted meanwhile. The other actions do the same with
        // theirs.
        const auto choose = m_services.choosePicture;
        const std::optional<QByteArray> bytes = co_await choose(context);
        if (!self)
            co_return;
        // With a cancelled dialog, or a picture that cannot be encoded, avatar stays unset and the
        // action ends below without a notification.
        if (bytes) {
            if (const std::optional<QString> base64 = m_services.encodePicture(*bytes))
                avatar = jpegDataUrl(*base64);
        }
    } catch (const std::exception &) {
        // Only noted here, because the exception can arrive after the state was deleted; the
        // QPointer test that follows has to come before any use of a member.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        setBusy(false);
        m_services.postError(invalidArgument(QStringLiteral("Failed to set image")));
        co_return;
    }
    if (!avatar) {
        setBusy(false);
        co_return;
    }
    // Still busy at this point; send() clears the flag once the answer is in.
    co_await send(*avatar);
}

QCoro::Task<void> ServicesAdministrationState::removePicture()
{
    if (m_busy)
        co_return;
    co_await send(QString());
}

// The common last step of setting and removing a picture; an empty avatar removes it. The text is
// taken by value because it is needed again after the wait.
QCoro::Task<void> ServicesAdministrationState::send(QString avatar)
{
    QPointer<ServicesAdministrationState> self(this);
    const auto update = m_services.updateImage;
    const meta::Result<api::EmptyResponse> result = co_await update(avatar);
    if (!self)
        co_return;
    if (result.isFailure()) {
        m_services.postError(result.error());
    } else {
        // The picture just sent becomes the shown one without asking the server again. On a
        // failure the old one stays. Both happen before setBusy(), whose signal makes the views
        // read it.
        m_info.avatar = avatar.toStdString();
    }
    setBusy(false);
}

// The user list.

std::optional<bool> nextEnabledFilter(std::optional<bool> filter)
{
    // The filter cycles from everyone to disabled only, to enabled only and back to everyone.
    // Comparing an empty optional with true gives false, so "everyone" falls through to the next
    // test.
    if (filter == true)
        return std::nullopt;
    // Tests for an empty optional, not for the value false.
    if (!filter)
        return false;
    return true;
}

std::vector<api::User> usersByEnabledFilter(const std::vector<api::User> &users, std::optional<bool> filter)
{
    std::vector<api::User> kept;
    // The filter states "enabled" and the user "disabled", so unequal values match: with filter
    // true a user with disabled false is kept, and one with disabled true is dropped.
    for (const api::User &user : users)
        if (!filter || user.disabled != *filter)
            kept.push_back(user);
    return kept;
}

QStringList userSearchTexts(const api::User &user, bool inMakerOrganisation)
{
    return {QString::fromStdString(user.displayName), QString::fromStdString(user.username),
            QString::fromStdString(user.organisationName),
            QString::fromStdString(api::roleDisplayName(user.role, inMakerOrganisation))};
}

// Blank input matches everyone. Otherwise one single text has to contain the trimmed input,
// ignoring case: " ann " finds "Joanna", but input that spans the display name and the username
// finds nothing.
bool userMatchesFilter(const api::User &user, const QString &filter, bool inMakerOrganisation)
{
    const QString wanted = filter.trimmed();
    if (wanted.isEmpty())
        return true;
    for (const QString &text : userSearchTexts(user, inMakerOrganisation))
        if (text.contains(wanted, Qt::CaseInsensitive))
            return true;
    return false;
}

LicenceManagementState::LicenceManagementState(OrganisationAdminServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
}

// Whoever belongs to another organisation than the connected database's is an agent. With no
// database the id is empty, so each user who has an organisation counts as one.
bool LicenceManagementState::isAgent(const api::User &user) const
{
    return QString::fromStdString(user.organisationId) != m_services.databaseOrganisationId();
}

bool LicenceManagementState::inMakerOrganisation() const
{
    const std::optional<QString> maker = m_services.makerOrganisationId();
    // The test for an empty id matters: with no maker id and no database, two empty texts would
    // otherwise compare equal.
    return maker && !maker->isEmpty() && *maker == m_services.databaseOrganisationId();
}

bool LicenceManagementState::showsRoleControl(const api::User &user) const
{
    return !api::isStaffRole(user.role, inMakerOrganisation());
}

bool LicenceManagementState::canChangeRole(const api::User &user) const
{
    // Both must hold: the role is not a staff role for this organisation, and it is one that may
    // be modified at all.
    return showsRoleControl(user) && api::canModifyRole(user.role);
}

QString LicenceManagementState::roleText(api::Role role) const
{
    return QString::fromStdString(api::roleDisplayName(role, inMakerOrganisation()));
}

// A failure without any text is dropped silently. The others are wrapped as an invalid argument
// that carries just the text.
void LicenceManagementState::post(const meta::FailurePtr &failure) const
{
    if (const std::optional<QString> text = failureText(failure))
        m_services.postError(invalidArgument(*text));
}

QCoro::Task<void> LicenceManagementState::reload()
{
    QPointer<LicenceManagementState> self(this);
    // Numbers this call so that late answers can be told apart. If calls 4 and 5 overlap, the
    // counter is 5 when the answer to 4 arrives, and that answer is ignored.
    const int reload = ++m_reloads;
    // An unset list means "loading". Until the answer is in, loadedUser() finds nobody, so edits
    // end without effect, while the rows shown before stay in m_shown.
    m_loaded.reset();
    Q_EMIT changed();
    const auto get = m_services.getUsers;
    const meta::Result<std::vector<api::User>> answer = co_await get(m_services.databaseOrganisationId());
    // A later reload's answer wins.
    if (!self || reload != m_reloads)
        co_return;
    if (answer.isFailure()) {
        post(answer.error());
        // A failed load ends as an empty list, not an unset one; otherwise the state would look as
        // if it were still loading.
        m_loaded = std::vector<api::User>();
    } else {
        m_loaded = answer.value() ? *answer.value() : std::vector<api::User>();
    }
    applyFilters();
}

// Rebuilds both lists from the loaded users, first by enabled state and then by text, and is the
// one place that fills m_shown. It has to run after each change of the users or of a filter. The
// selection is kept by id and is not touched, so a user hidden by a filter is selected again on
// reappearing.
void LicenceManagementState::applyFilters()
{
    m_enabledFiltered = usersByEnabledFilter(m_loaded ? *m_loaded : std::vector<api::User>(), m_enabledFilter);
    m_shown.clear();
    const bool maker = inMakerOrganisation();
    for (const api::User &user : m_enabledFiltered)
        if (userMatchesFilter(user, m_textFilter, maker))
            m_shown.push_back(user);
    Q_EMIT changed();
}

void LicenceManagementState::tapEnabledFilter()
{
    m_enabledFilter = nextEnabledFilter(m_enabledFilter);
    applyFilters();
}

void LicenceManagementState::setTextFilter(const QString &text)
{
    // Setting the same text again neither filters nor emits.
    if (text == m_textFilter)
        return;
    m_textFilter = text;
    applyFilters();
}

// The pointer leads into m_loaded and is invalid after the next reload, so callers must not use it
// after a co_await.
const api::User *LicenceManagementState::loadedUser(const QString &id) const
{
    if (!m_loaded)
        return nullptr;
    for (const api::User &user : *m_loaded)
        if (QString::fromStdString(user.id) == id)
            return &user;
    return nullptr;
}

QCoro::Task<void> LicenceManagementState::setEnabled(QString userId, bool enabled)
{
    const api::User *user = loadedUser(userId);
    if (!user || !canChangeEnabled(*user))
        co_return;
    QPointer<LicenceManagementState> self(this);
    const auto set = m_services.setDisabled;
    // The service takes "disabled", hence the inversion: enabling a user sends false.
    const meta::Result<api::EmptyResponse> result = co_await set(userId, !enabled);
    if (!self)
        co_return;
    if (result.isFailure()) {
        post(result.error());
        // The box shows the last loaded state again.
        Q_EMIT changed();
        co_return;
    }
    // The list is fetched again, so the rows show what the server stored.
    co_await reload();
}

QCoro::Task<void> LicenceManagementState::setRole(QString userId, std::optional<api::Role> role)
{
    const api::User *user = loadedUser(userId);
    // The user's current role and the new one must both be modifiable. A missing role, an unknown
    // user or a refused change ends here without a message.
    if (!role || !user || !canChangeRole(*user) || !api::canModifyRole(*role))
        co_return;
    QPointer<LicenceManagementState> self(this);
    // Worked out before the wait, because a reload in the meantime would leave the user pointer
    // dangling.
    const bool agent = isAgent(*user);
    const auto set = m_services.setRole;
    const meta::Result<api::EmptyResponse> result = co_await set(userId, *role, agent);
    if (!self)
        co_return;
    if (result.isFailure()) {
        post(result.error());
        Q_EMIT changed();
        co_return;
    }
    co_await reload();
}

// Rows index m_shown, but the user's id is what gets stored, so the selection survives filtering
// and reloading. A negative row clears it, and a row past the end leaves it as it was.
void LicenceManagementState::changeSelectedRow(int row)
{
    if (row < 0) {
        m_selectedId.reset();
        return;
    }
    if (std::size_t(row) >= m_shown.size())
        return;
    const QString id = QString::fromStdString(m_shown[std::size_t(row)].id);
    // Selecting the same user again emits nothing, so a view that sets its row again on changed
    // does not loop.
    if (m_selectedId == id)
        return;
    m_selectedId = id;
    Q_EMIT changed();
}

bool LicenceManagementState::isRowSelected(int row) const
{
    // The range tests have to come before the index, since a view may ask about a row that a
    // filter has just removed.
    return row >= 0 && std::size_t(row) < m_shown.size() && m_selectedId &&
           QString::fromStdString(m_shown[std::size_t(row)].id) == *m_selectedId;
}

// The new account form.

namespace {

// Nothing is trimmed, so a text of spaces counts as filled.
bool filled(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

const QString fillOutTheForm = QStringLiteral("Please fill out the form");

} // namespace

NewMiravoltAccountState::NewMiravoltAccountState(OrganisationAdminServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
}

bool NewMiravoltAccountState::canSubmit() const
{
    return filled(firstName) && filled(lastName) && filled(email);
}

QString NewMiravoltAccountState::saveToolTip() const
{
    return canSubmit() ? QString() : fillOutTheForm;
}

// The member pointer picks the field to set, so one setter serves all the form's text fields and
// each edit emits changed.
void NewMiravoltAccountState::setField(std::optional<QString> NewMiravoltAccountState::*field, const QString &text)
{
    this->*field = text;
    Q_EMIT changed();
}

QCoro::Task<meta::Result<api::User>> NewMiravoltAccountState::submit()
{
    // The form is tested again here, so calling submit() directly cannot send an incomplete one.
    if (!saveEnabled())
        co_return meta::Result<api::User>(meta::Err(meta::ErrStatusCode::failed_precondition, "The form is not complete."));
    QPointer<NewMiravoltAccountState> self(this);
    m_busy = true;
    Q_EMIT changed();
    const auto add = m_services.addUser;
    // The email is sent as the new account's user name.
    meta::Result<api::User> result = co_await add(*email, *firstName, *lastName);
    // Only clearing the busy flag needs the state. The result is local, so the caller gets it even
    // if the form is gone.
    if (self) {
        m_busy = false;
        Q_EMIT changed();
    }
    co_return result;
}

// The grant form.

UserGrantState::UserGrantState(OrganisationAdminServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // Without a profile the organisation id stays empty, and canSubmit() then refuses the form
    // whatever is filled in.
    if (const std::optional<api::ProfileInfo> profile = m_services.profile())
        m_organisationId = QString::fromStdString(profile->organisationId);
}

// The order here is the order in which the page lists its tiles.
const std::vector<api::Role> &UserGrantState::roleChoices()
{
    static const std::vector<api::Role> roles{api::Role::Customer_IT_Administrator, api::Role::Customer_Administrator,
                                              api::Role::Customer};
    return roles;
}

QString UserGrantState::organisationName() const
{
    const std::optional<api::ProfileInfo> profile = m_services.profile();
    return profile ? QString::fromStdString(profile->organisationName) : QString();
}

bool UserGrantState::canSubmit() const
{
    return filled(m_username) && !m_organisationId.isEmpty() && m_role.has_value();
}

QString UserGrantState::saveToolTip() const
{
    return canSubmit() ? QString() : fillOutTheForm;
}

void UserGrantState::setUsername(const QString &text)
{
    m_username = text;
    Q_EMIT changed();
}

// Emits even if the role is already chosen; the page relies on this to check a radio button again
// that a click has just unchecked.
void UserGrantState::chooseRole(api::Role role)
{
    m_role = role;
    Q_EMIT changed();
}

// Tapping the chosen role clears it, and canSubmit() is then false until another is picked.
void UserGrantState::toggleRole(api::Role role)
{
    if (m_role == role)
        m_role.reset();
    else
        m_role = role;
    Q_EMIT changed();
}

QCoro::Task<meta::Result<QString>> UserGrantState::submit()
{
    if (!saveEnabled())
        co_return meta::Result<QString>(meta::Err(meta::ErrStatusCode::failed_precondition, "The form is not complete."));
    const QString database = m_services.databaseOrganisationId();
    // The grant goes to the profile's organisation. With the profile in organisation A and a
    // database of B, it is refused before anything is sent; with no database connected there is
    // nothing to compare and it goes ahead.
    if (!database.isEmpty() && database != m_organisationId)
        co_return meta::Result<QString>(
            meta::Err(meta::ErrStatusCode::failed_precondition,
                      "Access can only be granted to your own organisation; the connected database belongs to "
                      "another organisation."));
    QPointer<UserGrantState> self(this);
    m_busy = true;
    Q_EMIT changed();
    const auto grant = m_services.grant;
    // Both optionals are dereferenced, so the test at the top must keep out a form without a
    // username or role. They are read before the wait starts, so later edits do not alter the
    // request.
    meta::Result<QString> result = co_await grant(*m_username, m_organisationId, *m_role);
    if (self) {
        m_busy = false;
        Q_EMIT changed();
    }
    co_return result;
}

} // namespace admin

#include "moc_organisation_admin_state.cpp"
