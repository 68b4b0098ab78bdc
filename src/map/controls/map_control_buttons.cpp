/*
 * Builds the map's round icon buttons and the buttons that open a menu. A menu is created on first
 * use and kept, but its entries are made anew at each opening: openMenu clears it, calls the
 * virtual fillMenu and pops it up beside the button. The layer selector fills it with widget rows
 * that handle their own clicks, so several layers can be switched in one visit, while the draw
 * menu uses plain actions. State lives in the model and in the callbacks, and the rows merely
 * mirror it.
 */
#include "map/controls/map_control_buttons.h"

#include "icons/miravolt_icon_for_object_type.h"
#include "icons/miravolt_icon_rules.h"
#include "map/data/map_view_info_model.h"
#include "form/record_form.h"
#include "widgets/theme/form_group_colors.h"
#include "widgets/theme/miravolt_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidgetAction>

#include <algorithm>

namespace map {

namespace {

// 0.2 on each channel is 51 of 255, that is #333333.
const QColor kIconGrey = QColor::fromRgbF(0.2f, 0.2f, 0.2f);

// A row of the data layer menu: its check box, and the rest of its content, show; a click
// anywhere on it runs `clicked` and the menu stays open.
class LayerMenuRow final : public QWidget {
public:
    // `header`: the row stands in a sub-group bar in the header colours of no particular form.
    LayerMenuRow(bool checked, std::function<void(LayerMenuRow &)> clicked, bool header = false)
        : m_clicked(std::move(clicked))
    {
        setObjectName(QStringLiteral("MapHudLayerRow"));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves, which paintEvent needs for
        // its highlight.
        setAttribute(Qt::WA_Hover);
        QWidget *content = this;
        if (header) {
            auto *outer = new QHBoxLayout(this);
            outer->setContentsMargins(0, 0, 0, 0);
            // In a header the check box and title go into this inner widget inside the bar;
            // otherwise the row itself holds them.
            content = new QWidget;
            auto *bar = new form::BuildSubGroup(
                { .formId = QString(), .name = kSelectLayers, .item = content, .margin = QMargins(0, 0, 0, 0), .height = 34 }, this);
            bar->setObjectName(QStringLiteral("MapHudLayerHeaderBar"));
            // The bar lets the mouse through, so a click on it reaches the row.
            bar->setAttribute(Qt::WA_TransparentForMouseEvents);
            outer->addWidget(bar);
        }
        m_layout = new QHBoxLayout(content);
        m_box = new QCheckBox(content);
        m_layout->setContentsMargins(header ? 4 : 8, 4, 12, 4);
        m_layout->setSpacing(6);
        m_box->setChecked(checked);
        add(m_box);
    }

    // Mouse clicks pass through the box to the row, so it does not tick itself: the row's callback
    // has to set it.
    QCheckBox &box() { return *m_box; }
    // The row's content after the check box; it leaves the clicks to the row.
    void add(QWidget *widget, int stretch = 0)
    {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_layout->addWidget(widget, stretch);
    }

protected:
    // Accepting the press keeps it from travelling on to the menu, and makes this row receive the
    // release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    // A click counts on release of the left button inside the row, so dragging off it before
    // letting go does nothing. The event stays accepted in either case, so the menu does not take
    // it as a choice and close.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        m_clicked(*this);
    }
    void paintEvent(QPaintEvent *event) override
    {
        if (underMouse()) {
            QPainter painter(this);
            painter.fillRect(rect(), widgets::MiravoltTheme::of(this).hoveredItemColor());
        }
        QWidget::paintEvent(event);
    }

private:
    std::function<void(LayerMenuRow &)> m_clicked;
    QHBoxLayout *m_layout = nullptr;
    QCheckBox *m_box = nullptr;
};

// The action takes ownership of the row and the menu owns the action, so clearing the menu deletes
// both.
QWidgetAction *addRow(QMenu &menu, const QString &text, LayerMenuRow *row)
{
    auto *action = new QWidgetAction(&menu);
    action->setText(text);
    action->setDefaultWidget(row);
    menu.addAction(action);
    return action;
}

// Without a glyph the label is empty but keeps its size, so the columns of the rows stay aligned.
QLabel *glyphLabel(const std::optional<widgets::Glyph> &glyph, int size)
{
    auto *label = new QLabel;
    label->setFixedSize(size, size);
    if (glyph)
        label->setPixmap(widgets::glyphPixmap(*glyph, size, kIconGrey));
    return label;
}

} // namespace

MapViewTertiaryCommonButton::MapViewTertiaryCommonButton(const QString &tooltip, const widgets::Glyph &glyph,
    std::function<void()> press, std::optional<int> iconSize, bool selected, QWidget *parent)
    : QToolButton(parent), m_glyph(glyph), m_iconSize(iconSize.value_or(24)), m_selected(selected)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(50, 50);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(m_iconSize, m_iconSize));
    setProperty("selected", selected);
    // A radius of 25 on a 50 px square gives a circle. The selected look is fixed here at
    // construction, and name() writes the colour as #rrggbb, without its alpha.
    setStyleSheet(QStringLiteral("QToolButton { border-radius: 25px; background: %1; border: 1px solid #cccccc; }")
                      .arg(selected ? QColor::fromRgba(kTrackingBackground).name() : QStringLiteral("#fafafa")));
    // An empty function is not connected, as calling one would throw.
    if (press)
        connect(this, &QToolButton::clicked, this, [press = std::move(press)] { press(); });
    paintIcon();
}

QColor MapViewTertiaryCommonButton::iconColour() const
{
    return m_hovered ? widgets::MiravoltTheme::of(this).tertiaryCommonButtonHoverColor() : kIconGrey;
}

// The colour is baked into the pixmap, so this has to run again after each change of m_hovered.
void MapViewTertiaryCommonButton::paintIcon()
{
    setIcon(QIcon(widgets::glyphPixmap(m_glyph, m_iconSize, iconColour())));
}

void MapViewTertiaryCommonButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    paintIcon();
    QToolButton::enterEvent(event);
}

void MapViewTertiaryCommonButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    paintIcon();
    QToolButton::leaveEvent(event);
}

MapHudMenuButton::MapHudMenuButton(std::function<void(QMenu &)> fill, QWidget *parent)
    : QToolButton(parent), m_fill(std::move(fill))
{
}

// Subclasses pass an empty function to the constructor and override this instead.
void MapHudMenuButton::fillMenu(QMenu &menu)
{
    if (m_fill)
        m_fill(menu);
}

// Creates the menu when first asked, as a child of the button. It survives from one opening to the
// next, so an object name set early stays.
QMenu &MapHudMenuButton::menu()
{
    if (!m_menu) {
        m_menu = new QMenu(this);
        m_menu->setToolTipsVisible(true);
    }
    return *m_menu;
}

// Does not create the menu: null when there is none yet or it is hidden.
QMenu *MapHudMenuButton::openedMenu() const
{
    return m_menu && m_menu->isVisible() ? m_menu : nullptr;
}

// The order matters: the size hint is right once the entries are in. A menu 220 px wide opens at x
// = -220, its right edge on the button's left edge. Clearing deletes the old rows, so this must
// not run from inside a row's click handler; reopen exists for that.
void MapHudMenuButton::openMenu()
{
    QMenu &shown = menu();
    shown.clear();
    fillMenu(shown);
    // The column stands at the right edge: the menu opens to the button's left.
    const QSize size = shown.sizeHint();
    shown.popup(mapToGlobal(QPoint(-size.width(), 0)));
}

void MapHudMenuButton::setMenuName(const QString &name)
{
    menu().setObjectName(name);
}

void MapHudMenuButton::reopen()
{
    QPointer<MapHudMenuButton> self(this);
    // A zero timer fires after the current event handler has returned. By then the button may be
    // gone or hidden, and the menu stays shut.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->openMenu();
    });
}

OpenDataLayerSelectorButton::OpenDataLayerSelectorButton(MapViewInfoModel &model,
    std::function<std::optional<int>()> zoom, std::function<void(bool)> changed, QWidget *parent)
    : MapHudMenuButton({}, parent), m_model(&model), m_zoom(std::move(zoom)), m_changed(std::move(changed))
{
    menu().setObjectName(QStringLiteral("MapHudLayerMenu"));
}

void OpenDataLayerSelectorButton::fillMenu(QMenu &menu)
{
    if (!m_model)
        return;
    // The header's box is set when the menu is filled; toggling a single layer updates that
    // layer's row and leaves this one until the next opening.
    auto *header = new LayerMenuRow(
        m_model->isAllLayerSelected(),
        [this](LayerMenuRow &) {
        if (!m_model)
            return;
        m_model->toggleAllSelect();
        m_changed(m_model->isAllLayerSelected());
        // Every row shows the new state once the menu opens again.
        if (QMenu *open = openedMenu())
            open->close();
        // This only queues the opening, so the row whose click is being handled is not deleted
        // under it.
        reopen();
        },
        true);
    auto *title = new QLabel(kSelectLayers);
    title->setObjectName(QStringLiteral("MapHudLayerHeaderTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, widgets::getGroupTextColorForObjectType(QString()));
    title->setPalette(palette);
    header->add(title, 1);
    addRow(menu, kSelectLayers, header);

    // Asked once per filling, so the eyes show the zoom at the moment the menu opened. Without a
    // zoom function the rows get no zoom.
    const std::optional<int> zoom = m_zoom ? m_zoom() : std::nullopt;
    for (const auto &layer : m_model->viewLayers()) {
        const DataLayerRow shown = dataLayerRow(layer, zoom);
        // The id is copied into the callback, which runs long after this loop's reference to the
        // layer has ended.
        const std::int32_t id = layer.filterID();
        auto *row = new LayerMenuRow(shown.checked, [this, id](LayerMenuRow &clicked) {
            if (!m_model)
                return;
            m_model->toggle(id);
            // Read back from the model rather than flipped, so the box shows what the model really
            // holds.
            clicked.box().setChecked(m_model->isSelected(id));
            m_changed(m_model->isSelected(id));
        });
        // The crossed-out eye when the layer is not drawn at this zoom; its space stays otherwise.
        QLabel *eye = glyphLabel(shown.eyeCrossed ? std::optional(widgets::materialIcon(QStringLiteral("visibility_off")))
                                                  : std::nullopt, 16);
        eye->setObjectName(shown.eyeCrossed ? QStringLiteral("MapHudLayerEyeCrossed") : QStringLiteral("MapHudLayerEye"));
        row->add(eye);
        if (shown.stash) {
            // The client has no icon font of its own: the offline layer shows the archive glyph.
            QLabel *stash = glyphLabel(widgets::fontAwesomeGlyph(0xF187), 16);
            stash->setObjectName(QStringLiteral("MapHudLayerStash"));
            row->add(stash);
        } else {
            icons::ObjectTypeIconInput input;
            input.objectType = layer.filterObjectType();
            input.size = shown.iconSize;
            row->add(new icons::MiravoltIconForObjectType(input));
        }
        auto *name = new QLabel(shown.name);
        name->setWordWrap(true);
        // One line up to 240 px, then up to three.
        name->setMinimumWidth(std::min(name->fontMetrics().horizontalAdvance(shown.name) + 2, 240));
        // A name 100 px wide gets a minimum of 102 and stays on one line; one of 500 px is held to
        // 240 and wraps.
        name->setMaximumWidth(240);
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 3);
        row->add(name, 1);
        addRow(menu, shown.name, row);
    }
}

GeometryDrawMenuButton::GeometryDrawMenuButton(std::function<std::vector<DrawMenuItem>()> items,
    std::function<void(GeometryType)> chosen, QWidget *parent)
    : MapHudMenuButton({}, parent), m_items(std::move(items)), m_chosen(std::move(chosen))
{
    menu().setObjectName(QStringLiteral("MapHudDrawMenu"));
}

// The items are asked for at each opening, so their enabled state and tooltips are current.
void GeometryDrawMenuButton::fillMenu(QMenu &menu)
{
    for (const auto &item : m_items()) {
        QAction *action = menu.addAction(item.text);
        action->setEnabled(item.enabled);
        action->setToolTip(item.tooltip);
        // Copied because the list returned by m_items() lives only as long as the loop, while the
        // action fires later.
        const GeometryType type = item.type;
        connect(action, &QAction::triggered, this, [this, type] { m_chosen(type); });
    }
}

} // namespace map

#include "moc_map_control_buttons.cpp"
