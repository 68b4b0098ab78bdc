/*
 * Builds the panel of controls that lies over the map and turns presses on it into calls on the
 * map controller and its data source. The model's changed signal leads to rebuild, which replaces
 * most controls from the model's current inputs, keeps the few that must outlive a rebuild, and
 * ends in relayout, which places them and cuts the panel's mask to their outlines. Column buttons
 * go through run, which acts at once or starts a coroutine for work that loads or asks first.
 * Those coroutines check that the panel still exists after a wait before they touch its members.
 */
#include "map/controls/map_hud.h"
#include "map/controls/map_control_buttons.h"
#include "map/controls/zoom_slider.h"

#include "map/canvas/core/map_camera.h"
#include "map/canvas/core/map_controller.h"
#include "map/data/map_base_layer_data_source.h"
#include "map/data/map_view_data_source.h"
#include "map/data/map_view_info_model.h"
#include "map/editing/map_editing_layer_data_source.h"
#include "map/geometry/mapped_item.h"
#include "map/layers/map_data_source.h"
#include "map/position/device_permissions.h"
#include "map/search/location_search_bar_presenter.h"
#include "map/search/location_search_model.h"
#include "map/search/map_location_search_data_source.h"
#include "map/search/views/location_search_bar.h"
#include "map/view/map_view_controller.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/display/clock_animation.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_scope.h"
#include "icons/icon_theme.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QSlider>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace map {

namespace {

constexpr int kGap = 10;
// The pills' spinner: its size, and its place from the pill's left edge.
constexpr int kSpinnerSize = 14;
// The spinner covers x 14 to 28 of the pill; pillStyle and relayout both work from these two
// numbers, so text and spinner stay apart when they change together.
constexpr int kSpinnerLeft = 14;
constexpr meta::Duration kReloadTurn { 1500 };

// Lets a slot start a task without waiting for it. The task is taken by value and moved into this
// coroutine's frame, so it lives there until it is done, although the callers drop the returned
// task.
QCoro::Task<void> detach(QCoro::Task<void> task)
{
    co_await std::move(task);
}
const QColor kIconColour = QColor::fromRgba(0xFF333333);

// Most glyphs depend on the entry alone. Two also follow the drawing state: selectArea and
// drawAreaForSelection turn into a cross while their drawing runs, because the same button then
// ends it.
widgets::Glyph entryGlyph(HudEntry entry, const MapHudInputs &in)
{
    using widgets::fontAwesomeGlyph;
    switch (entry) {
    case HudEntry::north:
        return widgets::materialIcon(QStringLiteral("explore"));
    case HudEntry::baseMap:
        return fontAwesomeGlyph(0xF5FD);
    case HudEntry::mapViewSelector:
    case HudEntry::dataLayers:
        return fontAwesomeGlyph(0xF0B0);
    case HudEntry::moveToFocus:
        return fontAwesomeGlyph(0xF3C5);
    case HudEntry::undo:
        return widgets::materialIcon(QStringLiteral("undo"));
    case HudEntry::selectArea:
        return fontAwesomeGlyph(in.isDrawing ? 0xF00D : 0xF565);
    case HudEntry::drawMenu:
        return widgets::materialIcon(QStringLiteral("draw"));
    case HudEntry::drawAreaForSelection:
        return widgets::materialIcon(in.mode == DrawingMode::polygon ? QStringLiteral("close") : QStringLiteral("draw"));
    case HudEntry::donePolygon:
    case HudEntry::doneLine:
    case HudEntry::doneFreeArea:
    case HudEntry::donePin:
        return fontAwesomeGlyph(0xF00C);
    case HudEntry::cancelLine:
    case HudEntry::cancelPolygon:
    case HudEntry::cancelFreeArea:
    case HudEntry::cancelPin:
    case HudEntry::removeSelection:
        return fontAwesomeGlyph(0xF00D);
    case HudEntry::deleteGeometry:
        return fontAwesomeGlyph(0xF1F8);
    case HudEntry::pinAtMyPosition:
        return widgets::materialIcon(QStringLiteral("my_location"));
    }
    // Reached only by a value outside the listed entries; with no default case in the switch, a
    // compiler can still warn about an enumerator that was left out.
    return fontAwesomeGlyph(0xF00D);
}

QString entryName(HudEntry entry)
{
    // Indexed by the enumerator's number, so the names must stay in the order of HudEntry and a
    // new entry needs its name at the same place. The resulting object name is also what
    // entryButton searches for.
    static const char *names[] = { "north", "baseMap", "mapViewSelector", "dataLayers", "moveToFocus", "undo",
        "selectArea", "drawMenu", "drawAreaForSelection", "donePolygon", "doneLine", "doneFreeArea", "donePin",
        "cancelLine", "cancelPolygon", "cancelFreeArea", "cancelPin", "removeSelection", "deleteGeometry",
        "pinAtMyPosition" };
    return QStringLiteral("MapHudEntry_") + QString::fromLatin1(names[static_cast<int>(entry)]);
}

// Gives one style sheet declaration to be set into a larger rule. A width of 2 with colour
// 0xFF112233 gives "border: 2px solid #112233;"; the alpha part is dropped by name().
QString borderStyle(const StatusBorder &border)
{
    if (border.width == 0)
        return QStringLiteral("border: none;");
    return QStringLiteral("border: %1px solid %2;").arg(border.width).arg(QColor::fromRgba(border.color).name());
}

// A control of the last build goes once the events in hand are done: a click that rebuilt the
// panel may still be running in it (or in a menu it opened).
void drop(QWidget *widget)
{
    // Null is accepted, so rebuild can drop controls that the last build did not make.
    if (!widget)
        return;
    widget->hide();
    // The old widget lives on until the event loop deletes it; without its name, a search by
    // object name finds the new control and not this one.
    widget->setObjectName(QString());
    widget->deleteLater();
}

// Judges by the theme's surface colour, or by the scaffold background when the theme sets no valid
// surface.
bool darkTheme(const QWidget *widget)
{
    const widgets::ThemeData theme = widgets::themeAt(widget);
    return icons::isDarkSurface(theme.colorScheme.surface.isValid() ? theme.colorScheme.surface : theme.scaffoldBackground);
}

// A pill's text, bold in `colour`; with a spinner its text leaves room for it on the left.
QString pillStyle(const QColor &colour, bool spinner, const QString &border)
{
    // With a spinner the left padding is 14 + 14 + 6 = 34 pixels: the spinner's offset, its size
    // and a gap of 6. Without one it is 14, the same as on the right.
    return QStringLiteral("QPushButton { font-weight: bold; color: %1; background: #f5f5f5; border-radius: 15px; padding: 6px 14px; "
                          "padding-left: %2px; %3 }")
        .arg(colour.name())
        .arg(spinner ? kSpinnerLeft + kSpinnerSize + 6 : 14)
        .arg(border);
}

// The label is sized here because relayout centres it by its width, and shown explicitly because a
// child added to a parent that is already visible stays hidden.
QLabel *hintLabel(QWidget *parent, const QString &text, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0,0,0,128); border-radius: 8px; padding: 6px 10px; }"));
    label->adjustSize();
    label->show();
    return label;
}

} // namespace

// Connects the model, the camera and the reload animation, then does the first build. The
// controller is kept as a pointer and used throughout, so it has to outlive the panel.
MapHUD::MapHUD(MapViewController &controller, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_model(new MapHudModel(controller, this))
{
    setObjectName(QStringLiteral("MapHUD"));
    connect(m_model, &MapHudModel::changed, this, &MapHUD::rebuild);
    if (auto *camera = controller.mapController())
        connect(camera, &MapController::cameraChanged, this, [this] {
            // The slider is made by rebuild, so it may not exist yet. The layer is read afresh on
            // each camera change because the zoom range belongs to whichever base layer is
            // current.
            if (m_slider) {
                const store::MapTileLayer layer = m_controller->dataSource().baseLayers().currentLayer();
                m_slider->show(layer.minZoom.value_or(0.0), layer.maxZoom.value_or(21.0),
                    m_controller->mapController()->currentCamera().zoom());
            }
        });
    m_reloadTurn = new widgets::ClockAnimation(this);
    connect(m_reloadTurn, &widgets::ClockAnimation::valueChanged, this, &MapHUD::paintReloadGlyph);
    connect(m_reloadTurn, &widgets::ClockAnimation::finished, this, [this] {
        // One turn after another while the reload runs.
        if (m_reload && reloadGlyphTurns(m_model->loadStatus())) {
            // The value is at 1 when a turn ends, so it goes back to 0 first; 0 and 1 show the
            // same angle and the glyph does not jump. Once the status no longer asks for turning,
            // no further turn starts.
            m_reloadTurn->jumpTo(0);
            m_reloadTurn->animateTo(1, kReloadTurn, QEasingCurve(QEasingCurve::Linear));
        }
    });
    // Comes last because rebuild uses the reload animation created above.
    rebuild();
}

MapHUD::~MapHUD()
{
    // Calls off a load still waiting out its delay after a layer change, so that it does not run
    // for a panel that is gone.
    if (m_pendingLoad)
        m_pendingLoad->cancel();
}

LocationSearchBar *MapHUD::searchBar() const
{
    return m_searchBar;
}

// Looks in the present column only. Null means the entry is not shown, since rebuild makes no
// button for an entry that is not visible.
QToolButton *MapHUD::entryButton(HudEntry entry) const
{
    return m_column ? m_column->findChild<QToolButton *>(entryName(entry)) : nullptr;
}

// Without a camera the centre comes from the position held by the data source, so callers get a
// point either way.
meta::LatLng MapHUD::cameraCentre() const
{
    if (auto *camera = m_controller->mapController())
        return camera->currentCamera().center();
    return m_controller->dataSource().position().center;
}

// The animation runs from 0 to 1 for one full turn, so a value of 0.25 gives 90 degrees.
double MapHUD::reloadGlyphAngle() const
{
    return m_reloadTurn->value() * 360.0;
}

// Called by each rebuild. A turn already running is left alone, so the glyph does not start again
// from the top whenever the status changes; when turning ends it goes back upright. The paint at
// the end is needed in both cases, because a newly built reload button has no icon yet.
void MapHUD::updateReloadTurn(bool turning)
{
    if (turning && !m_reloadTurn->running())
        m_reloadTurn->animateTo(1, kReloadTurn, QEasingCurve(QEasingCurve::Linear));
    else if (!turning)
        m_reloadTurn->jumpTo(0);
    paintReloadGlyph();
}

void MapHUD::paintReloadGlyph()
{
    if (!m_reload)
        return;
    const QPixmap glyph = widgets::glyphPixmap(widgets::fontAwesomeGlyph(0xF021), 16, QColor::fromRgba(kLoadBlue));
    // The target has the glyph's size in device pixels and its pixel ratio, so the painter below
    // works in logical units. At a ratio of 2, a glyph of 16 is 32 pixels wide and its centre is
    // still at 8, 8. A new pixmap's content is undefined, hence the transparent fill.
    QPixmap turned(glyph.size());
    turned.setDevicePixelRatio(glyph.devicePixelRatio());
    turned.fill(Qt::transparent);
    {
        // Moving the origin to the centre before rotating turns the glyph on the spot instead of
        // around its corner. The block ends the painter before the pixmap is handed to the icon.
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF size = glyph.deviceIndependentSize();
        painter.translate(size.width() / 2, size.height() / 2);
        painter.rotate(reloadGlyphAngle());
        painter.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), glyph);
    }
    m_reload->setIcon(QIcon(turned));
    m_reload->setProperty("glyphAngle", reloadGlyphAngle());
}

// Runs each time the menu opens, so the list and the marked row follow the base layers of that
// moment.
void MapHUD::fillBaseMapMenu(QMenu &menu)
{
    MapDataSource &source = m_controller->dataSource();
    const std::string current = source.baseLayers().currentLayerId();
    for (const auto &[name, layer] : source.baseLayers().layers()) {
        QAction *action = menu.addAction(QString::fromStdString(name));
        QFont font = action->font();
        font.setBold(name == current);
        action->setFont(font);
        action->setCheckable(true);
        action->setChecked(name == current);
        // The name is copied into the handler because the row may be chosen long after this loop
        // has ended, when a reference into the list could be stale.
        connect(action, &QAction::triggered, this, [this, id = name] {
            detach(m_controller->dataSource().baseLayers().setCurrentLayerId(id));
        });
    }
}

// The parent's style type goes first when it has one that is not empty; otherwise the record's own
// style decides. With an edit source but neither style, the type stays unset and drawMenuItems
// gets no value.
std::vector<DrawMenuItem> MapHUD::drawItems() const
{
    std::optional<std::string> styleType;
    if (auto *edits = m_controller->dataSource().edits()) {
        if (auto parent = edits->parentMapStyle(); parent && !parent->styletype().empty())
            styleType = parent->styletype();
        else if (auto own = edits->mapStyle())
            styleType = own->styletype();
    } else {
        styleType = std::string();
    }
    return drawMenuItems(styleType, false);
}

// Returns the lasting button of the three menu entries, making it on first use, and null for the
// other entries, for which makeEntry then creates a plain button. The buttons are kept because a
// menu belongs to its button and would vanish with it if a rebuild replaced both.
MapHudMenuButton *MapHUD::menuButton(HudEntry entry)
{
    // Points at the member that holds this entry's button. The member is a QPointer, so it reads
    // as null once the button is destroyed and the next call makes a new one.
    QPointer<MapHudMenuButton> *kept = entry == HudEntry::baseMap ? &m_baseMapButton
        : entry == HudEntry::dataLayers                       ? &m_dataLayerButton
        : entry == HudEntry::drawMenu                         ? &m_drawButton
                                                              : nullptr;
    if (!kept)
        return nullptr;
    if (*kept)
        return *kept;
    MapDataSource &source = m_controller->dataSource();
    if (entry == HudEntry::baseMap) {
        *kept = new MapHudMenuButton([this](QMenu &menu) { fillBaseMapMenu(menu); }, this);
        (*kept)->setMenuName(QStringLiteral("MapHudBaseMapMenu"));
    } else if (entry == HudEntry::dataLayers) {
        auto *view = source.viewDataSource();
        // Without a view data source there are no layers to list. Nothing is stored, so the next
        // build or press tries again; until then the entry is a plain button whose press does
        // nothing.
        if (!view)
            return nullptr;
        *kept = new OpenDataLayerSelectorButton(
            view->infoModel(),
            [this]() -> std::optional<int> {
                const auto zoom = m_controller->dataSource().position().zoom;
                // The zoom is cut to a whole number, so 14.7 becomes 14; an unknown zoom stays
                // unknown.
                return zoom ? std::optional<int>(static_cast<int>(*zoom)) : std::nullopt;
            },
            [this](bool switchedOn) { onLayersChanged(switchedOn); }, this);
    } else {
        *kept = new GeometryDrawMenuButton([this] { return drawItems(); },
            [this](GeometryType type) { detach(drawKind(type)); }, this);
    }
    return *kept;
}

// Gives back a button under the present column, either a kept menu button or a new one, and sets
// all its state again, since a kept button still carries that of the last build.
QToolButton *MapHUD::makeEntry(const HudEntryState &state)
{
    QToolButton *button = menuButton(state.entry);
    if (button) {
        button->setParent(m_column);
        // Takes off the click connection of the last build. Without this a kept button would gain
        // one more connection per rebuild, and a single click would call run several times.
        button->disconnect(this);
        // Needed because rebuild hides the kept buttons, and changing a widget's parent hides it
        // as well.
        button->setVisible(true);
    } else {
        button = new QToolButton(m_column);
    }
    button->setObjectName(entryName(state.entry));
    button->setToolTip(state.tooltip);
    button->setAccessibleName(state.tooltip);
    button->setEnabled(state.enabled);
    button->setAutoRaise(true);
    button->setFixedSize(44, 44);
    // On the dark column the icons are light, but for the two drawn in black whatever the theme.
    const bool black = state.entry == HudEntry::drawAreaForSelection || state.entry == HudEntry::donePolygon
        || state.entry == HudEntry::doneLine || state.entry == HudEntry::doneFreeArea || state.entry == HudEntry::donePin;
    const QColor colour = black ? QColor(Qt::black) : darkTheme(this) ? QColor(Qt::white) : kIconColour;
    QPixmap icon = widgets::glyphPixmap(entryGlyph(state.entry, m_model->inputs()), state.entry == HudEntry::north ? 32 : 22, colour);
    // The compass's needle points up once the glyph is turned by three eighths of a turn.
    if (state.entry == HudEntry::north)
        icon = icon.transformed(QTransform().rotate(135), Qt::SmoothTransformation);
    button->setIcon(QIcon(icon));
    button->setIconSize(state.entry == HudEntry::north ? QSize(32, 32) : QSize(22, 22));
    // Copied for the handler, because the state belongs to a temporary list that is gone when
    // rebuild's loop ends.
    const HudEntry entry = state.entry;
    connect(button, &QToolButton::clicked, this, [this, entry] { run(entry); });
    return button;
}

// Replaces the controls with a set that fits the model's inputs. The kept menu buttons, the
// slider, the spinner and, while it is wanted, the search bar survive; everything else is dropped
// and made anew, so its handlers and looks cannot lag behind the state.
void MapHUD::rebuild()
{
    // A change signalled from within a build returns here; it is neither nested nor queued.
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    const MapHudInputs &in = m_model->inputs();
    MapDataSource &source = m_controller->dataSource();

    // The kept buttons move from the column to the panel before the column is dropped. Deleting
    // the column deletes its children, which would take these buttons and an open menu with them.
    for (QToolButton *kept : { static_cast<QToolButton *>(m_baseMapButton.data()),
             static_cast<QToolButton *>(m_dataLayerButton.data()), static_cast<QToolButton *>(m_drawButton.data()) })
        if (kept) {
            kept->hide();
            kept->setParent(this);
        }
    drop(m_column);
    m_column = new QFrame(this);
    m_column->setObjectName(QStringLiteral("MapHudColumn"));
    const QColor columnBackground = QColor::fromRgba(hudColumnBackground(darkTheme(this)));
    m_column->setStyleSheet(QStringLiteral("#MapHudColumn { background: rgba(%1,%2,%3,%4); border-radius: 10px; }")
                                .arg(columnBackground.red())
                                .arg(columnBackground.green())
                                .arg(columnBackground.blue())
                                .arg(columnBackground.alpha()));
    auto *layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(3, 6, 3, 6);
    layout->setSpacing(2);
    for (const auto &state : hudColumn(in)) {
        if (!state.visible)
            continue;
        layout->addWidget(makeEntry(state));
    }
    // A column without entries would still show its rounded background, so it is hidden, and
    // relayout then leaves it out of the mask.
    m_column->setVisible(layout->count() > 0);
    m_column->adjustSize();

    const HudExtras extras = hudExtras(in);
    const LoadStatus status = m_model->loadStatus();
    const QString border = borderStyle(m_model->border());
    const QColor busyColour = widgets::MiravoltTheme::of(this).iconTertiaryColor();
    drop(m_loadPill);
    m_loadPill = nullptr;
    if (extras.loadPill) {
        m_loadPill = new QPushButton(loadingLabel(status), this);
        m_loadPill->setObjectName(QStringLiteral("MapHudLoadPill"));
        m_loadPill->setToolTip(QStringLiteral("Tap to load area"));
        const bool spinner = loadPillSpinner(status);
        m_loadPill->setProperty("spinner", spinner);
        m_loadPill->setStyleSheet(pillStyle(spinner ? busyColour : QColor::fromRgba(kLoadBlue), spinner, border));
        connect(m_loadPill, &QPushButton::clicked, this, [this] {
            auto *view = m_controller->dataSource().viewDataSource();
            // The status is read again at the click, because it may have moved on since the pill
            // was built.
            if (view && loadPillAcceptsTap(m_model->loadStatus()))
                detach(view->load(false, false, std::nullopt));
        });
        m_loadPill->adjustSize();
        m_loadPill->show();
    }
    drop(m_reload);
    m_reload = nullptr;
    if (extras.reloadButton) {
        m_reload = new QToolButton(this);
        m_reload->setObjectName(QStringLiteral("MapHudReload"));
        m_reload->setToolTip(QStringLiteral("Reload the area"));
        m_reload->setFixedSize(32, 32);
        m_reload->setProperty("turning", reloadGlyphTurns(status));
        m_reload->setStyleSheet(QStringLiteral("QToolButton { background: #f5f5f5; border-radius: 16px; %1 }").arg(border));
        connect(m_reload, &QToolButton::clicked, this, [this] {
            auto *view = m_controller->dataSource().viewDataSource();
            if (view && reloadButtonAcceptsTap(m_model->loadStatus()))
                detach(view->load(true, false, std::nullopt));
        });
        m_reload->show();
    }
    // Runs after the new button is in place, so that its first icon is painted, and also without a
    // button, so that the animation goes back to rest.
    updateReloadTurn(extras.reloadButton && reloadGlyphTurns(status));
    drop(m_refreshPill);
    m_refreshPill = nullptr;
    if (extras.refreshPill) {
        m_refreshPill = new QPushButton(refreshPillLabel(status), this);
        m_refreshPill->setObjectName(QStringLiteral("MapHudRefreshPill"));
        m_refreshPill->setToolTip(QStringLiteral("Refresh the area"));
        const bool spinner = refreshPillSpinner(status);
        m_refreshPill->setProperty("spinner", spinner);
        m_refreshPill->setStyleSheet(pillStyle(spinner ? busyColour : QColor::fromRgba(kLoadBlue), spinner,
            QStringLiteral("border: 1px solid %1;").arg(QColor::fromRgba(kAccentBlue).name())));
        connect(m_refreshPill, &QPushButton::clicked, this, [this] { detach(refreshArea()); });
        m_refreshPill->adjustSize();
        m_refreshPill->show();
    }
    // One spinner for whichever pill shows: it keeps turning across the rebuilds of a load.
    const bool spinning = (m_loadPill && loadPillSpinner(status)) || (m_refreshPill && refreshPillSpinner(status));
    // Created at the first load that needs it and afterwards only shown or hidden; it ignores the
    // mouse so that a click on it reaches the pill below.
    if (spinning && !m_spinner) {
        m_spinner = new widgets::ProgressCircle(kSpinnerSize, 2, busyColour, this);
        m_spinner->setObjectName(QStringLiteral("MapHudLoadSpinner"));
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (m_spinner)
        m_spinner->setVisible(spinning);

    drop(m_moveToLocation);
    m_moveToLocation = nullptr;
    if (extras.moveToCurrentLocation) {
        // The button takes its selected state only when it is made, so a change of tracking mode
        // shows after a rebuild has replaced it.
        const bool tracking = source.trackingMode() == MapTrackingMode::tracking;
        m_moveToLocation = new MapViewTertiaryCommonButton(QStringLiteral("Move to current location"),
            widgets::materialIcon(tracking ? QStringLiteral("explore_sharp") : QStringLiteral("explore_outlined")),
            [this] { moveToCurrentLocation(); }, 28, tracking, this);
        m_moveToLocation->show();
    }
    drop(m_moveToArea);
    m_moveToArea = nullptr;
    if (extras.moveToMapViewArea) {
        m_moveToArea = new MapViewTertiaryCommonButton(QStringLiteral("Move to map view area"),
            widgets::fontAwesomeGlyph(0xF065), [this] { moveToMapViewArea(); }, std::nullopt, false, this);
        m_moveToArea->show();
    }

    // Made once, because replacing the slider during a rebuild would cut off a drag in progress.
    if (!m_slider) {
        m_slider = new ZoomSlider(this);
        connect(m_slider, &QSlider::valueChanged, this, [this](int value) { onSliderMoved(value); });
    }
    {
        const store::MapTileLayer layer = source.baseLayers().currentLayer();
        auto *camera = m_controller->mapController();
        // A layer without limits gets the range 0 to 21. The zoom comes from the camera or,
        // without one, from the stored position.
        m_slider->show(layer.minZoom.value_or(0.0), layer.maxZoom.value_or(21.0),
            camera ? camera->currentCamera().zoom() : source.position().zoom.value_or(0.0));
    }
    m_slider->setVisible(extras.zoomSlider);

    // The bar is kept for as long as it is wanted, so a rebuild while someone is typing does not
    // throw away the input.
    if (extras.searchBar && !m_searchBar) {
        MapLocationSearchDataSource &search = source.searchDataSource();
        m_searchBar = new LocationSearchBar(search.model(), this);
        m_searchBar->setObjectName(QStringLiteral("MapHudSearchBar"));
        connect(&m_searchBar->presenter(), &LocationSearchBarPresenter::expandedChanged, this, [this, &search](bool expanded) {
            const auto state = search.model().state();
            // An expanded bar counts as in use only while the search model is ready or busy; the
            // model's searchInUse input then hides the free area hint below.
            const bool searching = state == LocationSearchModelState::ready || state == LocationSearchModelState::busy;
            m_model->setSearchInUse(expanded && searching);
        });
        connect(&m_searchBar->presenter(), &LocationSearchBarPresenter::locationSelected, this,
            [this](const LocationSearchResult &result) { detach(moveToAddressLocation(result)); });
        m_searchBar->show();
    } else if (!extras.searchBar && m_searchBar) {
        drop(m_searchBar.data());
    }

    drop(m_editHint);
    m_editHint = nullptr;
    if (const auto hint = editHint(in))
        m_editHint = hintLabel(this, *hint, "MapHudEditHint");
    drop(m_bottomHint);
    m_bottomHint = nullptr;
    drop(m_noData);
    m_noData = nullptr;
    // The no-data pill and the free area hint share one place, so at most one is built and the
    // pill goes first.
    if (extras.noDataPill) {
        m_noData = new QLabel(noDataText(in.hasMapViewId), this);
        m_noData->setObjectName(QStringLiteral("MapHudNoData"));
        m_noData->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; background: white; border-radius: 12px; padding: 6px 12px; }"));
        m_noData->adjustSize();
        m_noData->show();
    } else if (const auto hint = freeAreaHint(in); hint && !in.searchInUse) {
        m_bottomHint = hintLabel(this, *hint, "MapHudFreeAreaHint");
    }
    m_rebuilding = false;
    relayout();
}

void MapHUD::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Positions are worked out from the panel's size, and the mask from the positions, so both are
    // renewed on each resize.
    relayout();
}

// Places the controls along the edges and gathers their outlines in a mask. Clicks outside the
// mask go to the map below, although the panel lies over it.
void MapHUD::relayout()
{
    const QRect area = rect();
    QRegion mask;
    auto place = [&mask](QWidget *widget, QPoint topLeft) {
        // Asks for visibility relative to the parent, so controls are placed even before the panel
        // itself is on screen. A hidden control is left out of the mask and takes no clicks.
        if (!widget || !widget->isVisibleTo(widget->parentWidget()))
            return;
        widget->move(topLeft);
        mask += widget->geometry();
    };
    // In a panel of 800 × 600, a column of 50 × 148 goes to x = 799 - 50 - 10 = 739 and y = 299 -
    // 74 = 225.
    if (m_column)
        place(m_column, { area.right() - m_column->width() - kGap, area.center().y() - m_column->height() / 2 });
    // Adds up the top row first so that it can be centred, with one gap counted after each
    // control. A pill of 120 and the reload button of 32 give 130 + 42 = 172; around a centre of
    // 399 the pill starts at 313 and the button at 443.
    int topWidth = 0;
    for (QWidget *widget : { static_cast<QWidget *>(m_loadPill), static_cast<QWidget *>(m_reload), static_cast<QWidget *>(m_refreshPill) })
        if (widget)
            topWidth += widget->width() + kGap;
    int x = area.center().x() - topWidth / 2;
    for (QWidget *widget : { static_cast<QWidget *>(m_loadPill), static_cast<QWidget *>(m_reload), static_cast<QWidget *>(m_refreshPill) })
        if (widget) {
            place(widget, { x, kGap });
            x += widget->width() + kGap;
        }
    if (m_spinner && m_spinner->isVisibleTo(this)) {
        // The load pill goes first when both pills exist. The spinner lies inside the pill's
        // outline and so needs no part of the mask; it is raised because a pill built later would
        // cover it.
        QWidget *pill = m_loadPill ? static_cast<QWidget *>(m_loadPill) : m_refreshPill;
        if (pill) {
            m_spinner->move(pill->pos() + QPoint(kSpinnerLeft, (pill->height() - kSpinnerSize) / 2));
            m_spinner->raise();
        }
    }
    if (m_searchBar) {
        m_searchBar->adjustSize();
        place(m_searchBar, { area.right() - m_searchBar->width() - kGap, kGap });
    }
    if (m_editHint)
        place(m_editHint, { area.center().x() - m_editHint->width() / 2, kGap + 44 });
    // Works from right to left: in a width of 800 the area button goes to x = 739 and the location
    // button to 679. When the first is missing, the second takes the corner.
    int right = area.right() - kGap;
    for (QWidget *widget : { static_cast<QWidget *>(m_moveToArea), static_cast<QWidget *>(m_moveToLocation) })
        if (widget) {
            right -= widget->width();
            place(widget, { right, area.bottom() - widget->height() - kGap });
            right -= kGap;
        }
    if (m_slider) {
        place(m_slider, { kGap, area.bottom() - m_slider->height() - kGap });
    }
    for (QLabel *label : { m_noData, m_bottomHint })
        if (label)
            place(label, { area.center().x() - label->width() / 2, area.bottom() - label->height() - kGap - 60 });
    // Qt takes an empty region to mean no mask, and the panel would then catch clicks over the
    // whole map; one pixel stands in for it.
    setMask(mask.isEmpty() ? QRegion(0, 0, 1, 1) : mask);
}

// Carries out a press on a column entry. Where a drawing is finished, its shapes or points are
// read before cancelDrawing ends the drawing, so the order of those calls matters.
void MapHUD::run(HudEntry entry)
{
    MapDataSource &source = m_controller->dataSource();
    switch (entry) {
    case HudEntry::north:
        if (auto *camera = m_controller->mapController())
            camera->rotate(0);
        break;
    case HudEntry::baseMap:
    case HudEntry::dataLayers:
    case HudEntry::drawMenu:
        if (MapHudMenuButton *button = menuButton(entry))
            button->openMenu();
        break;
    case HudEntry::moveToFocus:
        m_controller->moveToFocus();
        break;
    case HudEntry::undo:
        if (auto *edits = source.edits()) {
            edits->undo();
            source.resetDrawingState();
            m_controller->moveToFocus();
        }
        break;
    case HudEntry::selectArea:
        source.toggleIsDrawing();
        break;
    case HudEntry::drawAreaForSelection:
        if (source.drawingMode() == DrawingMode::polygon)
            source.cancelDrawing();
        else
            source.startNewDrawing(GeometryType::polygon);
        break;
    case HudEntry::donePolygon: {
        // When the focus can be edited it is moved to the camera centre first and the shapes are
        // saved with false; otherwise the focus stays and they are saved with true.
        const bool editable = m_controller->canEditFocus();
        if (editable)
            m_controller->moveFocus(cameraCentre(), false, true);
        source.saveDrawnAreaObjects(!editable);
        source.cancelDrawing();
        break;
    }
    case HudEntry::doneLine:
        m_controller->moveFocus(cameraCentre(), false);
        source.cancelDrawing();
        break;
    case HudEntry::doneFreeArea:
        if (auto *edits = source.edits())
            edits->addFreeShapeArea(cameraCentre(), buildMultiLineStringWKT(source.drawnShapes()),
                source.geometryAction() == GeometryAction::createNew);
        source.cancelDrawing();
        break;
    case HudEntry::donePin:
        // Without a point there is nothing to place, and the drawing stays open.
        if (source.drawnPoints().empty())
            break;
        m_controller->moveFocus(source.drawnPoints().front(), true);
        m_controller->moveToFocus();
        source.cancelDrawing();
        break;
    case HudEntry::cancelLine:
    case HudEntry::cancelPolygon:
    case HudEntry::cancelFreeArea:
    case HudEntry::cancelPin:
        detach(cancel());
        break;
    case HudEntry::removeSelection:
        source.clearSelectedItems();
        break;
    case HudEntry::deleteGeometry:
        detach(deleteGeometry());
        break;
    case HudEntry::pinAtMyPosition: {
        const auto position = m_controller->lastKnownPosition();
        if (!position)
            break;
        if (source.drawingMode() == DrawingMode::point) {
            // A pin has one place, so earlier points are cleared before the new one is added. In
            // the other modes the position joins the points already drawn and the camera moves
            // there at its present zoom.
            source.drawnPoints().clear();
            m_controller->addPointToFreeArea(*position);
            detach(m_controller->moveToGpsPosition());
        } else {
            m_controller->addPointToFreeArea(*position);
            if (auto *camera = m_controller->mapController())
                camera->move(*position, camera->currentCamera().zoom());
        }
        break;
    }
    case HudEntry::mapViewSelector:
        break;
    }
}

namespace {

// Built outside the coroutines: GCC mishandles brace-initialised lists inside coroutine bodies.
widgets::MessageDialogOptions choices(const QString &first, const QString &second, std::shared_ptr<int> chosen)
{
    widgets::MessageDialogOptions options;
    // Choosing the first action stores 1 and the second 2; a dialog closed without a choice leaves
    // the caller's starting value. The shared pointer keeps the number alive for as long as the
    // actions exist.
    options.actions = { { first, [chosen] { *chosen = 1; } }, { second, [chosen] { *chosen = 2; } } };
    return options;
}

} // namespace

QCoro::Task<bool> MapHUD::confirm(QString message)
{
    auto chosen = std::make_shared<int>(0);
    co_await widgets::displayOptions(this, std::move(message), choices(QStringLiteral("Cancel"), QStringLiteral("Confirm"), chosen));
    // Only the second action counts as consent; Cancel (1) and a dialog closed without a choice
    // (0) both give false.
    co_return *chosen == 2;
}

QCoro::Task<void> MapHUD::cancel()
{
    // The panel may be destroyed while the dialog is open. The guard turns null then, and the
    // coroutine ends without touching any member.
    QPointer<MapHUD> self(this);
    MapDataSource &source = m_controller->dataSource();
    // The question depends on how many points, shapes and selected items would be lost; when it is
    // not needed, everything is discarded at once.
    if (cancelNeedsConfirmation(static_cast<int>(source.drawnPoints().size()), static_cast<int>(source.drawnShapes().size()),
            static_cast<int>(source.selectedMultipleItems().size()))) {
        const bool confirmed = co_await confirm(kCancelConfirmation);
        if (!self || !confirmed)
            co_return;
    }
    source.cancelDrawing();
    source.clearSelectedItems();
}

QCoro::Task<void> MapHUD::deleteGeometry()
{
    QPointer<MapHUD> self(this);
    const bool confirmed = co_await confirm(kDeleteConfirmation);
    if (!self || !confirmed)
        co_return;
    MapDataSource &source = m_controller->dataSource();
    // The drawn points are handed over before cancelDrawing below. The last known position goes
    // with them, or the camera centre when there is none.
    if (auto *edits = source.edits())
        edits->removeSelectedGeometry(m_controller->lastKnownPosition().value_or(cameraCentre()), source.drawnPoints());
    source.cancelDrawing();
    source.clearSelectedItems();
}

// Starts a drawing of the chosen kind, asking first whether to add or draw anew where both make
// sense. A point is not asked about and goes straight to editing.
QCoro::Task<void> MapHUD::drawKind(GeometryType type)
{
    QPointer<MapHUD> self(this);
    MapDataSource &source = m_controller->dataSource();
    if (type == GeometryType::point) {
        source.startEditDrawing(type);
        co_return;
    }
    const auto &items = source.allMappedItems();
    bool parentData = false;
    for (const auto &item : items)
        parentData = parentData || (item && item->isParentAssetData());
    // With no items, or with even one that comes from the parent asset, there is nothing of the
    // record's own to add to, so a new drawing starts without the question.
    if (items.empty() || parentData) {
        source.startNewDrawing(type);
        co_return;
    }
    auto chosen = std::make_shared<int>(0);
    co_await widgets::displayOptions(this, kEditOrNewQuestion, choices(QStringLiteral("Add to Existing"), QStringLiteral("Draw New"), chosen));
    if (!self)
        co_return;
    // 1 adds to the existing geometry and 2 draws a new one. 0 means the dialog was closed without
    // a choice, and no drawing starts. The action is set before the drawing so that it already
    // holds when the drawing begins.
    const int choice = *chosen;
    if (choice == 1) {
        source.setGeometryAction(GeometryAction::edit);
        source.startEditDrawing(type);
    } else if (choice == 2) {
        source.setGeometryAction(GeometryAction::createNew);
        source.startNewDrawing(type);
    }
}

QCoro::Task<void> MapHUD::refreshArea()
{
    QPointer<MapHUD> self(this);
    auto *view = m_controller->dataSource().viewDataSource();
    if (!view || !refreshPillAcceptsTap(m_model->loadStatus()))
        co_return;
    // The geometry layers are updated only after the load has finished, so that they are built
    // from the new data; the guard covers a panel closed meanwhile.
    co_await view->load(true, true, std::nullopt);
    if (self)
        m_controller->dataSource().updateGeometryLayers();
}

// The result is taken by value because the coroutine outlives the signal that delivered it. A
// result without a location is ignored.
QCoro::Task<void> MapHUD::moveToAddressLocation(LocationSearchResult result)
{
    if (!result.location)
        co_return;
    QPointer<MapHUD> self(this);
    MapDataSource &source = m_controller->dataSource();
    // Set before the position is built, because viewBounds is read from the same search source on
    // the next line.
    source.searchDataSource().setResult(result);
    const MapPosition position { *result.location, source.searchDataSource().viewBounds(), 18 };
    if (auto *camera = m_controller->mapController())
        camera->move(*result.location, 18);
    auto *view = source.viewDataSource();
    if (!view)
        co_return;
    co_await view->load(false, false, position);
    // Comes after the load at the same position, so that the items are picked from what that load
    // brought in.
    if (self)
        view->setMappedItemsAtPosition(position);
}

// Delays the load until the layer choices have settled. Switching on layers at 0, 1 and 2 seconds
// cancels the first two waits and loads once, at 6 seconds; the countdown is started again each
// time to match. Switching a layer off needs no new data and leaves a waiting load as it is.
void MapHUD::onLayersChanged(bool switchedOn)
{
    if (!switchedOn)
        return;
    if (m_pendingLoad)
        m_pendingLoad->cancel();
    m_controller->cancelCountdown();
    m_controller->startCountdown();
    m_pendingLoad = meta::runAfter(meta::Duration(4000), this, [this] {
        if (auto *view = m_controller->dataSource().viewDataSource())
            detach(view->load(false, false, std::nullopt));
    });
}

void MapHUD::moveToCurrentLocation()
{
    MapDataSource &source = m_controller->dataSource();
    locationPermissionDismissed() = false;
    detach(m_controller->moveToGpsPosition());
    // The button works as a toggle: a press while tracking turns tracking off, though the move to
    // the device's position is still started.
    source.setTrackingMode(source.trackingMode() == MapTrackingMode::tracking ? MapTrackingMode::none : MapTrackingMode::tracking);
}

void MapHUD::moveToMapViewArea()
{
    locationPermissionDismissed() = false;
    m_controller->moveToExtent();
    // Tracking ends here, since following the device would pull the map away from the area just
    // shown.
    m_controller->dataSource().setTrackingMode(MapTrackingMode::none);
}

void MapHUD::onSliderMoved(double value)
{
    auto *camera = m_controller->mapController();
    if (!camera)
        return;
    const MapCamera current = camera->currentCamera();
    // No target means the camera stays where it is. This matters because a camera move also
    // updates the slider, which could otherwise answer with another move.
    if (const auto target = zoomSliderTarget(current.zoom(), value)) {
        camera->move(current.center(), *target);
        // The stored zoom is a whole number, cut and not rounded: a target of 14.7 is kept as 14,
        // while the camera gets the exact value.
        m_controller->dataSource().setCurrentZoom(static_cast<int>(*target));
    }
}

} // namespace map

#include "moc_map_hud.cpp"
