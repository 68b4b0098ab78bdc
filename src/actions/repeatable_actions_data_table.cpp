/*
 * Shows the rows of a RepeatSchedulesModel as a table of editable cells and hands user input back
 * to the model. The constructor picks one of two table widgets by a setting; both take the same
 * column builders, so a cell is made the same way in either. A cell's handler queues its edit
 * through later(), and the model's changed signal leads through scheduleRefresh() to one queued
 * refresh(), which passes row count and sort state to the table. Cells capture a row number, not a
 * schedule, so they fit just the order they were built in.
 */
#include "actions/repeatable_actions_data_table.h"

#include "actions/repeat_schedules_model.h"

#include "form/date_inputs.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/horizontal_scrollbar.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "lists/datatable/table_columns.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/values/date_format.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/icons/icon_glyphs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace actions {

using lists::datatable::CustomDataTable;
using lists::datatable::CustomDataTableOptions;
using lists::datatable::SFDataGridTable;
using lists::datatable::SFDataGridTableOptions;
using lists::datatable::TableCell;
using lists::datatable::TableColumnBuilder;
using miravolt_api::ActionScheduleType;

namespace {

// Given to both tables and used again in refresh() for the minimum height, so the two stay in step
// when it changes.
constexpr int scheduleRowHeight = 44;
// Not passed to either table: changing it alters just the minimum height computed in refresh(),
// not the heading itself.
constexpr int scheduleHeadingHeight = 60;

// The order here is the order of the combo box entries. Handlers read the enum from the item data
// and not from the index, so reordering does not change what a pick means.
const std::vector<ActionScheduleType> &scheduleTypes()
{
    static const std::vector<ActionScheduleType> types{miravolt_api::ActionScheduleType_Limited,
                                                       miravolt_api::ActionScheduleType_UnlimitedFromStart,
                                                       miravolt_api::ActionScheduleType_UnlimitedFromCompletion};
    return types;
}

const std::vector<miravolt_api::RepeatCycleUnits> &scheduleUnits()
{
    static const std::vector<miravolt_api::RepeatCycleUnits> units{miravolt_api::Day, miravolt_api::Week,
                                                                  miravolt_api::Month, miravolt_api::Year};
    return units;
}

} // namespace

// The setting is read once, so a later change of it does not switch an existing grid. Both members
// must be set before the body runs: columns() reads m_resizable for the header alignment, and the
// options ask the model for its row count.
RepeatableActionsDataTable::RepeatableActionsDataTable(std::shared_ptr<meta::RecordController> controller,
                                                       QWidget *parent)
    : QWidget(parent), m_model(std::make_unique<RepeatSchedulesModel>(std::move(controller))),
      m_resizable(meta::getSetting(&meta::showResizableColumnsDatatable).value_or(false))
{
    setObjectName(QStringLiteral("RepeatableActionsDataTable"));
    setFocusPolicy(Qt::ClickFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_copyUserFields = new QCheckBox(QStringLiteral("Copy User Fields to Succeeding Actions"), this);
    m_copyUserFields->setObjectName(QStringLiteral("CopyRepeatableUF"));
    m_copyDocumentLinks = new QCheckBox(QStringLiteral("Copy Document Links to Succeeding Actions"), this);
    m_copyDocumentLinks->setObjectName(QStringLiteral("CopyRepeatableDocs"));
    layout->addWidget(m_copyUserFields);
    layout->addWidget(m_copyDocumentLinks);
    // The clicked signal comes from user input and not from setChecked(), so refresh() can set the
    // boxes from the model without the value coming back as an edit.
    connect(m_copyUserFields, &QCheckBox::clicked, this, [this](bool on) { m_model->setCopyUserFields(on); });
    connect(m_copyDocumentLinks, &QCheckBox::clicked, this, [this](bool on) { m_model->setCopyDocumentLinks(on); });

    // Just one of m_grid and m_plain is set from here on; refresh() uses the null pointer to tell
    // which table it has to update.
    if (m_resizable) {
        SFDataGridTableOptions options;
        options.columns = columns();
        options.rowCount = m_model->rowCount();
        options.leftAlignedHeaders = true;
        options.freezeFooterRow = true;
        options.rowHeight = scheduleRowHeight;
        options.allowColumnsResizing = true;
        options.sortColumnIndex = m_model->sortColumnIndex();
        options.sortAscending = m_model->sortFlag();
        options.showSortArrow = true;
        // The table asks the model whenever it needs the answer, so the selection is kept in one
        // place and needs no copy in the options.
        options.isRowSelected = [this](int row) { return m_model->isRowSelected(row); };
        options.onRowSelected = [this](int row) { later([this, row] { m_model->changeSelectedRow(row); }); };
        layout->addWidget(m_grid = new SFDataGridTable(std::move(options), this), 1);
    } else {
        CustomDataTableOptions options;
        options.columns = columns();
        options.rowCount = m_model->rowCount();
        options.dataRowHeight = scheduleRowHeight;
        options.sortColumnIndex = m_model->sortColumnIndex();
        options.sortAscending = m_model->sortFlag();
        options.isRowSelected = [this](int row) { return m_model->isRowSelected(row); };
        options.onRowSelected = [this](int row) { later([this, row] { m_model->changeSelectedRow(row); }); };
        layout->addWidget(m_plain = new CustomDataTable(std::move(options), this), 1);
    }
    // Connected to scheduleRefresh() and not to refresh(), because the signal can arrive while a
    // cell's own handler is still running, and a direct refresh could delete that cell.
    connect(m_model.get(), &RepeatSchedulesModel::changed, this, &RepeatableActionsDataTable::scheduleRefresh);
    connect(m_model.get(), &RepeatSchedulesModel::sameDayRefused, this, [this](const meta::FailurePtr &error) {
        // The dialog's one action is "Ok".
        QCoro::Task<void> shown = widgets::showError(this, error);
        // The task object is dropped at the end of this lambda, but a QCoro coroutine runs on
        // without it, so the dialog does not depend on this variable.
        Q_UNUSED(shown);
    });
    // The options above already carry rows and sorting; this first call also sets the check boxes
    // and the minimum height.
    refresh();
}

// Defined here, where RepeatSchedulesModel is a complete type; the header just forward-declares
// it, and the unique_ptr needs the full type to delete it.
RepeatableActionsDataTable::~RepeatableActionsDataTable() = default;

void RepeatableActionsDataTable::keyPressEvent(QKeyEvent *event)
{
    // F5 reloads the record, as a pull at the top does.
    if (event->key() == Qt::Key_F5) {
        m_model->reloadRecord();
        return;
    }
    // The base class ignores keys it has no use for, so they go on to the parent widget.
    QWidget::keyPressEvent(event);
}

// Builds the columns for either table. The model's sort() gets the column index the table reports,
// so moving a column here also calls for a look at how the model numbers them.
std::vector<TableColumnBuilder> RepeatableActionsDataTable::columns()
{
    const Qt::Alignment headerAlignment = (m_resizable ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
    const auto column = [&](const char *caption, double width, std::function<QWidget *(int, QWidget *)> build) {
        TableColumnBuilder c;
        c.header = TableCell(caption);
        c.header.alignment = headerAlignment;
        c.columnName = QString::fromUtf8(caption);
        c.columnWidth = width;
        c.rawCell = true;
        // The builder is captured by value because the table calls it long after columns() has
        // returned. The widget is made in a second step, once the table supplies the parent that
        // will own it.
        c.cellBuilder = [build](int row, bool) {
            TableCell cell;
            cell.widget = [build, row](QWidget *parent) { return build(row, parent); };
            return cell;
        };
        c.onSort = [this](int index, bool flag) { later([this, index, flag] { m_model->sort(index, flag); }); };
        return c;
    };
    std::vector<TableColumnBuilder> columns;
    columns.push_back(column("Schedule Type", 210, [this](int row, QWidget *parent) { return typeCell(row, parent); }));
    TableCell footer;
    footer.widget = [this](QWidget *parent) { return newScheduleButton(parent); };
    // Must follow the first push directly, as back() is then the "Schedule Type" column, whose
    // footer holds the button for a new schedule.
    columns.back().footer = footer;
    columns.push_back(column("Unit", 120, [this](int row, QWidget *parent) { return unitCell(row, parent); }));
    columns.push_back(column("Duration", 110, [this](int row, QWidget *parent) { return numberCell(row, false, parent); }));
    columns.push_back(column("Cycles", 110, [this](int row, QWidget *parent) { return numberCell(row, true, parent); }));
    columns.push_back(column("Date of Next Action", 190, [this](int row, QWidget *parent) { return dateCell(row, parent); }));
    TableColumnBuilder remove = column(" ", 24, [this](int row, QWidget *parent) { return deleteCell(row, parent); });
    remove.maxWidth = 24;
    // Clears the handler that the column helper installs, since there is no value to sort by in
    // the column of delete buttons.
    remove.onSort = {};
    columns.push_back(std::move(remove));
    return columns;
}

void RepeatableActionsDataTable::later(std::function<void()> edit)
{
    // Calls queued on the same object run in the order they were queued, and Qt drops those still
    // waiting when the object is destroyed, so an edit never runs on a deleted grid.
    QMetaObject::invokeMethod(this, std::move(edit), Qt::QueuedConnection);
}

// Taking the focus from a number cell makes its line edit emit editingFinished, so typed text that
// differs from the model is queued as an edit of its own. Focus on the grid itself or outside it
// is left alone.
void RepeatableActionsDataTable::unfocus()
{
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused != this && isAncestorOf(focused))
        focused->clearFocus();
}

QWidget *RepeatableActionsDataTable::typeCell(int row, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("ScheduleType_%1").arg(row));
    for (ActionScheduleType type : scheduleTypes())
        box->addItem(getActionScheduleTypeName(type), int(type));
    box->setCurrentText(m_model->typeText(row));
    // The activated signal reports a pick by the user, not a change made by code, so setting the
    // current text above does not start an edit.
    connect(box, &QComboBox::activated, this, [this, box, row](int index) {
        // Read before the edit is queued, because the box may have been replaced by the time the
        // edit runs. Index 1, for example, gives ActionScheduleType_UnlimitedFromStart.
        const auto type = ActionScheduleType(box->itemData(index).toInt());
        later([this, row, type] {
            unfocus();
            m_model->changeSelectedRow(row);
            m_model->setScheduleType(row, type);
        });
    });
    return box;
}

QWidget *RepeatableActionsDataTable::unitCell(int row, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("Unit_%1").arg(row));
    for (miravolt_api::RepeatCycleUnits unit : scheduleUnits())
        box->addItem(repeatCycleUnitName(unit), int(unit));
    // Selects the entry whose text is equal, so unitText() has to use the same words as
    // repeatCycleUnitName(). With no match, the box stays on its first entry.
    box->setCurrentText(m_model->unitText(row));
    connect(box, &QComboBox::activated, this, [this, box, row](int index) {
        const auto unit = miravolt_api::RepeatCycleUnits(box->itemData(index).toInt());
        later([this, row, unit] {
            unfocus();
            m_model->changeSelectedRow(row);
            m_model->setUnit(row, unit);
        });
    });
    return box;
}

// Serves both the Duration and the Cycles column; the flag chooses which getter and setter of the
// model are used and whether the cell can be locked.
QWidget *RepeatableActionsDataTable::numberCell(int row, bool cycles, QWidget *parent)
{
    auto *edit = new QLineEdit(cycles ? m_model->cyclesText(row) : m_model->durationText(row), parent);
    edit->setObjectName(QStringLiteral("%1_%2").arg(cycles ? QStringLiteral("Cycles") : QStringLiteral("Duration")).arg(row));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Limits the characters but not the size: "99999999999" passes here and is refused later by
    // the model's setter as beyond 32 bits. Empty text passes too and counts as 0.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    // Decided when the cell is built. A change of schedule type reaches the cell through the
    // rebuild, not through this widget.
    const bool locked = cycles && m_model->cyclesLocked(row);
    edit->setReadOnly(locked);
    edit->setEnabled(!locked);
    // The connection's context is the grid, so the handler looks at the line edit through a
    // pointer that turns null once the cell is deleted.
    const QPointer<QLineEdit> guard(edit);
    connect(edit, &QLineEdit::editingFinished, this, [this, guard, row, cycles] {
        if (!guard || guard->isReadOnly())
            return;
        const QString text = guard->text();
        const QString shown = cycles ? m_model->cyclesText(row) : m_model->durationText(row);
        // The signal also comes when the user just leaves the cell or presses Return. Without this
        // test, passing through an untouched "3" would select the row and write the record. The
        // texts are compared, not the numbers, so "03" does count as an edit.
        if (text == shown)
            return;
        later([this, row, cycles, text] {
            m_model->changeSelectedRow(row);
            const bool taken = cycles ? m_model->setCyclesText(row, text) : m_model->setDurationText(row, text);
            // A refused number: the cell shows the stored one again.
            if (!taken)
                scheduleRefresh();
        });
    });
    return edit;
}

QWidget *RepeatableActionsDataTable::dateCell(int row, QWidget *parent)
{
    const QDateTime date = m_model->actionDate(row);
    form::SimpleDateInput::Options options;
    options.readOnly = m_model->dateLocked(row);
    options.dateField = false;
    // Taken when the cell is built and combined with the picked day. A schedule at 14:30 for which
    // 5 March is picked becomes 5 March 14:30 local time. An invalid date has no time to keep, so
    // midnight is used.
    const QTime timeOfDay = date.isValid() ? date.time() : QTime(0, 0);
    auto *input = new form::SimpleDateInput(
        date.isValid() ? form::LocalDateTime::fromDateTime(date) : form::LocalDateTime(),
        [this, row, timeOfDay](const form::LocalDateTime &picked) {
            // The day is read in UTC on purpose: converted to local time first, midnight UTC would
            // fall on the previous day west of Greenwich. A pick without a value leaves the
            // schedule as it is.
            const std::optional<QDateTime> utc = picked.utc();
            if (!utc)
                return;
            // The picker answers the day at 00:00 UTC; the schedule keeps its time of day.
            const QDateTime chosen(utc->date(), timeOfDay, Qt::LocalTime);
            later([this, row, chosen] {
                unfocus();
                m_model->setActionDate(row, chosen);
            });
        },
        options, parent);
    input->setObjectName(QStringLiteral("ActionDate_%1").arg(row));
    input->setEnabled(!options.readOnly);
    return input;
}

QWidget *RepeatableActionsDataTable::deleteCell(int row, QWidget *parent)
{
    auto *button = new widgets::IconButton(widgets::materialIcon(QStringLiteral("delete")), QColor(0xE5, 0x39, 0x35),
                                           QStringLiteral("Delete Schedule"),
                                           [this, row] {
                                               // Removing a row moves the following ones up, so the
                                               // cell built for row 3 then stands for what was row
                                               // 4. The refresh has to rebuild the cells before
                                               // their captured numbers fit again.
                                               later([this, row] {
                                                   unfocus();
                                                   m_model->deleteSchedule(row);
                                               });
                                           },
                                           20, parent);
    button->setObjectName(QStringLiteral("DeleteSchedule_%1").arg(row));
    button->setMaximumWidth(24);
    return button;
}

QWidget *RepeatableActionsDataTable::newScheduleButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("NewSchedule"));
    button->setText(QStringLiteral(" New Schedule"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    connect(button, &QToolButton::clicked, this, [this] {
        later([this] {
            unfocus();
            m_model->addSchedule();
        });
    });
    return button;
}

// Merges requests: three changed signals during one edit lead to a single refresh, which runs
// after that edit and sees its final state.
void RepeatableActionsDataTable::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    later([this] {
        // Cleared before refresh() and not after it, so that a change arriving during the refresh
        // queues another one and is not lost.
        m_refreshQueued = false;
        refresh();
    });
}

void RepeatableActionsDataTable::refresh()
{
    m_copyUserFields->setChecked(m_model->copyUserFields());
    m_copyDocumentLinks->setChecked(m_model->copyDocumentLinks());
    if (m_grid) {
        SFDataGridTableOptions options = m_grid->options();
        options.sortColumnIndex = m_model->sortColumnIndex();
        options.sortAscending = m_model->sortFlag();
        // Setting new options is kept for a changed row count or sorting; after an edit of a cell
        // value the refresh() call below is enough.
        if (options.rowCount != m_model->rowCount() || options.sortColumnIndex != m_grid->options().sortColumnIndex ||
            options.sortAscending != m_grid->options().sortAscending) {
            options.rowCount = m_model->rowCount();
            m_grid->setOptions(std::move(options));
        }
        m_grid->refresh();
    } else if (m_plain) {
        CustomDataTableOptions options = m_plain->options();
        options.rowCount = m_model->rowCount();
        options.sortColumnIndex = m_model->sortColumnIndex();
        options.sortAscending = m_model->sortFlag();
        // Done on each refresh, even when rows and sorting are the same, since this is how the
        // plain table learns that cell contents have changed.
        m_plain->setOptions(std::move(options));
        // A new row count gives the table a new scroll frame, which shows only on request.
        if (QWidget *frame = m_plain->scrollbar(); frame && m_plain->isVisible())
            frame->show();
    }
    // The tab lays the grid out by its height: every row, the footer and the scroll bar show.
    QWidget *table = m_grid ? static_cast<QWidget *>(m_grid) : static_cast<QWidget *>(m_plain);
    // The added 1 is the footer row. Three schedules give 60 + 4 * 44 + 24 = 260 pixels, and an
    // empty grid still gets 60 + 44 + 24 = 128.
    table->setMinimumHeight(scheduleHeadingHeight + (m_model->rowCount() + 1) * scheduleRowHeight + 24);
}

} // namespace actions

#include "moc_repeatable_actions_data_table.cpp"
