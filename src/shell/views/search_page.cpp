/*
 * Builds the home page in one of two forms and keeps it in step with its tab model. In workstation
 * mode it holds the dashboard alone; otherwise it holds an app bar, a stack of tab pages, a bottom
 * bar and two overlays for the drawers. App bar, stack and bottom bar share one tab order and one
 * TabController: a tap on the bottom bar moves the controller, and the page changes when the model
 * reports currentChanged. A change of the tabs or of the form deletes the whole content and builds
 * it anew, so pointers into it must not be kept across rebuild().
 */
#include "shell/views/search_page.h"

#include "meta/runtime/clock.h"
#include "meta/runtime/provider.h"
#include "meta/settings/session_access.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "shell/views/shell_hooks.h"
#include "shell/views/shell_views.h"
#include "widgets/appbars/app_bar_for_tab_view.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/observable_values.h"
#include "widgets/tabs/tab_controller.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace shell {

namespace {

// The bottom bar's parts.
constexpr int bottomTabIconSize = 24;
constexpr int bottomTabIconTop = 12;
constexpr int bottomTabIconMargin = 50;
constexpr int bottomTabIndicator = 6;
const QColor mutedBlue = QColor::fromRgb(0x7A, 0x93, 0xB3);
const QColor bottomBarBackground = QColor::fromRgb(0xF5, 0xF5, 0xF5);
const QColor bottomBarBorder = QColor::fromRgb(0xDD, 0xDD, 0xDD);

// The pending offline-jobs check outlives any page: it holds nothing of the page that
// started it.
QObject &runLifetime()
{
    static QObject lifetime;
    return lifetime;
}

// The check handles its own failures.
QCoro::Task<void> checkPendingOfflineJobs()
{
    QCoro::Task<bool> check = ShellHooks::current().checkPendingOfflineJobs();
    co_await std::move(check);
}

QWidget *homeTabPage(QWidget *context, HomeTabKind kind)
{
    // The barcode page is made here; the other kinds come from the installed page factories.
    if (kind == HomeTabKind::Barcode)
        return new BarcodeFindPage(context);
    return PageFactories::current().homeTabPage(context, kind);
}

} // namespace

QList<QWidget *> TabAppBarBuilders::buildActionBar(QWidget *)
{
    return {};
}

void DrawerControllerInherited::setDrawer(QWidget *panel)
{
    // Setting the same panel again emits nothing, which spares SearchPage a needless refill of its
    // end drawer. Null takes the panel away.
    if (m_drawer == panel)
        return;
    m_drawer = panel;
    Q_EMIT drawerChanged();
}

BottomTabBar::BottomTabBar(std::vector<widgets::IconSpec> icons, widgets::TabController *controller, QWidget *parent)
    : QWidget(parent), m_icons(std::move(icons)), m_controller(controller)
{
    setObjectName(QStringLiteral("bottomTabBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    // The icon colours and the indicator are worked out from the controller's index at paint time,
    // so a repaint is all that a tab change needs.
    if (controller)
        connect(controller, &widgets::TabController::changed, this, qOverload<>(&QWidget::update));
}

QSize BottomTabBar::sizeHint() const
{
    // The height is 1 for the border line, 12 above the icon, 24 for the icon and 50 below it, 87
    // in all. The indicator is drawn inside those lower 50 pixels and adds nothing.
    return {count() * 64, 1 + bottomTabIconTop + bottomTabIconSize + bottomTabIconMargin};
}

QColor BottomTabBar::iconColor(int index) const
{
    // Without a controller no tab counts as selected and all icons are muted.
    return m_controller && m_controller->index() == index ? primaryColour() : mutedBlue;
}

QRect BottomTabBar::tabRect(int index) const
{
    if (count() == 0)
        return {};
    // Both edges come from the same formula, so neighbouring tabs meet without a gap and the
    // rounding remainder is spread. With a width of 100 and three tabs the edges are 0, 33, 66 and
    // 100, giving widths of 33, 33 and 34; a fixed tab width of 33 would leave the last pixel
    // column uncovered.
    const int left = width() * index / count();
    const int right = width() * (index + 1) / count();
    return QRect(left, 0, right - left, height());
}

QRect BottomTabBar::indicatorRect() const
{
    if (!m_controller || count() == 0)
        return {};
    const QRect tab = tabRect(m_controller->index());
    // At the bar's height of 87 the strip starts at 81 and fills the last 6 pixels under the
    // selected tab.
    return QRect(tab.left(), height() - bottomTabIndicator, tab.width(), bottomTabIndicator);
}

void BottomTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), bottomBarBackground);
    painter.fillRect(QRect(0, 0, width(), 1), bottomBarBorder);
    for (int i = 0; i < count(); ++i) {
        const QRect tab = tabRect(i);
        const widgets::IconSpec &icon = m_icons[std::size_t(i)];
        const QPixmap pixmap = widgets::glyphPixmap(icon.glyph, bottomTabIconSize, iconColor(i));
        // Centred across the tab by stepping back half the icon, 12 pixels; the 1 keeps it clear
        // of the border line.
        painter.drawPixmap(tab.center().x() - bottomTabIconSize / 2, 1 + bottomTabIconTop, pixmap);
    }
    painter.fillRect(indicatorRect(), primaryColour());
}

void BottomTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    // The tab rectangles do not overlap, so at most one matches. A release outside the bar after a
    // drag matches none and leaves the tab as it is.
    for (int i = 0; i < count(); ++i)
        if (tabRect(i).contains(event->position().toPoint()) && m_controller)
            m_controller->animateTo(i);
}

BarcodeFindPage::BarcodeFindPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BarcodeFindPage"));
    auto *layout = new QVBoxLayout(this);
    auto *prompt = new QLabel(QStringLiteral("Tap to scan barcode"), this);
    prompt->setObjectName(QStringLiteral("scanPrompt"));
    QFont f = prompt->font();
    f.setPixelSize(18);
    prompt->setFont(f);
    prompt->setAlignment(Qt::AlignCenter);
    // Lets clicks on the text go through to the page, whose mouseReleaseEvent() starts the scan.
    prompt->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(prompt);
}

void BarcodeFindPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        scan();
}

void BarcodeFindPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_scannedOnShow)
        return;
    // Set before the timer fires, so the automatic scan is tried at the first showing only; later
    // showings need a tap.
    m_scannedOnShow = true;
    // Put off until the show event has been dealt with. The user may have left the tab by then,
    // hence the second look at isVisible().
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            scan();
    });
}

void BarcodeFindPage::scan()
{
    ShellHooks::current().scanBarcode(this, miravolt_api::ObjectType_Asset, QStringLiteral("v_Assets.Barcode"));
}

SearchPage::SearchPage(QWidget *parent, std::unique_ptr<HomeTabsModel> model)
    : QWidget(parent), m_model(model ? std::move(model) : std::make_unique<HomeTabsModel>()),
      m_layout(new QVBoxLayout(this)), m_drawerController(new DrawerControllerInherited(this))
{
    setObjectName(QStringLiteral("SearchPage"));
    setProperty("homePage", true);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Provided before rebuild() makes the pages, so that it is in place for them while they are
    // built.
    meta::provide(this, m_drawerController);

    if (meta::sessionAccess().apiVersionCheckForOfflineFunctionality()) {
        meta::runAfter(pendingOfflineJobsDelay, &runLifetime(), [] { runDetached(checkPendingOfflineJobs()); });
    }

    connect(m_model.get(), &HomeTabsModel::tabsChanged, this, &SearchPage::rebuild);
    connect(m_model.get(), &HomeTabsModel::currentChanged, this, &SearchPage::showCurrentTab);
    connect(m_drawerController, &DrawerControllerInherited::drawerChanged, this, &SearchPage::updateEndDrawer);
    connect(&widgets::workstationMode(), &widgets::ObservableFlag::changed, this, [this] {
        // m_narrow is the opposite of the flag the content was built for, so the two being equal
        // means that the content is out of date. For example, the narrow form has m_narrow true;
        // once the flag turns true as well, the page is rebuilt.
        if (m_narrow == widgets::workstationMode().value())
            rebuild();
    });
    rebuild();
}

SearchPage::~SearchPage() = default;

widgets::AppBarForTabView *SearchPage::appBar() const
{
    return m_appBar;
}

QStackedWidget *SearchPage::tabPages() const
{
    return m_pages;
}

void SearchPage::rebuild()
{
    // Goes before m_builders.clear(): the app bar inside the content was given raw pointers to the
    // builders, so they must outlive it. At the first call there is no content yet, and deleting
    // null does nothing.
    delete m_content;
    m_builders.clear();
    m_narrow = !widgets::workstationMode().value();
    if (m_narrow)
        buildNarrow();
    else
        buildWorkstation();
}

void SearchPage::buildWorkstation()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("homeDesktop"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(homeTabPage(content, HomeTabKind::Dashboard), 0, Qt::AlignCenter);
    m_content = content;
    m_layout->addWidget(content);
}

void SearchPage::buildNarrow()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("homeNarrow"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const std::vector<HomeTab> &tabs = m_model->tabs();
    std::vector<widgets::TabAppBarBuildersBase *> builders;
    std::vector<widgets::IconSpec> icons;
    for (const HomeTab &tab : tabs) {
        // One builder for each tab, in tab order. m_builders owns them; when that vector grows it
        // moves the unique_ptrs and not the objects, so the raw pointers collected here stay
        // valid.
        m_builders.push_back(std::make_unique<TabAppBarBuilders>());
        builders.push_back(m_builders.back().get());
        icons.push_back(tab.icon);
    }
    m_appBar = new widgets::AppBarForTabView(m_model->controller(), builders, content);
    column->addWidget(m_appBar);
    auto *menu = new widgets::IconButton(widgets::materialIcon(QStringLiteral("menu")), Qt::white,
                                         QStringLiteral("Navigation menu"), [this] { openAppDrawer(); }, 24, m_appBar);
    menu->setObjectName(QStringLiteral("drawerButton"));
    // Placed by hand over the app bar's left end, outside any layout.
    menu->setGeometry(0, 8, 40, 40);

    m_pages = new QStackedWidget(content);
    m_pages->setObjectName(QStringLiteral("homeTabPages"));
    // Pages are added in the order of the tabs, because showCurrentTab() uses the controller's
    // index directly as the page index.
    for (const HomeTab &tab : tabs) {
        QWidget *page = homeTabPage(m_pages, tab.kind);
        page->setProperty("homeTab", homeTabPageName(tab.kind));
        m_pages->addWidget(page);
    }
    column->addWidget(m_pages, 1);
    m_bottomBar = new BottomTabBar(std::move(icons), m_model->controller(), content);
    column->addWidget(m_bottomBar);

    // The modal drawer: the drawer's panel form over a barrier that closes it.
    auto *drawer = new QWidget(content);
    drawer->setObjectName(QStringLiteral("modalAppDrawer"));
    drawer->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the dimmed background to the drawer itself; a bare rule would pass on
    // to the panel and the barrier inside it.
    drawer->setStyleSheet(QStringLiteral("#modalAppDrawer { background: rgba(0, 0, 0, 80); }"));
    auto *row = new QHBoxLayout(drawer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(ShellHooks::current().appDrawer(drawer, false));
    auto *barrier = new QPushButton(drawer);
    barrier->setObjectName(QStringLiteral("drawerBarrier"));
    barrier->setFlat(true);
    barrier->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    barrier->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(barrier, &QPushButton::clicked, drawer, &QWidget::hide);
    row->addWidget(barrier, 1);
    drawer->hide();
    m_appDrawer = drawer;

    // Like the modal drawer, this slot is a child of the content but not part of its column, so
    // placeOverlays() has to set its geometry.
    auto *endSlot = new QWidget(content);
    endSlot->setObjectName(QStringLiteral("endDrawer"));
    endSlot->setLayout(new QVBoxLayout);
    endSlot->layout()->setContentsMargins(0, 0, 0, 0);
    endSlot->hide();
    m_endDrawerSlot = endSlot;

    m_content = content;
    m_layout->addWidget(content);
    // Needed because a new stack starts at its first page while the controller may stand on
    // another. It also fills the end drawer, so the stack and the slot must both be assigned
    // before this call.
    showCurrentTab();
    placeOverlays();
}

void SearchPage::showCurrentTab()
{
    if (!m_narrow || !m_pages || !m_model->controller())
        return;
    m_pages->setCurrentIndex(m_model->controller()->index());
    updateEndDrawer();
}

QWidget *SearchPage::endDrawer() const
{
    // A panel that was set stays with the drawer controller while the current tab does not want
    // it, and is returned again once a tab that does becomes current.
    if (!m_narrow || !m_model->current() || !m_model->current()->shouldShowEndDrawer)
        return nullptr;
    return m_drawerController->drawer();
}

void SearchPage::updateEndDrawer()
{
    if (!m_endDrawerSlot)
        return;
    QWidget *panel = endDrawer();
    QLayout *slot = m_endDrawerSlot->layout();
    // Deleting a layout item leaves its widget alive, so a panel that is no longer wanted is only
    // hidden and remains a child of the slot. The panel about to be added again is not hidden in
    // between.
    while (QLayoutItem *item = slot->takeAt(0)) {
        if (QWidget *w = item->widget(); w && w != panel)
            w->hide();
        delete item;
    }
    if (panel) {
        panel->setParent(m_endDrawerSlot);
        slot->addWidget(panel);
        panel->show();
    }
}

void SearchPage::openAppDrawer()
{
    if (!m_appDrawer)
        return;
    // Brings the geometry up to date before the drawer shows; raise() then puts it above its
    // siblings, the end drawer slot among them.
    placeOverlays();
    m_appDrawer->show();
    m_appDrawer->raise();
}

void SearchPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void SearchPage::placeOverlays()
{
    if (m_appDrawer)
        m_appDrawer->setGeometry(rect());
    // The slot is at most 304 wide and sits at the right edge. A page 1000 wide puts it at x =
    // 696; one 280 wide gives x = 0 and a width of 280, so it never sticks out.
    if (m_endDrawerSlot)
        m_endDrawerSlot->setGeometry(std::max(0, width() - 304), 0, std::min(width(), 304), height());
}

} // namespace shell

#include "moc_search_page.cpp"
