/*
 * Draws one row of a tasks grid out of data tables: a one-row table for the line and, below an
 * expanded task, a second table of its resource assignments. Cells read the shared grid state when
 * a rebuild makes them, and their editors write back to it at once by row position. Button and
 * menu steps that may redraw the row are queued through later(), so they run after the click that
 * asked for them. Computed totals are kept as pairs of label and text function, which lets
 * refreshComputed() update them without touching an editor in use. A rebuild deletes both tables
 * with their cells, so a cell pointer must not be kept across it.
 */
#include "actions/build_task_row.h"

#include "actions/estimates_and_costs_state.h"
#include "actions/task_menu.h"

#include "form/combo_box.h"
#include "form/date_inputs.h"
#include "form/hierarchy_inputs.h"
#include "form/local_date_time.h"
#include "form/text_field_cell.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "meta/keys/object_key.h"
#include "meta/values/action_task_extension.h"
#include "meta/values/api_version_gate.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace actions {

using lists::datatable::SFDataGridTable;
using lists::datatable::SFDataGridTableOptions;
using lists::datatable::StackedHeaderCell;
using lists::datatable::TableCell;
using lists::datatable::TableColumnBuilder;
using miravolt_api::ActionAssignment;

namespace {

constexpr int lineRowHeight = 30;
constexpr int narrowColumnWidth = 40;
constexpr int headerLineHeight = 60;
constexpr int resourceRowHeight = 30;
// Counts twice in the resource table's height: once for the band row and once for the column
// titles.
constexpr int resourceHeaderHeight = 40;
const QColor borderColor = QColor::fromRgba(0x8A000000);

// The resource table's box: inset, with a border on the left, the right and the bottom.
class ResourceBox final : public QWidget {
public:
    explicit ResourceBox(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(26, 0, 26, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(borderColor);
        // The left line falls on x = 25, the pixel just before the layout's margin of 26 ends, so
        // the table does not cover it. In a box 200 wide the lines stand at x = 25 and x = 173.
        const QRect box = rect().adjusted(25, 0, -26, -1);
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.drawLine(box.topRight(), box.bottomRight());
        painter.drawLine(box.bottomLeft(), box.bottomRight());
    }
};

// Material glyphs the named table lacks.
constexpr widgets::Glyph arrowRight{widgets::IconFont::Material, 0xe5df};
constexpr widgets::Glyph doubleArrow{widgets::IconFont::Material, 0xea50};

widgets::Glyph named(const char *name) { return widgets::materialIcon(QString::fromLatin1(name)); }

// The colour is painted into the pixmap here, so the caller picks the locked or the active colour
// first, and a later change of lock shows only once the cell is built again.
QToolButton *iconButton(const widgets::Glyph &icon, int size, const QColor &color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(QIcon(widgets::glyphPixmap(icon, size, color)));
    button->setIconSize(QSize(size, size));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// For a task, index must be a valid position in the state's rows. The row keeps a reference to the
// state, which therefore has to outlive it.
BuildTaskRow::BuildTaskRow(EstimatesAndCostsState &state, Kind kind, int index, QWidget *parent)
    : QWidget(parent), m_state(state), m_kind(kind), m_index(index), m_layout(new QVBoxLayout(this))
{
    setObjectName(kind == Kind::Header ? QStringLiteral("TaskHeaderRow")
                  : kind == Kind::NewTask ? QStringLiteral("NewTaskRow")
                                          : QStringLiteral("BuildTaskRow_%1").arg(index));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The header and the New Task row stand for no task, so their m_rowId stays -1. The id must be
    // set before rebuild(), because the total cells capture it.
    if (kind == Kind::Task)
        m_rowId = m_state.rows().at(std::size_t(index)).id;
    rebuild();
}

BuildTaskRow::~BuildTaskRow()
{
    // An editor losing its focus as it goes writes nothing.
    m_closing = true;
    // The menu and both tables go here, while m_closing and the other members still exist. Left to
    // the QWidget destructor, the cells would outlive the members their callbacks read.
    closeMenu();
    m_computed.clear();
    delete m_line;
    // The resource table is a child of the box and goes with it; a collapsed row has a null box,
    // which delete accepts.
    delete m_resourceBox;
}

// Tests the pointer before it reads m_closing, so it can be asked about a row that is gone. The
// commit callbacks use it, since an editor may lose its focus in the middle of a teardown.
bool BuildTaskRow::live(const QPointer<BuildTaskRow> &row) { return row && !row->m_closing; }

TaskMenu *BuildTaskRow::menu() const { return m_menu; }

// The step is queued on the state, not on this row, so it still runs if the row is deleted first.
// A step must therefore capture the state and plain numbers, not an unguarded row. The queue is
// needed because a step may delete the very button whose click is still being handled.
void BuildTaskRow::later(std::function<void()> step)
{
    QMetaObject::invokeMethod(&m_state, std::move(step), Qt::QueuedConnection);
}

void BuildTaskRow::rebuild()
{
    // The labels are about to be deleted, and the new cells register their own; without this the
    // list would grow with each rebuild.
    m_computed.clear();
    // Deleting a focused editor can set off its commit callback; while this flag is up, live()
    // turns that call away. It is lowered straight after the deletes so that the new editors can
    // commit.
    m_closing = true;
    delete m_line;
    delete m_resourceBox;
    m_closing = false;
    // Deleting the box took the resource table with it. A collapsed row returns below before it
    // makes a new box, so both pointers must be null by then; a stale box pointer would be deleted
    // a second time at the next rebuild.
    m_resources = nullptr;
    m_resourceBox = nullptr;
    const bool header = m_kind == Kind::Header;
    const QColor rowColor = widgets::MiravoltTheme::of(this).actionTaskRowColor();

    SFDataGridTableOptions options;
    options.columns = lineColumns();
    options.rowCount = 1;
    // Each kind of row gives its unused part one pixel: the header row shrinks the data line, the
    // other rows shrink the titles.
    options.headerRowHeight = header ? headerLineHeight : 1;
    options.rowHeight = header ? 1 : lineRowHeight;
    options.totalRowHeight = header ? 1 : lineRowHeight;
    options.fillColumns = true;
    options.hideScrollBarTheme = true;
    options.headerColor = rowColor;
    options.intrinsicHeightExcludedColumns = {QStringLiteral("Task Description")};
    options.disableHover = true;
    // The header and New Task rows paint their data line in the colour their titles have; a task
    // row keeps the table's own row style.
    if (m_kind != Kind::Task)
        options.rowStyle = [rowColor](int) { return std::optional(lists::datatable::RowStyle{rowColor}); };
    m_line = new SFDataGridTable(std::move(options), this);
    m_line->setObjectName(QStringLiteral("TaskLine"));
    // This gives 60 + 2 = 62 pixels for the header row and 30 + 1 = 31 for the others.
    m_line->setFixedHeight(header ? headerLineHeight + 2 : lineRowHeight + 1);
    if (auto *view = m_line->grid()) {
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Only the titles show on the header row, only the data on the others.
        if (header)
            view->setRowHeight(0, 1);
        else
            view->horizontalHeader()->hide();
    }
    // The expander and the menu keep a narrow width; the others share the rest.
    if (QHeaderView *titles = m_line->header()) {
        // Position i here is also section i of the table, because lineColumns() builds its columns
        // from the same list in the same order.
        const std::vector<TaskLineColumn> shown = m_state.taskColumns();
        for (int i = 0; i < int(shown.size()); ++i)
            if (shown[std::size_t(i)].kind == TaskColumn::Expander || shown[std::size_t(i)].kind == TaskColumn::Menu) {
                titles->setSectionResizeMode(i, QHeaderView::Fixed);
                titles->resizeSection(i, narrowColumnWidth);
            }
    }
    m_layout->addWidget(m_line);
    // A row's height is known: a keystroke that lays its cell out again stops at the row and
    // never asks the other rows of the grid for their sizes.
    const int lineHeight = m_line->maximumHeight();
    // setFixedHeight() on the table also set its maximum height, so lineHeight is already right
    // before a layout has run. An expanded row replaces this height further down.
    setFixedHeight(lineHeight);

    // The kind is tested first, so the header and New Task rows do not look up a task they lack.
    if (m_kind != Kind::Task || !m_state.rows().at(std::size_t(m_index)).isExpanded)
        return;
    // The table keeps this row count for as long as it exists, so an added or deleted assignment
    // shows only after another rebuild().
    const int count = m_state.rows().at(std::size_t(m_index)).task.actionassignments_size();
    m_resourceBox = new ResourceBox(this);
    m_resourceBox->setObjectName(QStringLiteral("ResourceBox"));
    SFDataGridTableOptions table;
    table.columns = assignmentColumns();
    table.rowCount = count;
    table.headerRowHeight = resourceHeaderHeight;
    table.rowHeight = resourceRowHeight;
    table.totalRowHeight = resourceRowHeight;
    table.allowColumnsResizing = true;
    table.headerColor = rowColor;
    table.disableHover = true;
    // One band row: "Estimate" and "Actual" over their columns, an empty cell over the rest.
    lists::datatable::StackedHeaderRow band{
        StackedHeaderCell{QString(), {QStringLiteral(" "), QStringLiteral("Resource"), QStringLiteral("UOM")}}};
    // The bands are asked for with the same isAction() flag as the columns in assignmentColumns(),
    // so that the captions they span belong to columns that are there.
    for (const auto &[title, captions] : resourceBands(m_state.isAction()))
        band.push_back(StackedHeaderCell{title, captions});
    table.stackedHeaderRows = {std::move(band)};
    m_resources = new SFDataGridTable(std::move(table), m_resourceBox);
    m_resources->setObjectName(QStringLiteral("ResourceTable"));
    // Both header lines, every row and the horizontal scroll bar of the resizable columns.
    m_resources->setFixedHeight(2 * resourceHeaderHeight + count * resourceRowHeight + 22);
    if (auto *view = m_resources->grid())
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_resourceBox->layout()->addWidget(m_resources);
    m_resourceBox->setContentsMargins(0, 20, 0, 20);
    // Adds the 20 pixels above and below the table and the one pixel the layout keeps free for the
    // bottom line: a table of 192 gives a box of 233.
    m_resourceBox->setFixedHeight(m_resources->maximumHeight() + 20 + 20 + 1);
    m_layout->addWidget(m_resourceBox);
    // An unscaled sum of both fixed heights: a line of 31 and a box of 233 make a row of 264.
    setFixedHeight(lineHeight + m_resourceBox->maximumHeight());
}

// Runs the stored text functions again. A label deleted in the meantime has a null QPointer and is
// skipped.
void BuildTaskRow::refreshComputed()
{
    for (auto &[label, text] : m_computed)
        if (label)
            label->setText(text());
}

// The text function is called now and again at each refresh, long after the caller has returned.
// It must look its values up in the state by itself and hold no reference to a row or an
// assignment.
QLabel *BuildTaskRow::computed(std::function<QString()> text, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text(), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFont(form::textCellFont(bold, true));
    label->setContentsMargins(0, 0, 4, 0);
    // The function is moved into the list only after the label above has used it for its first
    // text.
    m_computed.emplace_back(label, std::move(text));
    return label;
}

// Describes the columns only; the table calls the builders for the cells. They capture this row
// bare, which holds because the row deletes its tables before it goes.
std::vector<TableColumnBuilder> BuildTaskRow::lineColumns()
{
    std::vector<TableColumnBuilder> columns;
    for (const TaskLineColumn &column : m_state.taskColumns()) {
        TableColumnBuilder builder;
        builder.header = TableCell(column.header);
        builder.columnName = column.caption;
        builder.rawCell = true;
        if (column.kind == TaskColumn::Expander || column.kind == TaskColumn::Menu)
            builder.maxWidth = narrowColumnWidth;
        // A copy of the kind, since the builder runs after the loop variable is gone.
        const TaskColumn kind = column.kind;
        builder.cellBuilder = [this, kind](int, bool) {
            TableCell cell;
            // The header row's titles come from builder.header, so its single data line stays
            // empty.
            if (m_kind == Kind::Header)
                return cell;
            // The New Task row has one cell, the button in the description column.
            if (m_kind == Kind::NewTask && kind != TaskColumn::Description)
                return cell;
            cell.widget = [this, kind](QWidget *parent) { return lineCell(kind, parent); };
            return cell;
        };
        columns.push_back(std::move(builder));
    }
    return columns;
}

// Makes the widget for one column of the line. The locks are read once, here, so a cell built as
// read-only stays so until the next rebuild.
QWidget *BuildTaskRow::lineCell(TaskColumn column, QWidget *parent)
{
    const TaskLocks locks = m_state.locks();
    // Handled before the state's rows are read, because this row has no task of its own there.
    if (m_kind == Kind::NewTask) {
        auto *button = new QPushButton(QStringLiteral("New Task"), parent);
        button->setObjectName(QStringLiteral("NewTaskButton"));
        button->setFlat(true);
        button->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("add")), 15,
                                                  widgets::MiravoltTheme::of(parent).focusedTextColor())));
        QFont font = button->font();
        font.setWeight(QFont::DemiBold);
        button->setFont(font);
        button->setCursor(Qt::PointingHandCursor);
        // A completed action, or one locked "Read Only", takes no new task.
        button->setEnabled(!locks.tasksLocked());
        button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 8px;"));
        // Only the state is captured for the queued step, as creating a task may replace this row
        // before the step is done.
        connect(button, &QPushButton::clicked, this, [this] { later([state = &m_state] { state->createNewTask(); }); });
        return button;
    }
    const int index = m_index;
    // This reference serves only to fill the cell now. The callbacks capture the position or the
    // id instead, because the rows may change before they run.
    const ActionTaskRow &row = m_state.rows().at(std::size_t(index));
    const bool readOnly = locks.tasksLocked();
    QPointer<BuildTaskRow> self(this);
    switch (column) {
    case TaskColumn::Expander: {
        // An empty widget for a task that has nothing to expand; when the button is made instead,
        // the holder is dropped again.
        auto *holder = new QWidget(parent);
        if (!m_state.showsExpander(index))
            return holder;
        auto *button = iconButton(row.isExpanded ? named("arrow_drop_down") : arrowRight, 24,
                                  widgets::MiravoltTheme::of(parent).focusedTextColor(), parent);
        delete holder;
        button->setObjectName(QStringLiteral("Expander"));
        connect(button, &QToolButton::clicked, this, [this, index] { later([state = &m_state, index] { state->toggle(index); }); });
        return button;
    }
    case TaskColumn::Menu: {
        const QColor color = readOnly ? QColor::fromRgba(0x8A000000) : widgets::MiravoltTheme::of(parent).focusedTextColor();
        auto *button = iconButton(named("more_horiz"), 22, color, parent);
        button->setObjectName(QStringLiteral("TaskMenuButton"));
        button->setEnabled(!readOnly);
        connect(button, &QToolButton::clicked, this, &BuildTaskRow::openMenu);
        return button;
    }
    case TaskColumn::Description: {
        form::TextFieldCellOptions options;
        options.hintText = QStringLiteral("Enter your task description");
        options.isReadOnly = readOnly;
        options.textCellAndFontWeight = form::TextCellIndentAndFontWeight{.indentFirstCellInNestedRow = true, .isBold = true};
        options.useTabularFigure = true;
        // The first callback hands the text to the state and needs only a row that exists. The
        // second commits the row and asks live(), so an editor torn down by a rebuild does not
        // commit.
        auto *cell = new form::BuildTextFieldCell(
            form::KeyboardType::Text,
            [self, index](const QString &text, const auto &) {
                if (self)
                    self->m_state.editTaskName(index, text);
            },
            {}, QString::fromStdString(row.task.taskname()), options, nullptr,
            [self, index] {
                if (live(self))
                    self->m_state.commitRow(index);
            },
            parent);
        cell->setObjectName(QStringLiteral("TaskName"));
        return cell;
    }
    case TaskColumn::StartDate: {
        auto *input = new form::SimpleDateInput(
            form::LocalDateTime(row.task.startdate()),
            [self, index](const form::LocalDateTime &date) {
                // A date without a timestamp reaches the state as a default Timestamp, with zero
                // seconds and zero nanos, and not as a missing value.
                if (self)
                    self->m_state.setStartDate(index, date.timestamp().value_or(google::protobuf::Timestamp()));
            },
            form::SimpleDateInput::Options{.readOnly = readOnly}, parent);
        input->setObjectName(QStringLiteral("StartDate"));
        return input;
    }
    case TaskColumn::Duration: {
        form::TextFieldCellOptions options;
        options.isReadOnly = readOnly;
        options.isRightAlign = true;
        options.textCellAndFontWeight = form::TextCellIndentAndFontWeight{.isBold = true};
        options.useTabularFigure = true;
        // The state gets the raw text of the duration, so reading it is up to editDuration(). The
        // two callbacks split editing and committing as in the description cell.
        auto *cell = new form::BuildTextFieldCell(
            form::KeyboardType::Text,
            [self, index](const QString &text, const auto &) {
                if (self)
                    self->m_state.editDuration(index, text);
            },
            {}, durationText(row.task), options, nullptr,
            [self, index] {
                if (live(self))
                    self->m_state.commitRow(index);
            },
            parent);
        cell->setObjectName(QStringLiteral("Duration"));
        return cell;
    }
    case TaskColumn::EstimatedTotal:
    case TaskColumn::ActualTotal: {
        const bool estimate = column == TaskColumn::EstimatedTotal;
        // The label finds its task by id at each refresh, so it still shows the right totals when
        // the task has moved. If the id is gone, the text is empty.
        const int rowId = m_rowId;
        EstimatesAndCostsState *state = &m_state;
        QLabel *label = computed(
            [state, rowId, estimate] {
                const int at = state->indexOfRow(rowId);
                if (at < 0)
                    return QString();
                const auto &totals = state->rowTotals(at);
                return formatNumber(estimate ? totals.estimated : totals.actual);
            },
            true, parent);
        label->setObjectName(estimate ? QStringLiteral("EstimatedTotal") : QStringLiteral("ActualTotal"));
        return label;
    }
    }
    // A column kind without a case above still gets a widget, so the table is not handed a null.
    return new QWidget(parent);
}

std::vector<TableColumnBuilder> BuildTaskRow::assignmentColumns()
{
    std::vector<TableColumnBuilder> columns;
    for (const ResourceLineColumn &column : resourceColumns(m_state.isAction())) {
        TableColumnBuilder builder;
        builder.header = TableCell(column.header);
        builder.columnName = column.caption;
        builder.rawCell = true;
        if (column.kind == ResourceColumn::Delete)
            builder.maxWidth = 75;
        // Number and unit columns start at a set width, while the delete column above only has an
        // upper limit.
        if (isNumberColumn(column.kind) || column.kind == ResourceColumn::Unit)
            builder.columnWidth = 170;
        const ResourceColumn kind = column.kind;
        // The table's row number is used directly as the position of the assignment in the task.
        builder.cellBuilder = [this, kind](int item, bool) {
            TableCell cell;
            cell.widget = [this, kind, item](QWidget *parent) { return assignmentCell(kind, item, parent); };
            return cell;
        };
        columns.push_back(std::move(builder));
    }
    return columns;
}

// Makes the widget for one column of one assignment. The position must be below the task's number
// of assignments, which holds for the rows the table was built with.
QWidget *BuildTaskRow::assignmentCell(ResourceColumn column, int assignment, QWidget *parent)
{
    const int index = m_index;
    const ActionAssignment &a = m_state.rows().at(std::size_t(index)).task.actionassignments(assignment);
    const TaskLocks locks = m_state.locks();
    // The column's enum value is used as a position in the list for actions, so that list and the
    // enum must keep the same order. Passing true gives a cell the same name whichever columns are
    // shown; the third assignment's ends in "_2".
    const QString name = QStringLiteral("%1_%2").arg(resourceColumns(true)[std::size_t(column)].caption).arg(assignment);
    QPointer<BuildTaskRow> self(this);
    QWidget *cell = nullptr;
    switch (column) {
    case ResourceColumn::Delete: {
        const bool locked = locks.assignmentLocked(a);
        const QColor color = locked ? QColor::fromRgba(0x73000000) : widgets::MiravoltTheme::of(parent).focusedTextColor();
        auto *button = iconButton(named("delete_forever"), 22, color, parent);
        button->setToolTip(QStringLiteral("Delete Resource"));
        button->setEnabled(!locked);
        // Both positions date from when the cell was built. Deleting assignment 1 of 0 to 2 turns
        // the old 2 into 1, so the cells have to be built again before another click can be right.
        connect(button, &QToolButton::clicked, this, [this, index, assignment] {
            later([state = &m_state, index, assignment] { state->deleteAssignment(index, assignment); });
        });
        cell = button;
        break;
    }
    case ResourceColumn::Resource: cell = resourceCell(assignment, parent); break;
    case ResourceColumn::Unit: cell = unitCell(assignment, parent); break;
    case ResourceColumn::EstimateTotal:
    case ResourceColumn::ActualTotal: {
        const int rowId = m_rowId;
        EstimatesAndCostsState *state = &m_state;
        cell = computed(
            [state, rowId, assignment, column] {
                const int at = state->indexOfRow(rowId);
                // A refresh may come after an assignment was deleted and before this row is
                // rebuilt; the label then shows nothing and does not read past the end.
                if (at < 0 || assignment >= state->rows()[std::size_t(at)].task.actionassignments_size())
                    return QString();
                return assignmentCellText(state->rows()[std::size_t(at)].task.actionassignments(assignment), column,
                                          decimalQuantities());
            },
            false, parent);
        break;
    }
    default: {
        // Relies on the order of the enum: the estimate columns stand up to EstimateTotal, the
        // actual ones after it. The side decides the lock, as an estimate is locked by its
        // assignment and an actual value only with the whole task list.
        const bool estimate = column <= ResourceColumn::EstimateTotal;
        form::TextFieldCellOptions options;
        options.isReadOnly = estimate ? locks.estimateLocked(a) : locks.tasksLocked();
        options.isRightAlign = true;
        options.inputFormatters = {form::DecimalTextInputFormatter(2)};
        options.textCellAndFontWeight = form::TextCellIndentAndFontWeight{.isInsideNestedRow = true};
        options.useTabularFigure = true;
        cell = new form::BuildTextFieldCell(
            form::KeyboardType::Number,
            [self, index, assignment, column](const QString &text, const auto &) {
                if (self)
                    self->m_state.editAssignment(index, assignment, column, text);
            },
            {}, assignmentCellText(a, column, decimalQuantities()), options, nullptr,
            [self, index] {
                if (live(self))
                    self->m_state.commitRow(index);
            },
            parent);
        break;
    }
    }
    // The default case also makes a widget, so cell is set whichever column was asked for.
    cell->setObjectName(name);
    return cell;
}

QWidget *BuildTaskRow::resourceCell(int assignment, QWidget *parent)
{
    const int index = m_index;
    const ActionAssignment &a = m_state.rows().at(std::size_t(index)).task.actionassignments(assignment);
    const TaskLocks locks = m_state.locks();
    QPointer<BuildTaskRow> self(this);
    // The picker needs both a real resource id and an API of at least 4.3.7. With an id of 0, or
    // with an older API, the cell falls through to a plain text field for the description.
    if (a.resourceid().value() > 0 && meta::apiVersionAtLeast("4.3.7")) {
        const int rowId = m_rowId;
        EstimatesAndCostsState *state = &m_state;
        // The callback works with the state and the row id, not with this widget, so a choice
        // still reaches the right task if the row was moved or rebuilt meanwhile.
        return new form::SimpleHierarchyInput(
            [state, rowId, assignment](const miravolt_api::ObjectKey &key) {
                state->changeResource(rowId, assignment, key);
            },
            meta::objectKeyFor(miravolt_api::ObjectType_Resource, {.id = 0}),
            meta::objectKeyFor(miravolt_api::ObjectType_Resource, {.id = a.resourceid().value()}),
            form::SimpleHierarchyInput::Options{.caption = QStringLiteral("Assign a resource"),
                                                .readOnly = locks.assignmentLocked(a)},
            parent);
    }
    form::TextFieldCellOptions options;
    options.hintText = QStringLiteral("Enter your resource description");
    options.isReadOnly = locks.estimateLocked(a);
    options.textCellAndFontWeight =
        form::TextCellIndentAndFontWeight{.indentFirstCellInNestedRow = true, .isInsideNestedRow = true};
    options.useTabularFigure = true;
    // No commit callback is given here, so this field reaches the state through editAssignment()
    // alone.
    return new form::BuildTextFieldCell(
        form::KeyboardType::Text,
        [self, index, assignment](const QString &text, const auto &) {
            if (self)
                self->m_state.editAssignment(index, assignment, ResourceColumn::Resource, text);
        },
        {}, QString::fromStdString(a.resourcedescription()), options, nullptr, {}, parent);
}

QWidget *BuildTaskRow::unitCell(int assignment, QWidget *parent)
{
    const int index = m_index;
    const ActionAssignment &a = m_state.rows().at(std::size_t(index)).task.actionassignments(assignment);
    // The namespace is spelled out because the member function of the same name would hide the
    // free one.
    const UnitCell shown = actions::unitCell(a, m_state.units());
    if (shown.fixedHour) {
        auto *label = new QLabel(QStringLiteral("Hour"), parent);
        label->setContentsMargins(8, 0, 0, 0);
        return label;
    }
    std::vector<miravolt_api::CodeListItem> items;
    // Without a list of units the combo box is still built, only with no items to choose from.
    if (m_state.units())
        items.assign(m_state.units()->items().begin(), m_state.units()->items().end());
    std::optional<miravolt_api::CodeListItem> value;
    // The position counts in the state's unit list, which items copies in the same order. The
    // value is copied out now, because items is moved into the combo box below.
    if (shown.selected)
        value = items[*shown.selected];
    form::ComboBoxOptions options;
    options.hint = QStringLiteral("Select");
    options.inlineStyle = true;
    options.allowFilter = false;
    options.isReadOnly = m_state.locks().assignmentLocked(a);
    QPointer<BuildTaskRow> self(this);
    using Combo = form::ComboBox<miravolt_api::CodeListItem>;
    Combo::Drawing drawing;
    drawing.itemText = [](const miravolt_api::CodeListItem &item) { return QString::fromStdString(item.description()); };
    // The hint "Select" in mid grey; a chosen unit in the text colour.
    if (!value)
        drawing.closedTextColor = QColor(0x9E, 0x9E, 0x9E);
    auto *combo = new Combo(
        std::move(items),
        [self, index, assignment](std::optional<miravolt_api::CodeListItem> item) {
            // An empty choice is ignored, so the assignment keeps the unit it has.
            if (!self || !item)
                return;
            self->m_state.chooseUnit(index, assignment, item->codeid());
            // Focus is dropped only when it lies inside this row, so an editor elsewhere keeps it.
            if (QWidget *focused = QApplication::focusWidget(); focused && self->isAncestorOf(focused))
                focused->clearFocus();
        },
        value, options, drawing, parent);
    return combo;
}

void BuildTaskRow::openMenu()
{
    // The button is disabled under this lock, but the method is public and can be called without
    // it.
    if (m_kind != Kind::Task || m_state.locks().tasksLocked())
        return;
    // Opening again replaces a menu that is still open, so there is one at a time.
    closeMenu();
    const int index = m_index;
    const int rowId = m_rowId;
    EstimatesAndCostsState *state = &m_state;
    QPointer<BuildTaskRow> self(this);
    std::vector<TaskMenu::Entry> entries;
    // The coroutine starts at once and its task is not awaited; it runs on by itself after this
    // handler returns, while the user is in the resource browser.
    entries.push_back({QStringLiteral("New Resource"), named("add"), [self] {
                           if (!self)
                               return;
                           self->closeMenu();
                           self->newResource();
                       }});
    entries.push_back({QStringLiteral("New Ad Hoc Resource"), named("add"), [self, state, index] {
                           // A task or resource without a description: nothing, the menu stays.
                           if (!self || !state->mayAddResource(index))
                               return;
                           self->closeMenu();
                           self->later([state, index] { state->createAdHocAssignment(index); });
                       }});
    if (m_state.isAction()) {
        // Makes two entries, first the rates alone and then the rates with the quantity; they
        // exist for actions only.
        for (const bool withQuantity : {false, true})
            entries.push_back({withQuantity ? QStringLiteral("Copy Rates and Quantity to Actual")
                                            : QStringLiteral("Copy Rates to Actual"),
                               doubleArrow, [self, state, index, withQuantity] {
                                   if (!self)
                                       return;
                                   self->closeMenu();
                                   self->later([state, index, withQuantity] { state->copyRatesToActual(index, withQuantity); });
                               }});
    }
    // Wraps the steps that need no check of their own: do nothing if the row is gone, close the
    // menu, then queue the step, which may delete this row.
    const auto rowStep = [self](std::function<void()> step) {
        return [self, step] {
            if (!self)
                return;
            self->closeMenu();
            self->later(step);
        };
    };
    entries.push_back({QStringLiteral("Move Task Up"), named("arrow_upward"), rowStep([state, index] { state->moveTaskUp(index); })});
    entries.push_back({QStringLiteral("Move Task Down"), named("arrow_downward"),
                       rowStep([state, index] { state->moveTaskDown(index); })});
    entries.push_back({QStringLiteral("Delete Task"), named("delete_forever"),
                       rowStep([state, index] { state->deleteTaskRow(index); })});
    (void)rowId;
    m_menu = new TaskMenu(std::move(entries), this);
    // The menu opens at the second cell of the line; if there is no widget there, at the row
    // itself.
    QWidget *anchor = m_line && m_line->grid() ? m_line->grid()->cellWidget(0, 1) : nullptr;
    m_menu->popUp(anchor ? anchor : this);
}

void BuildTaskRow::closeMenu()
{
    if (m_menu) {
        m_menu->close();
        // The entries call closeMenu() from inside the menu, so it has to live until their code
        // has returned; a plain delete would free it under them.
        m_menu->deleteLater();
        m_menu = nullptr;
    }
}

// Lets the user pick a resource and adds it to the task. What is needed after the wait is copied
// into locals first, since this row may be deleted while the browser is open.
QCoro::Task<void> BuildTaskRow::newResource()
{
    QPointer<BuildTaskRow> self(this);
    EstimatesAndCostsState *state = &m_state;
    const int index = m_index;
    const int rowId = m_rowId;
    if (!state->mayAddResource(index))
        co_return;
    form::HierarchyBrowserRequest request{.context = this,
                                          .rootKey = meta::objectKeyFor(miravolt_api::ObjectType_Resource, {.id = 0}),
                                          .value = meta::objectKeyFor(miravolt_api::ObjectType_Resource, {.id = 0}),
                                          .caption = QStringLiteral("Assign a resource")};
    const std::optional<form::HierarchySelection> chosen = co_await form::showHierarchyBrowser(std::move(request));
    // Covers both a row that has gone and a browser closed without a choice.
    if (!self || !chosen)
        co_return;
    // The browser starts from the key with id 0, which is no resource to assign: choosing it leads
    // to the message below. The new assignment is placed by row id, as the task's position may
    // have changed during the wait.
    if (chosen->header.objectkey().int32value() > 0) {
        co_await state->createAssignment(rowId, chosen->header);
        co_return;
    }
    widgets::MessageDialogOptions options;
    options.actions = {{QStringLiteral("Ok"), {}}};
    // Using this row as the parent is right here, because it was checked after the last wait.
    co_await widgets::displayOptions(this, validationErrorText, std::move(options));
}

} // namespace actions

#include "moc_build_task_row.cpp"
