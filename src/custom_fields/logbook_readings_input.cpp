// The readings of a logbook: three sub-tabs over the field's readings set, each edit written
// at once as a whole new set.
#include "custom_fields/logbook_readings_input.h"

#include "custom_fields/message_field.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "api/knowledge_base_service_client.h"
#include "api/log_book_service_client.h"
#include "api/signin/current_api_client.h"
#include "form/combo_box.h"
#include "form/date_inputs.h"
#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "lists/datatable/data_table_view.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "meta/keys/record_key.h"
#include "meta/records/field_state.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/date_format.h"
#include "record/offline_data.h"
#include "shell/models/routes.h"
#include "widgets/display/press_gesture.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/image_icon.h"
#include "widgets/tabs/tab_bar.h"
#include "widgets/tabs/tab_controller.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/logbook.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QGridLayout>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace custom_fields {

using namespace miravolt_api;
using lists::datatable::SFDataGridTable;
using lists::datatable::SFDataGridTableOptions;
using lists::datatable::TableCell;
using lists::datatable::TableColumnBuilder;

// Ties this input to one attribute of a log book record. hasInputBuilder only says that a builder
// exists; none is given here.
Configuration logBookReadingsRecordInput()
{
    return {.id = "logbook_readings_record_input",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_LogBook, "LogbookReadingsRecordSet")}};
}

// The answer has three outcomes for loadUnits: none leaves its lists as they were, an empty vector
// counts as units not arrived, and a vector with lists lets the tabs be built.
LogbookReadings::UnitListsLoader unitCodeListsLoader()
{
    return []() -> QCoro::Task<std::optional<std::vector<CodeList>>> {
        // Offline the units come from the offline copy, as the other unit selectors read them.
        if (record::offlineModeActive()) {
            record::OfflineCodeListSelector selector;
            selector.name = "Unit";
            co_return co_await record::offlineData().getCodeFieldListFromLocalDB(selector);
        }
        GetCodeListsQuery query;
        query.add_codelistname("Unit");
        // The inner lambda may take the query by reference, as the query lives in this coroutine's
        // frame, which lasts until the call has been awaited.
        const meta::Result<GetCodeListsResult> answer = co_await api::currentApiClient().call(
            [&query](const api::Api &api) { return api.knowledgeBase().getCodeLists(query); });
        if (answer.isFailure()) {
            // The failure is reported here because the caller only sees "none" and stays silent,
            // and without units the tabs are not built.
            meta::sendNotification(meta::UnknownErrorNotification::of(answer.error()));
            co_return std::nullopt;
        }
        // A successful answer without a body becomes an empty result, and so an empty vector
        // instead of a failure.
        const GetCodeListsResult result = answer.value().value_or(GetCodeListsResult());
        co_return std::vector<CodeList>(result.lists().begin(), result.lists().end());
    };
}

LogbookReadings::StdActionsLoader logBookStdActionsLoader()
{
    return [](int logBookId) -> QCoro::Task<std::optional<std::vector<ObjectHeader>>> {
        // No server to ask offline: the next-action drop-downs stay empty.
        if (record::offlineModeActive())
            co_return std::nullopt;
        google::protobuf::Int32Value id;
        id.set_value(logBookId);
        const meta::Result<StdActionsRelatedToLogBookResult> answer = co_await api::currentApiClient().call(
            [&id](const api::Api &api) { return api.logBook().loadStdActionsRelatedToLogBook(id); });
        // As with the units, the failure is reported here. loadStdActions then sends no signal,
        // and the tabs still work with an empty list of actions.
        if (answer.isFailure()) {
            meta::sendNotification(meta::UnknownErrorNotification::of(answer.error()));
            co_return std::nullopt;
        }
        const StdActionsRelatedToLogBookResult result = answer.value().value_or(StdActionsRelatedToLogBookResult());
        co_return std::vector<ObjectHeader>(result.stdactions().begin(), result.stdactions().end());
    };
}

namespace {

constexpr int readingsRowHeight = 44;
// Shown in the unit list for code 0. Once chosen, the box is set to no value, so this text is not
// what it then holds.
const QString emptyUnitText = QStringLiteral("<Empty>");

// The names match the fields of a reading row and also start the object names of the cells: slot 3
// in row 2 is "Reading3_2".
QString columnNameOf(int slot)
{
    if (slot == mainReading)
        return QStringLiteral("Reading");
    if (slot == 0)
        return QStringLiteral("OtherReading");
    return QStringLiteral("Reading%1").arg(slot);
}

// The widget is made later, when the function is called with its parent. What `make` captures must
// therefore still be valid then, which is why the builders below capture copies and QPointers, not
// references to locals.
TableCell widgetCell(std::function<QWidget *(QWidget *)> make)
{
    TableCell cell;
    cell.widget = std::move(make);
    return cell;
}

TableColumnBuilder dataColumn(const QString &caption, const QString &name, double width)
{
    TableColumnBuilder column;
    column.header = TableCell(caption);
    column.columnName = name;
    column.minWidth = 120;
    column.columnWidth = width;
    return column;
}

// A number cell: holds what is typed and hands it on when the cell is left; a text that is
// refused (unreadable, or the field read-only) gives way to the stored value again. Until the
// user clicks or tabs into it, its text is only painted.
QWidget *numberEditor(const QString &shown, bool readOnly, std::function<bool(const QString &)> commit,
                      std::function<QString()> stored, QWidget *parent);

QWidget *numberCell(const QString &shown, bool readOnly, std::function<bool(const QString &)> commit,
                    std::function<QString()> stored, QWidget *parent)
{
    // Two stages: the outer cell paints `shown`, and the real editor is made by this function on
    // activation. The function is not mutable, so `commit` and `stored` are handed on as copies.
    return new EditOnFocusCell(
        shown, form::textCellFont(false, true),
        [shown, readOnly, commit = std::move(commit), stored = std::move(stored)](QWidget *cell) {
            return numberEditor(shown, readOnly, commit, stored, cell);
        },
        parent);
}

QWidget *numberEditor(const QString &shown, bool readOnly, std::function<bool(const QString &)> commit,
                      std::function<QString()> stored, QWidget *parent)
{
    // Shared between the change handler, which fills it, and the leave handler, which empties it.
    // An empty text means that nothing is waiting to be committed.
    auto typed = std::make_shared<QString>();
    // The leave handler is written before the cell exists, so it gets a holder that is filled
    // afterwards. The QPointer turns null if the cell is deleted.
    auto cellRef = std::make_shared<QPointer<form::BuildTextFieldCell>>();
    form::TextFieldCellOptions options;
    options.inputFormatters = {form::DecimalTextInputFormatter(10)};
    options.useTabularFigure = true;
    options.isReadOnly = readOnly;
    auto *cell = new form::BuildTextFieldCell(
        form::KeyboardType::Number, [typed](const QString &text, const form::TextFieldCellModel::Setter &) { *typed = text; },
        {}, shown, options, nullptr,
        [typed, cellRef, commit = std::move(commit), stored = std::move(stored)] {
            // A cell left untouched, or cleared, commits nothing; a cleared cell does not erase
            // the stored reading.
            if (typed->isEmpty())
                return;
            // Emptied before the commit, so leaving the cell a second time without typing does not
            // commit the same text again.
            const QString text = std::exchange(*typed, QString());
            // The cell is tested after the commit, as a commit can lead to the cells being made
            // anew. An accepted text stays as typed, and only a refused one is replaced by the
            // stored value.
            if (!commit(text) && *cellRef)
                (*cellRef)->model().setValue(stored());
        },
        parent);
    *cellRef = cell;
    return cell;
}

// The name of an object as a link that opens it.
class ObjectLink final : public QLabel {
public:
    ObjectLink(const ObjectHeader &header, QWidget *parent) : QLabel(parent), m_name(QString::fromStdString(header.objectname()))
    {
        // The tooltip holds the full name, as the label may show a shortened one.
        setToolTip(m_name);
        setStyleSheet(QStringLiteral("color: #1565C0; text-decoration: underline;"));
        // Lets the column become narrower than the text; otherwise the label's own text would set
        // its smallest width.
        setMinimumWidth(1);
        elide();
        // A row without the object (no pending action) links nowhere.
        if (!header.has_objectkey())
            return;
        setCursor(Qt::PointingHandCursor);
        auto *gesture = new widgets::PressGesture(this);
        // Copied because the header may belong to a temporary row that is gone by the time of the
        // tap.
        const ObjectKey key = header.objectkey();
        QObject::connect(gesture, &widgets::PressGesture::tapped, this, [this, key] {
            static_cast<void>(shell::Routes::showObject(this, QString(), meta::RecordKey(meta::RecordType::Object, key)));
        });
    }

    // The full name, where text() may give the shortened form.
    QString name() const { return m_name; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Before it is laid out a label can be very narrow; the text is then cut as for 20 pixels.
    // Each resize works from m_name again, so a widened column brings back the cut letters.
    void elide() { setText(fontMetrics().elidedText(m_name, Qt::ElideRight, std::max(width(), 20))); }

    QString m_name;
};

} // namespace

// Begins with an empty layout and no editor, which keeps a grid of many number cells cheap: a form
// cell with its text box is made only for those the user enters.
EditOnFocusCell::EditOnFocusCell(QString text, QFont font, EditorFactory editor, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_factory(std::move(editor))
{
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QWidget *EditOnFocusCell::activate()
{
    // Can be called repeatedly: a click reaches it twice, from the mouse press and from the
    // delayed focus event, and the second call returns the editor already made.
    if (m_editor || !m_factory)
        return m_editor;
    m_editor = m_factory(this);
    layout()->addWidget(m_editor);
    // From now on the editor takes the focus. If the outer cell stayed in the tab order, stepping
    // backwards would stop at it with nothing to edit.
    setFocusPolicy(Qt::NoFocus);
    m_editor->show();
    // The editor's own text box takes the focus.
    QWidget *focus = m_editor;
    // The form cell only wraps its text box, so the focus goes to the inner editor. Any other
    // widget made by the factory takes the focus itself.
    if (auto *cell = qobject_cast<form::BuildTextFieldCell *>(m_editor); cell && cell->editor())
        focus = cell->editor();
    focus->setFocus(Qt::OtherFocusReason);
    update();
    return m_editor;
}

void EditOnFocusCell::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Once the editor is there, the starting text must no longer be painted behind it.
    if (m_editor)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

void EditOnFocusCell::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    activate();
}

void EditOnFocusCell::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Made after the focus change is over.
    QTimer::singleShot(0, this, [this] { activate(); });
}

LogReadingsRecordTabsWidget::LogReadingsRecordTabsWidget(meta::FieldState &fieldState, int logBookId,
                                                         std::function<std::size_t()> pendingChanges,
                                                         LogbookReadings::UnitListsLoader units,
                                                         LogbookReadings::StdActionsLoader stdActions, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_layout(new QVBoxLayout(this))
{
    // The order in this constructor matters: the callbacks are set first, then the model is made
    // and its signals are connected, and loading starts last, as a load can finish without
    // waiting. The field state is held by reference and must outlive this widget.
    setObjectName(QStringLiteral("LogReadingsRecordTabsWidget"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    LogbookReadings::Field field;
    field.current = [this] { return currentMessage<ReadingsSet>(m_fieldState); };
    field.write = [this](ReadingsSetPtr set) {
        // Marks changes reported during writeMessage as this input's own, which onSetChanged asks
        // for. Restoring the earlier value instead of setting false keeps the mark when one write
        // happens inside another.
        const bool was = std::exchange(m_writing, true);
        writeMessage(m_fieldState, std::move(set));
        m_writing = was;
    };
    field.pendingChanges = std::move(pendingChanges);
    field.readOnly = [this] { return m_fieldState.readOnly(); };
    field.logUnit = [this]() -> std::int64_t {
        // A record whose "LogUnit" cannot be read counts as having no unit, so the main column is
        // captioned plain "Reading" and the input still works.
        try {
            return currentInteger(&m_fieldState.record(), "LogUnit").value_or(0);
        } catch (const std::exception &) {
            return 0;
        }
    };
    field.logBookId = logBookId;
    m_readings = new LogbookReadings(std::move(field), this);
    connect(m_readings, &LogbookReadings::listsLoaded, this, &LogReadingsRecordTabsWidget::build);
    connect(m_readings, &LogbookReadings::setChanged, this, &LogReadingsRecordTabsWidget::onSetChanged);
    connect(m_readings, &LogbookReadings::readingsReset, this, [this] {
        // The field can change before the units have arrived, when there is no grid yet; build
        // then reads the rows as they stand.
        if (!m_readingsGrid)
            return;
        m_readingsGrid->setRowCount(m_readings->readingCount());
        // Setting the count is not enough: the rows can be others even when their number is the
        // same, for example after a discard.
        m_readingsGrid->refresh();
    });
    connect(m_readings, &LogbookReadings::readingAdded, this, [this] {
        if (!m_readingsGrid)
            return;
        // Only the count changes, as the rows already shown keep their place and content.
        m_readingsGrid->setRowCount(m_readings->readingCount());
        // The grid lays out its new row first.
        QTimer::singleShot(0, this, &LogReadingsRecordTabsWidget::scrollToLastReading);
    });
    connect(m_readings, &LogbookReadings::otherReadingsReset, this, [this] {
        if (m_others)
            rebuildOtherReadings();
    });
    m_listener = m_fieldState.addListener([this] { m_readings->fieldChanged(); });
    // The starting point against which onSetChanged notices that the lock has changed.
    m_shownReadOnly = m_readings->readOnly();
    // The task is let go on purpose: a QCoro coroutine runs on without its task object, and the
    // loads test whether the model still exists before they touch it.
    static_cast<void>(m_readings->load(std::move(units), std::move(stdActions)));
}

// The listener captures this widget and would be called on a destroyed object if it stayed
// registered.
LogReadingsRecordTabsWidget::~LogReadingsRecordTabsWidget() { m_fieldState.removeListener(m_listener); }

void LogReadingsRecordTabsWidget::build()
{
    // The standard actions can arrive before the units. Nothing is built then; the later signal
    // for the units finds the actions already in the model.
    if (!m_readings->unitsLoaded())
        return;
    if (m_tabBar) {
        // The standard actions came after the units: only the drop-downs change.
        rebuildAssetsGrid();
        return;
    }
    // Set only now, so the input does not claim the height of the box while there is nothing to
    // show.
    setFixedHeight(boxHeight);
    // Three tabs, the first one open. The count has to match the pages listed below, and the
    // widgets go into m_pages in the same order, because the tab's index is used as the index of
    // the stack.
    m_tabController = new widgets::TabController(3, 0, this);
    auto page = [](QString id, QString icon, QString title) {
        widgets::TabPage page;
        page.id = std::move(id);
        page.title = title;
        page.icon = [icon](QWidget *parent) -> QWidget * {
            return new widgets::ImageIcon(icon, widgets::defaultImageIconSize, parent);
        };
        page.titleWidget = [title](QWidget *parent) -> QWidget * { return new QLabel(title, parent); };
        return page;
    };
    const QString logbookIcon = QStringLiteral("images/icons/logbook.png");
    std::vector<widgets::TabPage> pages{page(QStringLiteral("1"), logbookIcon, QStringLiteral("Log Readings")),
                                        page(QStringLiteral("2"), QStringLiteral("images/icons/asset.png"), QStringLiteral("Assets")),
                                        page(QStringLiteral("3"), logbookIcon, QStringLiteral("Other Readings"))};
    m_tabBar = new widgets::TabBar2(std::move(pages), m_tabController, {}, false, this);
    m_layout->addWidget(m_tabBar);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("logReadingsPages"));
    m_layout->addWidget(m_pages, 1);

    SFDataGridTableOptions readings;
    readings.columns = readingColumns();
    readings.rowCount = m_readings->readingCount();
    readings.rowHeight = readingsRowHeight;
    // The footer carries the "Add Reading" button, which thus stays in view while the rows scroll.
    readings.freezeFooterRow = true;
    readings.disableHover = true;
    m_readingsGrid = new SFDataGridTable(std::move(readings), m_pages);
    m_readingsGrid->setObjectName(QStringLiteral("logReadingsGrid"));
    // Remembered to tell later whether a change of the set altered the columns, either their slots
    // or their captions.
    m_shownColumns = m_readings->columns();
    m_pages->addWidget(m_readingsGrid);

    SFDataGridTableOptions assets;
    assets.columns = assetColumns();
    assets.rowCount = m_readings->currentSet()->assetsbylogbook_size();
    assets.rowHeight = readingsRowHeight;
    assets.disableHover = true;
    m_assetsGrid = new SFDataGridTable(std::move(assets), m_pages);
    m_assetsGrid->setObjectName(QStringLiteral("logbookAssetsGrid"));
    m_shownAssets = assets.rowCount;
    m_pages->addWidget(m_assetsGrid);

    auto *scroll = new QScrollArea(m_pages);
    scroll->setObjectName(QStringLiteral("otherReadingsPage"));
    scroll->setWidgetResizable(true);
    // Keeps the scroll area, not its content: rebuildOtherReadings replaces the content whole and
    // finds its place through this pointer.
    m_others = scroll;
    m_pages->addWidget(scroll);
    rebuildOtherReadings();

    // Only the bar changes the tab.
    connect(m_tabController, &widgets::TabController::changed, m_pages, [this] {
        m_pages->setCurrentIndex(m_tabController->index());
    });
    m_pages->setCurrentIndex(0);
}

void LogReadingsRecordTabsWidget::rebuildReadingsGrid()
{
    if (!m_readingsGrid)
        return;
    // Starts from the grid's present options, so row height, frozen footer and hover setting stay
    // as build chose them.
    SFDataGridTableOptions options = m_readingsGrid->options();
    options.columns = readingColumns();
    options.rowCount = m_readings->readingCount();
    m_shownColumns = m_readings->columns();
    m_readingsGrid->setOptions(std::move(options));
}

void LogReadingsRecordTabsWidget::rebuildAssetsGrid()
{
    // The cells take the list of standard actions when they are made. Those made before the
    // actions arrived hold an empty list, so the columns are set anew here.
    if (!m_assetsGrid)
        return;
    SFDataGridTableOptions options = m_assetsGrid->options();
    options.columns = assetColumns();
    options.rowCount = m_readings->currentSet()->assetsbylogbook_size();
    m_shownAssets = options.rowCount;
    m_assetsGrid->setOptions(std::move(options));
}

void LogReadingsRecordTabsWidget::onSetChanged()
{
    // Before the tabs exist there is nothing to bring up to date.
    if (!m_tabBar)
        return;
    const bool readOnly = m_readings->readOnly();
    const bool lockChanged = readOnly != m_shownReadOnly;
    m_shownReadOnly = readOnly;
    // Giving slot 3 a title adds a column, and picking another unit changes a caption, so both
    // need new columns. Otherwise the grid is touched only for a changed lock, because cells take
    // their read-only state when they are made.
    if (m_readings->columns() != m_shownColumns)
        rebuildReadingsGrid();
    else if (lockChanged)
        m_readingsGrid->refresh();
    const int assets = m_readings->currentSet()->assetsbylogbook_size();
    // A different number of rows calls for new cells whoever made the change. With the same
    // number, this input's own writes leave the cells alone, so a cell is not replaced while it
    // reports its edit.
    if (assets != m_shownAssets) {
        m_shownAssets = assets;
        m_assetsGrid->setRowCount(assets);
        m_assetsGrid->refresh();
    } else if (!m_writing || lockChanged) {
        // A change from elsewhere (a reload, a discard): the cells show the field again. The
        // cells of this input's own edits already show what they wrote.
        m_assetsGrid->refresh();
    }
    // These rows also fix their read-only state when made. Changed titles and units do not need
    // this step: after a reload they come through otherReadingsReset.
    if (lockChanged)
        rebuildOtherReadings();
}

void LogReadingsRecordTabsWidget::scrollToLastReading()
{
    // Runs from a timer, so the rows may have been deleted since it was set.
    if (!m_readingsGrid || !m_readingsGrid->grid() || m_readings->readingCount() == 0)
        return;
    lists::datatable::DataTableView *view = m_readingsGrid->grid();
    // Rows are sized as they come on screen: the bottom is found again once they are.
    view->scrollToBottom();
    view->updateVisibleRows();
    view->scrollToBottom();
}

QWidget *LogReadingsRecordTabsWidget::readingCell(int row, int slot, QWidget *parent)
{
    // The cell's functions hold the model weakly, as they can be called while the input is being
    // taken down.
    const QPointer<LogbookReadings> state(m_readings);
    auto *cell = numberCell(
        readingText(readingValue(m_readings->reading(row), slot)), m_readings->readOnly(),
        [state, row, slot](const QString &typed) { return state && state->commitReading(row, slot, typed); },
        [state, row, slot] {
            // The row may be gone by the time a refused text is replaced; the cell then becomes
            // empty instead of reading past the end of the list.
            return state && row < state->readingCount() ? readingText(readingValue(state->reading(row), slot)) : QString();
        },
        parent);
    cell->setObjectName(QStringLiteral("%1_%2").arg(columnNameOf(slot)).arg(row));
    return cell;
}

// Builds the delete column, the date column and then one column for each entry of the model's
// columns(). The cell builders capture row and slot numbers and read the model when a cell is
// made, so a refresh is enough to show new values.
std::vector<TableColumnBuilder> LogReadingsRecordTabsWidget::readingColumns()
{
    std::vector<TableColumnBuilder> columns;
    const QPointer<LogReadingsRecordTabsWidget> self(this);

    TableColumnBuilder remove;
    remove.header = TableCell(" ");
    remove.columnName = QStringLiteral(" ");
    remove.columnWidth = 40;
    remove.maxWidth = 40;
    // An empty footer cell keeps the footer in step with the columns; the date column alone has
    // something in it.
    remove.footer = TableCell();
    remove.cellBuilder = [self](int item, bool) {
        return widgetCell([self, item](QWidget *parent) -> QWidget * {
            auto *button = new QToolButton(parent);
            button->setObjectName(QStringLiteral("deleteReading_%1").arg(item));
            button->setAutoRaise(true);
            button->setToolTip(QStringLiteral("Delete"));
            button->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("delete")), 20, QColor(0x75, 0x75, 0x75))));
            button->setEnabled(self && !self->m_readings->readOnly());
            // Both the connection and the timer hang on the button, so a button removed in the
            // meantime takes its waiting delete with it and cannot hit the row that moved into its
            // place.
            QObject::connect(button, &QToolButton::clicked, button, [self, button, item] {
                // One row per button: a second click before the rows are made anew deletes
                // nothing more.
                button->setEnabled(false);
                // The rows are made anew: not under the button's own click.
                QTimer::singleShot(0, button, [self, item] {
                    if (self)
                        self->m_readings->deleteReading(item);
                });
            });
            return button;
        });
    };
    columns.push_back(std::move(remove));

    TableColumnBuilder date = dataColumn(QStringLiteral("Date"), QStringLiteral("Date"), 260);
    date.cellBuilder = [self](int item, bool) {
        return widgetCell([self, item](QWidget *parent) -> QWidget * {
            // This reference is used only while the input is made. The callback below keeps the
            // row number instead, because the list can change before a date is picked.
            const LogBookReadings &row = self->m_readings->reading(item);
            const form::LocalDateTime value = row.has_logdate() ? form::LocalDateTime(row.logdate()) : form::LocalDateTime();
            auto *input = new form::SimpleDateTimeInput(
                value,
                [self, item](const form::LocalDateTime &picked) {
                    // A cleared input gives no date and writes nothing, so the row keeps the date
                    // it had.
                    const std::optional<QDateTime> chosen = picked.dateTime();
                    if (!self || !chosen || !self->m_readings->setReadingDate(item, *chosen))
                        return;
                    // The input is made anew with the date it reported.
                    QTimer::singleShot(0, self, [self] {
                        if (self && self->m_readingsGrid)
                            self->m_readingsGrid->refresh();
                    });
                },
                self->m_readings->readOnly(), parent);
            input->setObjectName(QStringLiteral("Date_%1").arg(item));
            return input;
        });
    };
    date.footer = widgetCell([self](QWidget *parent) -> QWidget * {
        auto *add = new QPushButton(QStringLiteral("Add Reading"), parent);
        add->setObjectName(QStringLiteral("addReading"));
        add->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("add")), 18, QColor(0x15, 0x65, 0xC0))));
        add->setEnabled(self && !self->m_readings->readOnly());
        // The adding waits until the click is over, since it changes the grid in whose footer this
        // button sits.
        QObject::connect(add, &QPushButton::clicked, self, [self] {
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->m_readings->addReading();
            });
        });
        return add;
    });
    columns.push_back(std::move(date));

    for (const ReadingColumn &reading : m_readings->columns()) {
        TableColumnBuilder column = dataColumn(reading.caption, columnNameOf(reading.slot), 150);
        // Copied because the list of columns is a temporary that ends with the loop, while the
        // cell builder is called later.
        const int slot = reading.slot;
        column.cellBuilder = [self, slot](int item, bool) {
            TableCell cell = widgetCell([self, item, slot](QWidget *parent) { return self->readingCell(item, slot, parent); });
            cell.alignment = Qt::AlignRight | Qt::AlignVCenter;
            return cell;
        };
        column.footer = TableCell();
        columns.push_back(std::move(column));
    }
    return columns;
}

std::vector<TableColumnBuilder> LogReadingsRecordTabsWidget::assetColumns()
{
    const QPointer<LogReadingsRecordTabsWidget> self(this);
    // Reads the field's current set on each call, so a cell made after a change shows the new
    // values. A number past the last row gives an empty row, and a cell still made for a removed
    // asset comes out blank.
    auto assetRow = [self](int item) -> AssetsByLogBook {
        const ReadingsSetPtr set = self->m_readings->currentSet();
        return item < set->assetsbylogbook_size() ? set->assetsbylogbook(item) : AssetsByLogBook();
    };
    std::vector<TableColumnBuilder> columns;

    TableColumnBuilder asset = dataColumn(QStringLiteral("Asset Description"), QStringLiteral("AssetDescription"), 200);
    asset.cellBuilder = [assetRow](int item, bool) {
        return widgetCell([assetRow, item](QWidget *parent) -> QWidget * {
            // asset() refers into the temporary row, which lasts until this statement ends. The
            // link copies the name and the key, so it keeps no reference to it.
            auto *link = new ObjectLink(assetRow(item).asset(), parent);
            link->setObjectName(QStringLiteral("assetLink_%1").arg(item));
            return link;
        });
    };
    columns.push_back(std::move(asset));

    TableColumnBuilder next = dataColumn(QStringLiteral("Next Action Due"), QStringLiteral("NextActionDue"), 200);
    next.cellBuilder = [self, assetRow](int item, bool) {
        return widgetCell([self, assetRow, item](QWidget *parent) -> QWidget * {
            const std::vector<ObjectHeader> &actions = self->m_readings->stdActions();
            // Empty when the row has no next action, or when that action is not among the loaded
            // ones, as is the case offline. The box then shows its hint.
            const std::optional<ObjectHeader> value = self->m_readings->nextActionOf(item);
            form::ComboBoxOptions options;
            options.hint = QStringLiteral("Select");
            options.isReadOnly = self->m_readings->readOnly();
            // The callback needs the box that is only being created, so it gets a holder filled
            // right afterwards.
            auto holder = std::make_shared<QPointer<form::ComboBox<ObjectHeader>>>();
            auto *box = new form::ComboBox<ObjectHeader>(
                actions,
                [self, item, holder](std::optional<ObjectHeader> picked) {
                    // The box takes the choice only after it was written. If the choice is empty,
                    // the field read-only or the row gone, it is not set and keeps its earlier
                    // value.
                    if (self && self->m_readings->setNextAction(item, picked) && *holder)
                        (*holder)->setValue(picked);
                },
                value, options, {}, parent);
            *holder = box;
            box->setObjectName(QStringLiteral("nextActionDue_%1").arg(item));
            return box;
        });
    };
    columns.push_back(std::move(next));

    TableColumnBuilder due = dataColumn(QStringLiteral("Due Date"), QStringLiteral("DueDate"), 160);
    due.cellBuilder = [self, assetRow](int item, bool) {
        return widgetCell([self, assetRow, item](QWidget *parent) -> QWidget * {
            const AssetsByLogBook row = assetRow(item);
            form::SimpleDateInput::Options options;
            options.readOnly = self->m_readings->readOnly();
            auto *input = new form::SimpleDateInput(
                row.has_nextlogdue() ? form::LocalDateTime(row.nextlogdue()) : form::LocalDateTime(),
                [self, item](const form::LocalDateTime &picked) {
                    const std::optional<QDateTime> chosen = picked.utc();
                    if (!self || !chosen || !self->m_readings->setDueDate(item, *chosen))
                        return;
                    // onSetChanged leaves the asset cells alone during this input's own writes, so
                    // the refresh is asked for here. It waits until the picker has finished
                    // reporting, as the refresh replaces the picker.
                    QTimer::singleShot(0, self, [self] {
                        if (self && self->m_assetsGrid)
                            self->m_assetsGrid->refresh();
                    });
                },
                options, parent);
            input->setObjectName(QStringLiteral("dueDate_%1").arg(item));
            return input;
        });
    };
    columns.push_back(std::move(due));

    TableColumnBuilder reading = dataColumn(QStringLiteral("Due Reading"), QStringLiteral("DueReading"), 140);
    reading.cellBuilder = [self, assetRow](int item, bool) {
        return widgetCell([self, assetRow, item](QWidget *parent) -> QWidget * {
            const AssetsByLogBook row = assetRow(item);
            // A due reading that is not set is shown as "0.0", just like a stored 0.
            const std::optional<double> value =
                row.has_nextlogmeter() ? std::optional<double>(row.nextlogmeter().value()) : std::nullopt;
            auto *cell = numberCell(
                readingText(value), self->m_readings->readOnly(),
                [self, item](const QString &typed) { return self && self->m_readings->commitDueReading(item, typed); },
                [assetRow, item] {
                    // Fetched again, as the row read when the cell was made may be out of date
                    // once a typed text is refused.
                    const AssetsByLogBook now = assetRow(item);
                    return readingText(now.has_nextlogmeter() ? std::optional<double>(now.nextlogmeter().value()) : std::nullopt);
                },
                parent);
            cell->setObjectName(QStringLiteral("dueReading_%1").arg(item));
            return cell;
        });
    };
    columns.push_back(std::move(reading));

    // For opening the action only: none of the edits here writes logaction.
    TableColumnBuilder pending = dataColumn(QStringLiteral("Action Pending"), QStringLiteral("ActionPending"), 200);
    pending.cellBuilder = [assetRow](int item, bool) {
        return widgetCell([assetRow, item](QWidget *parent) -> QWidget * {
            auto *link = new ObjectLink(assetRow(item).logaction(), parent);
            link->setObjectName(QStringLiteral("actionLink_%1").arg(item));
            return link;
        });
    };
    columns.push_back(std::move(pending));
    return columns;
}

void LogReadingsRecordTabsWidget::rebuildOtherReadings()
{
    // m_others is null until build has made the page, and the cast then gives null as well, so an
    // early call does nothing.
    auto *scroll = qobject_cast<QScrollArea *>(m_others);
    if (!scroll)
        return;
    // The old rows may be in the middle of reporting (a title cell being left).
    if (QWidget *old = scroll->takeWidget())
        old->deleteLater();
    scroll->setWidget(otherReadingsContent());
}

QWidget *LogReadingsRecordTabsWidget::otherReadingsContent()
{
    // Made without a parent; the scroll area takes ownership when the content is set.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("otherReadingsRows"));
    m_othersContent = content;
    auto *grid = new QGridLayout(content);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const bool readOnly = m_readings->readOnly();
    const QPointer<LogbookReadings> state(m_readings);
    // An entry with code 0 is put before the loaded units, so the user can take a unit off a slot
    // again.
    CodeListItem empty;
    empty.set_codeid(0);
    empty.set_description(emptyUnitText.toStdString());
    std::vector<CodeListItem> units{empty};
    units.insert(units.end(), m_readings->units().begin(), m_readings->units().end());
    // All sixteen slots get a line, titled or not, since typing a title here is what makes a
    // column appear. The slot number is also the line in the layout.
    for (const OtherReadingsObject &row : m_readings->otherReadings()) {
        const int slot = row.slot;
        form::TextFieldCellOptions options;
        options.showBorder = true;
        options.isReadOnly = readOnly;
        auto *title = new form::BuildTextFieldCell(
            form::KeyboardType::Text,
            [state, slot](const QString &typed, const form::TextFieldCellModel::Setter &) {
                // Each change is only kept in the model. The leave handler below then writes the
                // trimmed title, or nothing if it equals the stored one.
                if (state)
                    state->editTitle(slot, typed);
            },
            {}, row.title, options, nullptr,
            [state, slot] {
                if (state)
                    state->commitTitle(slot);
            },
            content);
        title->setObjectName(QStringLiteral("otherReadingTitle_%1").arg(slot));
        grid->addWidget(title, slot, 0);

        // None for code 0 and for a code missing from the unit list; in both cases the box shows
        // its hint.
        const std::optional<CodeListItem> value = m_readings->unitOf(slot);
        form::ComboBoxOptions boxOptions;
        boxOptions.hint = QStringLiteral("Select Unit");
        boxOptions.isReadOnly = readOnly;
        auto holder = std::make_shared<QPointer<form::ComboBox<CodeListItem>>>();
        form::ComboBox<CodeListItem>::Drawing drawing;
        drawing.itemText = [](const CodeListItem &item) { return QString::fromStdString(item.description()); };
        auto *unit = new form::ComboBox<CodeListItem>(
            units,
            [state, slot, holder](std::optional<CodeListItem> picked) {
                // The tests run in this order on purpose: the unit is written first and the box
                // looked at last, because the write can cause these rows to be made anew and this
                // box to be deleted.
                if (!state || !picked || !state->pickUnit(slot, picked->codeid()) || !*holder)
                    return;
                (*holder)->setValue(picked->codeid() == 0 ? std::nullopt : picked);
            },
            value, boxOptions, drawing, content);
        *holder = unit;
        unit->setFixedHeight(unitDropdownHeight);
        unit->setObjectName(QStringLiteral("otherReadingUnit_%1").arg(slot));
        grid->addWidget(unit, slot, 1);
    }
    // The line after the last slot, number 16, takes the spare height, so the rows stay together
    // at the top.
    grid->setRowStretch(readingSlotCount, 1);
    return content;
}

} // namespace custom_fields

#include "moc_logbook_readings_input.cpp"
