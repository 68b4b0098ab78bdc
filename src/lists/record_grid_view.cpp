/*
 * Connects pointer events on the grid to the model and to record commands. Mouse moves set the
 * model's hovered row, and leaving the viewport clears it. Clicks go through the virtual tapCell,
 * which sorts them into ticking the row, offering valuation tasks or opening a cell. The valuation
 * tasks end in the two free functions, which run a registered command through the current list
 * dependencies. A model has to be set first; until then these events do nothing.
 */
#include "lists/record_grid_view.h"

#include "lists/list_dependencies.h"
#include "widgets/icons/icon_glyphs.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

namespace lists {

namespace {

// Both tasks use this same caller key, so the command that runs is chosen by the name given to
// runRecordCommand, not by this key.
meta::RecordKey transactionCallerKey(const miravolt_api::ObjectKey &key, const std::optional<miravolt_api::ObjectKey> &key2)
{
    return meta::RecordKey(meta::RecordType::Command, key, std::nullopt, key2, "rollback_transactions");
}

} // namespace

void rollbackTransaction(QWidget *context, const miravolt_api::ObjectKey &key,
                         const std::optional<miravolt_api::ObjectKey> &key2)
{
    ListDependencies::current().runRecordCommand(context, "rollback_transactions", "Rollback Transactions",
                                                 transactionCallerKey(key, key2));
}

void addTransactionComments(QWidget *context, const miravolt_api::ObjectKey &key,
                            const std::optional<miravolt_api::ObjectKey> &key2)
{
    ListDependencies::current().runRecordCommand(context, "add_transactions_comment", "Add comment",
                                                 transactionCallerKey(key, key2));
}

RecordGridView::RecordGridView(QWidget *parent) : QTableView(parent)
{
    // Without tracking, Qt reports moves just while a button is held, and the entered signal would
    // not follow a hovering pointer.
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    verticalHeader()->hide();
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractItemView::entered, this, [this](const QModelIndex &index) {
        if (m_model)
            m_model->setHoveredRow(index.isValid() ? std::optional<int>(index.row()) : std::nullopt);
    });
    // The lambda calls the virtual method at click time, so a derived grid's override is used.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { tapCell(index); });
}

void RecordGridView::setGridModel(RecordGridModel *model)
{
    // The view takes no ownership: setModel leaves that with the caller, so the model has to stay
    // alive for as long as it is set here.
    m_model = model;
    setModel(model);
    if (model && model->options().simple)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->setCursor(Qt::ArrowCursor);
}

bool RecordGridView::viewportEvent(QEvent *event)
{
    // The entered signal tells of cells reached, not of the pointer leaving the view, so the last
    // row would stay highlighted without this.
    if (event->type() == QEvent::Leave && m_model)
        m_model->setHoveredRow(std::nullopt);
    return QTableView::viewportEvent(event);
}

void RecordGridView::setRows(std::vector<GridRow> rows, RecordGridModel::RowChange change)
{
    if (m_model)
        m_model->setRows(std::move(rows), change);
}

void RecordGridView::toggleRow(int row)
{
    if (m_model)
        m_model->toggleRow(row, listContext());
}

void RecordGridView::tapCell(const QModelIndex &index)
{
    if (!m_model || !index.isValid())
        return;
    const QVariant leading = index.data(RecordGridModel::LeadingColumnRole);
    if (leading.isValid()) {
        // The cell's check state decides, not its column kind, so an icon column that also holds
        // the check box ticks the row too.
        if (index.data(Qt::CheckStateRole).isValid()) {
            toggleRow(index.row());
            return;
        }
        if (LeadingColumn(leading.toInt()) == LeadingColumn::Valuation) {
            showValuationTasks(index);
            return;
        }
    }
    // Other leading cells, such as a plain icon, stand for the whole row and open its first cell.
    // This is null for a row without cells.
    const CellValue *cell = m_model->rowValue(index.row());
    // A cell that is not a leading one has a data column, so the optional is filled. The row must
    // hold one cell per data column, as the index is not checked here.
    if (!leading.isValid())
        cell = &m_model->rows()[std::size_t(index.row())][std::size_t(*m_model->dataColumn(index.column()))];
    if (cell)
        cell->open(this);
}

void RecordGridView::showValuationTasks(const QModelIndex &index)
{
    const CellValue *cell = m_model->rowValue(index.row());
    if (!cell)
        return;
    // The keys are copied because the menu stays open after this method returns, and a change of
    // rows meanwhile would leave the cell pointer dangling.
    const miravolt_api::ObjectKey key = cell->objectKey;
    const std::optional<miravolt_api::ObjectKey> key2 = cell->objectKey2;
    QPointer<RecordGridView> self(this);
    // A row flagged for the comment button skips the menu and goes straight to the command.
    if (index.data(RecordGridModel::CommentButtonRole).toBool()) {
        addTransactionComments(this, key, key2);
        return;
    }
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("valuationTasks"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *rollback = menu->addAction(
        QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("work")), 18, Qt::black)),
        QStringLiteral("Rollback Transaction"));
    // The menu deletes itself on closing, so the handlers hold it by a guarded pointer that turns
    // null once it is gone. It is tested after the command has run, since that may have outlived
    // the menu.
    QPointer<QMenu> shown(menu);
    // The menu closes whether or not the command is registered.
    connect(rollback, &QAction::triggered, this, [self, shown, key, key2] {
        if (self)
            rollbackTransaction(self, key, key2);
        if (shown)
            shown->close();
    });
    QAction *comment = menu->addAction(
        QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("comment")), 18, Qt::black)),
        QStringLiteral("Add Comment"));
    connect(comment, &QAction::triggered, this, [self, shown, key, key2] {
        if (self)
            addTransactionComments(self, key, key2);
        if (shown)
            shown->close();
    });
    // Listeners receive the menu complete but not yet on screen. The popup call below does not
    // wait for a choice.
    Q_EMIT taskMenuShown(menu);
    // visualRect is in viewport coordinates, so the viewport has to do the mapping; the menu opens
    // under the tapped cell.
    menu->popup(viewport()->mapToGlobal(visualRect(index).bottomLeft()));
}

} // namespace lists

#include "moc_record_grid_view.cpp"
