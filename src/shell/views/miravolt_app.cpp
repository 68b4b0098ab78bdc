/*
 * Runs the client's root widget: it provides shared services to the pages, applies settings,
 * follows the network and winds the session down at the end. Settings changes arrive at
 * updateTheme, which compares them with the values last applied and reinstalls the theme only when
 * needed. Connectivity events and leaving offline mode both lead to startSubmission, which lets
 * one stash submission run at a time. Pages are built late, the home tab's when it first shows, so
 * the providers have to be in place before them. Coroutines that outlast a wait check that the app
 * still exists before touching it.
 */
#include "shell/views/miravolt_app.h"

#include "shell/models/download_provider.h"
#include "api/http/end_session.h"
#include "api/network/network_status.h"
#include "api/session/http_request_runner.h"
#include "api/session/miravolt_api_session_management.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "meta/log/console.h"
#include "meta/results/exception_text.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "record/code_field_service.h"
#include "shell/models/routes.h"
#include "shell/views/authenticated_navigation.h"
#include "shell/views/search_page.h"
#include "shell/views/select_environment_page.h"
#include "shell/views/sign_in_page.h"
#include "shell/views/workstation_tabs.h"
#include "widgets/observable_values.h"
#include "widgets/theme/theme_installer.h"

#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace shell {

namespace {

// Holds the desktop layout setting as updateTheme last read it, so that isDesktopLayout can answer
// without the app object. Unset reads as false.
std::optional<bool> &desktopLayoutFlag()
{
    static std::optional<bool> flag;
    return flag;
}

// The native key of the right Shift key: its X11 key symbol.
constexpr quint32 rightShiftKeySym = 0xFFE2;

// Qt reports the same key code for both Shift keys, so only the native key symbol tells them
// apart.
bool isRightShift(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Shift && event->nativeVirtualKey() == rightShiftKeySym;
}

} // namespace

QWidget *buildSignInPage(QWidget *parent)
{
    return new SignInPage({}, parent);
}

QWidget *buildSelectEnvironmentPage(QWidget *parent)
{
    return new SelectEnvironmentPage(
        [](QWidget *, const api::SessionModel &model) { MiravoltApp::confirmConnectionToNewEnvironment(model); }, {},
        parent);
}

QWidget *buildHomePage(QWidget *parent)
{
    return new HomeView(parent);
}

HomeView::HomeView(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("homeView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&widgets::workstationMode(), &widgets::ObservableFlag::changed, this, &HomeView::rebuild);
    rebuild();
}

void HomeView::rebuild()
{
    const bool workstation = widgets::workstationMode().value();
    // The mode comparison counts only once there is content; on the constructor's call m_content
    // is still null, so the view is built whatever m_workstation holds.
    if (m_content && workstation == m_workstation)
        return;
    m_workstation = workstation;
    // Deleting the old view also takes it out of the layout, so the new one stands there alone. On
    // the first call the pointer is null and the delete does nothing.
    delete m_content;
    if (workstation)
        m_content = new WorkstationTabView(meta::find<PageNavigationController>(this), this);
    else
        m_content = new SearchPage(this);
    m_layout->addWidget(m_content);
}

DeferredPage::DeferredPage(Make make, QWidget *parent)
    : QWidget(parent), m_make(std::move(make)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("deferredPage"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

QWidget *DeferredPage::page()
{
    // The page is made at most once, even if the maker returns null. m_made is set before the
    // maker runs, so a nested call from inside it returns the still null m_page and does not build
    // a second page. Moving the maker into a local lets go of whatever it captured once the page
    // is made.
    if (!m_made && m_make) {
        m_made = true;
        const Make make = std::move(m_make);
        m_make = nullptr;
        m_page = make(this);
        if (m_page)
            m_layout->addWidget(m_page);
    }
    return m_page;
}

void DeferredPage::showEvent(QShowEvent *event)
{
    // Made before the base class handles the event, so the page is already in the layout when this
    // widget appears.
    page();
    QWidget::showEvent(event);
}

bool isDesktopLayout()
{
    return desktopLayoutFlag().value_or(false);
}

bool isNewBrandTheme()
{
    return widgets::newBrandThemeActive().value();
}

MiravoltApp::MiravoltApp(StartUpSteps steps, QWidget *parent)
    : QWidget(parent), m_steps(steps.withDefaults()), m_pageNavigation(new PageNavigationController(this)),
      m_downloadProvider(new DownloadProvider(this)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("MiravoltApp"));
    setWindowTitle(QStringLiteral("Miravolt"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    runDetached(checkNetwork());
    connect(&meta::SettingsStore::instance(), &meta::StoreBase::changed, this, [this] { updateTheme(); });
    // The signal reports only later changes, so the settings as they stand now are applied by a
    // direct call.
    updateTheme();
    applyFont();
    // Has to come before any page is made: the home view in workstation mode looks up the page
    // navigation while it is being built.
    rebuildProviders();
    // The home tab is the first tab for the whole run; its page is made when it first shows.
    auto *home = new DeferredPage([](QWidget *parent) {
        // The factories are read when the tab first shows, not when the tab is added, so the ones
        // current at that moment make the page.
        QWidget *page = PageFactories::current().homePage(parent);
        page->setParent(parent);
        return page;
    });
    home->setProperty("homePage", true);
    runDetached(m_pageNavigation->addTab(home, QStringLiteral("/")));

    auto *navigation = new AuthenticatedNavigation(
        [](QWidget *parent) { return buildSignInPage(parent); },
        [](QWidget *parent) { return buildSelectEnvironmentPage(parent); },
        [](QWidget *parent) { return buildHomePage(parent); }, this);
    m_content = navigation;
    m_layout->addWidget(navigation);
}

// Defined here, where record::CodeFieldService is a complete type, as its unique_ptr needs in
// order to delete it.
MiravoltApp::~MiravoltApp() = default;

void MiravoltApp::rebuildProviders()
{
    m_codeFieldService = std::make_unique<record::CodeFieldService>();
    meta::provide(this, m_codeFieldService.get());
    meta::provide(this, m_pageNavigation);
    // The same controller is provided a second time under its interface type, for code that knows
    // only widgets::PageNavigation.
    meta::provide<widgets::PageNavigation>(this, m_pageNavigation);
    meta::provide(this, m_downloadProvider);
    meta::provide(this, &AppController::instance());
}

void MiravoltApp::applyFont()
{
    QFont f = font();
    // Pixel sizes are whole numbers, so the setting is rounded: 13.4 gives 13 and 13.5 gives 14.
    f.setPixelSize(qRound(m_fontSize));
    setFont(f);
}

// Runs on every change of the settings store, whichever setting it was, so each value is compared
// with the one last applied. The brand, the Material 2 choice and the font size call for a new
// theme; dark mode and the desktop layout are only recorded here.
void MiravoltApp::updateTheme()
{
    const bool dark = meta::getSetting(&meta::turnOnDarkMode).value_or(false);
    if (dark != m_darkMode)
        m_darkMode = dark;

    bool reinstall = false;
    const bool brand = meta::getSetting(&meta::changeToNewBrandTheme).value_or(false);
    if (brand != widgets::newBrandThemeActive().value()) {
        widgets::newBrandThemeActive().set(brand);
        reinstall = true;
    }

    const std::optional<bool> desktop = meta::getSetting(&meta::enableDesktopLayout);
    // The optionals are compared whole, so going from unset to false is stored too, although
    // isDesktopLayout answers false for both.
    if (desktop != desktopLayoutFlag())
        desktopLayoutFlag() = desktop;

    const bool offline = meta::getSetting(&meta::useAppInOfflineMode).value_or(false);
    if (offline != m_offline) {
        m_offline = offline;
        // Leaving offline mode submits the stash without delay, whereas a connectivity event waits
        // for stashSubmissionDelay. Entering it submits nothing.
        if (!offline)
            startSubmission(std::chrono::milliseconds(0));
    }

    const bool material2 = meta::getSetting(&meta::showMaterial2UI).value_or(false);
    if (material2 != m_material2) {
        m_material2 = material2;
        reinstall = true;
    }
    // The theme's body text takes the font size: a new size is a new theme, so that the
    // pages' texts follow it at once and not only after a restart.
    const double size = meta::getSetting(&meta::explorerFontSize).value_or(14.0);
    if (size != m_fontSize) {
        m_fontSize = size;
        reinstall = true;
    }
    // The first call installs a theme even when every setting equals the member's starting value;
    // without m_themeInstalled a run on default settings would get none.
    if (reinstall || !m_themeInstalled) {
        m_themeInstalled = true;
        widgets::installTheme(m_material2 ? widgets::getMaterial2ThemData() : widgets::getMiravoltThemData());
        applyFont();
    }
}

QCoro::Task<void> MiravoltApp::checkNetwork()
{
    api::NetworkStatus &status = api::networkStatus();
    // Connected before the first wait, so a change that comes while the check is running is not
    // missed.
    connect(&status, &api::NetworkStatus::connectionChanged, this,
            [this](bool connected) { runDetached(onConnectivityEvent(connected)); });
    QPointer<MiravoltApp> self(this);
    const bool available = co_await status.isNetworkAvailable();
    if (self)
        status.setNetworkAvailable(available);
}

QCoro::Task<void> MiravoltApp::onConnectivityEvent(bool connected)
{
    QPointer<MiravoltApp> self(this);
    api::NetworkStatus &status = api::networkStatus();
    // The status follows a fresh check, while m_offline follows the event's own value. With
    // connected false and a check that answers true, the network stays marked available and
    // m_offline becomes true.
    const bool available = co_await status.isNetworkAvailable();
    if (!self)
        co_return;
    if (available != status.networkAvailable())
        status.setNetworkAvailable(available);
    if (m_offline != !connected)
        m_offline = !connected;
    // Whatever the event's value: a reconnection and a loss both try the stash.
    if (!m_steps.offlineModeActive() && api::sessionStore().model().status() == api::SessionStatus::connected &&
        m_steps.isOfflineFunctionalityAvailable())
        startSubmission(stashSubmissionDelay);
}

void MiravoltApp::startSubmission(std::chrono::milliseconds delay)
{
    // One submission at a time: two managers submitting the same stash would send a stashed
    // creation twice.
    if (m_submissionPending)
        return;
    // Set before the delay starts, so requests made during the wait are dropped as well. A request
    // for an immediate submission does not bring a delayed one forward.
    m_submissionPending = true;
    if (delay.count() <= 0) {
        runDetached(submit());
        return;
    }
    meta::runAfter(delay, this, [this] { runDetached(submit()); });
}

// Releases m_submissionPending on success and on failure alike; if it stayed set, startSubmission
// would refuse every later request. The exception is passed on after the release.
QCoro::Task<void> MiravoltApp::submit()
{
    QPointer<MiravoltApp> self(this);
    try {
        co_await m_steps.autoSubmitStashItems(this);
    } catch (...) {
        if (self)
            m_submissionPending = false;
        throw;
    }
    if (self)
        m_submissionPending = false;
}

namespace {

// A shutdown step that fails is printed and passed over: the program ends all the same.
void printShutdownFailure(const char *step)
{
    // Call this inside a catch block: std::current_exception() is null anywhere else.
    meta::consolePrint(std::string("shutdown: ") + step + " failed: " + meta::exceptionText(std::current_exception()));
}

} // namespace

// Each step has its own try block, so a failure in one does not keep the next from running, and
// the answer is true either way. The server session is ended first, while the environment has not
// been left yet.
QCoro::Task<bool> MiravoltApp::handleTransition()
{
    // A copy, so the session read from it stays the same during the waits even if the store
    // changes.
    const api::SessionModel model = api::sessionStore().model();
    if (const std::optional<api::MiravoltApiSession> &session = model.apiSession()) {
        try {
            const api::HttpEndpointClient::ErrorCallback noRequestLogging;
            // A failure is ignored; a server that is gone or silent is waited for a few seconds
            // at most (the options' time limit).
            co_await api::HttpRequestRunner::execute(api::MiravoltApiSessionManagement::endSessionOptions(*session),
                                                     api::EndSession(), noRequestLogging);
        } catch (...) {
            printShutdownFailure("ending the session");
        }
    }
    try {
        co_await m_steps.deleteStoredContextQueries();
    } catch (...) {
        printShutdownFailure("deleting the stored queries");
    }
    try {
        // Both actions are dispatched, in this order, before either is waited for, so leaving the
        // environment starts without waiting for the clearing to finish.
        const meta::Completion<> cleared = api::clearHierarchies.dispatch();
        const meta::Completion<> switched = api::switchEnvironment.dispatch(true);
        co_await cleared.wait();
        co_await switched.wait();
    } catch (...) {
        printShutdownFailure("leaving the environment");
    }
    co_return true;
}

void MiravoltApp::confirmConnectionToNewEnvironment(const api::SessionModel &model)
{
    // The model must hold both sessions: value() throws on an empty optional.
    api::selectEnvironment.dispatch(api::SelectedEnvironment{model.apiSession().value(), model.servicesSession().value()});
}

void MiravoltApp::keyPressEvent(QKeyEvent *event)
{
    // Accepting the event ends its way here; other keys go to QWidget, which ignores them so that
    // they can travel on to a parent.
    if (isRightShift(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void MiravoltApp::keyReleaseEvent(QKeyEvent *event)
{
    if (isRightShift(event))
        event->accept();
    else
        QWidget::keyReleaseEvent(event);
}

} // namespace shell

#include "moc_miravolt_app.cpp"
