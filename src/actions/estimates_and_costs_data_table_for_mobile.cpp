/*
 * Shows the tasks and their assignments as a read-only table with three columns, drawn by one of
 * two table widgets. A setting read once at construction picks the widget, which is made on the
 * first build and given new options on later ones. The rows and totals come from the state object,
 * whose change signal runs the build again. A note floats over the lower right corner and is
 * placed again after builds, resizes, shows and changes of the device width.
 */
#include "actions/estimates_and_costs_data_table_for_mobile.h"

#include "actions/estimates_and_costs_mobile_state.h"

#include "form/text_field_cell.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "shell/views/device_scaffold.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace actions {

using lists::datatable::CustomDataTable;
using lists::datatable::CustomDataTableOptions;
using lists::datatable::SFDataGridTable;
using lists::datatable::SFDataGridTableOptions;
using lists::datatable::TableCell;
using lists::datatable::TableColumnBuilder;

namespace {
// Used by both tables; the cost headers hold two lines, the caption and the total.
constexpr int headerHeight = 60;
}

// The choice between the resizable and the plain table is fixed here. A later change of the
// setting does not reach this widget, so one instance makes just one of the two.
EstimatesAndCostsDataTableForMobile::EstimatesAndCostsDataTableForMobile(
    std::shared_ptr<meta::RecordController> controller, QWidget *parent)
    : QWidget(parent), m_state(new EstimatesAndCostsMobileState(std::move(controller), this)),
      m_resizable(meta::getSetting(&meta::showResizableColumnsDatatable).value_or(false))
{
    setObjectName(QStringLiteral("EstimatesAndCostsDataTableForMobile"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The note is a child outside the layout, so it takes no room from the table and placeNote has
    // to position it.
    m_note = new QLabel(QStringLiteral("Expand your screen to edit your fields"), this);
    m_note->setObjectName(QStringLiteral("ExpandScreenNote"));
    m_note->setStyleSheet(QStringLiteral("background: white; border-radius: 10px; padding: 8px;"));
    m_note->hide();
    connect(m_state, &EstimatesAndCostsMobileState::changed, this, &EstimatesAndCostsDataTableForMobile::build);
    connect(&widgets::deviceWidth(), &widgets::DeviceWidthValue::changed, this,
            &EstimatesAndCostsDataTableForMobile::placeNote);
    // F5 reads the tasks again from a reloading record, as the lists refresh.
    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    // F5 works while the focus is in this widget or one of its children, so it does not take the
    // key from the rest of the window.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, m_state, &EstimatesAndCostsMobileState::refresh);
    // The state has loaded in its own constructor, before the signal was connected, so the first
    // table has to be built here.
    build();
}

bool EstimatesAndCostsDataTableForMobile::isNarrowDeviceWithDesktopLayoutEnabled() const
{
    return meta::getSetting(&meta::enableDesktopLayout).value_or(false) && shell::DeviceScaffold::of(this) &&
           widgets::deviceWidth().value() == widgets::DeviceWidth::Narrow;
}

// The cell builders read the state's lines when they are called, while the totals are put into the
// header text now. New totals therefore show only after another build.
std::vector<TableColumnBuilder> EstimatesAndCostsDataTableForMobile::columns() const
{
    const Qt::Alignment headerAlignment = (m_resizable ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    const auto header = [&](QString text) {
        TableCell cell(std::move(text));
        cell.alignment = headerAlignment;
        return cell;
    };
    // The builders outlive this call, so they capture the state pointer and not the local
    // reference to anything here.
    const EstimatesAndCostsMobileState *state = m_state;
    std::vector<TableColumnBuilder> columns(3);
    columns[0].header = header(QStringLiteral("Tasks and Resources"));
    columns[0].columnName = QStringLiteral("Tasks and Resources");
    columns[0].cellBuilder = [state](int item, bool) {
        const ActionCostLine &line = state->lines().at(std::size_t(item));
        // Assignments are set in by four blanks and drawn lighter, which tells them from the task
        // above them.
        TableCell cell(line.isTask() ? line.description() : QStringLiteral("    ") + line.description());
        cell.fontWeight = line.isTask() ? 600 : 400;
        return cell;
    };
    // The totals stand in the headers, below their captions.
    columns[1].header = header(QStringLiteral("Estimated ($)\n") + m_state->estimatedTotal());
    columns[1].columnName = QStringLiteral("Estimated ($)");
    columns[2].header = header(QStringLiteral("Actual ($)\n") + m_state->actualTotal());
    columns[2].columnName = QStringLiteral("Actual ($)");
    for (int c = 1; c <= 2; ++c) {
        // Column 1 is the estimate and column 2 the actual cost; the flag is captured by value, so
        // each builder keeps its own.
        const bool estimate = c == 1;
        columns[std::size_t(c)].columnWidth = 140;
        columns[std::size_t(c)].cellBuilder = [state, estimate](int item, bool) {
            const ActionCostLine &line = state->lines().at(std::size_t(item));
            TableCell cell(estimate ? line.estimated() : line.actual());
            cell.alignment = Qt::AlignRight | Qt::AlignVCenter;
            cell.fontWeight = line.isTask() ? 600 : 400;
            return cell;
        };
    }
    return columns;
}

void EstimatesAndCostsDataTableForMobile::build()
{
    // The colour is read on every build, so it follows the theme of that moment.
    const QColor taskColor = widgets::MiravoltTheme::of(this).actionTaskRowColor();
    const EstimatesAndCostsMobileState *state = m_state;
    const auto rowStyle = [state, taskColor](int item) -> std::optional<lists::datatable::RowStyle> {
        // An index outside the lines gets no style of its own, as does an assignment.
        if (item >= 0 && item < state->tableLength() && state->lines()[std::size_t(item)].isTask())
            return lists::datatable::RowStyle{taskColor};
        return std::nullopt;
    };
    const auto tapped = [state](int item) { state->navigateToTaskOrResource(item); };
    if (m_resizable) {
        SFDataGridTableOptions options;
        options.columns = columns();
        options.rowCount = m_state->tableLength();
        options.headerRowHeight = headerHeight;
        options.allowColumnsResizing = true;
        options.rowStyle = rowStyle;
        options.onRowSelected = tapped;
        options.leftAlignedHeaders = true;
        // An existing table gets new options instead of being replaced, so it is added to the
        // layout once.
        if (m_grid)
            m_grid->setOptions(std::move(options));
        else
            layout()->addWidget(m_grid = new SFDataGridTable(std::move(options), this));
    } else {
        CustomDataTableOptions options;
        options.columns = columns();
        options.rowCount = m_state->tableLength();
        options.headingRowHeight = headerHeight;
        // Both cost columns keep the same 140 that columns() gives them as their width.
        options.fixedColumn = lists::datatable::FixedColumn{{1, 2}, 140};
        options.rowStyle = rowStyle;
        options.onRowSelected = tapped;
        options.rightAlignedHeadings = true;
        if (m_plain)
            m_plain->setOptions(std::move(options));
        else
            layout()->addWidget(m_plain = new CustomDataTable(std::move(options), this));
    }
    // A table just made lies above the older note, so the note has to be raised again.
    placeNote();
}

void EstimatesAndCostsDataTableForMobile::placeNote()
{
    const bool shown = isNarrowDeviceWithDesktopLayoutEnabled();
    m_note->setVisible(shown);
    if (!shown)
        return;
    // The size must be settled before the position is worked out from it. In a view of 400 by 600
    // a note of 250 by 30 goes to 140, 560, which leaves 10 pixels to the right and below.
    m_note->adjustSize();
    m_note->move(width() - m_note->width() - 10, height() - m_note->height() - 10);
    m_note->raise();
}

void EstimatesAndCostsDataTableForMobile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNote();
}

void EstimatesAndCostsDataTableForMobile::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The view may be put into its scaffold after it was made, so the condition is checked again
    // when it is shown.
    placeNote();
}

} // namespace actions

#include "moc_estimates_and_costs_data_table_for_mobile.cpp"
