/*
 * Builds the dashboard's widgets from a layout that is worked out from three inputs: width class,
 * setting and offline state. refreshLayout compares the inputs with those last used and calls
 * build only when they differ, so frequent calls are cheap. build throws the whole content away
 * and makes it again, which means that pointers to sections are good only until the next rebuild.
 * Apart from that, resizing adjusts the height limits and an event filter turns a downward drag
 * into a reload of the favourites.
 */
#include "admin/dashboard.h"

#include "admin/favorite_section.h"
#include "admin/favourites_model.h"
#include "admin/grid_section.h"
#include "admin/profile/profile_section_mobile_view.h"
#include "admin/read_from_user_interface.h"

#include "api/helpers/offline_mode.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "pages/recent_items.h"
#include "shell/start_up.h"
#include "shell/views/device_scaffold.h"
#include "widgets/display/refresh_status.h"
#include "widgets/observable_values.h"

#include <QFrame>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace admin {

namespace {

QFrame *card(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    // The selector names this one frame. A bare QFrame rule would also reach the frames inside it,
    // labels included, and draw a border around each.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid #E0E0E0; border-radius: 4px; }")
                             .arg(name));
    auto *column = new QVBoxLayout(frame);
    // One pixel on each side keeps the contents off the border.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    return frame;
}

// A new input has to be compared here too, or refreshLayout will not notice when it changes.
bool operator==(const DashboardInputs &a, const DashboardInputs &b)
{
    return a.narrow == b.narrow && a.requestDashboard == b.requestDashboard && a.offline == b.offline;
}

} // namespace

Dashboard::Dashboard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Dashboard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The width class decides whether the recent items show.
    connect(&widgets::deviceWidth(), &widgets::DeviceWidthValue::changed, this, [this] { refreshLayout(); });
    refreshLayout();
}

DashboardInputs Dashboard::currentInputs() const
{
    return {.narrow = shell::DeviceScaffold::isModal(this),
            .requestDashboard = meta::getSetting(meta::enableRequestDashboard).value_or(false),
            .offline = api::offlineModeActive()};
}

void Dashboard::refreshLayout()
{
    const DashboardInputs inputs = currentInputs();
    // m_inputs is empty at first, so the constructor's call gets past this test and builds.
    if (m_inputs && *m_inputs == inputs)
        return;
    m_inputs = inputs;
    m_layout = dashboardLayout(inputs);
    build();
}

int Dashboard::screenHeight() const
{
    const QScreen *shown = screen();
    return shown ? shown->geometry().height() : 800;
}

void Dashboard::build()
{
    // Deleting the content deletes the cards, sections and scroll area inside it. The plain
    // pointers to them are therefore reset or set anew below, while m_scroll and m_recentItems are
    // QPointers and clear themselves.
    delete m_content;
    m_recentItemsCard = nullptr;
    m_content = new QWidget(this);
    auto *outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *cards = new QVBoxLayout(column);
    cards->setContentsMargins(8, 8, 8, 8);
    cards->setSpacing(8);
    // The first card stands even when it holds no section.
    m_firstCard = card(QStringLiteral("dashboardCard"), column);
    m_favoriteSection = nullptr;
    m_gridSection = nullptr;
    m_profileSection = nullptr;
    for (const DashboardSection section : m_layout.firstCard) {
        if (section == DashboardSection::ProfileMobile) {
            m_profileSection = new ProfileSectionMobileView(m_firstCard);
            m_firstCard->layout()->addWidget(m_profileSection);
        }
        if (section == DashboardSection::LinksGrid) {
            m_gridSection = new GridSection(m_firstCard);
            m_firstCard->layout()->addWidget(m_gridSection);
        }
        if (section != DashboardSection::Favourites)
            continue;
        m_favoriteSection = new FavoriteSection(m_firstCard);
        // The limit follows the screen, not the window: a screen 1000 pixels high gives 350 when
        // narrow and 500 otherwise.
        m_favoriteSection->setMaximumHeight(int(std::lround(screenHeight() * m_layout.favouritesHeightFactor)));
        m_firstCard->layout()->addWidget(m_favoriteSection);
    }
    cards->addWidget(m_firstCard);
    if (m_layout.recentItems) {
        m_recentItemsCard = card(QStringLiteral("recentItemsCard"), column);
        m_recentItems = new pages::RecentItems({.showTitle = true}, m_recentItemsCard);
        m_recentItemsCard->layout()->addWidget(m_recentItems);
        m_recentItemsCard->setMaximumHeight(int(std::lround(screenHeight() * recentItemsHeightFactor)));
        cards->addWidget(m_recentItemsCard, 1);
    }
    // Takes up the height left over, so that the cards stay at the top.
    cards->addStretch();
    scroll->setWidget(column);
    m_scroll = scroll;
    // Mouse events that the cards do not accept travel up to the viewport, where eventFilter sees
    // them.
    scroll->viewport()->installEventFilter(this);
    outer->addWidget(scroll, 1);
    m_readFromUserInterface = nullptr;
    if (m_layout.readFromUserInterface) {
        m_readFromUserInterface = new ReadFromUserInterface({}, m_content);
        // Placed beside the scroll area, not in its column, so the bar stays in view while the
        // cards scroll.
        outer->addWidget(m_readFromUserInterface);
    }
    static_cast<QVBoxLayout *>(layout())->addWidget(m_content);
}

void Dashboard::pull()
{
    // The cast fails when the shared favourites come from another kind of model, and a pull then
    // does nothing.
    if (auto *served = qobject_cast<FavouritesModel *>(&pages::favouritesModel()))
        shell::runDetached(served->load());
}

bool Dashboard::eventFilter(QObject *watched, QEvent *event)
{
    // A downward drag that starts while the column is scrolled to its top reloads the
    // favourites.
    if (m_scroll && watched == m_scroll->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *press = static_cast<QMouseEvent *>(event);
            // An empty m_pressY marks a drag that began further down the column, which is ordinary
            // scrolling and must not reload.
            m_pressY = m_scroll->verticalScrollBar()->value() == 0 ? std::optional(int(press->position().y())) : std::nullopt;
        } else if (event->type() == QEvent::MouseButtonRelease && m_pressY) {
            // A press at 40 needs a release at 40 plus pullDistance or lower; an upward drag gives
            // a negative distance and never counts.
            const auto *release = static_cast<QMouseEvent *>(event);
            if (int(release->position().y()) - *m_pressY >= widgets::pullDistance)
                pull();
            m_pressY.reset();
        }
    }
    // The event is passed on in each case, so watching for the pull takes nothing from the scroll
    // area.
    return QWidget::eventFilter(watched, event);
}

QSize Dashboard::sizeHint() const
{
    // The home page centres the dashboard, which gives it no more than it asks for.
    const QScreen *shown = screen();
    return shown ? shown->availableGeometry().size() : QSize(1280, 800);
}

void Dashboard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the width class has a change signal connected here, so a changed setting or offline
    // state is picked up when the page is shown again.
    refreshLayout();
}

void Dashboard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The screen's height is read again because the window may have moved to another screen.
    // Either widget can be absent in the current layout.
    if (m_favoriteSection)
        m_favoriteSection->setMaximumHeight(int(std::lround(screenHeight() * m_layout.favouritesHeightFactor)));
    if (m_recentItemsCard)
        m_recentItemsCard->setMaximumHeight(int(std::lround(screenHeight() * recentItemsHeightFactor)));
}

} // namespace admin

#include "moc_dashboard.cpp"
