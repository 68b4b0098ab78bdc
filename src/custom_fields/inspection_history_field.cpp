// An asset's inspection histories and due dates: the two histories as embedded lists, the due
// dates as expandable groups that write the whole list back after every edit.
#include "custom_fields/inspection_history_field.h"

#include "custom_fields/inspection_history_rules.h"
#include "custom_fields/message_field.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "form/date_inputs.h"
#include "lists/object_list_view.h"
#include "meta/metadata/form_attribute.h"
#include "meta/records/field_state.h"
#include "query/context_query.h"
#include "widgets/buttons/popup_menu_items.h"
#include "widgets/display/expansion_tile.h"
#include "widgets/display/form_field_label.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/form_group_colors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

// The three attribute names are the same strings that inspectionHistoryChoice compares against. A
// name listed here without a row there would get an InspectionHistoryField with nothing in it.
Configuration inspectionHistoryListField()
{
    return {.id = "inspection_history_list",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "ConditionInspectionHistoryList"),
            attribute(ObjectType_Asset, "DefectInspectionHistoryList"),
            attribute(ObjectType_Asset, "AssetInspectionsDueDates")}};
}

namespace {

// Prefers the path of the object attribute and falls back to the field's own name when there is
// none. The result is matched exactly by inspectionHistoryChoice, so a different spelling means no
// view.
std::string historyAttributeName(const meta::FieldState &state)
{
    const auto object = state.field().objectAttribute();
    return object ? object->path() : state.field().name();
}

ObjectKey historyRecordKey(const meta::FieldState &state)
{
    return state.record().recordKey().objectKey();
}

// Gives an empty string when the field has no form attribute; the tile colours are then looked up
// with that empty id.
QString dueDatesFormId(const meta::FieldState &state)
{
    const auto form = state.field().formAttribute();
    return form ? QString::fromStdString(form->formId()) : QString();
}

} // namespace

// ---------------------------------------------------------------------------------------------

ResizableDataTable::ResizableDataTable(std::string context, ObjectKey first, std::optional<ObjectKey> second,
                                       meta::FieldState &fieldState, RefreshingFlag refreshing, bool framed,
                                       QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_first(std::move(first)), m_second(std::move(second)),
      m_fieldState(fieldState), m_refreshing(std::move(refreshing)), m_framed(framed), m_layout(new QVBoxLayout(this))
{
    // Reads the member, because the constructor parameter has already been moved from.
    setObjectName(QString::fromStdString(m_context));
    m_layout->setContentsMargins(0, 0, 0, 0);
    setMinimumHeight(minimumListHeight);
    setMaximumHeight(maximumListHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The first list is built directly, while later ones wait for the event loop. The listener is
    // registered only afterwards, so no notification can schedule a rebuild before a first list
    // exists.
    rebuild();
    m_listener = m_fieldState.addListener([this] {
        // The list is made anew with the record; not inside the notification, since the new
        // list view finds its services as it is made.
        if (m_refreshing && m_refreshing())
            QTimer::singleShot(0, this, &ResizableDataTable::rebuild);
    });
}

ResizableDataTable::~ResizableDataTable()
{
    // The callback captures this, so it must not outlive the table. The field state is held by
    // reference and has to live longer than the table for this call to work.
    m_fieldState.removeListener(m_listener);
}

void ResizableDataTable::rebuild()
{
    // The query is owned here and handed to the list view by reference, so m_query has to stay
    // alive for as long as the current list uses it.
    m_query = std::make_unique<query::ContextQuery>(inspectionListQuery(m_context, m_first, m_second));
    if (m_list) {
        // Deletion waits for the event loop, so the old list is hidden now to keep it from showing
        // beside its replacement.
        m_list->hide();
        m_list->deleteLater();
    }
    lists::ObjectListViewOptions options;
    options.buildSimpleListView = true;
    options.refreshEnabled = true;
    options.showMapButton = false;
    options.showTotalCount = false;
    m_list = new lists::ObjectListView(*m_query, m_query->context().value_or(std::string()), options);
    m_list->setMinimumHeight(minimumListHeight);
    if (m_framed) {
        // The frame is made once and found again by its object name on later rebuilds; only the
        // list inside it is exchanged. The style sheet selects it by the same name, so the border
        // does not spread to frames nested in the list.
        auto *frame = findChild<QFrame *>(QStringLiteral("listFrame"), Qt::FindDirectChildrenOnly);
        if (!frame) {
            frame = new QFrame(this);
            frame->setObjectName(QStringLiteral("listFrame"));
            frame->setFrameShape(QFrame::Box);
            frame->setStyleSheet(QStringLiteral("QFrame#listFrame { border: 1px solid #DDDDDD; }"));
            auto *inner = new QVBoxLayout(frame);
            // One pixel on each side keeps the list from covering the one pixel border.
            inner->setContentsMargins(1, 1, 1, 1);
            m_layout->addWidget(frame);
        }
        m_list->setParent(frame);
        frame->layout()->addWidget(m_list);
    } else {
        m_list->setParent(this);
        m_layout->addWidget(m_list);
    }
    // Qt hides a widget when setParent is called on it, so a list added to an already visible
    // table would stay invisible without this.
    m_list->show();
}

// ---------------------------------------------------------------------------------------------

InspectionDueDatesView::InspectionDueDatesView(meta::FieldState &fieldState, RefreshingFlag refreshing,
                                               QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_refreshing(std::move(refreshing)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("InspectionDueDatesView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // Every edit comes back through the writer lambda as a complete message and is stored in the
    // field state. The object is a child of this view, which keeps the captured this valid for as
    // long as the writer can run.
    m_dueDates = new InspectionDueDates(
        currentMessage<InspectionDueDates::Message>(m_fieldState),
        [this](std::shared_ptr<const InspectionDueDates::Message> message) {
            writeMessage(m_fieldState, std::move(message));
        },
        this);
    rebuildTiles();
    connect(m_dueDates, &InspectionDueDates::changed, this, [this] {
        // Rows made on a notification are made on the next turn (they listen to the field).
        QTimer::singleShot(0, this, [this] {
            std::vector<std::int32_t> ids;
            for (const InspectionDueDateDetails &entry : m_dueDates->entries())
                ids.push_back(entry.standardinspectionid().value());
            // Compares ids in order to choose the cheaper update. With 3, 7 shown, an edit still
            // gives 3, 7 and only the date rows are replaced, so open tiles and their lists stay
            // as they are. A reload giving 7, 3 or just 3 rebuilds all tiles, because the tiles
            // are tied to their index.
            if (ids != m_shownIds)
                rebuildTiles();
            else
                rebuildDates();
        });
    });
    m_listener = m_fieldState.addListener([this] {
        const bool refreshing = m_refreshing && m_refreshing();
        // Passes on every notification and lets refreshingSeen decide. The field is read through
        // the lambda only when a refresh has ended, so notifications outside a refresh leave the
        // working copy and the baseline alone.
        m_dueDates->refreshingSeen(refreshing, [this] { return currentMessage<InspectionDueDates::Message>(m_fieldState); });
    });
}

InspectionDueDatesView::~InspectionDueDatesView()
{
    m_fieldState.removeListener(m_listener);
}

QWidget *InspectionDueDatesView::dateRow(std::size_t index) const
{
    // An index past the end gives null just like an unopened tile, so menuButton needs no range
    // check of its own.
    return index < m_dateRows.size() ? m_dateRows[index].data() : nullptr;
}

QToolButton *InspectionDueDatesView::menuButton(std::size_t index) const
{
    QWidget *row = dateRow(index);
    return row ? row->findChild<QToolButton *>(QStringLiteral("dueDateMenuButton")) : nullptr;
}

// Throws away all tiles and builds one per entry. The slot, row and id vectors are refilled in
// entry order, so one index addresses the same due date in all of them and in m_dueDates.
void InspectionDueDatesView::rebuildTiles()
{
    for (widgets::ExpansionTile *tile : m_tiles) {
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    m_dateSlots.clear();
    m_dateRows.clear();
    m_shownIds.clear();
    const QString formId = dueDatesFormId(m_fieldState);
    const ObjectKey asset = historyRecordKey(m_fieldState);
    const auto &entries = m_dueDates->entries();
    // Sized before any tile exists, because the content builder assigns by index and may run only
    // when its tile is opened.
    m_dateSlots.resize(entries.size());
    m_dateRows.resize(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const InspectionDueDateDetails &entry = entries[index];
        m_shownIds.push_back(entry.standardinspectionid().value());
        const ObjectKey standard = standardInspectionKey(entry);
        // Captures the index and copies of both keys instead of a reference to the entry, since a
        // refill replaces the vector the entry lives in.
        auto makeContent = [this, index, standard, asset](QWidget *parent) -> QWidget * {
            auto *content = new QWidget(parent);
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            auto *slot = new QWidget(content);
            slot->setObjectName(QStringLiteral("nextInspectionSlot"));
            auto *slotLayout = new QVBoxLayout(slot);
            slotLayout->setContentsMargins(0, 0, 0, 0);
            // Registering the slot marks this tile as having content; rebuildDates skips entries
            // without one.
            m_dateSlots[index] = slot;
            column->addWidget(slot);
            // The list is narrowed by two keys, the standard inspection first and the asset
            // second. It sits outside the slot, so replacing the date row does not reload it.
            column->addWidget(new ResizableDataTable(relatedAssetInspectionsContext, standard, asset, m_fieldState,
                                                     m_refreshing, true, content));
            m_dateRows[index] = makeDateRow(index, slot);
            slotLayout->addWidget(m_dateRows[index]);
            return content;
        };
        auto *tile = new widgets::ExpansionTile(
            QString::fromStdString(entry.standardinspectiondescription().value()), std::move(makeContent),
            {.headerColor = widgets::getColorForObjectType(formId),
             .textColor = widgets::getGroupTextColorForObjectType(formId)},
            this);
        tile->setObjectName(QStringLiteral("expansion_tile_%1").arg(entry.standardinspectionid().value()));
        m_tiles.push_back(tile);
        m_layout->addWidget(tile);
    }
}

void InspectionDueDatesView::rebuildDates()
{
    for (std::size_t index = 0; index < m_dateSlots.size(); ++index) {
        QWidget *slot = m_dateSlots[index];
        // A tile whose content was never built has nothing to replace; its builder will read the
        // current entry when it runs.
        if (!slot)
            continue;
        if (m_dateRows[index]) {
            m_dateRows[index]->hide();
            m_dateRows[index]->deleteLater();
        }
        // Overwrites the pointer at once, so dateRow and menuButton find the new row even though
        // the old one is still waiting for deletion.
        m_dateRows[index] = makeDateRow(index, slot);
        slot->layout()->addWidget(m_dateRows[index]);
    }
}

// Asks the rules for the entries at the moment of the call, so the menu fits the current date. An
// index out of range gives a menu without items.
QMenu *InspectionDueDatesView::buildMenu(std::size_t index, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0px 16px; }"));
    for (const DueDateMenuEntry entry : m_dueDates->menu(index)) {
        const QString text = entry == DueDateMenuEntry::Clear ? QStringLiteral("Clear") : QStringLiteral("Undo");
        QAction *action = widgets::MyPopupMenuItem(menu, text, text);
        QPointer<InspectionDueDatesView> self(this);
        connect(action, &QAction::triggered, this, [self, index, entry] {
            if (self)
                self->m_dueDates->run(index, entry);
        });
    }
    return menu;
}

// Builds the label and date input from the entry as it is now. The row does not update itself;
// each change replaces it through rebuildDates or rebuildTiles. The index must be valid, as at()
// throws otherwise.
QWidget *InspectionDueDatesView::makeDateRow(std::size_t index, QWidget *parent)
{
    const InspectionDueDateDetails &entry = m_dueDates->entries().at(index);
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("nextInspection"));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QWidget *bar = nullptr;
    // Without menu entries the label gets no action bar. This is the case when neither the entry
    // nor its baseline holds a date, for example.
    if (!m_dueDates->menu(index).empty()) {
        bar = new QWidget;
        auto *barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(0, 0, 0, 0);
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("dueDateMenuButton"));
        button->setToolTip(QStringLiteral("Menu"));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setIcon(QIcon(widgets::glyphPixmap(widgets::Glyph{widgets::IconFont::Material, 0xe5d4}, 20,
                                                   row->palette().color(QPalette::WindowText))));
        connect(button, &QToolButton::clicked, this, [this, index, button] {
            QMenu *menu = buildMenu(index, button);
            // A new menu is made on each click and popup returns at once, so the menu has to
            // delete itself on closing or they would pile up under the button.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(button->mapToGlobal(QPoint(button->width(), button->height())));
        });
        barLayout->addWidget(button);
    }
    const QString text = QStringLiteral("Next Inspection");
    column->addWidget(new widgets::FormFieldItemLabel(
        text, {.required = false, .actionBar = bar, .toolTip = text}, row));
    QPointer<InspectionDueDatesView> self(this);
    // A pick leads to changed, whose handler replaces this row only on a later turn, so the input
    // is not removed while its own callback is still running.
    column->addWidget(new form::SimpleDateTimeInput(
        form::LocalDateTime::fromTimestampValue(entry.nextinspectiondate()),
        [self, index](const form::LocalDateTime &value) {
            if (self)
                self->m_dueDates->pick(index, value);
        },
        false, row));
    return row;
}

// ---------------------------------------------------------------------------------------------

InspectionHistoryField::InspectionHistoryField(meta::FieldState &fieldState, RefreshingFlag refreshing,
                                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("InspectionHistoryField"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The attribute name alone decides the view, and just one branch runs, so refreshing is moved
    // from once. For None the layout stays empty and view() returns null.
    const InspectionHistoryChoice choice = inspectionHistoryChoice(historyAttributeName(fieldState));
    switch (choice.view) {
    case InspectionHistoryView::ConditionHistories:
    case InspectionHistoryView::DefectInspections:
        m_view = new ResizableDataTable(choice.context, historyRecordKey(fieldState), std::nullopt, fieldState,
                                        std::move(refreshing), false, this);
        break;
    case InspectionHistoryView::DueDates:
        m_view = new InspectionDueDatesView(fieldState, std::move(refreshing), this);
        break;
    case InspectionHistoryView::None:
        break;
    }
    if (m_view)
        layout->addWidget(m_view);
}

} // namespace custom_fields

#include "moc_inspection_history_field.cpp"
