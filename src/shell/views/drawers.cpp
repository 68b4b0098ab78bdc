/*
 * Draws the side panels around the content: a resizable navigation drawer with its menu, a
 * collapsible task drawer, the button that opens a drawer, and a list of expandable panels. Widths
 * and the collapsed flag live in shared observable values; mouse handlers and buttons write to
 * them, and the drawers react to their change signals, so input handlers do not resize a drawer
 * directly. The menu and the task drawer discard their content and build it again on each change,
 * which means that pointers to their inner widgets last until the next rebuild. The expansion list
 * is built once and reports clicks to its owner.
 */
#include "shell/views/drawers.h"

#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/settings/system_setting.h"
#include "shell/models/drawer_entries.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "shell/views/device_scaffold.h"
#include "shell/views/local_data_notices.h"
#include "shell/views/shell_hooks.h"
#include "shell/views/shell_views.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/icon_spec.h"
#include "widgets/navigation/close_navigation.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace shell {

namespace {

// In milliseconds; the duration of the navigation drawer's change of width.
constexpr int widthAnimation = 200;
const QColor lightBlue = QColor::fromRgb(0xE3, 0xF2, 0xFD);
const QColor favouriteGrey = QColor::fromRgb(0xF5, 0xF5, 0xF5);
const QColor darkBlue = QColor::fromRgb(0x0D, 0x47, 0xA1);

// Material icons the shared table does not name, by code point.
widgets::Glyph materialGlyph(char32_t codePoint)
{
    return widgets::Glyph{widgets::IconFont::Material, codePoint};
}
constexpr char32_t liveHelpIcon = 0xE0C6;
constexpr char32_t exitToAppIcon = 0xE879;
constexpr char32_t filterListGlyph = 0xE152;
constexpr char32_t subdirectoryArrowIcon = 0xE5DA;

widgets::Glyph fontAwesomeRegular(char32_t codePoint)
{
    return widgets::fontAwesomeGlyph(codePoint, widgets::FontAwesomeStyle::Regular);
}

// A menu row: the icon and the title, light blue while hovered.
class MenuRow final : public QPushButton {
public:
    MenuRow(const QIcon &icon, const QString &title, QWidget *parent) : QPushButton(icon, title, parent)
    {
        setFlat(true);
        setIconSize(QSize(22, 22));
        setMinimumHeight(44);
        setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 16px; border: none; }"
                                     "QPushButton:hover { background: #E3F2FD; }"
                                     "QPushButton:disabled { color: #9E9E9E; }"));
    }
};

// Help, sign-out, logging and the context tool draw a font glyph at 22 pixels, the same size
// MenuRow sets for its icons; the stash uses an image from the resources. A divider has no icon
// and gets an empty one.
QIcon rowIcon(NavigationMenuItem item)
{
    const auto pixmap = [](widgets::Glyph glyph) { return QIcon(widgets::glyphPixmap(glyph, 22, QColor(0x42, 0x42, 0x42))); };
    switch (item) {
    case NavigationMenuItem::Stash:
        return QIcon(QStringLiteral(":/images/icons/stash.svg"));
    case NavigationMenuItem::Help:
        return pixmap(materialGlyph(liveHelpIcon));
    case NavigationMenuItem::Logging:
        return pixmap(fontAwesomeRegular(0xF022));
    case NavigationMenuItem::SignOut:
        return pixmap(materialGlyph(exitToAppIcon));
    case NavigationMenuItem::ContextTool:
        return pixmap(materialGlyph(filterListGlyph));
    case NavigationMenuItem::Divider:
        break;
    }
    return {};
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

// Text painted turned three quarters, reading upwards.
class UpwardLabel final : public QWidget {
public:
    UpwardLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
    {
        const QFontMetrics metrics(font());
        // Width and height are swapped because the text stands upright. A text 60 pixels long in a
        // font 16 pixels high gives a widget 20 wide and 68 high.
        setFixedSize(metrics.height() + 4, metrics.horizontalAdvance(text) + 8);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Moves the origin to the bottom left corner, then turns the axes so that x runs up and y
        // runs to the right. The rectangle below is therefore height() long and width() high: in a
        // widget of 20 by 68, the text is centred in 68 by 20. Without the move it would be
        // painted above the widget's top edge.
        painter.translate(0, height());
        painter.rotate(270);
        painter.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

// A list with its scroll bar always shown: 12 pixels, a grey thumb rounded by 7, a white track.
QScrollArea *scrollingList(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Setting the heights of add-line and sub-line to 0 removes the arrow buttons at the ends of
    // the bar.
    area->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 12px; background: white; }"
        "QScrollBar::handle:vertical { background: #BDBDBD; border-radius: 6px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    // The area takes ownership of the content, so deleting the area deletes everything still
    // inside it. EndDrawer::rebuild relies on this and detaches the views it wants to keep
    // beforehand.
    area->setWidget(content);
    return area;
}


DrawerResizeStrip::DrawerResizeStrip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("drawerResizeStrip"));
    // The edge lines and the handle in paintEvent are laid out for this width: borders at x 0 and
    // 9, handle lines at 3, 5 and 7.
    setFixedWidth(10);
    setCursor(Qt::SplitHCursor);
}

void DrawerResizeStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, 0, 1, height()), QColor(0xE0, 0xE0, 0xE0));
    painter.fillRect(QRect(width() - 1, 0, 1, height()), QColor(0xE0, 0xE0, 0xE0));
    // The drag handle, turned a quarter: three short vertical lines.
    painter.setPen(QColor(0x9E, 0x9E, 0x9E));
    const int mid = height() / 2;
    for (int x : {3, 5, 7})
        painter.drawLine(x, mid - 6, x, mid + 6);
}

void DrawerResizeStrip::mousePressEvent(QMouseEvent *event)
{
    // Global coordinates, because the strip itself moves as the drawer changes width; a position
    // relative to the strip would shift under a still mouse.
    m_lastX = event->globalPosition().x();
}

void DrawerResizeStrip::mouseMoveEvent(QMouseEvent *event)
{
    const double x = event->globalPosition().x();
    // The step since the previous event, not since the press. Pressing at 300 and moving to 310
    // and then 304 gives +10 and -6. The step is combined with the current shared width, so
    // m_lastX has to advance with each event or the same distance would be applied again.
    const double delta = x - m_lastX;
    m_lastX = x;
    // The strip changes the shared value alone; DesktopDrawer hears of it and adjusts its own
    // width. resizedMenuWidth decides what width results from the step.
    widgets::menuListWidth().set(widgets::resizedMenuWidth(widgets::menuListWidth().value(), delta));
}

DesktopDrawer::DesktopDrawer(QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child), m_strip(new DrawerResizeStrip(this)),
      m_animation(new QPropertyAnimation(this, "drawerWidth", this))
{
    setObjectName(QStringLiteral("desktopDrawer"));
    setAccessibleName(QStringLiteral("Navigation drawer"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#desktopDrawer { background: white; }"));
    // No drop shadow: the app drawer around it is just as wide and clips whatever would fall
    // outside, and an effect renders the whole drawer offscreen again on each repaint beside it.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A drawer without a child holds just the strip. A given child is made a child widget of the
    // drawer and takes the space the strip leaves.
    if (child) {
        child->setParent(this);
        row->addWidget(child, 1);
    }
    row->addWidget(m_strip);
    m_animation->setDuration(widthAnimation);
    // The first width is applied directly, before the signals are connected, so the drawer appears
    // at its size without an animation. The shared value is a real number and is rounded to whole
    // pixels: 255.5 becomes 256.
    setDrawerWidth(int(std::lround(widgets::menuListWidth().value())));
    m_strip->setVisible(!widgets::isMenuCollapsed().value());
    connect(&widgets::menuListWidth(), &widgets::ObservableReal::changed, this, &DesktopDrawer::follow);
    connect(&widgets::isMenuCollapsed(), &widgets::ObservableFlag::changed, this, &DesktopDrawer::follow);
}

void DesktopDrawer::setDrawerWidth(int width)
{
    // A fixed width sets minimum and maximum together, so the surrounding layout can neither
    // stretch nor squeeze the drawer, even halfway through an animation.
    setFixedWidth(width);
}

// Handles both a new width and a change of the collapsed flag. The strip is hidden while the menu
// is collapsed, so the drawer cannot be dragged in that state.
void DesktopDrawer::follow()
{
    m_strip->setVisible(!widgets::isMenuCollapsed().value());
    m_animation->stop();
    // Starts from the width on screen, not from the previous target, so that a change arriving
    // midway causes no jump. If a run from 300 to 60 has reached 180 when the target becomes 300
    // again, the new run goes from 180 to 300 and takes the full duration.
    m_animation->setStartValue(width());
    m_animation->setEndValue(int(std::lround(widgets::menuListWidth().value())));
    m_animation->start();
}

void DesktopDrawer::finishAnimation()
{
    if (m_animation->state() == QAbstractAnimation::Running)
        m_animation->setCurrentTime(m_animation->duration());
}

NavigationPanelMenu::NavigationPanelMenu(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationPanelMenu"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    column->addWidget(scrollingList(list, this));
    // Settings and session both decide which rows exist, so a change of either builds the menu
    // again.
    connect(&meta::SettingsStore::instance(), &meta::StoreBase::changed, this, &NavigationPanelMenu::rebuild);
    api::sessionStoreToken.listen(this, [this] { rebuild(); });
    // The new-request setting once, from the cache when it is fresh.
    refreshSettings();
    rebuild();
}

QWidget *NavigationPanelMenu::rowWidget(NavigationMenuItem item) const
{
    if (!m_content)
        return nullptr;
    // Rows are found by the menuItem property that rebuild() stores on each button. An item that
    // has no row at present gives null, and so does Divider, which is drawn as a frame and not as
    // a button. The result is valid until the next rebuild.
    for (QPushButton *button : m_content->findChildren<QPushButton *>())
        if (button->property("menuItem").toInt() == int(item))
            return button;
    return nullptr;
}

void NavigationPanelMenu::rebuild()
{
    // The rows depend on three inputs: whether the session is connected, whether offline mode is
    // active, and whether features in development are enabled.
    const api::SessionModel model = api::sessionStore().model();
    m_rows = navigationMenuRows(model.status() == api::SessionStatus::connected,
                                ShellHooks::current().offlineModeActive(), model.enableFeaturesInDevelopment());
    // Deleting the old content also takes its buttons and their connections away, and its place in
    // m_list is freed for the new content. The first call deletes a null pointer, which does
    // nothing.
    delete m_content;
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const NavigationMenuRow &row : m_rows) {
        if (row.item == NavigationMenuItem::Divider) {
            column->addWidget(divider(m_content));
            continue;
        }
        auto *button = new MenuRow(rowIcon(row.item), row.title, m_content);
        button->setProperty("menuItem", int(row.item));
        button->setEnabled(row.enabled);
        // The row is captured by value: m_rows is replaced on each rebuild, and a reference into
        // it would then dangle.
        connect(button, &QPushButton::clicked, this, [this, row] { run(row); });
        column->addWidget(button);
    }
    // Takes up the spare height, so the rows stay together at the top.
    column->addStretch(1);
    m_list->addWidget(m_content);
}

void NavigationPanelMenu::run(const NavigationMenuRow &row)
{
    // Closing the drawer may delete the menu: keep what the step needs first.
    QPointer<QWidget> context = parentWidget() ? parentWidget() : this;
    QWidget *window = this->window();
    // Closes when the row asks for it and the drawer lies over the content. Beside the content, in
    // a scaffold whose class is not Narrow, the drawer stays open.
    if (row.closesModalDrawer && DeviceScaffold::isModal(this))
        widgets::handleCloseNavigation(this);
    // From here on the code uses this widget and not the menu. If the parent went with the drawer,
    // the window takes its place.
    QWidget *at = context ? context.data() : window;
    switch (row.item) {
    case NavigationMenuItem::Stash:
        runDetached(Routes::showStash(at));
        break;
    case NavigationMenuItem::Help:
        runDetached(Routes::launchHelp());
        break;
    case NavigationMenuItem::Logging:
        runDetached(Routes::showLogFile(at));
        break;
    case NavigationMenuItem::SignOut:
        runDetached(signOutAsking(at));
        break;
    case NavigationMenuItem::ContextTool:
        runDetached(Routes::showContextTool(at));
        break;
    case NavigationMenuItem::Divider:
        break;
    }
}

EndDrawer::EndDrawer(std::vector<QWidget *> taskViews, std::vector<QWidget *> subGroupViews, QWidget *parent)
    : QWidget(parent), m_hover(new EndDrawerHover(this)), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("endDrawer"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#endDrawer { background: white; }"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    for (QWidget *view : taskViews)
        m_taskViews.emplace_back(view);
    for (QWidget *view : subGroupViews)
        m_subGroupViews.emplace_back(view);
    connect(&taskDrawerWidth(), &widgets::ObservableReal::changed, this, &EndDrawer::rebuild);
    // Hovering matters to the layout because it helps to decide which collapse control is shown,
    // so a change of it rebuilds the drawer as a change of width does.
    connect(m_hover, &EndDrawerHover::changed, this, &EndDrawer::rebuild);
    rebuild();
}

bool EndDrawer::collapsed() const
{
    // Worked out from the shared width on each call and not stored, so it cannot disagree with the
    // width in use.
    return endDrawerCollapsed(taskDrawerWidth().value());
}

QList<QWidget *> EndDrawer::sectionHeaders() const
{
    // Looks the headers up by object name in the present content: one for the tasks, and one for
    // the assets when such views exist. The pointers are invalid after the next rebuild.
    return m_content ? m_content->findChildren<QWidget *>(QStringLiteral("sectionHeader")) : QList<QWidget *>();
}

void EndDrawer::enterEvent(QEnterEvent *event)
{
    // The hover object receives the enter and leave events and decides when to emit changed; the
    // drawer itself keeps no hover state.
    m_hover->enter();
    QWidget::enterEvent(event);
}

void EndDrawer::leaveEvent(QEvent *event)
{
    m_hover->exit();
    QWidget::leaveEvent(event);
}

QWidget *EndDrawer::sectionHeader(const QString &title, bool subGroup, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("sectionHeader"));
    // Keeps the title readable from the box in both forms, since the collapsed form paints it in
    // an UpwardLabel and the expanded one uses a QLabel.
    box->setProperty("title", title);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#sectionHeader { background: %1; }")
                           .arg((subGroup ? lightBlue : favouriteGrey).name()));
    const QColor iconColour = QColor(0x42, 0x42, 0x42);
    // Too narrow for a line of text, the collapsed header stacks an icon, the upright title and a
    // flat button. That button writes the expanded width to the shared value, and the resulting
    // rebuild produces the wide form below.
    if (collapsed()) {
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(4, 8, 4, 8);
        auto *icon = new QLabel(box);
        icon->setPixmap(widgets::glyphPixmap(
            subGroup ? materialGlyph(subdirectoryArrowIcon) : widgets::materialIcon(QStringLiteral("checklist")), 20,
            iconColour));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addWidget(new UpwardLabel(title, box), 0, Qt::AlignHCenter);
        auto *tap = new QPushButton(box);
        tap->setObjectName(QStringLiteral("sectionHeaderTap"));
        tap->setFlat(true);
        tap->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        connect(tap, &QPushButton::clicked, this, [] { taskDrawerWidth().set(expandedTaskDrawerWidth); });
        column->addWidget(tap);
        return box;
    }
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 6, 6, 6);
    row->addWidget(new QLabel(title, box), 1);
    // The home button belongs to the task section; the sub-group header has the title alone.
    if (!subGroup) {
        auto *home = new widgets::IconButton(widgets::materialIcon(QStringLiteral("home")), QColor(0x21, 0x21, 0x21),
                                             QStringLiteral("Home"), [this] { Routes::showHome(this); }, 20, box);
        home->setObjectName(QStringLiteral("homeButton"));
        row->addWidget(home);
    }
    return box;
}

void EndDrawer::rebuild()
{
    const double width = taskDrawerWidth().value();
    setFixedWidth(int(std::lround(width)));
    // The views sit inside m_content, which is about to be deleted, and would be destroyed with
    // it. Taking them out first lets the same widgets, with their state, move into the new
    // content.
    for (const QPointer<QWidget> &view : m_taskViews)
        if (view)
            view->setParent(nullptr);
    for (const QPointer<QWidget> &view : m_subGroupViews)
        if (view)
            view->setParent(nullptr);
    delete m_content;
    m_content = new QWidget(this);
    auto *stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 70);
    column->setSpacing(0);
    column->addWidget(sectionHeader(QStringLiteral("Tasks"), false, list));
    for (const QPointer<QWidget> &view : m_taskViews)
        if (view) {
            column->addWidget(view);
            // setParent(nullptr) hid the view, so it has to be shown explicitly once it is in the
            // new list. While collapsed it stays in the list but hidden, leaving just the header
            // visible.
            view->setVisible(!collapsed());
        }
    // Tests for a view that is still alive and not for an empty vector, so the heading disappears
    // when all of its views have been destroyed.
    const bool subGroups = std::any_of(m_subGroupViews.begin(), m_subGroupViews.end(),
                                       [](const QPointer<QWidget> &v) { return !v.isNull(); });
    if (subGroups) {
        column->addSpacing(10);
        column->addWidget(sectionHeader(QStringLiteral("Assets"), true, list));
        for (const QPointer<QWidget> &view : m_subGroupViews)
            if (view) {
                column->addWidget(view);
                view->setVisible(!collapsed());
            }
    }
    column->addStretch(1);
    // The list takes all spare height and scrolls by itself; the control added after it stays at
    // the bottom of the drawer and does not scroll away.
    stack->addWidget(scrollingList(list, m_content), 1);

    m_controlKind = endDrawerCollapseControl(width, m_hover->openByHover());
    // The previous button was deleted with the old content, so the pointer must not survive when
    // no new control is made.
    m_control = nullptr;
    if (DeviceScaffold::isDesktop() && m_controlKind != CollapseControl::None) {
        // CollapseRow gives a labelled row with a chevron to the right, and a click narrows the
        // drawer. The other kind that gets here shows a bare chevron to the left, and a click
        // widens it. Either click writes the shared width, and the rebuild that follows chooses
        // the next control.
        const bool expanded = m_controlKind == CollapseControl::CollapseRow;
        auto *control = new QPushButton(m_content);
        control->setObjectName(QStringLiteral("collapseControl"));
        control->setFlat(true);
        control->setIcon(QIcon(widgets::glyphPixmap(
            widgets::materialIcon(expanded ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left")), 22,
            QColor(0x42, 0x42, 0x42))));
        control->setText(expanded ? QStringLiteral("Collapse Menu") : QString());
        control->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-top: 1px solid "
                                              "#E0E0E0; padding: 8px; } QPushButton:hover { background: #E3F2FD; }"));
        connect(control, &QPushButton::clicked, this, [expanded] {
            taskDrawerWidth().set(expanded ? collapsedTaskDrawerWidth : expandedTaskDrawerWidth);
        });
        stack->addWidget(control);
        m_control = control;
    }
    m_column->addWidget(m_content);
}

DrawerButton::DrawerButton(widgets::ObservableFlag *open, std::function<void()> toggle, QWidget *parent)
    : QWidget(parent), m_open(open)
{
    setObjectName(QStringLiteral("drawerButton"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new widgets::IconButton(widgets::materialIcon(QStringLiteral("menu")), Qt::white, QStringLiteral("Menu"),
                                       [toggle] {
                                           // Calling an empty std::function throws, so a button
                                           // made without an action ignores the click.
                                           if (toggle)
                                               toggle();
                                       },
                                       24, this);
    row->addWidget(m_button);
    setAttribute(Qt::WA_StyledBackground);
    if (open)
        connect(open, &widgets::ObservableFlag::changed, this, &DrawerButton::follow);
    // Sets the look for the present state, since the signal reports later changes only. Without a
    // flag this is the one call, and the button stays transparent.
    follow();
}

bool DrawerButton::boxShown() const
{
    // A missing flag counts as closed.
    return m_open && m_open->value();
}

void DrawerButton::follow()
{
    // The #drawerButton selector limits the style to this widget, so the icon button inside keeps
    // its own look.
    setStyleSheet(boxShown() ? QStringLiteral("#drawerButton { background: %1; border-radius: 6px; }").arg(darkBlue.name())
                             : QStringLiteral("#drawerButton { background: transparent; }"));
}

ExpansionPanelList::ExpansionPanelList(std::vector<CustomExpansionPanel> panels, ExpansionCallback onExpansion,
                                       QColor dividerColor, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("expansionPanelList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const CustomExpansionPanel &panel = panels[i];
        // A line goes before each panel except the first, so three panels get two lines and none
        // at the outer edges.
        if (i > 0) {
            auto *line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: %1;").arg(dividerColor.name()));
            column->addWidget(line);
        }
        auto *slice = new QWidget(this);
        slice->setAttribute(Qt::WA_StyledBackground);
        slice->setObjectName(QStringLiteral("panelSlice"));
        slice->setStyleSheet(QStringLiteral("#panelSlice { background: %1; }").arg(panel.background.name()));
        auto *sliceColumn = new QVBoxLayout(slice);
        sliceColumn->setContentsMargins(0, 0, 0, 0);
        sliceColumn->setSpacing(0);

        auto *header = new QPushButton(slice);
        header->setObjectName(QStringLiteral("panelHeader"));
        header->setFlat(true);
        header->setMinimumHeight(48);
        header->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
        auto *headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        if (panel.headerBuilder)
            if (QWidget *content = panel.headerBuilder(header, panel.isOpen)) {
                // The content lies on top of the button. Letting mouse events through makes a
                // click anywhere on the header count as a click on the button.
                content->setAttribute(Qt::WA_TransparentForMouseEvents);
                headerRow->addWidget(content);
            }
        const int index = int(i);
        // The state is fixed when the list is built. Clicking the header of closed panel 2 calls
        // onExpansion(2, true), and does so again on a second click, because the list does not
        // open the panel itself; the owner has to build a new list with the changed state.
        const bool open = panel.isOpen;
        connect(header, &QPushButton::clicked, this, [onExpansion, index, open] {
            if (onExpansion)
                onExpansion(index, !open);
        });
        sliceColumn->addWidget(header);
        m_headers.push_back(header);

        QWidget *body = nullptr;
        // The body builder runs for open panels only, so a closed panel costs no body widget.
        if (panel.isOpen && panel.body) {
            body = panel.body(slice);
            // The body fades in over the second part of the 200 ms, on the legacy easing curve.
            auto *effect = new QGraphicsOpacityEffect(body);
            effect->setOpacity(0);
            body->setGraphicsEffect(effect);
            auto *fade = new QPropertyAnimation(effect, "opacity", body);
            fade->setDuration(200);
            fade->setKeyValueAt(0.0, 0.0);
            // The easing curve is applied to the whole run before the key values are looked up, so
            // 0.4 is eased progress and not a point 80 ms in. At an eased progress of 0.7 the body
            // is half visible: (0.7 - 0.4) / 0.6 = 0.5.
            fade->setKeyValueAt(0.4, 0.0);
            fade->setKeyValueAt(1.0, 1.0);
            QEasingCurve legacy(QEasingCurve::BezierSpline);
            legacy.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
            fade->setEasingCurve(legacy);
            // Drops the effect once the body is fully visible, so it is no longer rendered
            // offscreen. The comparison spares an effect that was set in the meantime.
            connect(fade, &QPropertyAnimation::finished, body, [body, effect] {
                if (body->graphicsEffect() == effect)
                    body->setGraphicsEffect(nullptr);
            });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
            sliceColumn->addWidget(body);
        }
        // Stored even when null, so that m_bodies and m_headers have the same length and one index
        // means the same panel in both.
        m_bodies.push_back(body);
        column->addWidget(slice);
    }
}

QWidget *ExpansionPanelList::header(int index) const
{
    // The size is cast to int so that the comparison is signed; an index below zero or past the
    // end gives null.
    return index >= 0 && index < int(m_headers.size()) ? m_headers[std::size_t(index)] : nullptr;
}

QWidget *ExpansionPanelList::body(int index) const
{
    // Null has two meanings here: the index is out of range, or the panel was built closed.
    return index >= 0 && index < int(m_bodies.size()) ? m_bodies[std::size_t(index)] : nullptr;
}

} // namespace shell

#include "moc_drawers.cpp"
