/*
 * Lets a user choose which user views become layers of a map view and set each layer's zoom range,
 * clustering and order. A loader fetches the views, then shows either a list or a grid; both reach
 * the record's field through a MapViewFilterBinding, and a FieldFollower passes the field's
 * notifications back to it. Taps and edits go to the binding or the grid's rules, the binding
 * writes the field, and its onChanged queues a redraw for a later event loop pass, after the
 * handler has returned. The dialogs work on copies that reach the binding on Save or Ok.
 */
#include "map/layer_editor/map_view_filter_views.h"

#include "map/data/map_view_info_model.h"
#include "map/layer_editor/user_views_loader.h"

#include "form/growing_text_edit.h"
#include "form/record_form.h"
#include "form/text_field_cell.h"
#include "form/text_formatters.h"
#include "icons/miravolt_icon_for_object_type.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/list_item_tile.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/values/object_value.h"
#include "query/context_query.h"
#include "record/record_controller.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/display/load_future_value_once.h"
#include "widgets/display/loadable_text_field.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/display/move_up_down_panel.h"
#include "widgets/navigation/close_navigation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace map {

namespace {

// Gives null for a missing value, for a payload that is not a wire message and for a message of
// another type, so callers have one empty case to handle. The cast result shares ownership with
// the payload, which lets the list outlive the local copy it was taken from.
LayerListPtr listOf(const meta::ValuePtr &value)
{
    if (!value)
        return nullptr;
    const meta::LooseValue payload = value->loosePayload();
    const auto *message = std::get_if<meta::WireMessage>(&payload);
    return message ? std::dynamic_pointer_cast<const LayerList>(*message) : nullptr;
}

// The converter that layerFieldAccess hands to the field's getters: a stored layer list is wrapped
// in an ObjectValue and anything else becomes null, which listOf then turns into a null list.
meta::ValuePtr asObjectValue(const meta::ValuePtr &stored)
{
    if (const LayerListPtr list = listOf(stored))
        return meta::ObjectValue::of<LayerList>(list);
    return nullptr;
}

// The object type icon of the view's context: 18 for asset inspections, 16 for the others.
QWidget *contextIcon(const Filter &view, QWidget *parent)
{
    const miravolt_api::ObjectType type = query::ContextQuery::selectObjectTypeForContext(view.context());
    icons::ObjectTypeIconInput input;
    input.objectType = type;
    input.size = type == miravolt_api::ObjectType_AssetInspection ? 18 : 16;
    return new icons::MiravoltIconForObjectType(input, parent);
}

widgets::Glyph checkBoxGlyph(bool ticked)
{
    return widgets::materialIcon(ticked ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"));
}

// Runs `action` on a left click of the watched widget.
class ClickFilter final : public QObject {
public:
    // The watched widget becomes the filter's parent and deletes it, so callers create one with
    // new and keep no pointer.
    ClickFilter(QWidget *watched, std::function<void()> action) : QObject(watched), m_action(std::move(action))
    {
        watched->installEventFilter(this);
        watched->setCursor(Qt::PointingHandCursor);
    }
    // Consumes the press as well as the left release, so neither travels on to a parent widget. A
    // tap on a row's check box therefore does not also count as a tap on the tile around it. Other
    // events, including the release of another button, pass through.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // Runs a copy, since the action may lead to the deletion of the widget and with it of
            // this filter and m_action. No member is touched after the call.
            const auto action = m_action;
            action();
            return true;
        }
        return event->type() == QEvent::MouseButtonPress;
    }

private:
    std::function<void()> m_action;
};

// Commits a number cell when it loses the focus; Tab only takes the focus away.
class CommitOnLeave final : public QObject {
public:
    CommitOnLeave(QWidget *editor, std::function<void()> commit) : QObject(editor), m_commit(std::move(commit))
    {
        editor->installEventFilter(this);
    }
    // Watches key presses and the loss of focus. FocusOut is answered with false so that the
    // editor still does its own focus handling.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // clearFocus sends a FocusOut through this same filter, so Tab commits by the same
            // path as a click elsewhere. Returning true keeps Qt from moving the focus on to the
            // next widget.
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                static_cast<QWidget *>(watched)->clearFocus();
                return true;
            }
        }
        if (event->type() == QEvent::FocusOut) {
            const auto commit = m_commit;
            // The commit waits for the event loop because it leads to a write and a redraw of the
            // table holding this editor, which must not happen in the middle of a focus change.
            // The editor is the timer's context: if it is deleted first, the commit is dropped.
            QTimer::singleShot(0, parent(), [commit] { commit(); });
        }
        return false;
    }

private:
    std::function<void()> m_commit;
};

} // namespace

// Builds the binding's four accessors over one field. The field is captured as a plain pointer and
// must outlive every copy of the result, while the controller is held weakly, so an open editor
// does not keep the record alive.
LayerFieldAccess layerFieldAccess(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller)
{
    meta::FieldState *field = &fieldState;
    std::weak_ptr<record::RecordController> recordController =
        std::dynamic_pointer_cast<record::RecordController>(controller);
    return {.current = [field] { return listOf(field->getCurrentValue(&asObjectValue)); },
        .initial = [field] { return listOf(field->getInitialValue(&asObjectValue)); },
        .write = [field](LayerListPtr list) {
            field->performUpdate(meta::makeUpdate(meta::ObjectValue::of<LayerList>(std::move(list))));
        },
        .nChanges = [recordController]() -> std::optional<std::size_t> {
            // A null controller, one that is not a record::RecordController and one already
            // destroyed all end here with no count, which the binding must take as "not 0" rather
            // than as "no changes".
            const auto held = recordController.lock();
            return held ? held->nChanges() : std::nullopt;
        }};
}

// Ties a listener to this object's lifetime: it is registered here and removed in the destructor
// by the kept token. The field state is held by reference and has to outlive the follower.
FieldFollower::FieldFollower(meta::FieldState &fieldState, std::function<void()> notified)
    : m_fieldState(fieldState), m_listener(fieldState.addListener(std::move(notified)))
{
}

FieldFollower::~FieldFollower() { m_fieldState.removeListener(m_listener); }

// ---- row

MapViewFilterItem::MapViewFilterItem(Filter view, MapViewFilter layer, bool selected, OnChanged onChanged,
                                     bool isFromDialog, QWidget *parent)
    : QWidget(parent), m_view(std::move(view)), m_layer(std::move(layer)), m_selected(selected),
      m_onChanged(std::move(onChanged)), m_isFromDialog(isFromDialog), m_canEdit(meta::apiVersionAtLeast("4.1.9"))
{
    // Whether the API version allows editing was read once, in the initialiser list, so it stays
    // fixed for the life of the row. The row keeps its own copies of the view and the layer and
    // shows a new state only by being replaced.
    setObjectName(QStringLiteral("MapViewFilterItem_%1").arg(m_view.filterid()));
    setCursor(Qt::PointingHandCursor);
    auto *leading = new QWidget;
    auto *leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->setSpacing(10);
    m_checkBox = new widgets::GlyphIcon(checkBoxGlyph(m_selected), 22, QColor(), leading);
    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    // The check box sits inside the tile, whose own tap runs tapRow. The filter swallows the click
    // so that ticking does not open the layer dialog too.
    new ClickFilter(m_checkBox, [this] { tapCheckBox(); });
    leadingRow->addWidget(m_checkBox);
    leadingRow->addWidget(contextIcon(m_view, leading));

    lists::ListItemTileContent content;
    content.title = QString::fromStdString(m_view.filtername());
    content.selected = m_selected;
    content.hideSelectionMark = true;
    // The zoom range is shown for ticked rows alone, since an unticked view is not a layer and its
    // prepared range has no effect yet.
    if (m_selected) {
        content.subtitle = zoomSubtitle(m_layer);
        content.subtitleColor = QColor::fromRgbF(0, 0, 0, 0.45);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tile = new lists::ListItemTile(content, [this] { tapRow(); }, leading);
    layout->addWidget(m_tile);
}

void MapViewFilterItem::tapCheckBox()
{
    // Passes the state before the tap, not the wanted one: a ticked row sends true, which makes
    // updateFilter deselect the layer, and an unticked row sends false, which selects it. The row
    // does not flip m_selected itself; the owner redraws it.
    if (m_onChanged)
        m_onChanged(m_layer, m_selected);
}

void MapViewFilterItem::tapRow()
{
    if (!m_canEdit || !rowOpensEditor(m_selected, m_isFromDialog))
        return;
    // A slot shared by the editor's save callback and the coroutine below. It stays empty when the
    // dialog is left without Save, and that is how the coroutine tells the two endings apart.
    auto saved = std::make_shared<std::optional<MapViewFilter>>();
    auto *editor = new MapViewFilterEditor(m_layer, [saved](const MapViewFilter &layer) { *saved = layer; });
    // The page has its own bar with the back button and the tick, and no buttons below.
    auto *noButtons = new QWidget;
    noButtons->setFixedHeight(0);
    auto *view = new widgets::ResponsiveDialogView(
        editor, {.title = QStringLiteral("Map View Configuration"), .buttonBar = noButtons, .dialogWidth = 420});
    view->setObjectName(QStringLiteral("MapViewFilterEditorDialog"));
    if (view->appBar())
        view->appBar()->hide();
    QPointer<MapViewFilterItem> self(this);
    // Copied out of the row because the row may be rebuilt while the dialog is open, and the
    // callback must still be callable after that.
    const OnChanged onChanged = m_onChanged;
    // Everything needed after the wait is passed as a parameter. Parameters are copied into the
    // coroutine frame, whereas captures would die with the temporary lambda at the first
    // suspension. The callback gets no selected flag, so the layer is stored and written without
    // toggling its membership.
    [](QWidget *context, widgets::ResponsiveDialogView *dialog, auto saved, OnChanged onChanged) -> QCoro::Task<void> {
        co_await widgets::showResponsiveDialog(context, dialog);
        // Only the tick saves; the row itself may be gone by now.
        if (*saved && onChanged)
            onChanged(**saved, std::nullopt);
    }(this, view, saved, onChanged);
}

// ---- layer dialog

MapViewFilterEditor::MapViewFilterEditor(const MapViewFilter &layer, std::function<void(const MapViewFilter &)> onSave,
                                         QWidget *parent)
    : QWidget(parent), m_rules(layer), m_onSave(std::move(onSave))
{
    // Edits go to the working copy in m_rules, so leaving through Back discards them; the caller
    // sees a layer only through m_onSave.
    setObjectName(QStringLiteral("MapViewFilterEditor"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, palette().color(QPalette::Highlight));
    bar->setPalette(barPalette);
    auto *barRow = new QHBoxLayout(bar);
    m_back = new widgets::IconButton(widgets::materialIcon(QStringLiteral("arrow_back")), Qt::white,
                                     QStringLiteral("Back"), [this] { widgets::handleCloseNavigation(this); }, 20, bar);
    auto *title = new QLabel(QStringLiteral("Map View Configuration"), bar);
    title->setObjectName(QStringLiteral("title"));
    title->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
    m_save = new widgets::IconButton(widgets::materialIcon(QStringLiteral("check")), Qt::white, QStringLiteral("Save"),
                                     [this] {
                                         // The layer is handed over before the dialog closes,
                                         // because tapRow's coroutine looks at the saved slot as
                                         // soon as closing resumes it.
                                         if (m_onSave)
                                             m_onSave(m_rules.filter());
                                         widgets::handleCloseNavigation(this);
                                     },
                                     18, bar);
    barRow->addWidget(m_back);
    barRow->addWidget(title, 1);
    barRow->addWidget(m_save);
    layout->addWidget(bar);

    const auto field = [this, layout](const QString &label, const QString &text) {
        auto *caption = new QLabel(label, this);
        auto *input = new QLineEdit(text, this);
        input->setObjectName(label);
        // The validator admits whole numbers but sets no 6 to 21 limit, so the 1 on the way to 15
        // can be typed. Judging the range is left to m_rules.
        input->setValidator(new QIntValidator(input));
        layout->addWidget(caption);
        layout->addWidget(input);
        caption->setContentsMargins(10, 6, 10, 0);
        input->setContentsMargins(10, 0, 10, 0);
        return input;
    };
    // Both fields get their starting text before the signals are connected below, so filling them
    // does not count as an edit, and each handler can rely on the other field existing.
    m_min = field(QStringLiteral("Min Zoom Level"), m_rules.minText());
    m_max = field(QStringLiteral("Max Zoom Level"), m_rules.maxText());
    // Setting the other text runs its own update again, which changes nothing more.
    connect(m_min, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The texts are compared first because setText on the field would also move its cursor and
        // clear its undo history, even when nothing differs.
        if (m_rules.updateMinZoom(text) && m_max->text() != m_rules.maxText())
            m_max->setText(m_rules.maxText());
    });
    connect(m_max, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_rules.updateMaxZoom(text) && m_min->text() != m_rules.minText())
            m_min->setText(m_rules.minText());
    });
    layout->addStretch(1);
}

// ---- list

MapViewFilterList::MapViewFilterList(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                                     std::vector<Filter> views, QWidget *parent)
    : QWidget(parent), m_views(std::move(views)),
      m_binding(std::make_unique<MapViewFilterBinding>(layerFieldAccess(fieldState, controller),
                                                       MapViewFilterBinding::WriteOrder::Insertion))
{
    // Set up in a fixed order: the binding exists first, then its onChanged, then the follower, so
    // a notification from the field finds a working binding. The rows come last, as they are read
    // from the binding.
    setObjectName(QStringLiteral("MapViewFilterList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 20);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    layout->addLayout(m_rows);
    layout->addStretch(1);
    m_binding->onChanged = [this] { scheduleRebuild(); };
    m_follower = std::make_unique<FieldFollower>(fieldState, [this] { m_binding->fieldNotified(); });
    rebuild();
}

MapViewFilterList::~MapViewFilterList()
{
    // Stops the field's notifications before the members are destroyed, since the listener calls
    // into m_binding.
    m_follower.reset();
}

// Returns the rows in display order. After a write this is still the old set until the queued
// rebuild has run, and the pointers become invalid with that rebuild.
std::vector<MapViewFilterItem *> MapViewFilterList::items() const
{
    std::vector<MapViewFilterItem *> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto *item = qobject_cast<MapViewFilterItem *>(m_rows->itemAt(i)->widget()))
            out.push_back(item);
    return out;
}

void MapViewFilterList::scheduleRebuild()
{
    // Rows are rebuilt after the tap that wrote has returned.
    if (m_rebuildPending)
        return;
    // Several writes within one event loop pass lead to a single rebuild. The flag is cleared
    // before rebuilding, so a change made during the rebuild can queue another one.
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

void MapViewFilterList::rebuild()
{
    // takeAt hands over the layout item but not its widget, so both are deleted. The widgets go at
    // once rather than through deleteLater, which is why a row's own handler must reach this
    // through scheduleRebuild and not call it directly.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const MapViewFilterListRow &row : listRows(*m_binding, m_views))
        m_rows->addWidget(new MapViewFilterItem(row.view, row.layer, row.selected,
                                                [this](const MapViewFilter &layer, std::optional<bool> selected) {
                                                    // Serves both kinds of row event: a check box tap
                                                    // arrives with the old tick and toggles membership,
                                                    // a saved layer dialog arrives with none and changes
                                                    // only the layer. The write fires onChanged, which
                                                    // queues the redraw.
                                                    m_binding->updateFilter(layer, selected);
                                                },
                                                false, this));
}

// ---- grid

MapViewFilterGridView::MapViewFilterGridView(meta::FieldState &fieldState,
                                             std::shared_ptr<meta::RecordController> controller,
                                             std::vector<Filter> views, QWidget *parent)
    : QWidget(parent), m_views(std::move(views)),
      m_binding(std::make_unique<MapViewFilterBinding>(layerFieldAccess(fieldState, controller),
                                                       MapViewFilterBinding::WriteOrder::ByOrder))
{
    setObjectName(QStringLiteral("MapViewFilterGridView"));
    // The rules keep a reference to the binding, so the binding must be created before them and
    // outlive them.
    m_rules = std::make_unique<MapViewFilterGridRules>(*m_binding, m_views);
    // On an outside reset the binding calls onReset before onChanged, so the rules have rebuilt
    // their rows by the time the queued refresh reads them.
    m_binding->onReset = [this] { m_rules->reset(); };
    m_binding->onChanged = [this] { scheduleRefresh(); };
    m_follower = std::make_unique<FieldFollower>(fieldState, [this] { m_binding->fieldNotified(); });

    setFixedHeight(550);
    auto *band = new QHBoxLayout(this);
    band->setContentsMargins(0, 0, 0, 0);
    band->setSpacing(0);
    auto *tableBox = new QVBoxLayout;
    tableBox->setContentsMargins(0, 0, 0, 5);
    m_table = new lists::datatable::CustomDataTable({}, this);
    m_table->setObjectName(QStringLiteral("MapViewFilterTable"));
    tableBox->addWidget(m_table);
    band->addLayout(tableBox, 1);
    // The moves can refresh at once: the panel lies beside the table, so redrawing the cells does
    // not touch the button being handled. Both flags start as false and get their real values in
    // refresh.
    m_panel = new widgets::MoveUpDownPanel([this](bool) { m_rules->moveToTop(); refresh(); },
                                           [this](bool) { m_rules->moveUp(); refresh(); },
                                           [this](bool) { m_rules->moveDown(); refresh(); },
                                           [this](bool) { m_rules->moveToBottom(); refresh(); }, false, false, this);
    band->addWidget(m_panel);
    refresh();
}

MapViewFilterGridView::~MapViewFilterGridView()
{
    // Must go first, as its listener reaches the rules and the table through the binding's
    // callbacks.
    m_follower.reset();
}

void MapViewFilterGridView::scheduleRefresh()
{
    // A write comes from inside a cell's handler: the rows are drawn again after it returns.
    if (m_refreshPending)
        return;
    // Merges the requests of one event loop pass into a single refresh. With the view as context,
    // the timer dies with it.
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        refresh();
    });
}

// Builds the whole column set anew and hands it to the table, then updates the panel. The builders
// capture row positions, so they are valid for the rows as they stand now; each change to the rows
// has to be followed by another refresh.
void MapViewFilterGridView::refresh()
{
    using lists::datatable::TableCell;
    using lists::datatable::TableColumnBuilder;
    QPointer<MapViewFilterGridView> self(this);
    // Checks the position against the rows as they are at call time and answers null when it is
    // out of range, which the builders turn into an empty cell. The pointer leads into the rules'
    // vector, so it is for immediate use and must not be captured.
    const auto rowAt = [this](int item) -> const MapViewFilterDataModel * {
        return item >= 0 && std::size_t(item) < m_rules->rows().size() ? &m_rules->rows()[std::size_t(item)] : nullptr;
    };
    const auto widgetCell = [](std::function<QWidget *(QWidget *)> make) {
        TableCell cell;
        cell.widget = std::move(make);
        cell.alignment = Qt::AlignCenter;
        return cell;
    };
    // One builder for the three number columns, told apart by a getter on the row and a setter on
    // the rules. The setter takes raw text, because the rules decide whether it is a usable
    // number.
    const auto number = [this, rowAt, widgetCell](const QString &caption, int (MapViewFilterDataModel::*getter)() const,
                                                  void (MapViewFilterGridRules::*setter)(std::size_t, const QString &)) {
        TableColumnBuilder column;
        column.header = TableCell(caption);
        column.columnName = caption;
        column.minWidth = 80;
        column.columnWidth = 150;
        column.cellBuilder = [this, rowAt, widgetCell, getter, setter](int item, bool) {
            const MapViewFilterDataModel *row = rowAt(item);
            if (!row)
                return TableCell();
            // The text is taken now and captured by value, since the widget is made later, when
            // the row pointer may no longer be valid.
            const QString text = QString::number((row->*getter)());
            return widgetCell([this, item, text, setter](QWidget *parent) -> QWidget * {
                form::TextFieldCellOptions options;
                // Admits at most two digits: an empty text, 7 and 21 pass, 100 and -1 do not. A
                // number such as 45 passes too, so the zoom limits still rest with the rules.
                options.inputFormatters = {form::allowListFormatter(QRegularExpression(QStringLiteral("^\\d{0,2}$")))};
                options.isRightAlign = true;
                options.useTabularFigure = true;
                auto *cell = new form::BuildTextFieldCell(
                    form::KeyboardType::Number,
                    [this, item, setter](const QString &typed, const auto &) {
                        (m_rules.get()->*setter)(std::size_t(item), typed);
                    },
                    {}, text, options, nullptr, {}, parent);
                // Typing goes to the rules' setter above, while the commit waits until the cell is
                // left, so a half-typed number does not trigger the commit and the redraw that
                // would replace the editor under the cursor.
                new CommitOnLeave(cell->editor(), [this, item] {
                    m_rules->commit(std::size_t(item));
                });
                return cell;
            });
        };
        return column;
    };

    std::vector<TableColumnBuilder> columns;
    {
        TableColumnBuilder marker;
        marker.header = TableCell(QString());
        marker.columnName = QStringLiteral(" ");
        marker.minWidth = marker.maxWidth = marker.columnWidth = 70;
        // The first column's footer gives the table its footer row.
        marker.footer = TableCell(QString());
        marker.cellBuilder = [this, rowAt, widgetCell](int item, bool) {
            const MapViewFilterDataModel *row = rowAt(item);
            if (!row)
                return TableCell();
            // The id, the current mark and a copy of the view are captured instead of the row, for
            // the same reason as in the number cells. The click uses the id, which stays right
            // even if the row has moved.
            const int id = row->filterID();
            const bool current = m_rules->isCurrent(std::size_t(item));
            const Filter view = row->view();
            return widgetCell([this, id, current, view](QWidget *parent) -> QWidget * {
                auto *box = new QWidget(parent);
                auto *layout = new QHBoxLayout(box);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(10);
                auto *check = new widgets::GlyphIcon(checkBoxGlyph(current), 22, QColor(), box);
                check->setObjectName(QStringLiteral("currentRow_%1").arg(id));
                // Changing the current row writes nothing to the field, so no onChanged follows
                // and the redraw must be requested here.
                new ClickFilter(check, [this, id] {
                    m_rules->toggleCurrent(id);
                    scheduleRefresh();
                });
                layout->addWidget(check);
                layout->addWidget(contextIcon(view, box));
                return box;
            });
        };
        columns.push_back(std::move(marker));
    }
    {
        TableColumnBuilder name;
        name.header = TableCell(QStringLiteral("MapView Name"));
        name.columnName = QStringLiteral("MapView Name");
        name.minWidth = 500;
        name.maxWidth = 900;
        name.columnWidth = 500;
        name.cellBuilder = [rowAt](int item, bool) {
            const MapViewFilterDataModel *row = rowAt(item);
            return row ? TableCell(QStringLiteral("  ") + QString::fromStdString(row->view().filtername())) : TableCell();
        };
        name.footer = widgetCell([this](QWidget *parent) -> QWidget * {
            auto *button = new widgets::TextButton(widgets::ButtonType::tertiary, QStringLiteral("Edit User Views"),
                                                   [this] { editUserViewsDialog(); }, parent);
            button->setObjectName(QStringLiteral("EditUserViews"));
            return button;
        });
        // widgetCell centres its content; the button is moved to the left edge, under the names.
        name.footer->alignment = Qt::AlignLeft | Qt::AlignVCenter;
        columns.push_back(std::move(name));
    }
    columns.push_back(number(QStringLiteral("Minimum Zoom Level"), &MapViewFilterDataModel::minZoomLevel,
                             &MapViewFilterGridRules::editMinimum));
    columns.push_back(number(QStringLiteral("Maximum Zoom Level"), &MapViewFilterDataModel::maxZoomLevel,
                             &MapViewFilterGridRules::editMaximum));
    {
        TableColumnBuilder byDefault;
        byDefault.header = TableCell(QStringLiteral("Selected By Default"));
        byDefault.columnName = QStringLiteral("Selected By Default");
        byDefault.minWidth = byDefault.maxWidth = 100;
        byDefault.columnWidth = 150;
        byDefault.cellBuilder = [this, rowAt, widgetCell](int item, bool) {
            const MapViewFilterDataModel *row = rowAt(item);
            if (!row)
                return TableCell();
            const bool ticked = row->selectedByDefault();
            const int id = row->filterID();
            return widgetCell([this, item, ticked, id](QWidget *parent) -> QWidget * {
                auto *check = new widgets::GlyphIcon(checkBoxGlyph(ticked), 22, QColor(), parent);
                check->setObjectName(QStringLiteral("selectedByDefault_%1").arg(id));
                // No redraw is requested here: the toggle commits the row, and the write reaches
                // scheduleRefresh through the binding's onChanged.
                new ClickFilter(check, [this, item] { m_rules->toggleSelectedByDefault(std::size_t(item)); });
                return check;
            });
        };
        columns.push_back(std::move(byDefault));
    }
    columns.push_back(number(QStringLiteral("Cluster Until"), &MapViewFilterDataModel::clusterUntil,
                             &MapViewFilterGridRules::editClusterUntil));
    {
        TableColumnBuilder remove;
        remove.header = TableCell(QStringLiteral(" "));
        remove.columnName = QStringLiteral(" ");
        remove.cellBuilder = [this, rowAt, widgetCell](int item, bool) {
            const MapViewFilterDataModel *row = rowAt(item);
            if (!row)
                return TableCell();
            const int id = row->filterID();
            return widgetCell([this, item, id](QWidget *parent) -> QWidget * {
                auto *button = new widgets::IconButton(
                    widgets::materialIcon(QStringLiteral("delete_forever")), QColor(0x42, 0x42, 0x42),
                    QStringLiteral("Remove User Views"),
                    [this, item] {
                        // Later rows move up by one position after a removal, so the positions
                        // captured in the cells are stale until the refresh. If the write has
                        // already queued one, the pending flag absorbs this second request.
                        m_rules->removeRow(std::size_t(item));
                        scheduleRefresh();
                    },
                    20, parent);
                button->setObjectName(QStringLiteral("remove_%1").arg(id));
                button->setMaximumWidth(24);
                return button;
            });
        };
        columns.push_back(std::move(remove));
    }

    lists::datatable::CustomDataTableOptions options;
    options.columns = std::move(columns);
    options.rowCount = int(m_rules->rows().size());
    // The table's own selection is switched off. The current row belongs to the rules and is shown
    // by the marker's check box and by rowStyle below.
    options.isRowSelected = [](int) { return false; };
    options.onRowSelected = [](int) {};
    options.rowStyle = [this](int item) -> std::optional<lists::datatable::RowStyle> {
        if (!m_rules->isCurrent(std::size_t(item)))
            return std::nullopt;
        return lists::datatable::RowStyle{QColor::fromRgba(kCurrentRowColour)};
    };
    m_table->setOptions(std::move(options));
    // Read after the rows are final, because what may move depends on the current row and its
    // position.
    const MoveButtons buttons = m_rules->moveButtons();
    m_panel->setFlags(buttons.up, buttons.down);
}

void MapViewFilterGridView::editUserViewsDialog()
{
    // The dialog ticks and unticks in this state alone, so Cancel needs no undo; the grid's rules
    // see the outcome only through applyDialogResult.
    auto state = std::make_shared<UserViewsDialogState>(*m_binding, m_views);
    auto *body = new QScrollArea;
    body->setObjectName(QStringLiteral("UserViewsList"));
    body->setWidgetResizable(true);
    auto *column = new QWidget;
    auto *rows = new QVBoxLayout(column);
    rows->setSpacing(0);
    body->setWidget(column);
    // The filler holds a pointer to itself so that a tap in a row can ask for a refill. That makes
    // a reference cycle, which onClose breaks by setting the function to null; without that, the
    // function and the state would stay alive.
    auto fill = std::make_shared<std::function<void()>>();
    *fill = [state, rows, fill] {
        while (QLayoutItem *item = rows->takeAt(0)) {
            // The stretch added at the end is a layout item without a widget, hence the check. A
            // refill therefore removes the old stretch as well and adds a new one.
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        for (const Filter &view : state->views()) {
            const int id = view.filterid();
            rows->addWidget(new MapViewFilterItem(
                view, state->layerOf(id), state->isTicked(id),
                [state, id, fill](const MapViewFilter &layer, std::optional<bool>) {
                    // The tick passed by the row is ignored, as the state flips its own. The
                    // refill is queued because it removes the row whose tap is still being
                    // handled.
                    state->toggle(id, layer);
                    const auto again = *fill;
                    QTimer::singleShot(0, [again] { again(); });
                },
                true));
        }
        rows->addStretch(1);
    };
    (*fill)();
    QPointer<MapViewFilterGridView> self(this);
    // A holder filled in after the dialog is built: onClose needs the dialog, but is itself an
    // argument of its constructor. The inner QPointer turns null if the dialog is deleted
    // elsewhere.
    auto dialog = std::make_shared<QPointer<widgets::ResponsiveDialogView>>();
    auto *view = new widgets::ResponsiveDialogView(
        body, {.onClose = [self, state, dialog, fill](std::optional<bool> ok) {
                   // The grid may have been destroyed while the dialog was open, for instance by a
                   // reload of the record, so it is checked before the result is applied. The
                   // refresh can be direct, because the call comes from the dialog and not from a
                   // cell.
                   if (ok && self) {
                       self->m_rules->applyDialogResult(state->result());
                       self->refresh();
                   }
                   *fill = nullptr;
                   if (*dialog)
                       widgets::handleCloseNavigation(dialog->data());
               },
               .title = QStringLiteral("User Views"),
               .secondaryCaption = QStringLiteral("Cancel"),
               .primaryCaption = QStringLiteral("Ok"),
               .buttonsInDialog = true,
               .dialogWidth = 520});
    view->setObjectName(QStringLiteral("UserViewsDialog"));
    view->setMinimumHeight(480);
    *dialog = view;
    // The widgets are passed as parameters for the coroutine frame to keep, as in the row's layer
    // dialog. Nothing follows the wait, since onClose has dealt with the result.
    [](QWidget *context, widgets::ResponsiveDialogView *shown) -> QCoro::Task<void> {
        co_await widgets::showResponsiveDialog(context, shown);
    }(this, view);
}

// ---- the input

QWidget *buildMapViewFilterEditor(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                                  std::vector<Filter> views, QWidget *parent)
{
    // The choice is made once, when the views have loaded. It also fixes how the field is written:
    // the grid sorts the layers by Order, the list keeps the layer map's order.
    if (isMapViewObjectLoadUsingServerStreaming())
        return new MapViewFilterGridView(fieldState, std::move(controller), std::move(views), parent);
    return new MapViewFilterList(fieldState, std::move(controller), std::move(views), parent);
}

namespace {

// The loading input in `host`; its refresh, after a failure, replaces it by a new one, which
// asks the server again.
void showUserViewsLoader(QWidget *host, meta::FieldState *field, std::shared_ptr<meta::RecordController> controller)
{
    using Views = std::vector<Filter>;
    // The reload runs later than the loader and possibly after the input is gone, so the host is
    // guarded rather than held as a plain pointer.
    QPointer<QWidget> hostGuard(host);
    const auto reload = [hostGuard, field, controller] {
        // Deferred because the refresh is pressed inside the loader that is about to be replaced.
        // The old children are released with deleteLater, then this function runs again and adds a
        // new loader with a new request.
        QTimer::singleShot(0, hostGuard.data(), [hostGuard, field, controller] {
            if (!hostGuard)
                return;
            for (QWidget *old : hostGuard->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                old->deleteLater();
            showUserViewsLoader(hostGuard.data(), field, controller);
        });
    };
    // The builder maps the load's state to a widget: an editor for a success with views, a plain
    // message for a success without, and otherwise a text field that shows either progress or the
    // error.
    auto *loader = new widgets::LoadFutureValueOnce<Views>(
        userViewsValue(userViewsForMobile()),
        [field, controller, reload](QWidget *parent, const meta::FutureValueStatePtr<Views> &state) -> QWidget * {
            const auto &result = state->result();
            if (result && result->isSuccess()) {
                // A success that carries no value is treated like an empty list and ends in the
                // message below.
                const Views views = result->value().value_or(Views());
                if (!views.empty())
                    return buildMapViewFilterEditor(*field, controller, views, parent);
                widgets::LoadableTextFieldState empty;
                empty.unset = true;
                empty.text = QStringLiteral("No views are marked as available to mobile");
                // No refresh callback is given here: an empty answer is a valid result, not a
                // failure.
                return new widgets::LoadableTextField(empty, {}, false, parent);
            }
            widgets::LoadableTextFieldState waiting;
            waiting.unset = true;
            waiting.text = QStringLiteral("...");
            // No result yet means loading; a result that gets this far is a failure and brings its
            // error along. The reload callback is passed in both cases.
            waiting.loading = !result;
            if (result)
                waiting.error = result->error();
            return new widgets::LoadableTextField(waiting, reload, false, parent);
        },
        {}, host);
    // Requires that the host already has a layout, which newLoadUserViewsInput installs before the
    // first call and which a reload finds still in place.
    host->layout()->addWidget(loader);
}

} // namespace

// The host widget stays the same through loading, failure and reload, so the form can keep this
// pointer while the content changes. The field is passed on by address and must outlive the
// widget.
QWidget *newLoadUserViewsInput(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                               QWidget *parent)
{
    auto *input = new QWidget(parent);
    input->setObjectName(QStringLiteral("map_view_filter_selector_field"));
    auto *layout = new QVBoxLayout(input);
    layout->setContentsMargins(0, 0, 0, 0);
    showUserViewsLoader(input, &fieldState, std::move(controller));
    return input;
}

std::function<QWidget *(meta::FieldState &fieldState, QWidget *row)> mapViewFilterSelectorInputBuilder()
{
    // The controller comes from the surrounding record field. With a row of another kind, or none,
    // the editor still works on the field but has no change count. The input is created without a
    // parent, so the caller has to place it.
    return [](meta::FieldState &fieldState, QWidget *row) -> QWidget * {
        auto *recordField = qobject_cast<form::RecordField *>(row);
        return newLoadUserViewsInput(fieldState, recordField ? recordField->controller() : nullptr);
    };
}

} // namespace map

#include "moc_map_view_filter_views.cpp"
