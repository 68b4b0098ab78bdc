/*
 * Builds the settings page and keeps its rows in step with the stores. The constructor lays out
 * the app bar, the back button and the scrolling list, registers rebuild() with the settings and
 * session stores and runs it once to fill the list. Each rebuild asks currentSettingsRows() what
 * to show and matches the answer by key with the tiles in m_tiles, so a tile whose setting stays
 * is handed the new setting instead of being replaced. m_order holds the keys as last laid out and
 * decides whether the layout is touched. Apart from the page, responseTimeIndicator() makes a
 * small box coloured by response times.
 */
#include "admin/settings_page.h"

#include "admin/setting_tiles.h"
#include "admin/settings_rules.h"

#include "api/network/network_status.h"
#include "api/session/version_gates.h"
#include "api/signin/session_store.h"
#include "lists/with_scrollbar.h"
#include "meta/settings/settings_store.h"
#include "shell/views/device_scaffold.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/display/display_panels.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"
#include "widgets/theme/apply_theme.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace admin {

namespace {

QWidget *settingsTitle(const QColor &color, QWidget *parent)
{
    auto *title = new QLabel(QStringLiteral("Settings"), parent);
    title->setObjectName(QStringLiteral("appBarTitle"));
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    // The bar's text colour: white on the coloured bar, dark on the workstation's white one.
    title->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color.name(QColor::HexArgb)));
    return title;
}

// A scroll area that moves with the outer bar it is given (and moves it).
QWidget *scrollingList(QWidget *list, QScrollBar *bar)
{
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("settingsList"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(list);
    QScrollBar *inner = area->verticalScrollBar();
    QObject::connect(inner, &QScrollBar::rangeChanged, bar, [bar](int min, int max) { bar->setRange(min, max); });
    // The two bars feed each other; this ends by itself, because a QScrollBar emits valueChanged
    // only when its value really changes.
    QObject::connect(inner, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    QObject::connect(bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // The signals report later changes only, so the range and page step the area has now are
    // copied once by hand.
    bar->setRange(inner->minimum(), inner->maximum());
    bar->setPageStep(inner->pageStep());
    QObject::connect(inner, &QScrollBar::rangeChanged, bar, [bar, inner] { bar->setPageStep(inner->pageStep()); });
    return area;
}

// The colour is worked out once from the result, so a box never changes; newer times need a new
// box. The result can also be read as the property responseTimeResult.
class ResponseTimeBox final : public QWidget {
public:
    ResponseTimeBox(ResponseTimeResult result, QWidget *parent)
        : QWidget(parent)
        , m_color(responseTimeColor(result))
    {
        setObjectName(QStringLiteral("responseTimeIndicator"));
        setProperty("responseTimeResult", responseTimeResultText(result));
        setFixedSize(20, 10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        // The radius of 5 is half the fixed height of 10, so the short ends are full half circles.
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }

private:
    QColor m_color;
};

} // namespace

// m_list and m_rows must exist before rebuild() runs, and m_back before the scaffold is asked for
// its back button, because that branch shows m_back.
SettingsPage::SettingsPage(TitleView titleView, QWidget *parent)
    : QWidget(parent)
    , m_list(new QWidget)
{
    setObjectName(QStringLiteral("SettingsPage"));
    m_list->setObjectName(QStringLiteral("settingsRows"));
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The stretch stays the last item, since rebuild() inserts rows at indexes from 0 up; it takes
    // the spare height and keeps a short list at the top.
    m_rows->addStretch(1);

    auto *body = new lists::WithScrollbar([this](QScrollBar *bar) { return scrollingList(m_list, bar); });
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *titleRow = new QWidget;
    auto *titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(8);
    QPointer<SettingsPage> self(this);
    auto *back = new widgets::IconButton(
        widgets::materialIcon(QStringLiteral("arrow_back")), theme.newAppbarTextColor(), QStringLiteral("Back"),
        [self] {
            if (!self)
                return;
            // Pushed on the scaffold's page stack, or on a
            // navigator (maybe as its only route).
            shell::DeviceScaffold *scaffold = shell::DeviceScaffold::of(self);
            // The page stack is popped only when its top page contains this page and it can pop,
            // so a click does not remove some other page; next comes the navigator, under a
            // similar test, and last the general close.
            shell::PageStack *stack = scaffold ? scaffold->nestedNavigator() : nullptr;
            widgets::Navigator *navigator = widgets::Navigator::nearest(self);
            if (stack && stack->top() && stack->top()->isAncestorOf(self) && stack->canPop())
                stack->pop();
            else if (navigator && navigator->isInTopRoute(self))
                navigator->pop();
            else
                widgets::handleCloseNavigation(self);
        },
        24, titleRow);
    back->setObjectName(QStringLiteral("settingsBackButton"));
    back->hide();
    m_back = back;
    titleLayout->addWidget(back);
    titleLayout->addWidget(titleView ? titleView(titleRow) : settingsTitle(theme.newAppbarTextColor(), titleRow), 1);
    auto *scaffold = new widgets::ViewScaffold(
        { .title = titleRow, .appBarColor = theme.newAppbarBackgroundColor(), .body = body });
    // Outside the workstation layout the page's own back button stands in for the bar's, which
    // pops only a navigator and not the scaffold's page stack the routes push on.
    if (QWidget *barBack = scaffold->backButton()) {
        barBack->hide();
        m_back->show();
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new widgets::ApplyConditionalPadding(scaffold));

    meta::settingsStoreToken.listen(this, [this] { rebuild(); });
    api::sessionStoreToken.listen(this, [this] { rebuild(); });
    rebuild();
}

void SettingsPage::showBackButton()
{
    m_back->show();
}

// Moves the tiles of settings still listed from m_tiles into kept, so that what remains in m_tiles
// has gone from the page. With a, b, c shown and a, c now listed, b is hidden and deleted, and a
// and c are laid out again at 0 and 1.
void SettingsPage::rebuild()
{
    ++m_rebuilds;
    const std::vector<SettingsRow> rows = currentSettingsRows();
    std::map<std::string, QPointer<SettingTileBase>> kept;
    std::vector<std::string> order;
    for (const SettingsRow &row : rows) {
        const std::string key = row.setting->key();
        order.push_back(key);
        if (auto found = m_tiles.find(key); found != m_tiles.end() && found->second) {
            found->second->setSetting(row.setting);
            kept[key] = found->second;
            m_tiles.erase(found);
            continue;
        }
        SettingTileBase *tile = nullptr;
        if (row.kind == SettingsRowKind::Numeric)
            tile = new NumericSettingTile(row.setting, fontSizeMin, fontSizeMax, m_list);
        else
            tile = new BooleanSettingTile(row.setting, m_list);
        kept[key] = tile;
    }
    // Rows that no longer pass go at once.
    for (auto &[key, tile] : m_tiles)
        if (tile) {
            // deleteLater() leaves the tile alive until control returns to the event loop, so a
            // rebuild started from the tile's own event handler does not destroy it under that
            // handler; hide() takes it off the screen meanwhile.
            tile->hide();
            tile->deleteLater();
        }
    m_tiles = std::move(kept);
    // With the same keys in the same order the layout is left alone; kept tiles already got their
    // settings above.
    if (order != m_order) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            SettingTileBase *tile = m_tiles[order[i]];
            m_rows->removeWidget(tile);
            m_rows->insertWidget(int(i), tile);
            tile->show();
        }
        m_order = std::move(order);
    }
}

// Walks m_order because the map m_tiles is sorted by key, not by position.
QStringList SettingsPage::shownTitles() const
{
    QStringList titles;
    for (const std::string &key : m_order)
        if (const auto found = m_tiles.find(key); found != m_tiles.end() && found->second)
            titles << QString::fromStdString(found->second->setting()->title());
    return titles;
}

// Null also for a row whose widget has been destroyed.
SettingTileBase *SettingsPage::tile(const std::string &key) const
{
    const auto found = m_tiles.find(key);
    return found == m_tiles.end() ? nullptr : found->second.data();
}

QWidget *responseTimeIndicator(QWidget *parent)
{
    if (api::olderThanApiVersion("4.0.2")) {
        // The empty widget has the same object name as the box, so a lookup by that name finds
        // either, and callers get a widget in both cases.
        auto *empty = new QWidget(parent);
        empty->setObjectName(QStringLiteral("responseTimeIndicator"));
        empty->setFixedSize(0, 0);
        return empty;
    }
    const api::ResponseTimesHeader times = api::NetworkStatus::responseTimes();
    return new ResponseTimeBox(responseTimeResult(times.apiMilliseconds, times.sqlMilliseconds), parent);
}

} // namespace admin

#include "moc_settings_page.cpp"
