/*
 * Keeps the choice of a database and an application to sign in to, and runs the sign-in for the
 * chosen pair. refresh() fetches the registered environments, settles a first choice and starts
 * selectEnvironment(), which applies a selection and awaits performAuth(); that runs an AuthOp and
 * takes over its outcome. Choices are stored in members but read through the selected...()
 * methods, which look them up in lists narrowed by the earlier choices, so the database has to be
 * settled before the application. The model can be disposed of or destroyed while a coroutine
 * waits, so each one tests a QPointer before touching members again.
 */
#include "shell/models/select_environment_model.h"

#include "api/signin/session_sign_in.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "shell/start_up.h"
#include "shell/views/shell_hooks.h"

#include <QFile>
#include <QNetworkRequest>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace shell {

namespace {

const QString fetchingMessage = QStringLiteral("Fetching applications ...");

// The registered database wins over the id in the session info; without an API session there is
// none. chooseADatabase() uses it to preselect the database the session is already on.
std::optional<QString> apiDatabaseId(const api::SessionModel &model)
{
    const auto &session = model.apiSession();
    if (!session)
        return std::nullopt;
    if (session->database())
        return QString::fromStdString(session->database()->id);
    return session->sessionInfo().databaseID();
}

std::optional<QString> apiApplicationId(const api::SessionModel &model)
{
    const auto &session = model.apiSession();
    if (!session)
        return std::nullopt;
    if (session->application())
        return QString::fromStdString(session->application()->id);
    return session->sessionInfo().applicationID();
}

// A null failure gives an empty text: createPowerBIConnector() also comes here when the attempt
// did not fail but brought no API session.
QString failureText(const meta::FailurePtr &failure)
{
    return failure ? QString::fromStdString(failure->toString()) : QString();
}

} // namespace

// The switch has no default, so that compilers can warn when a new enumerator is not handled. The
// empty string after it is reached only by a value outside the enumerators.
QString toString(ConnectionStatus status)
{
    switch (status) {
    case ConnectionStatus::NotReady:
        return QStringLiteral("ConnectionStatus.NotReady");
    case ConnectionStatus::Connecting:
        return QStringLiteral("ConnectionStatus.Connecting");
    case ConnectionStatus::ConnectingIsSlow:
        return QStringLiteral("ConnectionStatus.ConnectingIsSlow");
    case ConnectionStatus::Available:
        return QStringLiteral("ConnectionStatus.Available");
    case ConnectionStatus::NotAvailable:
        return QStringLiteral("ConnectionStatus.NotAvailable");
    }
    return QString();
}

// An owner that is set comes first. Otherwise the resource server is given only where it adds
// something to the name: name "Plant" on server "srv1" gives "srv1", while name "srv1" on the same
// server, or an empty name, gives none.
std::optional<std::string> getOwnerOrAppDomain(const api::RegisteredApplication &application)
{
    if (application.owner)
        return application.owner;
    if (!application.name.empty() && application.name != application.resourceServer)
        return application.resourceServer;
    return std::nullopt;
}

// ordered_json writes the keys in the order they are assigned here, where the plain json type
// would sort them; dump(2) indents by two spaces.
QByteArray connectorRequestBody(const QString &authorizationCode, const QString &redirectUrl,
                                const QString &connectorName)
{
    nlohmann::ordered_json body;
    body["AuthorizationCode"] = authorizationCode.toStdString();
    body["RedirectUrl"] = redirectUrl.toStdString();
    body["ConnectorName"] = connectorName.toStdString();
    return QByteArray::fromStdString(body.dump(2));
}

// Works on a copy and fills only the unset members, so a caller can replace a single operation and
// keep the rest. The model's constructor runs its operations through this, which is why the model
// calls them without testing for an empty function.
SelectEnvironmentOperations SelectEnvironmentOperations::withDefaults() const
{
    SelectEnvironmentOperations ops = *this;
    if (!ops.getSelectEnvironmentViewModel)
        ops.getSelectEnvironmentViewModel = [](api::SessionModel model) {
            return api::getSelectEnvironmentViewModel(std::move(model));
        };
    if (!ops.authenticateWithAndConnectToApplication)
        ops.authenticateWithAndConnectToApplication = [](api::SessionModel model, api::RegisteredDatabase database,
                                                         api::RegisteredApplication application, bool forNewDevice,
                                                         std::optional<int> expiry) {
            return api::authenticateWithAndConnectToApplication(std::move(model), std::move(database),
                                                                std::move(application), forNewDevice, expiry);
        };
    if (!ops.obtainApplicationAuthorizationCode)
        ops.obtainApplicationAuthorizationCode = [](api::SessionModel model, api::RegisteredDatabase database,
                                                    api::RegisteredApplication application, bool forNewDevice,
                                                    std::optional<int> expiry) {
            return api::obtainApplicationAuthorizationCode(std::move(model), std::move(database),
                                                           std::move(application), forNewDevice, expiry);
        };
    // The lambda is a coroutine and captures nothing: what it needs arrives as by-value
    // parameters, which live in the coroutine frame across its waits. Captures would live in the
    // lambda object instead and end with it.
    if (!ops.postDownload)
        ops.postDownload = [](api::SessionModel model, QUrl address,
                              QByteArray body) -> QCoro::Task<meta::Result<api::TransferResponse>> {
            // Holds its own copy of the session model and reads the options each time it is asked;
            // without an API session it gives none.
            const api::ApiSessionOptionsProvider options = [model]() -> std::optional<api::HttpClientOptions> {
                if (!model.apiSession())
                    return std::nullopt;
                return model.apiSession()->httpClientOptions();
            };
            const api::TransferHttpClient client = co_await api::makeTransferHttpClient(options);
            QNetworkRequest request(address);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            co_return co_await client.send(request, QByteArrayLiteral("POST"), body);
        };
    if (!ops.offlineModeActive)
        ops.offlineModeActive = [] { return ShellHooks::current().offlineModeActive(); };
    if (!ops.validateEnvironment)
        ops.validateEnvironment = [](const api::SessionModel &model) {
            return ShellHooks::current().validateEnvironment(model);
        };
    return ops;
}

// ---- AuthOp ----

AuthOp::AuthOp(api::SessionModel sessionModel, api::RegisteredDatabase database,
               api::RegisteredApplication application, SelectEnvironmentOperations::Connect connect, QObject *parent)
    : QObject(parent), m_sessionModel(std::move(sessionModel)), m_database(std::move(database)),
      m_application(std::move(application)), m_connect(std::move(connect))
{
}

// The identity of an attempt: database "db1" with application "app2" gives "db1/app2". The model
// compares it with selectionKey() to tell whether an outcome still belongs to what is selected.
QString AuthOp::keyOf(const api::RegisteredDatabase &database, const api::RegisteredApplication &application)
{
    return QString::fromStdString(database.id) + u'/' + QString::fromStdString(application.id);
}

// Null while the attempt runs as well as after a success, so null alone does not mean that the
// sign-in worked.
meta::FailurePtr AuthOp::applicationError() const
{
    if (m_result && m_result->isFailure())
        return m_result->error();
    return {};
}

std::optional<api::SessionModel> AuthOp::nextSessionModel() const
{
    if (m_result && m_result->isSuccess())
        return m_result->value();
    return std::nullopt;
}

// The final states are derived from m_result and come before m_status, in which performAuth()
// stores only Connecting and ConnectingIsSlow. A late change to m_status therefore cannot hide a
// known outcome.
ConnectionStatus AuthOp::connectionStatus() const
{
    if (applicationError())
        return ConnectionStatus::NotAvailable;
    if (nextSessionModel())
        return ConnectionStatus::Available;
    return m_status;
}

// Emits changed() when the attempt starts, when it turns out slow and when it ends. The first
// signal comes before anything is awaited, so a listener has to be connected before the call.
QCoro::Task<void> AuthOp::performAuth(std::optional<int> expiryInMinutes)
{
    m_status = ConnectionStatus::Connecting;
    Q_EMIT changed();
    // Fires once if the attempt is still running after slowConnectionDelay. The m_finished test
    // here and the cancel() below keep a finished attempt from being announced as slow.
    const meta::Timer slow = meta::runAfter(slowConnectionDelay, this, [this] {
        if (m_finished)
            return;
        m_status = ConnectionStatus::ConnectingIsSlow;
        Q_EMIT changed();
    });
    QCoro::Task<meta::Result<api::SessionModel>> attempt =
        m_connect(m_sessionModel, m_database, m_application, true, expiryInMinutes);
    meta::Result<api::SessionModel> outcome = co_await std::move(attempt);
    // The result is stored before the last changed(), because listeners read connectionStatus()
    // from within the signal.
    m_result = std::move(outcome);
    m_finished = true;
    if (slow->isActive())
        slow->cancel();
    Q_EMIT changed();
}

// ---- SelectEnvironmentModel ----

SelectEnvironmentModel::SelectEnvironmentModel(const api::SessionModel &sessionModel, ErrorCallback onError,
                                               SelectEnvironmentOperations operations, QObject *parent)
    : QObject(parent), m_sessionModel(sessionModel.withAuthenticationState(std::nullopt).switchEnvironment(true)),
      m_onError(std::move(onError)), m_operations(operations.withDefaults())
{
}

SelectEnvironmentModel::~SelectEnvironmentModel() = default;

void SelectEnvironmentModel::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// The callback receives the model itself and can ask it for error() and errorEndpoint(), so
// callers store the failure before they come here.
void SelectEnvironmentModel::reportError()
{
    if (!m_disposed && m_onError)
        m_onError(*this);
}

// Deletes nothing and stops no running attempt. It mutes the signal and the error callback, and
// coroutines still waiting find the flag when they resume.
void SelectEnvironmentModel::dispose()
{
    m_disposed = true;
}

QCoro::Task<void> SelectEnvironmentModel::refresh()
{
    // A set status message also marks a fetch as running, so a second call during the fetch does
    // nothing. It is cleared once the answer has been dealt with, since later calls would
    // otherwise return here.
    if (m_disposed || m_operations.offlineModeActive() || m_statusMessage)
        co_return;
    m_statusMessage = fetchingMessage;
    m_fetchError.reset();
    notify();

    // The model may be deleted during the wait; no member is touched after it until this pointer
    // has been tested.
    QPointer<SelectEnvironmentModel> self(this);
    QCoro::Task<meta::Result<api::SelectEnvironmentViewModelResponse>> fetch =
        m_operations.getSelectEnvironmentViewModel(m_sessionModel);
    const meta::Result<api::SelectEnvironmentViewModelResponse> result = co_await std::move(fetch);
    if (!self)
        co_return;
    if (m_disposed) {
        m_statusMessage.reset();
        co_return;
    }
    if (result.isFailure()) {
        // The environment is emptied along with storing the error, so the lists become empty and
        // the old choices read as none. The callback runs while the status message is still set; a
        // refresh() made directly from it returns at once.
        m_fetchError = result.error();
        m_env = api::SelectEnvironmentViewModelResponse();
        meta::consolePrint("failed to fetch environment, err: " + result.error()->toString());
        reportError();
        m_statusMessage.reset();
        notify();
        co_return;
    }
    try {
        m_env = result.value().value_or(api::SelectEnvironmentViewModelResponse());
        // With no organisation chosen yet, the database is picked from those of all organisations;
        // its organisation then becomes the chosen one, and the application is picked last because
        // its list depends on the database.
        chooseADatabase(std::nullopt);
        if (const auto database = selectedDatabase())
            m_organisation = OrganisationName{database->organisationId, database->organisationName};
        chooseAnApplication(std::nullopt);
    } catch (...) {
        // Without this reset an exception would leave the message set and block later refreshes.
        m_statusMessage.reset();
        throw;
    }
    m_statusMessage.reset();
    // Passes on the choice just settled and asks for a sign-in, which selectEnvironment() skips if
    // either half is missing. It is not awaited, so refresh() can complete while the sign-in is
    // still running.
    Selection selection;
    selection.db = selectedDatabase();
    selection.app = selectedApplication();
    selection.performAuth = true;
    runDetached(selectEnvironment(std::move(selection)));
}

// Parts missing from the selection leave the environment and organisation as they are, while a
// missing database or application is settled by the choose methods. The model counts as busy until
// the sign-in, if one is asked for, has ended.
QCoro::Task<void> SelectEnvironmentModel::selectEnvironment(Selection selection)
{
    if (m_disposed)
        co_return;
    m_busy = true;
    notify();
    QPointer<SelectEnvironmentModel> self(this);
    try {
        if (selection.env)
            m_env = *selection.env;
        if (selection.o)
            m_organisation = selection.o;
        // The database goes first: applications() lists only those of the selected database's
        // organisation, so the reverse order would match the application against the previous
        // database.
        chooseADatabase(selection.db);
        chooseAnApplication(selection.app);
        if (selection.performAuth && selectedDatabase() && selectedApplication()) {
            QCoro::Task<void> attempt = performAuth();
            co_await std::move(attempt);
        }
    } catch (...) {
        // The exception may arrive after the model is gone, hence the test before clearing the
        // busy state. It is then passed on to whoever awaits this task.
        if (self && !m_disposed) {
            m_busy = false;
            notify();
        }
        throw;
    }
    if (!self || m_disposed)
        co_return;
    m_busy = false;
    notify();
}

// None if either half is missing; that compares unequal to the key of any attempt, so outcomes are
// ignored while the selection is incomplete.
std::optional<QString> SelectEnvironmentModel::selectionKey() const
{
    const auto database = selectedDatabase();
    const auto application = selectedApplication();
    if (!database || !application)
        return std::nullopt;
    return AuthOp::keyOf(*database, *application);
}

// Does nothing while the last fetch counts as failed. Otherwise both a database and an application
// must be selected, or it throws; selectEnvironment() tests for them before calling.
QCoro::Task<void> SelectEnvironmentModel::performAuth(std::optional<int> expiryInMinutes)
{
    if (m_fetchError)
        co_return;
    const auto database = selectedDatabase();
    const auto application = selectedApplication();
    if (!database || !application)
        throw std::logic_error("performAuth needs a selected database and application");
    // Clears the previous outcome first, so that error() and warning() do not speak of an earlier
    // pair while the new attempt runs.
    m_applicationError.reset();
    m_nextSessionModel.reset();
    m_connectionStatus = ConnectionStatus::NotReady;
    notify();

    // Owned by this frame: the attempt outlives the model when the model goes first.
    const auto op = std::make_shared<AuthOp>(m_sessionModel, *database, *application,
                                             m_operations.authenticateWithAndConnectToApplication);
    // Marks the latest attempt. A further performAuth() overwrites it, and the older attempt,
    // which still runs to its end, sees the difference here and after its wait and leaves the
    // state alone.
    m_currentOp = op.get();
    AuthOp *raw = op.get();
    // Passes on progress only from the latest attempt and only while its pair is still selected.
    // The raw pointer stays valid because this frame owns the object and the connection ends with
    // it.
    connect(raw, &AuthOp::changed, this, [this, raw] {
        if (m_currentOp != raw || selectionKey() != raw->key())
            return;
        m_connectionStatus = raw->connectionStatus();
        notify();
    });

    QPointer<SelectEnvironmentModel> self(this);
    // Called after connecting, since the attempt announces Connecting before its first wait.
    QCoro::Task<void> attempt = op->performAuth(expiryInMinutes);
    co_await std::move(attempt);
    if (!self)
        co_return;
    if (m_currentOp != raw)
        co_return; // a later attempt decides the state
    m_currentOp = nullptr;
    // For example, "db1/app1" finishes while "db1/app2" is selected: its session must not be
    // offered for the other application.
    if (selectionKey() != op->key()) {
        // The selection moved on without a new attempt: this outcome is for another pair.
        m_connectionStatus = ConnectionStatus::NotReady;
        notify();
        co_return;
    }
    m_applicationError = op->applicationError();
    m_connectionStatus = op->connectionStatus();
    if (m_connectionStatus == ConnectionStatus::Available) {
        meta::consolePrint("authOp succeeded");
        m_nextSessionModel = op->nextSessionModel();
    }
    // The outcome stays stored in a disposed model, but nobody is told of it.
    if (m_disposed)
        co_return;
    if (m_applicationError)
        reportError();
    notify();
}

// Changing the filter changes both lists, so both choices are settled again, the database first.
// No sign-in is started for a pair that results from this.
void SelectEnvironmentModel::setPreferredOnly(std::optional<bool> value)
{
    if (m_disposed)
        return;
    m_preferredOnly = value;
    chooseADatabase(std::nullopt);
    chooseAnApplication(std::nullopt);
    notify();
}

// Takes the first rule that fits: the given database if listed, the present choice if still
// listed, the session's database, a preferred database of the user's own organisation, or the only
// one listed. With d1 and d2 listed, no earlier choice or session id and d2 preferred in the
// user's organisation, d2 is taken.
void SelectEnvironmentModel::chooseADatabase(const std::optional<api::RegisteredDatabase> &given)
{
    const std::vector<api::RegisteredDatabase> listed = databases();
    const auto find = [&](const std::string &id) {
        return std::find_if(listed.begin(), listed.end(), [&](const auto &d) { return d.id == id; });
    };
    if (given && find(given->id) != listed.end()) {
        m_database = given;
        return;
    }
    // A stored choice that has left the list is dropped here, so the test below keeps only one
    // that is still listed.
    if (m_database && find(m_database->id) == listed.end())
        m_database.reset();
    if (listed.empty() || m_database)
        return;
    if (const auto id = apiDatabaseId(m_sessionModel)) {
        const auto it = find(id->toStdString());
        if (it != listed.end()) {
            m_database = *it;
            return;
        }
    }
    if (const auto own = userOrganisation()) {
        const auto it = std::find_if(listed.begin(), listed.end(), [&](const auto &d) {
            return d.organisationId == own->id && d.isPreferredDatabase.value_or(false);
        });
        if (it != listed.end()) {
            m_database = *it;
            return;
        }
    }
    // Among several databases nothing is guessed: the choice stays empty and no sign-in can start.
    if (listed.size() == 1)
        m_database = listed.front();
}

// Follows the same idea as chooseADatabase(), but tests selectedApplication() rather than the
// member, so a stored application that is not listed for the present database counts as none. A
// given application that is not listed is ignored.
void SelectEnvironmentModel::chooseAnApplication(const std::optional<api::RegisteredApplication> &given)
{
    const std::vector<api::RegisteredApplication> listed = applications();
    const auto find = [&](const std::string &id) {
        return std::find_if(listed.begin(), listed.end(), [&](const auto &a) { return a.id == id; });
    };
    if (given && find(given->id) != listed.end()) {
        m_application = given;
        return;
    }
    if (!selectedApplication()) {
        if (const auto id = apiApplicationId(m_sessionModel)) {
            const auto it = find(id->toStdString());
            if (it != listed.end())
                m_application = *it;
        }
    }
    // If no preferred application of the organisation is found either, the stale choice is
    // cleared; otherwise it could become selected again once the lists change.
    if (!selectedApplication()) {
        const auto database = selectedDatabase();
        const auto it = std::find_if(listed.begin(), listed.end(), [&](const auto &a) {
            return database && a.organisationId == database->organisationId && a.isPreferredInstance;
        });
        if (it != listed.end())
            m_application = *it;
        else
            m_application.reset();
    }
    // A single listed application is taken even if it is not marked as preferred.
    if (!selectedApplication() && listed.size() == 1)
        m_application = listed.front();
}

// Several databases can share an organisation, so the set lets each through once: rows B, A, B
// give A, B after sorting. Entries with equal names keep the order of the environment.
std::vector<OrganisationName> SelectEnvironmentModel::organisations() const
{
    std::vector<OrganisationName> result;
    std::unordered_set<OrganisationName> seen;
    for (const auto &d : m_env.registeredDatabases) {
        if (filterApplies() && !d.isPreferredDatabase.value_or(false))
            continue;
        OrganisationName o{d.organisationId, d.organisationName};
        if (seen.insert(o).second)
            result.push_back(std::move(o));
    }
    std::stable_sort(result.begin(), result.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return result;
}

// With no organisation selected, or a stored one that is no longer listed, the databases of all
// organisations are given. This calls organisations() through selectedOrganisation(), so
// organisations() must not in turn depend on databases(), or the calls would never end.
std::vector<api::RegisteredDatabase> SelectEnvironmentModel::databases() const
{
    const auto organisation = selectedOrganisation();
    std::vector<api::RegisteredDatabase> result;
    for (const auto &d : m_env.registeredDatabases) {
        if (filterApplies() && !d.isPreferredDatabase.value_or(false))
            continue;
        if (organisation && d.organisationId != organisation->id)
            continue;
        result.push_back(d);
    }
    return result;
}

// Applications are tied to a database only through the organisation: two databases of one
// organisation give the same list. Without a selected database the list is empty.
std::vector<api::RegisteredApplication> SelectEnvironmentModel::applications() const
{
    const auto database = selectedDatabase();
    std::vector<api::RegisteredApplication> result;
    if (!database)
        return result;
    for (const auto &a : m_env.registeredApplications) {
        if (a.organisationId != database->organisationId)
            continue;
        if (filterApplies() && !a.isPreferredInstance)
            continue;
        result.push_back(a);
    }
    return result;
}

std::optional<OrganisationName> SelectEnvironmentModel::selectedOrganisation() const
{
    if (!m_organisation)
        return std::nullopt;
    for (const auto &o : organisations())
        if (o == *m_organisation)
            return o;
    return std::nullopt;
}

// Looks the stored id up in the present list and returns the listed entry, so data from a newer
// fetch replaces the stored copy. A database hidden by the filter or by another organisation reads
// as none although m_database still holds it.
std::optional<api::RegisteredDatabase> SelectEnvironmentModel::selectedDatabase() const
{
    if (!m_database)
        return std::nullopt;
    for (const auto &d : databases())
        if (d.id == m_database->id)
            return d;
    return std::nullopt;
}

std::optional<api::RegisteredApplication> SelectEnvironmentModel::selectedApplication() const
{
    if (!m_application)
        return std::nullopt;
    for (const auto &a : applications())
        if (a.id == m_application->id)
            return a;
    return std::nullopt;
}

std::optional<OrganisationName> SelectEnvironmentModel::userOrganisation() const
{
    const auto &services = m_sessionModel.servicesSession();
    if (!services || !services->profile())
        return std::nullopt;
    return OrganisationName{services->profile()->organisationId, services->profile()->organisationName};
}

// The fetch error goes first, as no sign-in is attempted while it is set.
meta::FailurePtr SelectEnvironmentModel::error() const
{
    return m_fetchError ? m_fetchError : m_applicationError;
}

// The address that goes with error(): the application's server for a sign-in failure, otherwise
// the services address, even if there is no error at all. An empty URL means the address is not
// known.
QUrl SelectEnvironmentModel::errorEndpoint() const
{
    if (!m_applicationError) {
        const auto &services = m_sessionModel.servicesSession();
        return services ? services->sessionInfo().servicesAddress() : QUrl();
    }
    const auto application = selectedApplication();
    return application ? QUrl(QString::fromStdString(application->resourceServer)) : QUrl();
}

// Only a completed sign-in is validated; the warning goes away when the next attempt clears
// m_nextSessionModel.
std::optional<QString> SelectEnvironmentModel::warning() const
{
    if (!m_nextSessionModel)
        return std::nullopt;
    return m_operations.validateEnvironment(*m_nextSessionModel);
}

// Obtains an authorization code of its own with the given expiry, leaving the model's sign-in
// state as it is, posts the code to the application's host and writes the answer to `path`. The
// result carries that path or the error.
QCoro::Task<meta::Result<QString>> SelectEnvironmentModel::createPowerBIConnector(int expiryInMinutes,
                                                                                  QString connectorName, QString path)
{
    const auto database = selectedDatabase();
    const auto application = selectedApplication();
    if (!database || !application)
        co_return meta::Result<QString>(meta::Err(meta::ErrStatusCode::invalid_argument,
                                                  "a database and an application must be selected"));
    QPointer<SelectEnvironmentModel> self(this);
    // Copied into this frame because postDownload is called after a wait, when the model and its
    // m_operations may be gone.
    const SelectEnvironmentOperations operations = m_operations;
    QCoro::Task<meta::Result<api::SessionModel>> obtain = operations.obtainApplicationAuthorizationCode(
        m_sessionModel, *database, *application, true, expiryInMinutes);
    const meta::Result<api::SessionModel> coded = co_await std::move(obtain);
    // A result without failure may still lack a value or an API session, and both are dereferenced
    // below.
    if (coded.isFailure() || !coded.value() || !coded.value()->apiSession())
        co_return meta::Result<QString>(meta::Err(meta::ErrStatusCode::must_authenticate,
                                                  "Could not obtain authorization code, reason: " +
                                                      failureText(coded.error()).toStdString()));
    const api::SessionModel &model = *coded.value();
    const api::MiravoltApiSession &apiSession = *model.apiSession();
    const QString address = model.apiHost().value_or(QString()) + QStringLiteral("/data/get-powerbi-connector");
    meta::consolePrint("download connector: " + address.toStdString());
    const QByteArray body = connectorRequestBody(apiSession.authCode().value_or(QString()),
                                                 apiSession.authRedirectUri().value_or(QString()), connectorName);
    try {
        QCoro::Task<meta::Result<api::TransferResponse>> post = operations.postDownload(model, QUrl(address), body);
        const meta::Result<api::TransferResponse> answer = co_await std::move(post);
        if (answer.isFailure())
            throw std::runtime_error(answer.error()->toString());
        const api::TransferResponse &response = *answer.value();
        // A body sent with another status is returned as the error text directly, bypassing the
        // handler below and so the error callback. With an empty body the status itself becomes
        // the message, by way of the handler.
        if (response.status != 200) {
            if (!response.body.isEmpty()) {
                const std::string text = response.body.toStdString();
                meta::consolePrint("download error: " + text);
                co_return meta::Result<QString>(
                    meta::Err::forException(std::runtime_error(text), meta::StackTrace::current(), text));
            }
            throw std::runtime_error("the server answered status " + std::to_string(response.status));
        }
        // QSaveFile writes to a temporary file and replaces `path` only in commit(), so a failure
        // before that leaves an existing file as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
        // The file holds a live authorization code: only its owner may read it.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Comes after the permissions are narrowed, so the code is not written while others could
        // still read the file. A failed write shows in commit(), which then returns false.
        file.write(response.body);
        if (!file.commit())
            throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
        co_return meta::Result<QString>::success(path);
    } catch (const std::exception &e) {
        const std::optional<meta::StackTrace> stack = meta::StackTrace::current();
        meta::consolePrint(std::string("Exception occurred: ") + e.what() +
                           " stackTrace: " + (stack ? stack->text() : std::string()));
        // The model may have been destroyed during the waits; the error is still returned to the
        // caller in that case.
        if (self)
            reportError();
        co_return meta::Result<QString>(meta::Err::coerce(std::current_exception(), stack));
    }
}

} // namespace shell

#include "moc_select_environment_model.cpp"
