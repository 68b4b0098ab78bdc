/*
 * Builds the dashboard's tile grid from the session, the offline state and two settings, and
 * carries out a tile's click. The inputs are gathered in one step, turned into an ordered tile
 * list, and the widgets are replaced only when that list differs from the one on screen. This
 * happens at construction, at each change of the session store and once more when the system
 * setting has loaded; a change of another input shows with the next of these. The tile list and
 * the widget list run in parallel, index by index, and must be changed together.
 */
#include "admin/grid_section.h"

#include "api/helpers/offline_mode.h"
#include "api/session/session_dependencies.h"
#include "api/signin/session_store.h"
#include "meta/keys/object_key.h"
#include "meta/keys/record_key.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/settings/system_setting.h"
#include "query/context_query.h"
#include "query/global_view_context.h"
#include "shell/models/home_tabs.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "shell/views/device_scaffold.h"
#include "shell/views/search_page.h"
#include "widgets/icons/image_icon.h"
#include "widgets/tabs/tab_controller.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace admin {

namespace {

constexpr int gridSectionSpacing = 10;

// A blue card with its picture above its caption; a click runs `onClick`.
class GridSectionTileCard final : public QFrame {
public:
    GridSectionTileCard(GridSectionTile tile, std::function<void()> onClick, QWidget *parent)
        : QFrame(parent), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("gridLink"));
        setProperty("caption", gridSectionCaption(tile));
        // QLabel derives from QFrame, so the rule names gridLink; a plain QFrame selector would
        // also give the caption its own blue box and rounded corners.
        setStyleSheet(QStringLiteral("QFrame#gridLink { background: #1565C0; border-radius: 6px; }"
                                     "QLabel { color: white; background: transparent; }"));
        setCursor(Qt::PointingHandCursor);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->addStretch();
        column->addWidget(new widgets::ImageIcon(gridSectionImage(tile), 32, this), 0, Qt::AlignHCenter);
        auto *caption = new QLabel(gridSectionCaption(tile), this);
        caption->setAlignment(Qt::AlignHCenter);
        column->addWidget(caption);
        column->addStretch();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A click counts only when the left button is released inside the card, so moving off it
        // before the release cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

std::string gridSectionUserName()
{
    const api::SessionModel model = api::sessionStore().model();
    // Without a profile the three empty names give a single blank rather than an empty string,
    // because the fallback joins first and last name with " ".
    if (!model.servicesSession() || !model.servicesSession()->profile())
        return gridSectionUserDisplayName({}, {}, {});
    const api::ProfileInfo &profile = *model.servicesSession()->profile();
    return gridSectionUserDisplayName(profile.displayName.value_or(std::string()), profile.firstName, profile.lastName);
}

// Returns the user name of the session's summary, which the query of the user's own requests takes
// as its second name; empty without a session or summary.
std::string gridSectionUserEmail()
{
    const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
    return session && session->summary() ? session->summary()->username() : std::string();
}

} // namespace

GridSection::GridSection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GridSection"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(gridSectionSpacing, gridSectionSpacing, gridSectionSpacing, gridSectionSpacing);
    m_grid->setSpacing(gridSectionSpacing);
    connect(&api::sessionStore(), &api::SessionStore::changed, this, [this] { rebuild(); });
    rebuild();
    // The system setting may hide the request tiles; until it has loaded it counts as off.
    QPointer<GridSection> self(this);
    // The section is passed as a parameter, not captured: parameters are kept in the coroutine's
    // frame, while captures would go with the temporary lambda although the load may still be
    // waiting.
    shell::runDetached([](QPointer<GridSection> section) -> QCoro::Task<void> {
        QCoro::Task<meta::SettingPtr<bool>> loading =
            meta::SystemSetting<bool>::load(meta::SystemPreference::hideNewRequestTask(), false);
        const meta::SettingPtr<bool> loaded = co_await std::move(loading);
        // The widget can be deleted during the wait, so no member may be touched before this test.
        if (!section)
            co_return;
        section->m_hideNewRequestTask = loaded && loaded->value().value_or(false);
        section->rebuild();
    }(self));
}

// Without a session the permission is NotSet, which leaves only the last place of the grid: the
// action views tile or the empty cell.
GridSectionInputs GridSection::currentInputs() const
{
    const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
    return {.requestPermission = session ? session->requestPermission() : miravolt_api::Permission_NotSet,
            .hideNewRequestTask = m_hideNewRequestTask,
            .offline = api::offlineModeActive(),
            .requestMode = meta::getSetting(meta::enableRequestMode).value_or(false)};
}

void GridSection::rebuild()
{
    const std::vector<GridSectionTile> tiles = gridSectionTiles(currentInputs());
    // An unchanged list keeps its widgets, and with them the height worked out when they were
    // made.
    if (tiles == m_tiles && !m_tileWidgets.empty())
        return;
    // Deleting a widget also takes its item out of the layout, which frees the grid places for the
    // new tiles.
    for (QWidget *shown : m_tileWidgets)
        delete shown;
    m_tileWidgets.clear();
    m_tiles = tiles;
    // The width is the whole screen's, not this widget's; with no screen 400 stands in.
    const QScreen *shownOn = screen();
    const double width = shownOn ? shownOn->geometry().width() : 400;
    const double ratio = gridSectionAspectRatio(width, shell::DeviceScaffold::isWide(this));
    // Half the screen less two spacings, divided by the ratio, and at least 40. On a narrow 400
    // pixel screen the ratio is 400 / 200 = 2, so the height is (200 - 20) / 2 = 90.
    const int tileHeight = std::max(40, int((width / 2 - 2 * gridSectionSpacing) / ratio));
    for (std::size_t at = 0; at < m_tiles.size(); ++at) {
        const GridSectionTile tile = m_tiles[at];
        // The empty cell gets a plain widget, so it takes a place in both lists and in the grid
        // but has no click.
        QWidget *cell = tile == GridSectionTile::EmptyCell
                            ? new QWidget(this)
                            : new GridSectionTileCard(tile, [this, tile] { activate(tile); }, this);
        cell->setFixedHeight(tileHeight);
        // Two columns filled row by row: index 3 lands in row 1, column 1.
        m_grid->addWidget(cell, int(at / 2), int(at % 2));
        m_tileWidgets.push_back(cell);
    }
}

QWidget *GridSection::tile(GridSectionTile tile) const
{
    for (std::size_t at = 0; at < m_tiles.size(); ++at)
        if (m_tiles[at] == tile)
            return m_tileWidgets[at];
    return nullptr;
}

void GridSection::activate(GridSectionTile tile)
{
    switch (tile) {
    case GridSectionTile::NewRequest: {
        const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Request));
        shell::runDetached(shell::Routes::showObject(this, QString(), key));
        return;
    }
    case GridSectionTile::MyRequests: {
        query::ContextQuery mine = myRequestsQuery(gridSectionUserName(), gridSectionUserEmail());
        // The title is read here because the next statement moves the query away.
        const QString title = QString::fromStdString(mine.context().value_or(std::string()));
        shell::runDetached(shell::Routes::showList(this, title, std::move(mine)));
        return;
    }
    case GridSectionTile::RequestViews:
    case GridSectionTile::ActionViews: {
        // The object type is set first, so it is already in place when the home page starts moving
        // to tab 1.
        query::setViewContextObjectType(tile == GridSectionTile::RequestViews ? miravolt_api::ObjectType_Request
                                                                              : miravolt_api::ObjectType_Action);
        // Climbs to the nearest enclosing search page. Without one, or while it lacks a model or
        // controller, only the object type changes.
        for (QWidget *above = parentWidget(); above; above = above->parentWidget())
            if (auto *home = qobject_cast<shell::SearchPage *>(above)) {
                if (home->model() && home->model()->controller())
                    home->model()->controller()->animateTo(1);
                break;
            }
        return;
    }
    case GridSectionTile::EmptyCell:
        return;
    }
}

} // namespace admin

#include "moc_grid_section.cpp"
