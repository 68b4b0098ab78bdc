/*
 * Keeps one child view in a single layout and swaps it as the session status changes. The
 * constructor subscribes to the session, the network status and the settings before it dispatches
 * the restore, so a status restored later arrives through sessionChanged. That method leads to
 * rebuild, which deletes the old view and makes the next, while a change of reachability or
 * settings can end in replaceHeader, which exchanges just the bar. m_status, m_connected and
 * m_headerContent hold what was last shown, and the handlers compare against them to avoid
 * needless work.
 */
#include "shell/views/authenticated_navigation.h"

#include "api/helpers/offline_mode.h"
#include "api/network/network_status.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/views/common_dialog.h"
#include "shell/views/local_data_notices.h"
#include "shell/views/miravolt_app.h"
#include "shell/views/shell_hooks.h"
#include "shell/views/shell_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

namespace {

constexpr int headerHeight = 50;

// A plain child widget paints no background of its own, so without the auto-fill the Window colour
// set in the palette would not show.
QWidget *colouredSurface(QWidget *parent, const QString &name)
{
    auto *surface = new QWidget(parent);
    surface->setObjectName(name);
    surface->setAutoFillBackground(true);
    QPalette palette = surface->palette();
    palette.setColor(QPalette::Window, primaryColour());
    surface->setPalette(palette);
    return surface;
}

} // namespace

AuthenticatedNavigation::AuthenticatedNavigation(Builder signInBuilder, Builder selectEnvironmentBuilder,
                                                 Builder homeBuilder, QWidget *parent)
    : QWidget(parent), m_signInBuilder(std::move(signInBuilder)),
      m_selectEnvironmentBuilder(std::move(selectEnvironmentBuilder)), m_homeBuilder(std::move(homeBuilder)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("authenticatedNavigation"));
    // What the local files tell the user is shown over the root, whichever page is up.
    new LocalDataNotices(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Until the saved session is back the status stays unknown, so the sign-in page is made
    // only on the restored model.
    if (api::sessionStore().restored())
        m_status = api::sessionStore().model().status();
    m_connected = computeConnected();
    api::sessionStoreToken.listen(this, [this] { sessionChanged(); });
    api::networkStatusToken.listen(this, [this] { reachabilityChanged(); });
    // The main layout has a header bar exactly when it was built for a workstation, so a mismatch
    // with forWorkstation() means the whole layout is of the wrong kind. With no header and
    // forWorkstation() now true, false != true leads to a rebuild; otherwise an existing header is
    // merely brought up to date.
    connect(&meta::SettingsStore::instance(), &meta::StoreBase::changed, this, [this] {
        if (m_status == api::SessionStatus::connected && (m_header != nullptr) != DeviceScaffold::forWorkstation())
            rebuild();
        else if (m_header)
            replaceHeader();
    });
    rebuild();
    api::restoreSession.dispatch();
}

AuthenticatedNavigation::~AuthenticatedNavigation()
{
    // The countdown's callback works on this object, so one still pending has to end with it.
    if (m_lostConnectionTimer)
        m_lostConnectionTimer->cancel();
}

// The sign-in and environment pages are scaffolds themselves, while the connected layout holds its
// scaffold as a child next to the header. The search stops at direct children, so a scaffold
// nested deeper in a page is not taken for this one. Null when neither applies.
DeviceScaffold *AuthenticatedNavigation::scaffold() const
{
    if (!m_current)
        return nullptr;
    if (auto *scaffold = qobject_cast<DeviceScaffold *>(m_current.data()))
        return scaffold;
    return m_current->findChild<DeviceScaffold *>(QString(), Qt::FindDirectChildrenOnly);
}

// Needs both the setting and the session's support for offline work; a setting without a value
// counts as off.
bool AuthenticatedNavigation::offlineWorkChosen()
{
    return meta::getSetting(&meta::useAppInOfflineMode).value_or(false) &&
           api::isOfflineFunctionalityAvailable(api::sessionStore().model());
}

// Without an API host in the session model the answer is false, whatever the network status holds.
bool AuthenticatedNavigation::computeConnected() const
{
    const std::optional<QString> host = api::sessionStore().model().apiHost();
    return host && api::networkStatus().connected(host->toStdString());
}

void AuthenticatedNavigation::sessionChanged()
{
    if (!api::sessionStore().restored())
        return;
    const api::SessionStatus status = api::sessionStore().model().status();
    // Stands before the comparison with m_status, so open tabs are cleared on each notification
    // that finds the session logged in, even when the status stays the same.
    if (status == api::SessionStatus::logged_in) {
        if (auto *tabs = meta::find<PageNavigationController>(this); tabs && !tabs->openTabs().empty())
            tabs->clearAllTabs();
    }
    if (status == m_status)
        return;
    // Both fields are set before rebuild, which picks the view from m_status and, through
    // buildHeader, the warning or the cloud icon from m_connected.
    m_status = status;
    m_connected = computeConnected();
    rebuild();
}

void AuthenticatedNavigation::reachabilityChanged()
{
    const bool previous = m_connected;
    m_connected = computeConnected();
    // Only the step from connected to disconnected starts the countdown, so further reports of a
    // lost server do not prolong it. Lost at 0 s and reported again at 6 s, the callback still
    // runs at 10 s; if the server is back at 4 s and lost again at 6 s, it runs at 16 s. The
    // callback tests the connection afresh, because m_connected may be out of date by then.
    if (previous && !m_connected) {
        if (m_lostConnectionTimer)
            m_lostConnectionTimer->cancel();
        m_lostConnectionTimer = meta::runAfter(lostConnectionDelay, this, [this] {
            // A user who chose to work offline works without the server: being sent back to
            // sign in would end that work.
            if (computeConnected() || offlineWorkChosen())
                return;
            meta::afterFrame(this, [this] { showConnectivityDialog(); });
        });
    } else if (m_connected && m_lostConnectionTimer) {
        m_lostConnectionTimer->cancel();
        m_lostConnectionTimer.reset();
    }
    if (previous != m_connected && m_header)
        replaceHeader();
}

// replaceHeader decides by this value alone whether to make a new bar. Anything added to
// buildHeader that depends on settings or reachability therefore needs a field here, or the bar
// keeps showing the old state.
AuthenticatedNavigation::HeaderContent AuthenticatedNavigation::headerContent() const
{
    const ShellHooks &hooks = ShellHooks::current();
    const api::SessionModel &model = api::sessionStore().model();
    HeaderContent content;
    content.newBrand = isNewBrandTheme();
    content.offline = hooks.offlineModeActive();
    content.connected = m_connected;
    content.requestMode = meta::getSetting(&meta::enableRequestMode).value_or(false);
    content.environmentWarning = hooks.validateEnvironment(model);
    if (const auto &services = model.servicesSession(); services && services->profile())
        content.profilePicture = services->profile()->profilePicture;
    return content;
}

void AuthenticatedNavigation::replaceHeader()
{
    auto *column = qobject_cast<QVBoxLayout *>(m_current ? m_current->layout() : nullptr);
    if (!column || !m_header)
        return;
    // Most settings changes leave the header as it was: making it again took some 6 ms, and the
    // find box lost what was typed in it.
    if (headerContent() == m_headerContent)
        return;
    // buildHeader overwrites m_headerContent, so the comparison has to come first. The old bar
    // stays in place until the new one exists, since the layout swaps one for the other.
    QWidget *next = buildHeader(m_current);
    column->replaceWidget(m_header, next);
    delete m_header;
    m_header = next;
}

void AuthenticatedNavigation::showConnectivityDialog()
{
    showCommonDialog(this, DialogType::warning, QStringLiteral("There was a problem connecting the application."),
                     QStringLiteral("Please check your internet connectivity and try signing in again."),
                     {DialogAction{QStringLiteral("Sign In"), [] { api::switchEnvironment.dispatch(true); }}}, false);
}

void AuthenticatedNavigation::rebuild()
{
    // Deleting the old view takes its children with it, including the header and the home view
    // that m_header and m_home point to.
    if (m_current) {
        m_layout->removeWidget(m_current);
        delete m_current;
    }
    m_header = nullptr;
    m_home = nullptr;
    const ShellHooks &hooks = ShellHooks::current();
    QWidget *view = nullptr;
    switch (m_status) {
    case api::SessionStatus::unknown:
        // Made only if it shows: the window waits for the restore, which is usually done first.
        view = new DeferredPage([](QWidget *parent) { return new InitPage(parent); }, this);
        break;
    case api::SessionStatus::no_session:
        view = new DeviceScaffold(m_signInBuilder, {}, this);
        break;
    case api::SessionStatus::logged_in: {
        DeviceScaffold::Builder drawer;
        // Outside workstation mode the environment selection gets a drawer; in workstation mode
        // the builder stays empty.
        if (!widgets::workstationMode().value())
            drawer = [](QWidget *parent) { return ShellHooks::current().appDrawer(parent, false); };
        view = new DeviceScaffold(m_selectEnvironmentBuilder, drawer, this);
        break;
    }
    case api::SessionStatus::connected: {
        hooks.refreshRecordStore();
        auto *layout = colouredSurface(this, QStringLiteral("mainLayout"));
        auto *column = new QVBoxLayout(layout);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (DeviceScaffold::forWorkstation()) {
            m_header = buildHeader(layout);
            column->addWidget(m_header);
        }
        auto *scaffold = new DeviceScaffold(
            [this](QWidget *parent) -> QWidget * {
                auto *content = new QWidget(parent);
                content->setObjectName(QStringLiteral("homeContainer"));
                content->setStyleSheet(QStringLiteral("#homeContainer { background: #F5F5F5; }"));
                auto *inner = new QVBoxLayout(content);
                inner->setContentsMargins(0, 0, 0, 0);
                // m_home keeps the view the builder made, not the deep-link wrapper that goes into
                // the layout, because buildHeader hands m_home to the find box. It is set when the
                // scaffold runs this builder.
                QWidget *home = m_homeBuilder(content);
                m_home = home;
                inner->addWidget(ShellHooks::current().observeAndNavigateDeepLinks(content, home));
                return content;
            },
            [](QWidget *parent) { return ShellHooks::current().appDrawer(parent, true); }, layout);
        // The stretch of 1 gives the scaffold all the height left below the fixed header.
        column->addWidget(scaffold, 1);
        view = layout;
        break;
    }
    }
    m_current = view;
    m_layout->addWidget(view);
    // A child made under a parent that is already visible starts hidden, so it is shown
    // explicitly.
    view->show();
}

QWidget *AuthenticatedNavigation::buildHeader(QWidget *parent)
{
    const ShellHooks &hooks = ShellHooks::current();
    m_headerContent = headerContent();
    auto *bar = colouredSurface(parent, QStringLiteral("headerBar"));
    bar->setFixedHeight(headerHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(12);
    row->addWidget(makeLogo(headerLogoAsset(), 30, bar), 0, Qt::AlignVCenter);
    // This stretch and the one after the find box share the spare width, which keeps the box
    // between the logo and the icons. Offline there is no box, and together they push the icons to
    // the right edge.
    row->addStretch();
    if (!hooks.offlineModeActive())
        row->addWidget(hooks.findToolHeaderView(bar, m_home), 0, Qt::AlignVCenter);
    row->addStretch();
    const std::optional<QString> warning = hooks.validateEnvironment(api::sessionStore().model());
    // The warning needs a connection and the cloud icon the lack of one, so the two never appear
    // together.
    if (m_connected && warning) {
        auto *label = new QLabel(QStringLiteral("\u26A0 Non-Production"), bar);
        label->setObjectName(QStringLiteral("nonProductionWarning"));
        label->setStyleSheet(QStringLiteral("color: #FFC107; font-weight: 600;"));
        label->setToolTip(*warning);
        row->addWidget(label);
    }
    if (!m_connected) {
        auto *cloud = new QToolButton(bar);
        cloud->setObjectName(QStringLiteral("cloudOff"));
        cloud->setText(QStringLiteral("\u2601\u0338"));
        cloud->setToolTip(QStringLiteral("No connection"));
        cloud->setAutoRaise(true);
        cloud->setStyleSheet(QStringLiteral("color: white; font-size: 18px;"));
        connect(cloud, &QToolButton::clicked, this, [this] { showConnectivityDialog(); });
        row->addWidget(cloud);
    }
    row->addWidget(hooks.profilePhoto(bar), 0, Qt::AlignVCenter);
    return bar;
}

} // namespace shell

#include "moc_authenticated_navigation.cpp"
