/*
 * Draws the tree of criterion items as nested widgets and turns drags over them into calls on the
 * controller. CanvasDropArea compares a text of the tree's shape on each controller change and
 * builds a new CriterionEditorView when it differs; that view wraps each item in a
 * DraggableCriterionItem around a CriterionItemContainer, which nests further ones for a group's
 * members. A drag carries just an item id, resolved against the tree or the one field condition in
 * flight. While it moves, the containers record the hovered item and zone in the controller, and a
 * drop then passes on the dropped item. Edits of operators and values go through the item's
 * FieldCriterionHolder instead, and its changed signal refreshes the row.
 */
#include "query/pages/criteria_canvas.h"

#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "query/criterion_canvas_rules.h"
#include "query/field_criterion_holder.h"
#include "query/views/compare_operator_dropdown.h"
#include "query/views/criterion_input.h"
#include "query/views/views_dependencies.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/glyph_icon.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace query {

namespace {

// One slot for the whole process: a field dragged from outside the tree is parked here, so that
// its id can be resolved although findItem would not reach it.
CriterionItemPtr &fieldConditionInFlight()
{
    static CriterionItemPtr item;
    return item;
}

// Searches depth first, an item before its members, and answers the first match or null. It runs
// again for every drag move, at a cost that grows with the tree.
CriterionItemPtr findItem(const CriterionItemPtr &from, const std::string &id)
{
    if (!from)
        return nullptr;
    if (from->id == id)
        return from;
    for (const CriterionItemPtr &sub : from->subItems)
        if (CriterionItemPtr found = findItem(sub, id))
            return found;
    return nullptr;
}

// The measure is the usable width of the widget's screen, with 1280 standing in when there is no
// screen.
int windowWidth(const QWidget *widget)
{
    const QScreen *screen = widget->screen();
    return screen ? screen->availableGeometry().width() : 1280;
}

// The grip of a drag source: a drag past the start distance runs `onDrag`.
class DragIcon final : public QWidget {
public:
    DragIcon(std::function<void(QWidget *handle, QPoint at)> onDrag, QWidget *parent)
        : QWidget(parent), m_onDrag(std::move(onDrag))
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->addWidget(new widgets::GlyphIcon(widgets::fontAwesomeGlyph(0xF58E), 16, QColor(), this));
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("dragIcon"));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { m_pressedAt = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Without a remembered press there is nothing to start, which also covers the moves that
        // follow once a drag has begun.
        if (!m_pressedAt || !(event->buttons() & Qt::LeftButton))
            return;
        // The distance is the sum of both axes: with a start distance of 10, a move of 6 across
        // and 3 down makes 9 and still counts as a click.
        if ((event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        const QPoint at = *m_pressedAt;
        // The press is forgotten before the callback, because the callback can block for the whole
        // drag and the release may never reach this widget. Otherwise the next move could start a
        // second drag.
        m_pressedAt.reset();
        m_onDrag(this, at);
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_pressedAt.reset(); }

private:
    std::function<void(QWidget *handle, QPoint at)> m_onDrag;
    std::optional<QPoint> m_pressedAt;
};

// A drag naming an item of the tree or the field condition in flight is taken.
void acceptItemDrag(const QPointer<ViewEditorController> &controller, QDropEvent *event)
{
    if (controller && draggedItemOf(*controller, event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The item a drop names, the drop accepted; none (the drop ignored) otherwise.
CriterionItemPtr acceptedDrop(const QPointer<ViewEditorController> &controller, QDropEvent *event)
{
    acceptItemDrag(controller, event);
    // An accepted event implies that the controller exists, since acceptItemDrag ignores the event
    // without one; the dereference relies on that.
    return event->isAccepted() ? draggedItemOf(*controller, event->mimeData()) : nullptr;
}

QString hoverColour(bool hovering)
{
    return hovering ? QStringLiteral("#E3EEF9") : QStringLiteral("transparent");
}

} // namespace

// The tree is searched before the slot, so an item already placed is found where it stands.
// Foreign data, or an id known to neither, gives null, and the drag handlers then ignore the
// event.
CriterionItemPtr draggedItemOf(const ViewEditorController &controller, const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(criterionItemMimeType))
        return nullptr;
    const std::string id = QString::fromUtf8(mime->data(criterionItemMimeType)).toStdString();
    if (CriterionItemPtr item = findItem(controller.root(), id))
        return item;
    const CriterionItemPtr &field = fieldConditionInFlight();
    return field && field->id == id ? field : nullptr;
}

QWidget *makeDragIcon(std::function<void(QWidget *handle, QPoint at)> onDrag, QWidget *parent)
{
    return new DragIcon(std::move(onDrag), parent);
}

// Passing null empties the slot.
void setFieldConditionInFlight(CriterionItemPtr item)
{
    fieldConditionInFlight() = std::move(item);
}

// Does not return until the drag has ended, and other events are handled meanwhile. The source
// widget may be gone afterwards, so a caller must check its own pointers again before using them.
void startItemDrag(QWidget *source, const CriterionItemPtr &item, const QPixmap &image, QPoint hotSpot)
{
    auto *drag = new QDrag(source);
    auto *mime = new QMimeData;
    mime->setData(criterionItemMimeType, QByteArray::fromStdString(item->id));
    // The drag object takes over the mime data, so neither is deleted here.
    drag->setMimeData(mime);
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(hotSpot);
    }
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

DashedBorderWidget::DashedBorderWidget(ViewEditorController *controller, const QString &label, HoverState state,
                                       std::optional<int> width, QWidget *parent)
    : QFrame(parent), m_controller(controller), m_state(state), m_label(new QLabel(dropZoneLabel(label), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    setZoneWidth(width);
    restyle();
}

QString DashedBorderWidget::label() const
{
    return m_label->text();
}

void DashedBorderWidget::setZoneWidth(std::optional<int> width)
{
    // Without a given width the zone takes a fifth of the screen, for example 384 on one 1920
    // wide. Anything under 20 is raised to 20, so a zone stays wide enough to hit.
    setFixedWidth(std::max(20, width.value_or(windowWidth(this) / 5)));
}

void DashedBorderWidget::restyle()
{
    setStyleSheet(QStringLiteral("DashedBorderWidget { border: 1px dashed #215389; border-radius: 6px; background: %1; }")
                      .arg(hoverColour(m_hovering)));
}

// Serves the ordinary pointer. During a drag, CriterionItemContainer::dragHover works out the zone
// from the geometry instead.
void DashedBorderWidget::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    m_hovering = true;
    restyle();
    if (m_controller)
        m_controller->setLastHoveredState(m_state);
}

// The controller's hover state is left standing: the next zone entered overwrites it, and leaving
// the whole container clears it.
void DashedBorderWidget::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    m_hovering = false;
    restyle();
}

// Stacks a strip above, the child in a middle frame, and a strip below. The layout makes the
// middle frame the child's parent, so the child lives and dies with it.
GroupTargetLayout::GroupTargetLayout(ViewEditorController *controller, QWidget *child, QWidget *parent)
    : QWidget(parent), m_controller(controller),
      m_above(new DashedBorderWidget(controller, QStringLiteral("Drop Above"), HoverState::HOVERING_TOP, std::nullopt,
                                     this)),
      m_below(new DashedBorderWidget(controller, QStringLiteral("Drop Below"), HoverState::HOVERING_BOTTOM,
                                     std::nullopt, this)),
      m_middle(new QFrame(this)), m_dropHere(new QWidget(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_above);
    column->addWidget(m_middle);
    column->addWidget(m_below);
    auto *inner = new QVBoxLayout(m_middle);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(child);
    auto *dropRow = new QHBoxLayout(m_dropHere);
    dropRow->addStretch(1);
    dropRow->addWidget(new widgets::GlyphIcon(widgets::fontAwesomeGlyph(0xF247), 14, QColor(), m_dropHere));
    dropRow->addWidget(new QLabel(QStringLiteral("Drop here"), m_dropHere));
    dropRow->addStretch(1);
    inner->addWidget(m_dropHere);
    // The middle is a plain frame with no enter handler of its own, so its enter events are
    // watched from here.
    m_middle->installEventFilter(this);
    setZonesShown(false);
}

void GroupTargetLayout::setZonesShown(bool shown)
{
    m_zonesShown = shown;
    m_above->setVisible(shown);
    m_below->setVisible(shown);
    m_dropHere->setVisible(shown);
    m_middle->setStyleSheet(shown ? QStringLiteral("QFrame#middle { border: 1px dotted #215389; border-radius: 6px; }")
                                  : QString());
    // The style above selects by this name. The constructor's call with false sets it, so it is in
    // place before the zones are first shown.
    m_middle->setObjectName(QStringLiteral("middle"));
    if (shown) {
        QPointer<GroupTargetLayout> self(this);
        // Showing the strips changes the layout, so the width is read after the frame instead of
        // at once. A rebuild may delete this widget before then, hence the guarded pointer.
        meta::afterFrame(this, [self] {
            if (self)
                self->measure();
        });
    }
}

void GroupTargetLayout::measure()
{
    m_zoneWidth = dropZoneWidth(m_middle->width());
    m_above->setZoneWidth(m_zoneWidth);
    m_below->setZoneWidth(m_zoneWidth);
}

// Only observes: the event is passed on, so the middle frame still handles it.
bool GroupTargetLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_middle && m_zonesShown && event->type() == QEvent::Enter && m_controller)
        m_controller->setLastHoveredState(HoverState::HOVERING_ON);
    return QWidget::eventFilter(watched, event);
}

// The join is fixed for the button's life. A toggled join changes the text of
// CanvasDropArea::structure, and the rebuild makes a new button with the new word and colour.
JoinToggleButton::JoinToggleButton(const std::string &join, std::function<void()> action, QWidget *parent)
    : QPushButton(parent), m_join(join)
{
    setObjectName(QStringLiteral("joinToggle"));
    setText((isAnd() ? QStringLiteral("and") : QStringLiteral("or")) + QStringLiteral("  ") + QChar(0x21C4));
    setStyleSheet(isAnd() ? QStringLiteral("QPushButton { background: #D6F0D9; padding: 2px 10px; }")
                          : QStringLiteral("QPushButton { background: #D6E6F7; padding: 2px 10px; }"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
}

// Builds the widgets for one item once, from the item as it stands. A condition gets a row inside
// m_rowTarget; a group gets its members in a frame inside m_groupTarget, so a group's drop strips
// lie around all its members.
CriterionItemContainer::CriterionItemContainer(ViewEditorController *controller, CriterionItemPtr item,
                                               QWidget *parent)
    : QWidget(parent), m_controller(controller), m_item(std::move(item))
{
    // Static because just its address is handed over: it has to outlive every container that
    // provides it.
    static FilterConditionContainerMarker marker;
    meta::provide(this, &marker);
    setCursor(Qt::OpenHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(4);

    // The grouping view: the row (a condition) or the members (a group), and a group's icons.
    auto *grouping = new QFrame(this);
    auto *groupingRow = new QHBoxLayout(grouping);
    groupingRow->setContentsMargins(m_item->isGroup ? 6 : 0, m_item->isGroup ? 6 : 0, 6, m_item->isGroup ? 6 : 0);
    auto *members = new QVBoxLayout;
    if (m_item->isGroup) {
        grouping->setObjectName(QStringLiteral("criterionGroup"));
        grouping->setStyleSheet(
            QStringLiteral("QFrame#criterionGroup { background: #EEF3F8; border: 1px solid #B8C7D6; border-radius: 8px; }"));
        // Each member brings a container of its own, so the widgets nest as deep as the groups do.
        for (const CriterionItemPtr &sub : m_item->subItems)
            members->addWidget(new DraggableCriterionItem(controller, sub, grouping));
        groupingRow->addLayout(members, 1);
        groupingRow->addWidget(buildActionButtons(true));
    } else {
        m_rowTarget = new GroupTargetLayout(controller, buildConditionRow(), grouping);
        members->addWidget(m_rowTarget);
        groupingRow->addLayout(members, 1);
    }
    if (m_item->isGroup) {
        m_groupTarget = new GroupTargetLayout(controller, grouping, this);
        column->addWidget(m_groupTarget);
    } else {
        column->addWidget(grouping);
    }
    if (showsJoinButton(*m_item)) {
        QPointer<ViewEditorController> guarded(controller);
        const CriterionItemPtr shown = m_item;
        // The action holds the item and a guarded controller instead of this container, because
        // toggling the join can lead to a rebuild that discards the container.
        m_join = new JoinToggleButton(m_item->join, [guarded, shown] {
            if (guarded)
                toggleJoin(*guarded, shown);
        }, this);
        column->addWidget(m_join, 0, Qt::AlignLeft);
    }
    if (m_item->criterionController) {
        connect(m_item->criterionController.get(), &FieldCriterionHolder::changed, this, [this] {
            QPointer<CriterionItemContainer> self(this);
            // The edited mark is set after the frame, by which time the container may have been
            // replaced; so both pointers are tested when it runs.
            meta::afterFrame(this, [self] {
                if (self && self->m_controller)
                    self->m_controller->setFilterEdited(true);
            });
        });
    }
    // Whether the strips show depends on the controller's drag and hover state as well as on this
    // item, so each controller change is a reason to look again.
    connect(controller, &ViewEditorController::changed, this, &CriterionItemContainer::updateZones);
}

// Lays out the field name, the operator, the value cells and the action icons. Without a holder
// the row has no operator and its cells stay empty, but it can still be dragged and removed.
QWidget *CriterionItemContainer::buildConditionRow()
{
    auto *row = new QFrame(this);
    row->setObjectName(QStringLiteral("conditionRow"));
    row->setStyleSheet(QStringLiteral("QFrame#conditionRow { background: white; border: 1px solid #C9D3DD; border-radius: 6px; }"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 4, 4);
    auto *name = new QLabel(row);
    name->setObjectName(QStringLiteral("fieldName"));
    // A name wider than 220 pixels is cut at its end. The label's own tool tip gives it in full,
    // and over the label it comes before the sentence that event() shows for the rest of the row.
    name->setText(name->fontMetrics().elidedText(QString::fromStdString(m_item->fieldName), Qt::ElideRight, 220));
    name->setToolTip(QString::fromStdString(m_item->fieldName));
    layout->addWidget(name);
    FieldCriterionHolder *holder = m_item->criterionController.get();
    if (holder && showCompareOperator(*m_item)) {
        QPointer<FieldCriterionHolder> guarded(holder);
        // The choice is written to the holder only; the cells follow when the holder's changed
        // signal comes back.
        auto *dropdown = new CompareOperatorDropdown(
            [guarded](miravolt_api::CompareOperator op) {
                if (guarded)
                    guarded->setState(guarded->state().updateCompareOperator(op));
            },
            shownOperator(*m_item), conditionValueType(*m_item), OperatorMode::FilterBuilder, row);
        dropdown->setMinimumSize(150, 35);
        m_operator = dropdown;
        layout->addWidget(dropdown);
    }
    // The value cells follow the operator: rebuilt when it changes.
    auto *cells = new QWidget(row);
    auto *cellRow = new QHBoxLayout(cells);
    cellRow->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cells, 1);
    // Captures by value, as the copy kept by the connection below runs long after this method has
    // returned.
    const auto fill = [this, cells, cellRow, holder] {
        // A layout gives up ownership of an item on takeAt, so each one is deleted here. Its
        // widget goes through deleteLater, because the refill may have been set off by an event
        // still being handled inside these cells.
        while (QLayoutItem *old = cellRow->takeAt(0)) {
            if (old->widget())
                old->widget()->deleteLater();
            delete old;
        }
        m_inputs = 0;
        if (!holder || !showInputViews(*m_item))
            return;
        // Index 0 edits the holder's value and index 1 its end value.
        const auto addCell = [&](int index) {
            auto *input = new CriterionInput(holder, {.valueIndex = index, .hint = QStringLiteral(" "), .singleLine = true},
                                             cells);
            input->setMinimumWidth(100);
            cellRow->addWidget(input, 1);
            ++m_inputs;
            if (showDateChoiceSelection(*m_item) && m_controller && !m_controller->dateChoices.empty()) {
                auto *choose = new QToolButton(cells);
                choose->setObjectName(QStringLiteral("dateChoices"));
                choose->setText(QStringLiteral("…"));
                choose->setPopupMode(QToolButton::InstantPopup);
                auto *menu = new QMenu(choose);
                QPointer<FieldCriterionHolder> guarded(holder);
                QPointer<ViewEditorController> controller(m_controller);
                for (const miravolt_api::DateChoice &choice : m_controller->dateChoices) {
                    QAction *entry = menu->addAction(QString::fromStdString(choice.name()));
                    // The choice is copied into the handler, so the entry does not depend on the
                    // controller's list staying the same while the menu exists.
                    connect(entry, &QAction::triggered, choose, [guarded, controller, choice, index] {
                        if (!guarded)
                            return;
                        if (controller)
                            controller->setFilterEdited(true);
                        const query::AnyValuePtr &cell = index == 0 ? guarded->state().value() : guarded->state().endValue();
                        if (cell) {
                            *cell->mutable_datechoice() = choice;
                            // The date choice is written into the existing value in place, without
                            // a new state being set, so the signal has to be sent by hand for
                            // listeners to notice.
                            Q_EMIT guarded->changed();
                        }
                    });
                }
                menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; }"));
                choose->setMenu(menu);
                cellRow->addWidget(choose);
            }
        };
        addCell(0);
        // A range operator takes two cells, joined by the word "And"; other operators stop at the
        // first.
        if (showRangeView(*m_item)) {
            cellRow->addWidget(new QLabel(QStringLiteral("And"), cells));
            addCell(1);
        }
    };
    fill();
    if (holder) {
        // The holder signals value edits too. Remembering the operator lets those pass without a
        // refill, which would otherwise destroy the input the user is typing in. It is shared
        // because each copy of the handler must see the same last operator.
        auto lastOperator = std::make_shared<miravolt_api::CompareOperator>(conditionOperator(*m_item));
        connect(holder, &FieldCriterionHolder::changed, cells, [this, fill, lastOperator] {
            const miravolt_api::CompareOperator now = conditionOperator(*m_item);
            if (now == *lastOperator)
                return;
            *lastOperator = now;
            // By now the remembered operator is the new one, so a further signal caused by
            // updating the dropdown would end at the comparison above.
            if (auto *dropdown = qobject_cast<CompareOperatorDropdown *>(m_operator))
                dropdown->setCurrentOperator(shownOperator(*m_item));
            fill();
        });
    }
    layout->addWidget(buildActionButtons(false));
    return row;
}

// A group's icons stand in a column beside its members, a condition's in a line at the end of its
// row. The ungroup icon exists for groups alone.
QWidget *CriterionItemContainer::buildActionButtons(bool group)
{
    auto *icons = new QWidget(this);
    QBoxLayout *layout = group ? static_cast<QBoxLayout *>(new QVBoxLayout(icons)) : new QHBoxLayout(icons);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    QPointer<CriterionItemContainer> self(this);
    layout->addWidget(new DragIcon(
        [self](QWidget *handle, QPoint at) {
            if (!self)
                return;
            // The controller learns of the drag before it blocks, since the containers consult the
            // dragged item while the pointer moves.
            self->dragStarted();
            // The image: this item at 40 % opacity, 320 pixels to the left of the grab point.
            const QPixmap shot = self->grab();
            QPixmap faded(shot.size());
            faded.fill(Qt::transparent);
            {
                // The inner block ends the painter before the pixmap is handed to the drag; a
                // pixmap should not be used elsewhere while it is still being painted on.
                QPainter painter(&faded);
                painter.setOpacity(0.4);
                painter.drawPixmap(0, 0, shot);
            }
            // The image shows the whole container, so the grab point is converted from the icon's
            // coordinates to the container's. A grab at (500, 12) gives the hot spot (820, 12).
            const QPoint grabbed = handle->mapTo(self.data(), at);
            startItemDrag(handle, self->m_item, faded, QPoint(grabbed.x() + 320, grabbed.y()));
            // A drop can rebuild the canvas before the drag returns, so the container may no
            // longer exist here.
            if (self)
                self->dragEnded();
        },
        icons));
    QPointer<ViewEditorController> controller(m_controller);
    const CriterionItemPtr item = m_item;
    // The handler refers to the item and the controller but not to this container, which the
    // removal itself may cause to be discarded.
    auto *remove = new widgets::IconButton(widgets::fontAwesomeGlyph(0xF2ED), QColor(), QStringLiteral("Remove"),
                                           [controller, item] {
                                               if (controller)
                                                   controller->removeItem(item);
                                           },
                                           16, icons);
    remove->setObjectName(QStringLiteral("removeIcon"));
    layout->addWidget(remove);
    if (group) {
        auto *ungroup = new widgets::IconButton(widgets::fontAwesomeGlyph(0xF248), QColor(), QStringLiteral("Ungroup"),
                                                [controller, item] {
                                                    if (controller)
                                                        controller->ungroupItem(item);
                                                },
                                                16, icons);
        ungroup->setObjectName(QStringLiteral("ungroupIcon"));
        layout->addWidget(ungroup);
    }
    return icons;
}

QString CriterionItemContainer::queryMessage() const
{
    // The qualification is needed: inside the class, the plain name would find this member instead
    // of the free function.
    return QString::fromStdString(query::queryMessage(*m_item));
}

// Sets two marks: the drag began inside the editor, and which item is moving. The second also
// makes enterEvent and leaveEvent stand back until the drag is over.
void CriterionItemContainer::dragStarted()
{
    if (!m_controller)
        return;
    m_controller->setDraggedFromEditor(true);
    m_controller->setDraggedItemData(m_item);
}

void CriterionItemContainer::dragEnded()
{
    if (!m_controller)
        return;
    m_controller->setDraggedFromEditor(false);
    m_controller->setDraggedItemData(nullptr);
}

// Takes the pointer in this container's coordinates, or nothing when the drag has left. It stands
// in for the enter and leave events during a drag and passes the item and the zone to the
// controller.
void CriterionItemContainer::dragHover(std::optional<QPoint> at)
{
    if (!m_controller)
        return;
    if (!at) {
        m_pointerInside = false;
        if (m_controller->lastHoveredState() != HoverState::NOT_HOVERING)
            m_controller->setLastHoveredState(HoverState::NOT_HOVERING);
        // Cleared only while it is still this item: if another one has taken over the hover, its
        // entry must stay.
        if (m_controller->hoveredItemData() == m_item)
            m_controller->setHoveredItemData(nullptr);
        updateZones();
        return;
    }
    m_pointerInside = true;
    if (m_controller->hoveredItemData() != m_item)
        m_controller->setHoveredItemData(m_item);
    // Comes after the hover state is set and before the hit test, because it decides from that
    // state whether the zones show, and hidden zones cannot be hit.
    updateZones();
    GroupTargetLayout *shown = target();
    if (!shown || !shown->zonesShown())
        return;
    const auto inside = [&](QWidget *zone) {
        // The visibility test matters because a hidden zone keeps its old geometry and could still
        // seem to contain the point.
        return zone->isVisible() && zone->rect().contains(zone->mapFrom(this, *at));
    };
    HoverState state = HoverState::NOT_HOVERING;
    if (inside(shown->above()))
        state = HoverState::HOVERING_TOP;
    else if (inside(shown->below()))
        state = HoverState::HOVERING_BOTTOM;
    else if (inside(shown->middle()))
        state = HoverState::HOVERING_ON;
    // A point in the 2-pixel gap between a strip and the middle hits no zone. The last zone is
    // then kept, so crossing the gap does not lose the target.
    if (state != HoverState::NOT_HOVERING && state != m_controller->lastHoveredState())
        m_controller->setLastHoveredState(state);
}

void CriterionItemContainer::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // During a canvas drag the drag events follow the pointer (dragHover).
    if (m_controller && m_controller->draggedItemData())
        return;
    m_pointerInside = true;
    if (m_controller && m_controller->hoveredItemData() != m_item)
        m_controller->setHoveredItemData(m_item);
    updateZones();
}

void CriterionItemContainer::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Without this test, a leave event during a drag would wipe the item and zone that dragHover
    // has recorded.
    if (m_controller && m_controller->draggedItemData())
        return;
    m_pointerInside = false;
    if (m_controller) {
        m_controller->setLastHoveredState(HoverState::NOT_HOVERING);
        m_controller->setHoveredItemData(nullptr);
    }
    updateZones();
}

bool CriterionItemContainer::event(QEvent *event)
{
    // The sentence is made when the tip is asked for, so it reflects the current operator and
    // values. Groups fall through to the default handling.
    if (event->type() == QEvent::ToolTip && !m_item->isGroup) {
        auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), queryMessage(), this);
        return true;
    }
    return QWidget::event(event);
}

// Zones are switched only when the answer differs. The controller's changes arrive often, and each
// switch restyles the frame, and each showing schedules a new measurement.
void CriterionItemContainer::updateZones()
{
    if (!m_controller)
        return;
    if (m_rowTarget) {
        const bool shown = showDropArea(*m_controller, m_item, m_pointerInside);
        if (shown != m_rowTarget->zonesShown())
            m_rowTarget->setZonesShown(shown);
    }
    if (m_groupTarget) {
        const bool shown = showGroupDropArea(*m_controller, m_item, m_pointerInside);
        if (shown != m_groupTarget->zonesShown())
            m_groupTarget->setZonesShown(shown);
    }
}

// The outer widget takes the drops and the inner container draws the item; the drag handlers below
// connect the two.
DraggableCriterionItem::DraggableCriterionItem(ViewEditorController *controller, CriterionItemPtr item,
                                               QWidget *parent)
    : QWidget(parent), m_controller(controller), m_container(new CriterionItemContainer(controller, item, this))
{
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
}

void DraggableCriterionItem::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends the moves and the drop only to a widget that has accepted the enter event.
    acceptItemDrag(m_controller, event);
}

void DraggableCriterionItem::dragMoveEvent(QDragMoveEvent *event)
{
    acceptItemDrag(m_controller, event);
    // The position comes in this widget's coordinates, while dragHover expects the container's.
    if (event->isAccepted())
        m_container->dragHover(m_container->mapFrom(this, event->position().toPoint()));
}

void DraggableCriterionItem::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    m_container->dragHover(std::nullopt);
}

void DraggableCriterionItem::dropEvent(QDropEvent *event)
{
    const CriterionItemPtr dropped = acceptedDrop(m_controller, event);
    if (!dropped)
        return;
    // Accepting the drop changes the tree and may discard this widget, so the controller is held
    // in a local guarded pointer and tested again afterwards.
    QPointer<ViewEditorController> controller(m_controller);
    // Only the item is passed; the hovered item and zone are already in the controller from the
    // preceding moves.
    controller->onDragAccept(dropped);
    if (controller)
        controller->setDraggedItemData(nullptr);
}

// Reads the top-level items once. Later changes to the tree appear because CanvasDropArea replaces
// the whole view.
CriterionEditorView::CriterionEditorView(ViewEditorController *controller, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *box = new QWidget(scroll);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    for (const CriterionItemPtr &item : controller->items())
        column->addWidget(new DraggableCriterionItem(controller, item, box));
    // Takes up the free height, so a few items stay at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(box);
    outer->addWidget(scroll);
}

CanvasDropArea::CanvasDropArea(ViewEditorController *controller, QWidget *parent)
    : QFrame(parent), m_controller(controller), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("criteriaCanvas"));
    setFrameShape(QFrame::StyledPanel);
    setAcceptDrops(true);
    m_column->setContentsMargins(4, 4, 4, 4);
    // The signal also reports hover and drag state, so the shape is compared first and most such
    // changes end there.
    connect(controller, &ViewEditorController::changed, this, [this] {
        if (m_controller && structure() != m_structure)
            rebuild();
    });
    rebuild();
}

// The shape of the tree as drawn: items, joins and last marks. Hover and drag changes leave
// it alone, so the items under the pointer are not made anew during a drag.
QString CanvasDropArea::structure() const
{
    QString out;
    // Brackets enclose the members, so nesting and mere sequence give different texts. A root "r"
    // joined by "and", holding a last item "a" joined by "or", becomes "r:and(a:or!())". Operators
    // and values are left out, so editing them keeps the inputs in place.
    std::function<void(const CriterionItemPtr &)> walk = [&](const CriterionItemPtr &item) {
        out += QString::fromStdString(item->id + ':' + item->join + (item->isLastItem ? "!" : "") + '(');
        for (const CriterionItemPtr &sub : item->subItems)
            walk(sub);
        out += u')';
    };
    if (m_controller)
        walk(m_controller->root());
    return out;
}

void CanvasDropArea::rebuild()
{
    // Stored before anything is built, so a change signal raised during the rebuild compares equal
    // and does not start another.
    m_structure = structure();
    if (m_content) {
        // Hidden at once but deleted later: the rebuild may have been triggered from a button or a
        // drop inside the old content, whose handler is still running.
        m_content->hide();
        m_content->deleteLater();
    }
    // At most one of the two is set again below, and both must stop pointing at content that is
    // about to be deleted.
    m_empty = nullptr;
    m_view = nullptr;
    if (!m_controller || m_controller->items().empty()) {
        m_empty = new QLabel(QStringLiteral("Drag field from the left and drop here"), this);
        m_empty->setAlignment(Qt::AlignCenter);
        QFont font = m_empty->font();
        font.setWeight(QFont::DemiBold);
        m_empty->setFont(font);
        m_content = m_empty;
    } else {
        m_view = new CriterionEditorView(m_controller, this);
        m_content = m_view;
    }
    m_column->addWidget(m_content, 1);
}

void CanvasDropArea::dragEnterEvent(QDragEnterEvent *event)
{
    acceptItemDrag(m_controller, event);
}

void CanvasDropArea::dragMoveEvent(QDragMoveEvent *event)
{
    acceptItemDrag(m_controller, event);
}

// An item under the pointer accepts drags itself, so this handles drops on the canvas around the
// items. They go to addItem, without a hovered target.
void CanvasDropArea::dropEvent(QDropEvent *event)
{
    if (const CriterionItemPtr dropped = acceptedDrop(m_controller, event))
        m_controller->addItem(dropped);
}

MainEditorView::MainEditorView(ViewEditorController *controller, ViewFieldType listType, QWidget *parent)
    : QWidget(parent), m_controller(controller),
      m_fields(new ViewFieldListWidgetForQueryFilter(controller, listType, QString(), false, this)),
      m_canvas(new CanvasDropArea(controller, this)), m_fieldListWidth(initialFieldListWidth)
{
    setObjectName(QStringLiteral("mainEditorView"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_fields->setFixedWidth(m_fieldListWidth);
    row->addWidget(m_fields);
    auto *handle = new QFrame(this);
    handle->setObjectName(QStringLiteral("resizeHandle"));
    handle->setFixedWidth(6);
    handle->setCursor(Qt::SplitHCursor);
    handle->setStyleSheet(QStringLiteral("QFrame#resizeHandle { background: #D0D7DE; }"));
    row->addWidget(handle);
    row->addWidget(m_canvas, 1);
    // The editor asks for 79 % of the usable screen height less 5 pixels, but at least 200: a
    // height of 1000 gives 785, one of 250 gives 200.
    if (const QScreen *screen = this->screen())
        setMinimumHeight(std::max(200, int(screen->availableGeometry().height() * 0.79) - 5));
    getDateChoiceList(QPointer<ViewEditorController>(controller));
    // The resize handle: each horizontal move adds its distance.
    struct HandleDrag final : QObject {
        MainEditorView *view;
        std::optional<int> lastX;
        explicit HandleDrag(MainEditorView *v, QObject *parent) : QObject(parent), view(v) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Positions are global because the handle itself moves as the list is resized, which
            // would distort distances measured inside it.
            if (event->type() == QEvent::MouseButtonPress)
                lastX = int(static_cast<QMouseEvent *>(event)->globalPosition().x());
            else if (event->type() == QEvent::MouseButtonRelease)
                lastX.reset();
            else if (event->type() == QEvent::MouseMove && lastX) {
                const int x = int(static_cast<QMouseEvent *>(event)->globalPosition().x());
                view->resizeFieldList(x - *lastX);
                // Each move counts from the one before: a press at 400 followed by moves to 410
                // and 415 adds 10 and then 5.
                lastX = x;
            }
            // Nothing is swallowed, so the handle still receives its events.
            return false;
        }
    };
    // The filter belongs to the handle, and the handle to this view, so its plain pointer to the
    // view is not used beyond the view's life.
    handle->installEventFilter(new HandleDrag(this, handle));
}

void MainEditorView::resizeFieldList(int delta)
{
    // The stored width is the result of the resizing rule, not the raw sum, so the next distance
    // starts from the width actually shown.
    m_fieldListWidth = resizedFieldListWidth(m_fieldListWidth, delta);
    m_fields->setFixedWidth(m_fieldListWidth);
}

} // namespace query

#include "moc_criteria_canvas.cpp"
