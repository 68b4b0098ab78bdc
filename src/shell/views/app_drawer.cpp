/*
 * Builds the navigation drawer: a column of rows that open a page or unfold a panel beneath
 * themselves. On the desktop with a connected session, the menu and the collapse tile share one
 * strip whose width follows the shared menu width. Changes of settings, session, controller, width
 * or selection lead to one menu rebuild, which compares what it would build from with what it last
 * built from and returns early when they match. The accordions inside the panels keep their own
 * open index: a header tap flips it a turn of the event loop later and replaces the whole list.
 */
#include "shell/views/app_drawer.h"

#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "api/signin/session_store.h"
#include "meta/settings/settings_store.h"
#include "shell/models/app_controller.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "shell/views/drawers.h"
#include "shell/views/shell_views.h"
#include "widgets/appbars/pseudo_app_bar_header.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/icon_spec.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/navigation/drawer_width.h"
#include "widgets/observable_values.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

namespace {

const QColor mutedListColour = QColor::fromRgb(0xF5, 0xF5, 0xF5);
// The same colour stands as #1565C0 in the title style of ContextMenuRow, so the two must change
// together or a highlighted icon and its title drift apart.
const QColor highlightColour = QColor::fromRgb(0x15, 0x65, 0xC0);
const QColor iconColour = QColor::fromRgb(0x42, 0x42, 0x42);
constexpr int menuRowHeight = 44;

constexpr char32_t chevronLeftIcon = 0xE5CB;
constexpr char32_t chevronRightIcon = 0xE5CC;
constexpr char32_t expandMoreIcon = 0xE5CF;
constexpr char32_t expandLessIcon = 0xE5CE;
constexpr char32_t openInNewIcon = 0xE89E;
constexpr char32_t editIcon = 0xE3C9;
constexpr char32_t groupIcon = 0xE7EF;
constexpr char32_t fluentAttributesIcon = 0xF8FD;

widgets::IconSpec material(char32_t codePoint, int size = 22)
{
    widgets::IconSpec spec;
    spec.kind = widgets::IconSpec::Kind::Glyph;
    spec.glyph = widgets::Glyph{widgets::IconFont::Material, codePoint};
    spec.size = size;
    return spec;
}

// Passing std::nullopt leaves the size unset, which is different from the default of 20:
// UtilityList, for one, fills in its own size when it finds none.
widgets::IconSpec imageIcon(const QString &asset, std::optional<int> size = 20)
{
    widgets::IconSpec spec;
    spec.kind = widgets::IconSpec::Kind::Image;
    spec.asset = asset;
    spec.size = size;
    return spec;
}

// Gives the height that panel heights are taken from. It uses the screen the widget is on, then
// the primary screen, and 768 when there is no screen at all, so callers can multiply or divide
// without a check. It is the full geometry, with any task bar included.
int screenHeight(const QWidget *context)
{
    const QScreen *screen = context && context->screen() ? context->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 768;
}

QFrame *thinDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0; color: #E0E0E0; border: none;"));
    return line;
}

// The palette colour shows only while auto-fill is on, so both are set here. Turning auto-fill off
// again, as a row does when the pointer leaves, is enough to make the background vanish while the
// palette keeps the colour.
void fill(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

// Installs a gapless vertical layout on the widget. Call it once per widget and before anything
// else gives it a layout: Qt refuses a second one, and rows added to that would not be laid out.
QVBoxLayout *column(QWidget *widget)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The white body of a panel, holding `child`.
QWidget *panelBox(QWidget *child, std::optional<int> height, QWidget *parent, const QColor &colour = Qt::white)
{
    auto *box = new QWidget(parent);
    fill(box, colour);
    column(box)->addWidget(child);
    // Without a height the box takes what its layout gives it; the knowledge base section relies
    // on this, since its own height changes as its panels fold.
    if (height)
        box->setFixedHeight(*height);
    return box;
}

} // namespace

// ---------------------------------------------------------------------------------------------

ContextMenuRow::ContextMenuRow(const widgets::IconSpec &icon, const QString &title, bool highlighted,
                               std::optional<bool> arrowUp, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("drawerRow"));
    setMinimumHeight(menuRowHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 0, 8, 0);
    m_row->setSpacing(16);
    // Works on a copy because the spec belongs to the caller. Highlighting overrides even a colour
    // the glyph brought along, while the default grey fills in only where no valid colour was set.
    // Image icons keep their own colours in both cases.
    widgets::IconSpec shown = icon;
    if (highlighted && shown.kind == widgets::IconSpec::Kind::Glyph)
        shown.color = highlightColour;
    else if (shown.kind == widgets::IconSpec::Kind::Glyph && !shown.color.isValid())
        shown.color = iconColour;
    // No icon widget may come back, and the row then starts with its title.
    if (QWidget *iconView = widgets::iconWidget(shown, this)) {
        // Icons narrower than 22 pixels are given that width so the titles of neighbouring rows
        // line up: an 18 pixel icon gets 22, a 30 pixel one keeps 30.
        iconView->setFixedWidth(std::max(iconView->sizeHint().width(), 22));
        m_row->addWidget(iconView);
    }
    m_title = new QLabel(this);
    m_title->setText(title);
    // Titles may come from data, so markup in them is shown as typed instead of being rendered.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(0);
    // Ignoring the label's size hint, with a minimum width of 0, lets the row shrink with the
    // drawer. Otherwise a long title would set the least width of the row and push the arrow out
    // of a narrow menu.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (highlighted)
        m_title->setStyleSheet(QStringLiteral("color: #1565C0;"));
    m_title->setVisible(!title.isEmpty());
    m_row->addWidget(m_title, 1);
    // A hidden label takes no space in the layout, so the stretch stands in for it and keeps the
    // arrow and trailing widgets at the right edge.
    if (title.isEmpty())
        m_row->addStretch(1);
    // An empty optional means a row that cannot unfold and has no arrow; false and true give the
    // down and the up arrow.
    if (arrowUp) {
        m_arrowUp = *arrowUp;
        m_arrow = widgets::iconWidget(material(m_arrowUp ? expandLessIcon : expandMoreIcon), this);
        m_row->addWidget(m_arrow);
    }
}

QString ContextMenuRow::title() const
{
    return m_title->text();
}

void ContextMenuRow::addTrailing(QWidget *widget)
{
    widget->setParent(this);
    // Keeps the arrow last. With icon, title and arrow the count is 3, so the widget goes in at
    // index 2, just before the arrow; without an arrow it is appended.
    m_row->insertWidget(m_arrow ? m_row->count() - 1 : m_row->count(), widget);
}

void ContextMenuRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row does not count, so a press can be called off by dragging the
    // pointer away before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void ContextMenuRow::enterEvent(QEnterEvent *)
{
    fill(this, QColor::fromRgb(0xE3, 0xF2, 0xFD));
}

void ContextMenuRow::leaveEvent(QEvent *)
{
    // The row has no background of its own at rest: with auto-fill off, the colour of the widget
    // behind it shows through again.
    setAutoFillBackground(false);
}

// ---------------------------------------------------------------------------------------------

AppDrawer::AppDrawer(bool desktop, QWidget *parent) : QWidget(parent), m_desktop(desktop)
{
    QVBoxLayout *layout = column(this);
    if (desktop) {
        setObjectName(QStringLiteral("appDrawerDesktop"));
        // The status is read once, while the drawer is built. Nothing in this constructor listens
        // for a later change, so another kind of content needs a new AppDrawer.
        const bool connected = api::sessionStore().model().status() == api::SessionStatus::connected;
        QWidget *content = connected ? static_cast<QWidget *>(new CompleteAppDrawerContent)
                                     : static_cast<QWidget *>(new NavigationPanelMenu);
        layout->addWidget(new DesktopDrawer(content, this));
        return;
    }
    // The panel a page scaffold shows modally: the pseudo app bar over the navigation menu.
    setObjectName(QStringLiteral("appDrawerPanel"));
    setFixedWidth(304);
    layout->addWidget(new WithPseudoAppBar(new NavigationPanelMenu, true, this));
}

// ---------------------------------------------------------------------------------------------

CollapseExpandListTile::CollapseExpandListTile(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("collapseExpandListTile"));
    setCursor(Qt::PointingHandCursor);
    column(this);
    // The tile holds no width of its own: a tap changes the shared width, and this signal brings
    // the new look back, also when something else resized the menu.
    connect(&widgets::menuListWidth(), &widgets::ObservableReal::changed, this, &CollapseExpandListTile::rebuild);
    rebuild();
}

void CollapseExpandListTile::rebuild()
{
    // The comparison is strict: at exactly 55 the tile shows the lone right chevron and a tap
    // expands, while at 56 it shows the label and a tap collapses.
    m_collapseRow = widgets::menuListWidth().value() > 55.0;
    // Deleting the widget also takes it out of the tile's layout, so the new content added at the
    // end is the one item there.
    delete m_content;
    m_content = new QWidget(this);
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(16);
    // A small square holding the chevron.
    auto *square = new QFrame(m_content);
    square->setObjectName(QStringLiteral("collapseSquare"));
    square->setFixedSize(24, 24);
    square->setStyleSheet(QStringLiteral("QFrame#collapseSquare { border: 1px solid #9E9E9E; border-radius: 3px; }"));
    column(square)->addWidget(
        widgets::iconWidget(material(m_collapseRow ? chevronLeftIcon : chevronRightIcon, 20), square), 0, Qt::AlignCenter);
    row->addWidget(square);
    if (m_collapseRow)
        row->addWidget(new QLabel(QStringLiteral("Collapse Menu"), m_content), 1);
    else
        row->addStretch(1);
    layout()->addWidget(m_content);
}

void CollapseExpandListTile::tap()
{
    // Decides by the flag from the last rebuild rather than by the current width, so a tap does
    // what the chevron on show promises.
    if (m_collapseRow)
        widgets::collapseMenu();
    else
        widgets::expandMenu();
}

void CollapseExpandListTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        tap();
}

// ---------------------------------------------------------------------------------------------

CompleteAppDrawerContent::CompleteAppDrawerContent(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("completeAppDrawerContent"));
    fill(this, mutedListColour);
    QVBoxLayout *layout = column(this);
    m_menu = new DrawerContextMenu(this);
    // The stretch gives the menu all the height left over, which holds the collapse tile at the
    // bottom edge.
    layout->addWidget(m_menu, 1);
    m_control = new CollapseExpandListTile(this);
    layout->addWidget(m_control);
    refreshSettings();
    // These signals may fire often and for unrelated reasons. They can go straight to rebuild
    // because it compares first and leaves the widgets alone when nothing they show has changed.
    connect(&meta::SettingsStore::instance(), &meta::StoreBase::changed, m_menu, &DrawerContextMenu::rebuild);
    api::sessionStoreToken.listen(m_menu, [menu = m_menu] { menu->rebuild(); });
    // The tree panels are keyed by the refresh flag: a toggle builds them anew.
    connect(&AppController::instance(), &AppController::changed, m_menu, &DrawerContextMenu::rebuild);
    connect(&widgets::menuListWidth(), &widgets::ObservableReal::changed, this, &CompleteAppDrawerContent::follow);
    // The signal reports changes only, so the first width has to be set by hand.
    follow();
}

void CompleteAppDrawerContent::follow()
{
    setFixedWidth(int(widgets::menuListWidth().value()));
}

// ---------------------------------------------------------------------------------------------

DrawerContextMenu::DrawerContextMenu(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("drawerContextMenu"));
    // The area starts without content; the rebuild at the end of the constructor puts the first
    // column in.
    m_area = scrollingList(nullptr, this);
    m_area->viewport()->setAutoFillBackground(false);
    column(this)->addWidget(m_area);
    // The selection has to hear of the new width before the rebuild, which reads the selected row
    // from it. The other way round, the rows would be built from the old selection.
    const auto widthChanged = [this] {
        m_selection.widthChanged();
        rebuild();
    };
    connect(&widgets::menuListWidth(), &widgets::ObservableReal::changed, this, widthChanged);
    connect(&widgets::isMenuCollapsed(), &widgets::ObservableFlag::changed, this, widthChanged);
    // The scroll range moves when a panel unfolds or the window is resized, and the right margin
    // of the rows depends on whether there is anything to scroll.
    connect(m_area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &DrawerContextMenu::checkOverflow);
    rebuild();
}

// Finds the built row of an entry, or null when the entry has no row at present. The pointer is
// good until the next rebuild that replaces the rows, so it should not be kept.
ContextMenuRow *DrawerContextMenu::row(DrawerEntry entry) const
{
    if (!m_content)
        return nullptr;
    // Rows inside an unfolded panel carry the same object name. Looking at direct children only
    // leaves those out, as they sit deeper, under the panel's own widgets.
    for (auto *row : m_content->findChildren<ContextMenuRow *>(QStringLiteral("drawerRow"), Qt::FindDirectChildrenOnly))
        if (row->property("drawerEntry").toInt() == int(entry))
            return row;
    return nullptr;
}

// Acts as a click on the row would, by emitting its signal, so both take the same path. An entry
// without a row is passed over.
void DrawerContextMenu::tap(DrawerEntry entry)
{
    if (ContextMenuRow *found = row(entry))
        Q_EMIT found->tapped();
}

// Builds the widget that unfolds below a row. Entries without a panel give null, which rebuild
// checks for. Whatever a panel here reads while it is built also belongs in panelContent, or a
// change of it will not replace the panel.
QWidget *DrawerContextMenu::panelFor(const DrawerTab &tab, QWidget *parent)
{
    const PageFactories &pages = PageFactories::current();
    const auto factory = [&](const QString &name) {
        return pages.drawerPanel(parent, PageFactories::DrawerPanelArguments{name, false});
    };
    switch (tab.entry) {
    case DrawerEntry::AssetExplorer:
        return factory(QStringLiteral("AssetExplorer"));
    case DrawerEntry::ViewManagerTree:
        return factory(QStringLiteral("ViewManagerHierarchy"));
    case DrawerEntry::ViewManager:
        return factory(QStringLiteral("ViewManager"));
    case DrawerEntry::Queries:
        return factory(QStringLiteral("QueriesHierarchy"));
    case DrawerEntry::KnowledgeBase:
        return panelBox(new KnowledgeBaseSection(true), std::nullopt, parent);
    case DrawerEntry::Tools:
        return new SectionPanel(SubMenuContext::Tools, parent);
    case DrawerEntry::Administration:
        return new SectionPanel(SubMenuContext::Administration, parent);
    case DrawerEntry::FinancialUtilities:
        return financialUtilities(parent);
    case DrawerEntry::SystemTools:
        return systemTools(parent);
    default:
        return nullptr;
    }
}

// Describes what the panel of a tab is built from, as a value that rebuild can compare with the
// one from last time. Leave something out and a stale panel stays; put in something that changes
// needlessly and the panel is replaced, losing its scroll place and whatever was folded open in
// it.
DrawerPanelSource DrawerContextMenu::panelContent(const DrawerTab &tab, const std::vector<DrawerTab> &tabs)
{
    const auto flag = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    switch (tab.entry) {
    case DrawerEntry::Tools:
        return {sectionTabs(tabs, SubMenuContext::Tools), {}};
    case DrawerEntry::Administration:
        return {sectionTabs(tabs, SubMenuContext::Administration), {}};
    case DrawerEntry::FinancialUtilities:
    case DrawerEntry::SystemTools:
        // Their items are fixed.
        return {};
    case DrawerEntry::KnowledgeBase: {
        const DrawerConditions conditions = currentDrawerConditions();
        QStringList made;
        // The lists and flags end up in one flat list compared in order. Two panels, their
        // editors' titles and three flags might give "0", "1", the titles, then "1", "0", "0"; a
        // change in any place makes the lists differ.
        for (const KnowledgeBasePanel panel : knowledgeBasePanels(conditions))
            made << QString::number(int(panel));
        for (const KnowledgeBaseRow &editor : knowledgeBaseEditors(conditions))
            made << editor.title;
        // The open-in-new button, or the narrow header's space in its place.
        made << flag(assetTypeExplorerOpensInNew(conditions)) << flag(widgets::newBrandThemeActive().value())
             << flag(widgets::menuListWidth().value() < 55.0);
        return {{}, made};
    }
    default: {
        const DrawerConditions conditions = currentDrawerConditions();
        const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
        const std::optional<api::MiravoltServicesSession> &services = api::sessionStore().model().servicesSession();
        // The refresh flag comes first because toggling it is how a reload of the tree panels is
        // asked for. The rest are the conditions, the API version and the organisation name; a
        // missing session or profile gives an empty string, so signing in or out can change the
        // list too.
        QStringList made{flag(AppController::instance().refresh()), flag(conditions.workstation),
                         flag(conditions.desktopLayout), flag(conditions.connected), flag(conditions.offline),
                         flag(conditions.applicationAdmin),
                         session ? QString::fromUtf8(session->apiVersion().data(), qsizetype(session->apiVersion().size()))
                                 : QString()};
        made << (services && services->profile() ? QString::fromStdString(services->profile()->organisationName) : QString());
        return {{}, made};
    }
    }
}

void DrawerContextMenu::rebuild()
{
    const std::vector<DrawerTab> tabs = drawerTabs(currentDrawerConditions());
    std::vector<DrawerTab> rows = contextMenuRows(tabs);
    const bool collapsed = widgets::isMenuCollapsed().value();
    // Arrows need room beside the icon: none at a width of 60, shown from 65 on, and none while
    // the menu is collapsed.
    const bool arrows = !collapsed && widgets::menuListWidth().value() >= 65.0;
    const int selected = m_selection.selected();
    // The selection is an index and the rows may have become fewer since it was made, so both ends
    // are checked before it is used. A selected page row unfolds nothing.
    const bool unfolded = selected >= 0 && selected < int(rows.size()) &&
                          rows[std::size_t(selected)].kind != DrawerEntryKind::Page;
    std::optional<DrawerPanelSource> panel;
    if (unfolded)
        panel = panelContent(rows[std::size_t(selected)], tabs);
    // Most changes of the settings or the session leave every row as it was: the rows built stay
    // then (building them all again took a turn some 15 ms), and so does an unfolded panel built
    // from what is still the same (a new Tools panel took some 25 ms; a tree panel loses its
    // scroll place and the rows it had loaded).
    if (m_content && rows == m_rows && collapsed == m_builtCollapsed && arrows == m_builtArrows &&
        selected == m_builtSelected && panel == m_builtPanel)
        return;
    // What the widgets are about to be built from is recorded here, for the comparison in the next
    // call. A new input to the loop below needs a field of its own here and a place in the test
    // above.
    m_rows = std::move(rows);
    m_builtCollapsed = collapsed;
    m_builtArrows = arrows;
    m_builtSelected = selected;
    m_builtPanel = std::move(panel);
    // Every selection change builds every row anew, each taking its state from the selection.
    if (QWidget *old = m_area->takeWidget())
        old->deleteLater();
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("builder %1").arg(m_selection.selected()));
    fill(m_content, mutedListColour);
    QVBoxLayout *list = column(m_content);
    // The margin starts from the last known overflow state; checkOverflow corrects it once the new
    // column has been laid out and the scroll range is known.
    list->setContentsMargins(0, 0, m_overflowing ? 14 : 0, 0);
    m_openPanel = nullptr;
    for (int index = 0; index < int(m_rows.size()); ++index) {
        const DrawerTab &tab = m_rows[std::size_t(index)];
        const bool page = tab.kind == DrawerEntryKind::Page;
        // The index comes from the selection, so at most one row is open, and a page row is not
        // counted as open even when selected.
        const bool open = !page && index == m_selection.selected();
        std::optional<bool> arrow;
        if (!page && arrows)
            arrow = open;
        auto *row = new ContextMenuRow(tab.icon, tab.title, open, arrow, m_content);
        row->setProperty("drawerEntry", int(tab.entry));
        row->setToolTip(collapsed ? QString() : tab.title);
        list->addWidget(row);
        if (page) {
            // The tab is captured by value: m_rows is replaced by a later rebuild, and a reference
            // into it would dangle.
            connect(row, &ContextMenuRow::tapped, this, [this, tab] { runDetached(openDrawerEntry(this, tab)); });
        } else {
            connect(row, &ContextMenuRow::tapped, this, [this, index, open] {
                // Passes the state wanted after the tap: an open row asks to fold, a closed one to
                // unfold. The captured flag stays right because a changed selection gives new rows
                // with new connections.
                m_selection.expansionChanged(index, !open);
                // Widening the drawer rebuilds already; the selection holds the new row then.
                QTimer::singleShot(0, this, &DrawerContextMenu::rebuild);
            });
            if (open) {
                QWidget *panel = panelFor(tab, m_content);
                if (panel) {
                    // The factor is a share of the screen height, cut to whole pixels: 0.4 on a
                    // screen 1080 high gives 432. Without a factor the panel's own size counts.
                    if (tab.heightFactor)
                        panel->setFixedHeight(int(screenHeight(this) * *tab.heightFactor));
                    // Panels that named themselves, such as FinancialUtilities, keep their name;
                    // the plain box round the knowledge base section has none and becomes
                    // drawerPanel.
                    panel->setObjectName(panel->objectName().isEmpty() ? QStringLiteral("drawerPanel") : panel->objectName());
                    list->addWidget(panel);
                    m_openPanel = panel;
                }
            }
        }
        list->addWidget(thinDivider(m_content));
    }
    // Takes up the spare height below the last row, so the rows stay together at the top instead
    // of spreading out.
    list->addStretch(1);
    m_area->setWidget(m_content);
}

void DrawerContextMenu::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    checkOverflow();
}

void DrawerContextMenu::checkOverflow()
{
    const bool overflowing = m_area->verticalScrollBar()->maximum() > 0;
    // Acts on a flip only. The new margin causes another layout and perhaps another range signal,
    // which then finds the state unchanged and stops here instead of going round again.
    if (overflowing == m_overflowing)
        return;
    m_overflowing = overflowing;
    if (m_content)
        m_content->layout()->setContentsMargins(0, 0, m_overflowing ? 14 : 0, 0);
}

// ---------------------------------------------------------------------------------------------

SubmenuExpandedViews::SubmenuExpandedViews(std::vector<DrawerTab> panels, QWidget *parent)
    : QWidget(parent), m_panels(std::move(panels))
{
    m_column = column(this);
    rebuild();
}

ContextMenuRow *SubmenuExpandedViews::header(int index) const
{
    const auto headers = m_list ? m_list->findChildren<ContextMenuRow *>(QStringLiteral("drawerRow")) : QList<ContextMenuRow *>();
    for (ContextMenuRow *row : headers)
        if (row->property("panelIndex").toInt() == index)
            return row;
    return nullptr;
}

void SubmenuExpandedViews::tapHeader(int index)
{
    // Keeps at most one panel open. With panel 1 open, a tap on 1 closes it and leaves none open,
    // while a tap on 0 opens 0 and closes 1 in the same rebuild.
    m_open = m_open == index ? std::nullopt : std::optional<int>(index);
    rebuild();
}

void SubmenuExpandedViews::rebuild()
{
    std::vector<CustomExpansionPanel> panels;
    for (int index = 0; index < int(m_panels.size()); ++index) {
        // A copy, since the builders below capture it and outlive this loop.
        const DrawerTab tab = m_panels[std::size_t(index)];
        CustomExpansionPanel panel;
        panel.isOpen = m_open == index;
        // Once any panel is open the whole accordion turns grey, not just the open one; with none
        // open it is white.
        panel.background = m_open ? mutedListColour : QColor(Qt::white);
        panel.headerBuilder = [this, tab, index](QWidget *parent, bool isOpen) -> QWidget * {
            auto *row = new ContextMenuRow(tab.icon, tab.title, isOpen, isOpen, parent);
            row->setProperty("panelIndex", index);
            return row;
        };
        panel.body = [tab](QWidget *parent) -> QWidget * {
            // Every entry other than the financial utilities gets the system tools, so a new kind
            // of panel in a section needs its own case here.
            if (tab.entry == DrawerEntry::FinancialUtilities)
                return financialUtilities(parent);
            return systemTools(parent);
        };
        panels.push_back(std::move(panel));
    }
    if (m_list) {
        // A header's tap may be on the stack: the old list goes later, out of sight now.
        m_list->hide();
        m_column->removeWidget(m_list);
        m_list->deleteLater();
    }
    m_list = new ExpansionPanelList(
        std::move(panels), [this](int index, bool) { QTimer::singleShot(0, this, [this, index] { tapHeader(index); }); },
        QColor(0xE0, 0xE0, 0xE0), this);
    m_column->addWidget(m_list);
}

// ---------------------------------------------------------------------------------------------

SectionPanel::SectionPanel(SubMenuContext context, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sectionPanel") + toShortString(context));
    const std::vector<DrawerTab> tabs = sectionTabs(drawerTabs(currentDrawerConditions()), context);
    auto *inner = new QWidget;
    fill(inner, Qt::white);
    QVBoxLayout *rows = column(inner);
    std::vector<DrawerTab> panels;
    // The tabs are gone through twice: panels are gathered into one accordion at the top and pages
    // follow as plain rows. Order is kept within each kind, but a page listed before a panel still
    // ends up below it.
    for (const DrawerTab &tab : tabs)
        if (tab.kind == DrawerEntryKind::Panel)
            panels.push_back(tab);
    if (!panels.empty()) {
        m_accordion = new SubmenuExpandedViews(panels, inner);
        rows->addWidget(m_accordion);
    }
    for (const DrawerTab &tab : tabs) {
        if (tab.kind == DrawerEntryKind::Panel)
            continue;
        auto *row = new ContextMenuRow(tab.icon, tab.title, false, std::nullopt, inner);
        connect(row, &ContextMenuRow::tapped, this, [this, tab] { runDetached(openDrawerEntry(this, tab)); });
        rows->addWidget(row);
        m_pageRows.push_back(row);
    }
    QVBoxLayout *layout = column(this);
    // Tools gets a scroll area whose least height follows its content; the other context is laid
    // out at the content's own height.
    if (context == SubMenuContext::Tools) {
        auto *area = new QScrollArea(this);
        area->setObjectName(QStringLiteral("sectionScroll"));
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(inner);
        // Both members have to be set before fitScrollHeight runs, as it returns at once while
        // either is null.
        m_inner = inner;
        m_scroll = area;
        fitScrollHeight();
        // An unfolded accordion grows the column: the rows below it stay in sight.
        inner->installEventFilter(this);
        layout->addWidget(area);
    } else {
        layout->addWidget(inner);
    }
}

bool SectionPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends a layout request when something inside the column changes its size hint, as an
    // unfolding accordion does. The filter runs before the column has handled the request, so
    // measuring waits a turn; the event itself is passed on.
    if (watched == m_inner && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, &SectionPanel::fitScrollHeight);
    return QWidget::eventFilter(watched, event);
}

void SectionPanel::fitScrollHeight()
{
    if (!m_scroll || !m_inner)
        return;
    // The area grows with its content up to half the screen and scrolls beyond that. On a screen
    // 1080 high, a column of 300 gets 300 and one of 700 gets 540.
    const int height = std::min(m_inner->sizeHint().height(), screenHeight(this) / 2);
    if (m_scroll->minimumHeight() != height)
        m_scroll->setMinimumHeight(height);
}

QStringList SectionPanel::pageRowTitles() const
{
    QStringList titles;
    for (const ContextMenuRow *row : m_pageRows)
        titles << row->title();
    return titles;
}

// ---------------------------------------------------------------------------------------------

KnowledgeBaseSection::KnowledgeBaseSection(bool insideDrawer, QWidget *parent)
    : QWidget(parent), m_insideDrawer(insideDrawer)
{
    setObjectName(QStringLiteral("knowledgeBaseSection"));
    m_column = column(this);
    // The drawer gives its open section the height left: closed panels keep their rows' height.
    m_column->setAlignment(Qt::AlignTop);
    rebuild();
}

ContextMenuRow *KnowledgeBaseSection::header(int index) const
{
    // An index without a header gives null. The headers are rebuilt with the list, so a pointer
    // from here lasts until the next rebuild.
    return index >= 0 && index < int(m_headers.size()) ? m_headers[std::size_t(index)] : nullptr;
}

void KnowledgeBaseSection::tapHeader(int index)
{
    m_open = m_open == index ? std::nullopt : std::optional<int>(index);
    rebuild();
}

QStringList KnowledgeBaseSection::editorTitles() const
{
    QStringList titles;
    for (const ContextMenuRow *row : m_editorRows)
        titles << row->title();
    return titles;
}

void KnowledgeBaseSection::unfoldAttributeEditor()
{
    // The flag lives in the section and not in the menu, so the editor's state outlasts the menu
    // widget, and folding the Editors panel and opening it again finds it as it was.
    m_attributesOpen = !m_attributesOpen;
    rebuild();
}

// Builds the rows of the open Editors panel and records them in m_editorRows, which rebuild has
// emptied beforehand; calling it at another time would list the rows twice. One editor unfolds in
// place, and the others open through openKnowledgeBaseEditor.
QWidget *KnowledgeBaseSection::editorsMenu(QWidget *parent)
{
    const DrawerConditions conditions = currentDrawerConditions();
    auto *menu = new QWidget(parent);
    menu->setObjectName(QStringLiteral("editorsMenu"));
    fill(menu, Qt::white);
    QVBoxLayout *rows = column(menu);
    const auto iconOf = [](KnowledgeBaseEditor editor) -> widgets::IconSpec {
        switch (editor) {
        case KnowledgeBaseEditor::ActionCategory:
            return imageIcon(QStringLiteral("images/icons/action_category.png"));
        case KnowledgeBaseEditor::Contractors:
            return material(groupIcon);
        case KnowledgeBaseEditor::Codes:
            return widgets::objectTypeIconSpec(miravolt_api::ObjectType_Code, 20, false, false);
        case KnowledgeBaseEditor::Locations:
            return imageIcon(QStringLiteral("images/icons/location.png"));
        case KnowledgeBaseEditor::Organisations:
            return imageIcon(QStringLiteral("images/icons/organisation-unit-group.png"));
        case KnowledgeBaseEditor::Functions:
            return imageIcon(QStringLiteral("images/icons/function.png"));
        case KnowledgeBaseEditor::ResourceLibrary:
            return imageIcon(QStringLiteral("images/icons/resource_library.png"));
        case KnowledgeBaseEditor::Hierarchies: {
            widgets::IconSpec spec;
            spec.kind = widgets::IconSpec::Kind::Glyph;
            spec.glyph = widgets::fontAwesomeGlyph(0xF0E8);
            spec.size = 20;
            return spec;
        }
        case KnowledgeBaseEditor::AttributeEditor:
            break;
        }
        // The attribute editor's Fluent glyph has no font here: the Material list icon.
        (void)fluentAttributesIcon;
        return material(0xE896, 20);
    };
    for (const KnowledgeBaseRow &editor : knowledgeBaseEditors(conditions)) {
        const bool attributes = editor.editor == KnowledgeBaseEditor::AttributeEditor;
        auto *row = new ContextMenuRow(iconOf(editor.editor), editor.title, attributes && m_attributesOpen,
                                       attributes ? std::optional<bool>(m_attributesOpen) : std::nullopt, menu);
        m_editorRows.push_back(row);
        rows->addWidget(row);
        if (attributes) {
            // Indented to 32 instead of the usual 16, which sets the row that unfolds apart from
            // those that open an editor.
            row->layout()->setContentsMargins(32, 0, 10, 0);
            connect(row, &ContextMenuRow::tapped, this,
                    [this] { QTimer::singleShot(0, this, &KnowledgeBaseSection::unfoldAttributeEditor); });
            if (m_attributesOpen) {
                QWidget *hierarchy = PageFactories::current().drawerPanel(
                    menu, PageFactories::DrawerPanelArguments{QStringLiteral("AttributeSetHierarchy"), false});
                // The tree is 450 high in a box of 500 and aligned to the top, which leaves 50
                // pixels free below it.
                hierarchy->setFixedHeight(450);
                auto *box = panelBox(hierarchy, 500, menu);
                box->setObjectName(QStringLiteral("attributeEditorBox"));
                box->layout()->setAlignment(Qt::AlignTop);
                rows->addWidget(box);
            }
        } else {
            const KnowledgeBaseEditor which = editor.editor;
            connect(row, &ContextMenuRow::tapped, this, [this, which] { runDetached(openKnowledgeBaseEditor(this, which)); });
        }
    }
    return menu;
}

void KnowledgeBaseSection::rebuild()
{
    const DrawerConditions conditions = currentDrawerConditions();
    m_panels = knowledgeBasePanels(conditions);
    // The conditions can take a panel away while it is open. With index 1 open and one panel left,
    // the index is dropped, as the lookup for editorsOpen below would otherwise read past the end.
    if (m_open && *m_open >= int(m_panels.size()))
        m_open.reset();
    // These pointers lead into the list that is about to go. They are emptied first and filled
    // again by the header and body builders as the new list is made.
    m_headers.clear();
    m_editorRows.clear();
    m_body = nullptr;
    m_openInNew = nullptr;
    const bool editorsOpen = m_open && m_panels[std::size_t(*m_open)] == KnowledgeBasePanel::Editors;

    std::vector<CustomExpansionPanel> panels;
    for (int index = 0; index < int(m_panels.size()); ++index) {
        const KnowledgeBasePanel kind = m_panels[std::size_t(index)];
        const bool explorer = kind == KnowledgeBasePanel::AssetTypeExplorer;
        CustomExpansionPanel panel;
        panel.isOpen = m_open == index;
        // An open panel is grey, and the explorer turns grey with the editors too; opening the
        // explorer leaves the editors white.
        panel.background = panel.isOpen || (explorer && editorsOpen) ? mutedListColour : QColor(Qt::white);
        panel.headerBuilder = [this, kind, index, explorer, conditions](QWidget *parent, bool isOpen) -> QWidget * {
            const widgets::IconSpec icon =
                explorer ? imageIcon(QStringLiteral("images/icons/type.png")) : material(editIcon);
            auto *row = new ContextMenuRow(icon, explorer ? QStringLiteral("Asset Type Explorer") : QStringLiteral("Editors"),
                                           isOpen, isOpen, parent);
            if (explorer && assetTypeExplorerOpensInNew(conditions)) {
                const bool newBrand = widgets::newBrandThemeActive().value();
                QWidget *button = nullptr;
                // Below a width of 55 the old look has no room for the button, so an empty widget
                // takes its place and m_openInNew stays null. Under the new brand the button is
                // made at any width.
                if (!newBrand && widgets::menuListWidth().value() < 55.0) {
                    button = new QWidget;
                } else {
                    auto *tool = new QToolButton;
                    tool->setObjectName(QStringLiteral("openInNew"));
                    tool->setAutoRaise(true);
                    tool->setCursor(Qt::PointingHandCursor);
                    const QColor colour = newBrand ? QColor::fromRgb(0x30, 0x30, 0x30) : iconColour;
                    tool->setIcon(QIcon(widgets::glyphPixmap(widgets::Glyph{widgets::IconFont::Material, openInNewIcon}, 18, colour)));
                    tool->setIconSize(QSize(18, 18));
                    if (!newBrand)
                        tool->setContentsMargins(0, 0, 3, 0);
                    // The page's explorer hides the organisation root under the new brand.
                    connect(tool, &QToolButton::clicked, this, [this, newBrand] {
                        // The page is made by a function called with its own parent, so it does
                        // not depend on this section's widgets. The brand is captured by value, as
                        // it was when the header was built.
                        runDetached(Routes::show(this, QStringLiteral("Asset Type Explorer"), [newBrand](QWidget *context) {
                            return PageFactories::current().drawerPanel(
                                context, PageFactories::DrawerPanelArguments{QStringLiteral("TypeExplorer"), !newBrand});
                        }));
                    });
                    m_openInNew = tool;
                    button = tool;
                }
                row->addTrailing(button);
            }
            row->setProperty("panelIndex", index);
            connect(row, &ContextMenuRow::tapped, this, [this, index] { QTimer::singleShot(0, this, [this, index] { tapHeader(index); }); });
            // Headers are recorded in the order they are built, and header looks them up by that
            // position, so it has to match the order of m_panels.
            m_headers.push_back(row);
            (void)kind;
            return row;
        };
        panel.body = [this, explorer](QWidget *parent) -> QWidget * {
            QWidget *body = nullptr;
            if (explorer) {
                QWidget *types = PageFactories::current().drawerPanel(
                    parent, PageFactories::DrawerPanelArguments{QStringLiteral("TypeExplorer"), true});
                // The explorer gets half the screen height in the drawer, where other rows need
                // room as well, and 0.8 of it elsewhere: 540 or 864 pixels on a screen 1080 high.
                body = panelBox(types, int(screenHeight(this) * (m_insideDrawer ? 0.5 : 0.8)), parent);
            } else {
                body = editorsMenu(parent);
            }
            m_body = body;
            return body;
        };
        panels.push_back(std::move(panel));
    }
    if (m_list) {
        // A header's tap may be on the stack: the old list goes later, out of sight now.
        m_list->hide();
        m_column->removeWidget(m_list);
        m_list->deleteLater();
    }
    // The tap callback is left empty because each header has its own connection to tapHeader;
    // filling it in as well could toggle a panel twice for one tap.
    m_list = new ExpansionPanelList(std::move(panels), {}, QColor(0xE0, 0xE0, 0xE0), this);
    // The headers take their own taps, so the open-in-new button stays tappable.
    for (ContextMenuRow *row : m_headers)
        row->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_column->addWidget(m_list);
}

// ---------------------------------------------------------------------------------------------

UtilityList::UtilityList(std::vector<UtilityItem> items, bool scrolling, QWidget *parent)
    : QWidget(parent), m_items(std::move(items))
{
    auto *inner = new QWidget;
    fill(inner, Qt::white);
    QVBoxLayout *rows = column(inner);
    for (const UtilityItem &item : m_items) {
        // The default size goes into a copy: the item itself is passed on unchanged to
        // openUtilityItem when the row is tapped.
        widgets::IconSpec icon = item.icon;
        if (!icon.size)
            icon.size = 20;
        auto *row = new ContextMenuRow(icon, item.title, false, std::nullopt, inner);
        connect(row, &ContextMenuRow::tapped, this, [this, item] { runDetached(openUtilityItem(this, item)); });
        rows->addWidget(row);
        m_rows.push_back(row);
    }
    rows->addWidget(thinDivider(inner));
    QVBoxLayout *layout = column(this);
    // A scrolling list asks for its full height up to a third of the screen: on a screen 1080
    // high, 250 stays 250 and 500 becomes 360. Without scrolling the rows claim all the height
    // they need.
    if (scrolling) {
        auto *area = new QScrollArea(this);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(inner);
        area->setMinimumHeight(std::min(inner->sizeHint().height(), screenHeight(this) / 3));
        layout->addWidget(area);
    } else {
        layout->addWidget(inner);
    }
}

// Laid out in full, without a scroll area, unlike the financial utilities below. Both are used by
// the drawer itself and by the accordion in a section panel.
QWidget *systemTools(QWidget *parent)
{
    auto *list = new UtilityList(systemToolItems(), false, parent);
    list->setObjectName(QStringLiteral("SystemTools"));
    return list;
}

QWidget *financialUtilities(QWidget *parent)
{
    auto *list = new UtilityList(financialUtilityItems(), true, parent);
    list->setObjectName(QStringLiteral("FinancialUtilities"));
    return list;
}

} // namespace shell

#include "moc_app_drawer.cpp"
