/*
 * Builds the grid's widgets over one EstimatesAndCostsState and keeps them in step with its
 * signals, at three levels of cost. A change of the row list or the units rebuilds all task rows,
 * a change of one row rebuilds that row, and a change of the record only refreshes computed values
 * in the rows touched. Each path ends by renewing the totals. The "Hide Duration" flag is shared
 * between grids, so a tick in one reaches the others through the flag's own signal.
 */
#include "actions/new_estimates_and_costs_data_table_for_work_station.h"

#include "actions/build_task_row.h"
#include "actions/estimates_and_costs_state.h"

#include "widgets/observable_values.h"
#include "widgets/theme/form_group_colors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace actions {

namespace {

// A band with a background and a line along its bottom.
class Band final : public QWidget {
public:
    Band(QColor background, QColor line, QWidget *parent) : QWidget(parent), m_background(background), m_line(line) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // An invalid colour means no fill: the header band passes QColor() and draws its line
        // only.
        if (m_background.isValid())
            painter.fillRect(rect(), m_background);
        painter.setPen(m_line);
        // The bottom of a QRect is its last pixel row, so in a band 40 high the line is at y = 39.
        painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    }

private:
    QColor m_background;
    QColor m_line;
};

QLabel *totalLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

} // namespace

// The state is a child of this widget and is destroyed with it; the rows hold a reference to it.
NewEstimatesAndCostsDataTableForWorkStation::NewEstimatesAndCostsDataTableForWorkStation(
    std::shared_ptr<meta::RecordController> controller, TaskGridServices services, QWidget *parent)
    : QWidget(parent), m_state(new EstimatesAndCostsState(std::move(controller), std::move(services), this)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("NewEstimatesAndCostsDataTableForWorkStation"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // The line colour is ARGB: alpha 0x42 is 66 of 255, black at about 26 percent. The header's
    // 0x8A below is 138, about 54 percent.
    m_summary = new Band(widgets::getColorForObjectType(QStringLiteral("action_cost_details")),
                         QColor::fromRgba(0x42000000), this);
    m_summary->setObjectName(QStringLiteral("TaskSummary"));
    auto *summary = new QHBoxLayout(m_summary);
    summary->setContentsMargins(12, 4, 12, 4);
    auto *totals = new QVBoxLayout;
    totals->setSpacing(4);
    m_estimated = totalLabel(m_summary, QStringLiteral("EstimatedTotalSummary"));
    m_actual = totalLabel(m_summary, QStringLiteral("ActualTotalSummary"));
    totals->addWidget(m_estimated);
    totals->addWidget(m_actual);
    summary->addLayout(totals, 1);
    m_hideDuration = new QCheckBox(QStringLiteral("Hide Duration"), m_summary);
    m_hideDuration->setObjectName(QStringLiteral("HideDuration"));
    // Set before the connection below, so showing the current value does not write it back to the
    // shared flag.
    m_hideDuration->setChecked(hideDuration().value());
    connect(m_hideDuration, &QCheckBox::toggled, this, [](bool checked) { hideDuration().set(checked); });
    summary->addWidget(m_hideDuration, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_layout->addWidget(m_summary);

    auto *headerBand = new Band(QColor(), QColor::fromRgba(0x8A000000), this);
    auto *headerLayout = new QVBoxLayout(headerBand);
    // The one pixel at the bottom keeps the header row from covering the band's line.
    headerLayout->setContentsMargins(0, 0, 0, 1);
    m_header = new BuildTaskRow(*m_state, BuildTaskRow::Kind::Header, -1, headerBand);
    headerLayout->addWidget(m_header);
    m_layout->addWidget(headerBand);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("TaskRows"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget(m_scroll);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // Rows are inserted ahead of this stretch, so a short list stays at the top: with three rows
    // it is item 3.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(rows);
    m_layout->addWidget(m_scroll, 1);

    connect(m_state, &EstimatesAndCostsState::rowsChanged, this, &NewEstimatesAndCostsDataTableForWorkStation::rebuildRows);
    connect(m_state, &EstimatesAndCostsState::unitsChanged, this, &NewEstimatesAndCostsDataTableForWorkStation::rebuildRows);
    // An index without a built row is skipped, but the totals are renewed all the same.
    connect(m_state, &EstimatesAndCostsState::rowChanged, this, [this](int index) {
        if (index >= 0 && index < int(m_rows.size()))
            m_rows[std::size_t(index)]->rebuild();
        refreshSummary();
    });
    connect(m_state, &EstimatesAndCostsState::recordChanged, this, &NewEstimatesAndCostsDataTableForWorkStation::refreshComputed);
    // Another grid's "Hide Duration" changes the columns of this one.
    connect(&hideDuration(), &widgets::ObservableFlag::changed, this, [this](bool hidden) {
        // For the grid that was clicked the box already has this value, so toggled is not emitted
        // again and the loop from box to flag and back ends here.
        m_hideDuration->setChecked(hidden);
        m_header->rebuild();
        rebuildRows();
    });
    // F5 takes the rows afresh from a reloading record, as the lists refresh.
    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    // F5 acts only while the focus is in this grid or its children, so several grids can each have
    // the shortcut.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, m_state, &EstimatesAndCostsState::refresh);
    rebuildRows();
}

NewEstimatesAndCostsDataTableForWorkStation::~NewEstimatesAndCostsDataTableForWorkStation() = default;

void NewEstimatesAndCostsDataTableForWorkStation::rebuildRows()
{
    // The touched ids are taken and dropped: each row is made afresh below, so none needs a
    // separate refresh of its values.
    m_state->takeTouchedRows();
    // Out of the list first: what their going sets off finds only the rows still there.
    const std::vector<BuildTaskRow *> old = std::exchange(m_rows, {});
    for (BuildTaskRow *row : old)
        delete row;
    // The member is null before the old row is destroyed, so newTaskRow() does not hand out a row
    // that is on its way out.
    delete std::exchange(m_newTask, nullptr);
    const int count = int(m_state->rows().size());
    for (int i = 0; i < count; ++i) {
        auto *row = new BuildTaskRow(*m_state, BuildTaskRow::Kind::Task, i, m_scroll->widget());
        // Deleting the old rows also took them out of the layout, leaving only the stretch, so
        // position i is free for row i.
        m_rowsLayout->insertWidget(i, row);
        m_rows.push_back(row);
    }
    // Its parent is the grid and not the scrolled widget, so it stays in view below the list. With
    // three tasks the rows have indexes 0 to 2 and this one is given 4.
    m_newTask = new BuildTaskRow(*m_state, BuildTaskRow::Kind::NewTask, count + 1, this);
    m_layout->addWidget(m_newTask);
    refreshSummary();
}

void NewEstimatesAndCostsDataTableForWorkStation::refreshSummary()
{
    const TaskSummary summary = m_state->summary();
    m_estimated->setText(summary.estimated);
    m_actual->setText(summary.actual);
    m_actual->setVisible(!summary.actual.isEmpty());
    // The height comes with the summary, as the band holds one line or two depending on whether
    // the actual total is shown.
    m_summary->setFixedHeight(summary.height);
}

void NewEstimatesAndCostsDataTableForWorkStation::refreshComputed()
{
    // Only the rows written since are other than they were.
    for (const int id : m_state->takeTouchedRows()) {
        // Touched rows are known by id, the widgets by position. An id whose position has no built
        // row is passed over.
        const int index = m_state->indexOfRow(id);
        if (index >= 0 && index < int(m_rows.size()))
            m_rows[std::size_t(index)]->refreshComputed();
    }
    refreshSummary();
}

} // namespace actions

#include "moc_new_estimates_and_costs_data_table_for_work_station.cpp"
