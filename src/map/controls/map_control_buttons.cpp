#include "map/controls/map_control_buttons.h"

#include "map/data/map_view_info_model.h"
#include "widgets/theme/miravolt_theme.h"

#include <QMenu>
#include <QTimer>

namespace map {

namespace {

const QColor kIconGrey = QColor::fromRgbF(0.2f, 0.2f, 0.2f);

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
    setStyleSheet(QStringLiteral("QToolButton { border-radius: 25px; background: %1; border: 1px solid #cccccc; }")
                      .arg(selected ? QColor::fromRgba(kTrackingBackground).name() : QStringLiteral("#fafafa")));
    if (press)
        connect(this, &QToolButton::clicked, this, [press = std::move(press)] { press(); });
    paintIcon();
}

QColor MapViewTertiaryCommonButton::iconColour() const
{
    return m_hovered ? widgets::MiravoltTheme::of(this).tertiaryCommonButtonHoverColor() : kIconGrey;
}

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

void MapHudMenuButton::fillMenu(QMenu &menu)
{
    if (m_fill)
        m_fill(menu);
}

QMenu &MapHudMenuButton::menu()
{
    if (!m_menu) {
        m_menu = new QMenu(this);
        m_menu->setToolTipsVisible(true);
    }
    return *m_menu;
}

QMenu *MapHudMenuButton::openedMenu() const
{
    return m_menu && m_menu->isVisible() ? m_menu : nullptr;
}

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
    QAction *header = menu.addAction(kSelectLayers);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setCheckable(true);
    header->setChecked(m_model->isAllLayerSelected());
    connect(header, &QAction::triggered, this, [this] {
        if (!m_model)
            return;
        m_model->toggleAllSelect();
        m_changed(m_model->isAllLayerSelected());
        reopen();
    });
    const std::optional<int> zoom = m_zoom ? m_zoom() : std::nullopt;
    for (const auto &layer : m_model->viewLayers()) {
        const DataLayerRow row = dataLayerRow(layer, zoom);
        QAction *action = menu.addAction(row.name);
        action->setCheckable(true);
        action->setChecked(row.checked);
        action->setProperty("eyeCrossed", row.eyeCrossed);
        action->setProperty("stash", row.stash);
        // The client has no icon font of its own: the offline layer shows the archive glyph.
        if (row.eyeCrossed)
            action->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("visibility_off")), 16, kIconGrey)));
        else if (row.stash)
            action->setIcon(QIcon(widgets::glyphPixmap(widgets::fontAwesomeGlyph(0xF187), 16, kIconGrey)));
        const std::int32_t id = layer.filterID();
        connect(action, &QAction::triggered, this, [this, id] {
            if (!m_model)
                return;
            m_model->toggle(id);
            m_changed(m_model->isSelected(id));
            reopen();
        });
    }
}

GeometryDrawMenuButton::GeometryDrawMenuButton(std::function<std::vector<DrawMenuItem>()> items,
    std::function<void(GeometryType)> chosen, QWidget *parent)
    : MapHudMenuButton({}, parent), m_items(std::move(items)), m_chosen(std::move(chosen))
{
    menu().setObjectName(QStringLiteral("MapHudDrawMenu"));
}

void GeometryDrawMenuButton::fillMenu(QMenu &menu)
{
    for (const auto &item : m_items()) {
        QAction *action = menu.addAction(item.text);
        action->setEnabled(item.enabled);
        action->setToolTip(item.tooltip);
        const GeometryType type = item.type;
        connect(action, &QAction::triggered, this, [this, type] { m_chosen(type); });
    }
}

} // namespace map

#include "moc_map_control_buttons.cpp"
