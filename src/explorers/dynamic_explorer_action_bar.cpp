/*
 * Builds the explorers' action bars out of Qt widgets: a framed row, a "more" button with a popup
 * menu, and a bar assembled from ButtonData descriptions. DynamicExplorerActionBar's constructor
 * asks dynamicBarLayout where each description goes, makes the widgets, and hands both groups to
 * BuildActionBarWithSecondaryButtons, which reparents and places them. Presses in that bar go back
 * to the rule functions with its stored buttons and focus. A menu entry has two routes: its tile
 * handles a mouse click, the action's triggered signal the keyboard. Which entries appear, and
 * whether menu and inline ones are enabled, is settled once in the constructor, so showing a
 * change needs a new bar.
 */
#include "explorers/dynamic_explorer_action_bar.h"

#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include <QEnterEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWidgetAction>

#include <memory>
#include <utility>

namespace explorers {

namespace {

// Greys of the bar: its border (grey at 30 %) and the hovered menu circle (grey 300).
const QColor explorerBarBorder = QColor::fromRgba(0x4D9E9E9E);
const QColor explorerBarMenuHover = QColor::fromRgba(0xFFE0E0E0);
// Material Icons' open_in_new.
constexpr char32_t explorerBarOpenInNew = 0xE89E;

// One entry of the bar's menu: a tile 48 high with the label, the click cursor when enabled
// and the forbidden one otherwise; a click on it is the tile's tap.
class ExplorerBarMenuTile final : public QWidget {
public:
    // The enabled flag is fixed here: it picks the cursor, greys the label and gates the tap, and
    // has no setter.
    ExplorerBarMenuTile(const QString &label, bool enabled, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_enabled(enabled), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("explorerBarMenuEntry_") + label);
        setFixedHeight(48);
        setMinimumWidth(160);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        auto *text = new QLabel(label, this);
        text->setEnabled(enabled);
        row->addWidget(text);
    }
    bool entryEnabled() const { return m_enabled; }

protected:
    // The base handler is not called, because QWidget's would ignore the event and let it travel
    // up to the menu, which could then treat the same click as a choice of its own.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the tile cancels the click, so the user can press, drag away and let
        // go without running the entry.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        QPointer<QMenu> menu;
        // The tile does not keep its menu; it climbs the parent chain to the nearest QMenu, and
        // simply closes nothing when there is none.
        for (QWidget *above = parentWidget(); above; above = above->parentWidget())
            if (auto *found = qobject_cast<QMenu *>(above)) {
                menu = found;
                break;
            }
        if (menu)
            menu->close();
        // The menu is closed by now, for a disabled entry too, so what the callback opens does not
        // have to compete with an open popup.
        if (m_enabled && m_onTap)
            m_onTap();
    }

private:
    bool m_enabled;
    std::function<void()> m_onTap;
};

} // namespace

// The returned frame belongs to parent and takes over each button passed in, so callers may create
// the buttons without a parent. Null entries are not allowed, since each pointer is dereferenced.
QWidget *BuildActionBarWithSecondaryButtons(QWidget *context, const std::vector<QWidget *> &buttons,
                                            const std::vector<QWidget *> &secondaryButtons, QWidget *parent)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("explorerActionBar"));
    const QColor background = widgets::MiravoltTheme::of(context ? context : parent).theme().scaffoldBackground;
    // The selector names the frame's object, so the border does not spread to the buttons inside
    // it. HexArgb keeps the alpha: the border comes out as #4d9e9e9e, while the default name
    // format would drop the 4d and draw it opaque.
    bar->setStyleSheet(QStringLiteral("#explorerActionBar { border: 1px solid %1; background: %2; }")
                           .arg(explorerBarBorder.name(QColor::HexArgb), background.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 4, 4, 4);
    row->setSpacing(4);
    for (QWidget *button : secondaryButtons) {
        button->setParent(bar);
        row->addWidget(button);
    }
    row->addStretch(1);
    for (QWidget *button : buttons) {
        button->setParent(bar);
        row->addWidget(button);
    }
    return bar;
}

ExplorerBarMenuButton::ExplorerBarMenuButton(bool newBrandTheme, QWidget *parent) : QToolButton(parent), m_newBrand(newBrandTheme)
{
    setObjectName(QStringLiteral("explorerBarMenu"));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("more_vert")), 24, Qt::black)));
    setIconSize(QSize(24, 24));
    setToolTip(QString());
    restyle();
}

void ExplorerBarMenuButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    restyle();
    QToolButton::enterEvent(event);
}

void ExplorerBarMenuButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    restyle();
    QToolButton::leaveEvent(event);
}

// Rebuilds the whole look from m_newBrand and m_hovered, so the enter and leave handlers must set
// m_hovered before calling it. Each call replaces the full style sheet, which is why the rule
// hiding Qt's menu arrow is appended in both cases.
void ExplorerBarMenuButton::restyle()
{
    const bool circle = m_newBrand && m_hovered;
    const QString noIndicator = QStringLiteral(" QToolButton::menu-indicator { image: none; width: 0; }");
    setStyleSheet((circle ? QStringLiteral("QToolButton { background: %1; border: none; border-radius: 16px; }")
                                .arg(explorerBarMenuHover.name(QColor::HexArgb))
                          : QStringLiteral("QToolButton { background: transparent; border: none; }")) +
                  noIndicator);
    if (circle) {
        // The widget owns its effect and deletes the old one when another or null is set, so a new
        // shadow is made each time instead of keeping a pointer to one.
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 64));
        shadow->setOffset(0, 2);
        shadow->setBlurRadius(4);
        setGraphicsEffect(shadow);
    } else {
        setGraphicsEffect(nullptr);
    }
}

// Each entry is always enabled and gets its callback twice, once in the tile for the mouse and
// once on the action for the keyboard. An empty callback is allowed and does nothing.
ExplorerBarMenuButton *buildNewItemMenuButton(const std::vector<std::pair<QString, std::function<void()>>> &entries,
                                              bool newBrandTheme, QWidget *parent)
{
    auto *more = new ExplorerBarMenuButton(newBrandTheme, parent);
    // QToolButton::setMenu does not take ownership, so the menu is made a child of the button to
    // be deleted with it.
    auto *menu = new QMenu(more);
    menu->setObjectName(QStringLiteral("explorerBarPopupMenu"));
    for (const auto &[caption, callback] : entries) {
        auto *action = new QWidgetAction(menu);
        action->setText(caption);
        action->setDefaultWidget(new ExplorerBarMenuTile(caption, true, callback, menu));
        // The keyboard's Enter runs the entry too.
        QObject::connect(action, &QAction::triggered, menu, [callback = callback] {
            if (callback)
                callback();
        });
        menu->addAction(action);
    }
    more->setMenu(menu);
    return more;
}

DynamicExplorerActionBar::DynamicExplorerActionBar(std::vector<ButtonData> buttons,
                                                   std::optional<miravolt_api::ObjectHeader> focused, bool noUsableFocus,
                                                   bool newBrandTheme, QWidget *parent)
    : QWidget(parent), m_buttons(std::move(buttons)), m_focused(std::move(focused)), m_noUsableFocus(noUsableFocus)
{
    setObjectName(QStringLiteral("DynamicExplorerActionBar"));
    const DynamicBarLayout layout = dynamicBarLayout(m_buttons);
    // The callbacks hold this guarded pointer and an index, not a reference to a ButtonData. Once
    // the bar is gone they do nothing, and the indexes stay valid because m_buttons is not changed
    // after construction.
    QPointer<DynamicExplorerActionBar> self(this);

    // Serves inline buttons and the lone menu entry. The enabled test is asked here, at build
    // time; when it fails the button gets an empty callback, as pressInlineButton does not ask
    // again.
    const auto inlineButton = [this, self](int index) -> QWidget * {
        const ButtonData &button = m_buttons[std::size_t(index)];
        widgets::Callback press;
        if (buttonEnabled(button))
            press = [self, index] {
                if (self)
                    pressInlineButton(self->m_buttons[std::size_t(index)], self, self->m_focused);
            };
        auto *made = new widgets::BuildButton(button.label, std::move(press));
        made->setObjectName(QStringLiteral("explorerBarButton_") + button.label);
        return made;
    };

    std::vector<QWidget *> trailing;
    for (const int index : layout.trailing) {
        const ButtonData &button = m_buttons[std::size_t(index)];
        // The icon flag wins over inlineButton when both are set. An icon button is always given
        // its callback, and pressIconButton asks the enabled test at the click.
        if (button.icon) {
            auto *icon = new widgets::TertiaryCommonButton(
                widgets::TertiaryCommonButton::Options{.toolTip = QString(),
                                                       .icon = widgets::Glyph{widgets::IconFont::Material, explorerBarOpenInNew},
                                                       .iconColor = Qt::black,
                                                       .padding = 0},
                [self, index] {
                    if (self)
                        pressIconButton(self->m_buttons[std::size_t(index)], self);
                });
            icon->setObjectName(QStringLiteral("explorerBarIcon_") + button.label);
            trailing.push_back(icon);
        } else {
            trailing.push_back(inlineButton(index));
        }
    }

    std::vector<QWidget *> secondary;
    if (layout.secondary == DynamicBarLayout::Secondary::SingleButton) {
        secondary.push_back(inlineButton(layout.singleButton));
    } else if (layout.secondary == DynamicBarLayout::Secondary::Menu) {
        // Created without a parent, since the bar frame adopts it below. The menu is its child, so
        // m_menu lives as long as this button, and stays null for bars without a menu.
        auto *more = new ExplorerBarMenuButton(newBrandTheme);
        m_menu = new QMenu(more);
        m_menu->setObjectName(QStringLiteral("explorerBarPopupMenu"));
        for (const int index : layout.menuEntries) {
            const ButtonData &button = m_buttons[std::size_t(index)];
            const bool enabled = buttonEnabled(button);
            auto *action = new QWidgetAction(m_menu);
            action->setText(button.label);
            action->setEnabled(enabled);
            // A tap calls tapMenuTile, which asks the enabled test again, falls back to an empty
            // header without focus and passes isPopUpMenu as false. The triggered signal below
            // goes through choose, which requires a usable focus and passes true.
            action->setDefaultWidget(new ExplorerBarMenuTile(button.label, enabled,
                                                             [self, index] {
                                                                 if (self)
                                                                     tapMenuTile(self->m_buttons[std::size_t(index)],
                                                                                 self, self->m_focused);
                                                             },
                                                             m_menu));
            // The menu's own choice (the keyboard's Enter) goes by the label.
            const QString label = button.label;
            // A disabled action does not trigger, so the keyboard cannot reach a disabled entry.
            // With two entries of the same label, the first one in m_buttons runs.
            connect(action, &QAction::triggered, this, [this, label] { choose(label); });
            m_menu->addAction(action);
        }
        more->setMenu(m_menu);
        secondary.push_back(more);
    }

    auto *column = new QHBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(BuildActionBarWithSecondaryButtons(this, trailing, secondary, this));
}

void DynamicExplorerActionBar::choose(const QString &label)
{
    chooseMenuEntry(m_buttons, label, this, m_focused, m_noUsableFocus);
}

} // namespace explorers

#include "moc_dynamic_explorer_action_bar.cpp"
