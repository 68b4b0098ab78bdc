/*
 * Shows one loaded page of records as a grid whose column widths the user can drag. applyWidths
 * picks each width from a dragged width stored by title, a cached measurement or a fresh
 * measurement of title and cells, and onSectionResized stores what the user drags. Ticked rows
 * live in the selection controller: restoreSelection copies them to the grid and
 * onGridSelectionChanged carries grid changes back, with m_syncing keeping the two from answering
 * each other. m_adjusting likewise separates widths set by code from the user's. In the simple
 * form a second view over the same model and selection covers the first columns, and layoutFrozen
 * must run after widths or size change.
 */
#include "lists/record_data_table_with_resizable_columns.h"

#include "api/session/version_gates.h"
#include "lists/hoverable_data_cell.h"
#include "lists/material_data_table.h"
#include "lists/multiple_selection_controller.h"
#include "meta/runtime/async.h"
#include "meta/runtime/clock.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>

#include <cmath>
#include <limits>
#include <set>

namespace lists {

namespace {

// Marks a title without a dragged width. It has to be tested with std::isnan, as NaN compares
// unequal even to itself.
constexpr double noWidth = std::numeric_limits<double>::quiet_NaN();

// The header's painting and its click handler both ask this, so the select-all box is drawn over
// the same columns whose header takes the tap.
bool headsSelectAll(LeadingColumn column)
{
    return column == LeadingColumn::CheckBox || column == LeadingColumn::DoneIcon;
}

// Width of what a leading cell draws, before sizedColumnWidth adds its 8 and applies the bounds. A
// multi-select DoneIcon column holds box, gap and icon: 22 + 4 + 18 = 44, so 52 before clamping.
int leadingContentWidth(LeadingColumn column, bool multiSelect)
{
    switch (column) {
    case LeadingColumn::CheckBox:
        return 22;
    case LeadingColumn::DoneIcon:
        return multiSelect ? 22 + 4 + 18 : 18;
    case LeadingColumn::Stash:
    case LeadingColumn::Valuation:
        return 18;
    }
    return 18;
}

} // namespace

int sizedColumnWidth(const QString &title, const std::vector<QString> &cells, WidthBounds bounds, bool leading,
                     int leadingContent)
{
    int widest = leadingContent;
    if (!leading) {
        QFont font;
        font.setPixelSize(17);
        font.setWeight(QFont::Black);
        const QFontMetrics metrics(font);
        widest = metrics.horizontalAdvance(title);
        // Each distinct text is measured once, and none once the column is at its widest.
        QSet<QString> measured;
        for (const QString &cell : cells) {
            // The 8 is the padding added at the end. With a maximum of 200 the loop stops at a
            // text of 192, since wider cells would be clamped to 200 anyway.
            if (widest + 8 >= bounds.maximum)
                break;
            if (cell.isEmpty() || measured.contains(cell))
                continue;
            measured.insert(cell);
            widest = std::max(widest, metrics.horizontalAdvance(cell));
        }
    }
    return std::clamp(widest + 8, bounds.minimum, bounds.maximum);
}

namespace {

// The header's own type: 15 pixels, bold in the simple form.
QFont headerFont(const QFont &base, bool simple)
{
    // Painting and measuring both take their font from here. If they differed, the room computed
    // by headerTitleRoom would no longer fit the words paintSection draws.
    QFont font = base;
    font.setPixelSize(15);
    font.setWeight(simple ? QFont::Bold : QFont::DemiBold);
    return font;
}

// The room the header needs so that no word of its title is cut: the widest word (the title
// wraps onto a second line between words), 4 either side and the sort arrow's 24 when shown.
int headerTitleRoom(const QString &title, const QFont &font, bool showSort)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    // With words 45 and 62 wide and the sort arrow shown this gives 62 + 8 + 24 + 2 = 96. A title
    // without words still gets 10, or 34 with the arrow.
    return widest + 8 + (showSort ? 24 : 0) + 2;
}

} // namespace

// Headers: the trimmed title, the sort state of the column outside the simple form, and the
// select-all box over the check-box columns.
class RecordDataTableWithResizableColumns::Header final : public QHeaderView {
public:
    explicit Header(RecordDataTableWithResizableColumns *table) : QHeaderView(Qt::Horizontal, table), m_table(table)
    {
        // A header made by hand is not clickable by default, and without this sectionClicked is
        // not emitted, so neither sorting nor select-all would react to taps.
        setSectionsClickable(true);
        setHighlightSections(false);
    }

protected:
    // Sort state, selection state and colours are read anew at each paint and nothing is kept in
    // the header. Code that changes one of them therefore has to call update() on the header's
    // viewport to make it visible.
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        const RecordGridModel *model = m_table->gridModel();
        if (!model)
            return;
        // Pen and font are changed below, so each way out after this point, including the early
        // return for leading columns, has to call restore().
        painter->save();
        const bool simple = model->options().simple;
        const bool dark = meta::getSetting(&meta::turnOnDarkMode).value_or(false);
        // fromRgba keeps the alpha byte, which fromRgb would ignore: 0x73000000 is a translucent
        // black, not a solid one.
        painter->fillRect(rect, simple ? QColor::fromRgba(dark ? 0x73000000 : 0xFFF2F2F2)
                                       : QColor::fromRgba(dark ? 0xFF303030 : 0xFFFFFFFF));
        painter->setPen(QColor::fromRgba(0xFFE0E0E0));
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        if (!simple)
            painter->drawLine(rect.topRight(), rect.bottomRight());
        const std::optional<int> data = model->dataColumn(logical);
        if (!data) {
            // A column without a data column is a leading one. Leading columns come first in the
            // model, so the section number indexes them directly.
            const LeadingColumn column = model->leadingColumns()[std::size_t(logical)];
            if (headsSelectAll(column) && m_table->multiSelect()) {
                const SelectAllState state = m_table->selectAll();
                const QString name = state == SelectAllState::All    ? QStringLiteral("check_box")
                                     : state == SelectAllState::Some ? QStringLiteral("indeterminate_check_box")
                                                                     : QStringLiteral("check_box_outline_blank");
                painter->drawPixmap(QRect(rect.left() + 11, rect.center().y() - 11, 22, 22),
                                    widgets::glyphPixmap(widgets::materialIcon(name), 22,
                                                         QColor::fromRgba(dark ? 0xFFFFFFFF : 0xDD000000)));
            }
            painter->restore();
            return;
        }
        const QColor grey = simple ? widgets::MiravoltTheme::of(this).newStyledGridHeaderTextColor()
                                   : QColor::fromRgba(dark ? 0x99FFFFFF : 0x73000000);
        const QFont font = headerFont(painter->font(), simple);
        painter->setFont(font);
        painter->setPen(grey);
        const QString title = model->headerData(logical, Qt::Horizontal).toString();
        QRect text = rect.adjusted(4, 0, -4, 0);
        const std::optional<SortParameters> sort =
            model->dataSource() ? model->dataSource()->sortParameters() : std::nullopt;
        const bool showSort = !simple && sort;
        // Keeps the title clear of the sort glyph; headerTitleRoom counts the same 24 when it
        // sizes the column.
        if (showSort)
            text.setRight(text.right() - 24);
        const QFontMetrics metrics(font);
        // The title may wrap onto a second line, so it is elided at twice the text width: in a
        // width of 80 it is cut once it is longer than 160 on one line.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                          metrics.elidedText(title, Qt::ElideRight, text.width() * 2));
        if (showSort) {
            const std::string &alias = model->columns()[std::size_t(*data)].alias;
            const bool current = sort->column == alias;
            const QString glyph = !current ? QStringLiteral("swap_vert")
                                  : sort->ascending ? QStringLiteral("arrow_upward")
                                                    : QStringLiteral("arrow_downward");
            const int size = current ? 18 : 23;
            // The glyph follows the title by 4 but stays inside the section. With the left edge at
            // 100, a title of 50 and a right edge at 250 it stands at 158; with the right edge at
            // 150 and a size of 18 it moves back to 132. The title is measured as one line, so a
            // wrapped title tends to push it to the right edge.
            const int x = std::min(rect.left() + 4 + metrics.horizontalAdvance(title) + 4, rect.right() - size);
            painter->drawPixmap(QRect(x, rect.center().y() - size / 2, size, size),
                                widgets::glyphPixmap(widgets::materialIcon(glyph), size, grey));
        }
        painter->restore();
    }

private:
    // Not owned: the table is also the Qt parent, which deletes the header.
    RecordDataTableWithResizableColumns *m_table;
};

// The order of steps matters. The type and the multi-select state come first because leadingFor
// reads them, the leading columns are worked out before the rows move into the model, and the
// model is set before the selection model is connected or widths are applied.
RecordDataTableWithResizableColumns::RecordDataTableWithResizableColumns(ResizableTableOptions options,
                                                                         MultipleSelectionController *selection,
                                                                         QWidget *parent)
    : RecordGridView(parent), m_options(std::move(options)), m_selection(selection)
{
    setObjectName(QStringLiteral("RecordDataTableWithResizableColumns"));
    m_type = m_options.dataSource ? m_options.dataSource->objectType() : miravolt_api::ObjectType_None;
    // A place given in the options is final. One derived from the parent may be too early to be
    // right, so showEvent asks again.
    const GridPlace place = m_options.place ? *m_options.place : gridPlaceOf(parent);
    m_multiSelect = resizableMultiSelect(m_type, place);
    m_header = new Header(this);
    setHorizontalHeader(m_header);
    std::vector<LeadingColumn> leading = leadingFor(m_options.rows);
    auto *model = new RecordGridModel(m_options.dataSource, m_options.columns, leading, std::move(m_options.rows),
                                      {.objectType = m_type, .simple = m_options.simple, .multiSelect = m_multiSelect, .checkBoxInIconColumn = true},
                                      selection, this);
    // The rows were moved into the model. A moved-from vector has unspecified contents, so it is
    // emptied explicitly.
    m_options.rows.clear();
    setGridModel(model);
    const bool resizableMode = meta::getSetting(&meta::showResizableColumnsDatatable).value_or(false);
    setItemDelegate(new HoverableDataCell(
        {.resizableMode = resizableMode, .maxLines = m_options.simple ? 4 : 0}, this));
    setShowGrid(!m_options.simple);
    setGridStyle(Qt::SolidLine);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(m_multiSelect ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    m_header->setFixedHeight(m_options.simple ? 40 : 40);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(m_options.simple ? 40 : 30);
    // emplace leaves an existing key alone, so all leading columns share the one entry under the
    // empty title, and data columns of the same title share theirs.
    for (const LeadingColumn column [[maybe_unused]] : leading)
        m_widths.emplace(std::string(), noWidth);
    for (const GridColumn &column : m_options.columns)
        m_widths.emplace(column.title, noWidth);
    m_widths.emplace(std::string(), noWidth);
    setResizing(true);
    applyWidths();
    connect(m_header, &QHeaderView::sectionResized, this,
            [this](int column, int oldWidth, int newWidth) { onSectionResized(column, oldWidth, newWidth); });
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) {
        const RecordGridModel *m = gridModel();
        if (!m)
            return;
        if (!m->dataColumn(column)) {
            if (headsSelectAll(m->leadingColumns()[std::size_t(column)]) && m_multiSelect)
                tapSelectAll();
            return;
        }
        tapHeader(column);
    });
    // Belongs to the selection model of the current grid model. installRows connects again
    // whenever it replaces the model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                onGridSelectionChanged(selected, deselected);
            });
    if (m_selection)
        connect(m_selection, &MultipleSelectionController::changed, this, [this] { onControllerChanged(); });
    if (m_options.simple) {
        // An inspection list keeps three columns in place and other lists one, leading columns
        // included, but no more than the model has.
        m_frozenCount = std::min(m_type == miravolt_api::ObjectType_Inspection ? 3 : 1, model->columnCount());
        m_frozen = new QTableView(this);
        m_frozen->setObjectName(QStringLiteral("frozenColumns"));
        m_frozen->setModel(model);
        // Has to follow setModel, which gives the view a selection model of its own. Sharing the
        // table's one makes a selected row look selected in both views.
        m_frozen->setSelectionModel(selectionModel());
        m_frozen->setItemDelegate(itemDelegate());
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->verticalHeader()->hide();
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setShowGrid(false);
        m_frozen->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
        // Must equal the simple form's row height set on the table above, or the rows of the two
        // views drift apart while scrolling.
        m_frozen->verticalHeader()->setDefaultSectionSize(40);
        m_frozen->horizontalHeader()->setFixedHeight(m_header->height());
        m_frozen->horizontalHeader()->setSectionsClickable(false);
        // The frozen view lies over the table and receives the clicks there itself, so they are
        // passed on to the table's tapCell.
        connect(m_frozen, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { tapCell(index); });
        // The frozen view has no visible scroll bars and follows the table's vertical position; it
        // keeps still horizontally.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(), &QScrollBar::setValue);
        layoutFrozen();
        m_frozen->show();
    }
    restoreSelection();
}

// Takes the rows as an argument because it runs before they are in a model. m_type and
// m_multiSelect must be up to date, as both go into the choice of columns.
std::vector<LeadingColumn> RecordDataTableWithResizableColumns::leadingFor(const std::vector<GridRow> &rows) const
{
    bool done = false;
    if (m_options.dataSource)
        for (const miravolt_api::RecordColumn &column : m_options.dataSource->recordSet().columns())
            done = done || column.alias() == "__DONE";
    bool stash = false;
    // One row whose first cell has a timestamp key is enough to count as stash rows, so the search
    // stops there. Rows without cells are skipped.
    for (const GridRow &row : rows)
        if (!row.empty() && row.front().objectKey.key_value_case() == miravolt_api::ObjectKey::kTimestampValue) {
            stash = true;
            break;
        }
    return resizableLeadingColumns({.type = m_type,
                                    .hasDoneColumn = done,
                                    .api4112OrNewer = !api::olderThanApiVersion("4.1.12"),
                                    .multiSelect = m_multiSelect,
                                    .hasStashRows = stash,
                                    .hasRows = !rows.empty()});
}

// Empty for a leading column. The result is also the key of m_widths, so two data columns with one
// title share a stored width.
std::string RecordDataTableWithResizableColumns::titleOf(int column) const
{
    const std::optional<int> data = gridModel() ? gridModel()->dataColumn(column) : std::nullopt;
    return data ? gridModel()->columns()[std::size_t(*data)].title : std::string();
}

WidthBounds RecordDataTableWithResizableColumns::bounds(int column) const
{
    const RecordGridModel *model = gridModel();
    if (model && !model->dataColumn(column) && column >= 0 && column < int(model->leadingColumns().size()))
        return leadingColumnBounds(model->leadingColumns()[std::size_t(column)]);
    return dataColumnBounds(titleOf(column));
}

// A data column takes the first of these that exists: the width stored for its title, the width
// cached in m_sizedDataWidths, a new measurement of its cells. Leading columns get the width of
// their kind. keepDataWidths keeps the cache, which saves reading the cells again, unless the
// number of data columns has changed.
void RecordDataTableWithResizableColumns::applyWidths(bool keepDataWidths)
{
    RecordGridModel *model = gridModel();
    if (!model)
        return;
    // resizeSection emits sectionResized at once. Without the flag onSectionResized would store
    // each computed width as if the user had dragged it, and later rows could no longer change it.
    m_adjusting = true;
    if (!keepDataWidths || m_sizedDataWidths.size() != model->columns().size())
        m_sizedDataWidths.assign(model->columns().size(), -1);
    // A cached width of -1 means not measured yet.
    for (int column = 0; column < model->columnCount(); ++column) {
        const auto stored = m_widths.find(titleOf(column));
        const std::optional<int> data = model->dataColumn(column);
        int width = 0;
        if (stored != m_widths.end() && !std::isnan(stored->second) && data) {
            width = int(stored->second);
        } else if (!data) {
            const LeadingColumn leading = model->leadingColumns()[std::size_t(column)];
            width = sizedColumnWidth({}, {}, leadingColumnBounds(leading), true, leadingContentWidth(leading, m_multiSelect));
        } else if (int &sized = m_sizedDataWidths[std::size_t(*data)]; sized >= 0) {
            width = sized;
        } else {
            std::vector<QString> cells;
            cells.reserve(std::size_t(model->rowCount()));
            for (int row = 0; row < model->rowCount(); ++row)
                cells.push_back(model->index(row, column).data().toString());
            const QString title = QString::fromStdString(titleOf(column)).trimmed();
            width = sizedColumnWidth(title, cells, bounds(column), false, 0);
            // Without rows to widen it, the header's own words and sort arrow still fit.
            const bool showSort = !model->options().simple && model->dataSource() &&
                                  model->dataSource()->sortParameters().has_value();
            const int room = headerTitleRoom(model->headerData(column, Qt::Horizontal).toString(),
                                             headerFont(m_header->font(), model->options().simple), showSort);
            // Widens the column to its header's room, yet not past the maximum: a measured 60 with
            // room 96 becomes 96 under a maximum of 300 and 80 under a maximum of 80. A maximum of
            // 0 or less leaves the room uncapped.
            width = std::max(width, bounds(column).maximum > 0 ? std::min(room, bounds(column).maximum) : room);
            // sized refers into m_sizedDataWidths, so this fills the cache that applyWidths(true)
            // reads.
            sized = width;
        }
        m_header->resizeSection(column, width);
    }
    m_adjusting = false;
    // Comes last because it shares out what the final widths of the other columns leave.
    fillNotesColumn();
}

// In the simple form with rows and at most six data columns, the first data column whose title
// contains "Notes" takes the rest of the viewport. The other columns, leading ones and a second
// "Notes" included, keep their widths.
void RecordDataTableWithResizableColumns::fillNotesColumn()
{
    RecordGridModel *model = gridModel();
    if (!model || !m_options.simple || model->columns().size() > 6 || model->rowCount() == 0)
        return;
    int notes = -1;
    int others = 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (notes < 0 && model->dataColumn(column) && titleOf(column).find("Notes") != std::string::npos)
            notes = column;
        else
            others += m_header->sectionSize(column);
    }
    if (notes < 0)
        return;
    m_adjusting = true;
    // With a viewport of 900 and 620 for the others the column gets 280. With 850 for the others
    // and a minimum of 100 it gets 100 and the grid scrolls sideways. The column's maximum is not
    // applied, and a stored width is overridden.
    m_header->resizeSection(notes, std::max(bounds(notes).minimum, viewport()->width() - others));
    m_adjusting = false;
}

// Handles drags by the user; m_adjusting filters out widths set by code. With bounds 50 to 300 a
// drag to 340 is set back to 300, and 300 is what is stored.
void RecordDataTableWithResizableColumns::onSectionResized(int column, int, int newWidth)
{
    if (m_adjusting)
        return;
    const WidthBounds b = bounds(column);
    const int width = std::clamp(newWidth, b.minimum, b.maximum);
    if (width != newWidth) {
        // The correction emits sectionResized again, which would re-enter this method without the
        // flag.
        m_adjusting = true;
        m_header->resizeSection(column, width);
        m_adjusting = false;
    }
    m_widths[titleOf(column)] = width;
    layoutFrozen();
}

void RecordDataTableWithResizableColumns::setResizing(bool allowed)
{
    m_resizingAllowed = allowed;
    // Fixed stops the user's dragging only; resizeSection from code still works, so applyWidths
    // needs no unlocking.
    m_header->setSectionResizeMode(allowed ? QHeaderView::Interactive : QHeaderView::Fixed);
    m_header->viewport()->update();
}

// Does not sort itself: it hands the new parameters to onSort. The simple form and columns with a
// blank title do not react. Dragging is locked for four seconds after a tap, even when no sort can
// be asked for.
void RecordDataTableWithResizableColumns::tapHeader(int column)
{
    RecordGridModel *model = gridModel();
    if (!model || m_options.simple)
        return;
    const std::optional<int> data = model->dataColumn(column);
    if (!data || QString::fromStdString(model->columns()[std::size_t(*data)].title).trimmed().isEmpty())
        return;
    setResizing(false);
    // The table may be destroyed within the four seconds; the QPointer is then null and the
    // callback does nothing.
    QPointer<RecordDataTableWithResizableColumns> self(this);
    meta::runAfter(std::chrono::seconds(4), this, [self] {
        if (self)
            self->setResizing(true);
    });
    const std::optional<SortParameters> current =
        model->dataSource() ? model->dataSource()->sortParameters() : std::nullopt;
    if (!current || !m_options.onSort)
        return;
    // The sort looks columns up by alias, not by caption.
    const std::string &alias = model->columns()[std::size_t(*data)].alias;
    // A tap on the sorted column reverses its order, a tap on another column moves the sort there.
    m_options.onSort(current->column == alias ? current->toggleSortOrder() : current->changeColumn(alias));
}

// Judges the rows of this grid alone; rows that yield no selection arguments are left out of the
// count. Without a model or a controller the answer is None.
SelectAllState RecordDataTableWithResizableColumns::selectAll() const
{
    const RecordGridModel *model = gridModel();
    if (!model || !m_selection)
        return SelectAllState::None;
    std::vector<miravolt_api::ObjectKey> keys;
    for (int row = 0; row < model->rowCount(); ++row)
        if (const CellValue *cell = model->rowValue(row))
            if (const std::optional<SelectionArguments> arguments = selectionArgumentsOf(*cell, m_type))
                keys.push_back(arguments->heldKey());
    return selectAllState(keys, *m_selection);
}

void RecordDataTableWithResizableColumns::tapSelectAll()
{
    RecordGridModel *model = gridModel();
    if (!model || !m_selection)
        return;
    // Decided once before the loop, since each added key changes what selectAll answers. With 3 of
    // 10 rows ticked the tap ticks all ten; the next tap unticks them.
    const bool selecting = selectAll() != SelectAllState::All;
    m_selection->setListContext(listContext());
    for (int row = 0; row < model->rowCount(); ++row)
        if (const CellValue *cell = model->rowValue(row))
            if (const std::optional<SelectionArguments> arguments = selectionArgumentsOf(*cell, m_type))
                m_selection->addRemoveObjectKeysOnSelection(arguments->key, arguments->key2, selecting);
    restoreSelection();
    m_header->viewport()->update();
}

void RecordDataTableWithResizableColumns::toggleRow(int)
{
    // The tap has changed the grid's row selection already, which ticks the row.
    restoreSelection();
}

void RecordDataTableWithResizableColumns::setRows(std::vector<GridRow> rows, RecordGridModel::RowChange change)
{
    // Widths are measured from the installed rows, and the frozen view copies the finished widths,
    // so these four steps keep this order.
    installRows(std::move(rows), change);
    applyWidths();
    restoreSelection();
    layoutFrozen();
}

// Keeps the model when the leading columns and the multi-select state are unchanged, and otherwise
// builds a new one. Callers still have to apply widths, restore the selection and lay out the
// frozen view.
void RecordDataTableWithResizableColumns::installRows(std::vector<GridRow> rows, RecordGridModel::RowChange change)
{
    RecordGridModel *model = gridModel();
    const std::vector<LeadingColumn> leading = leadingFor(rows);
    if (!model || leading != model->leadingColumns() || model->options().multiSelect != m_multiSelect) {
        // Other leading columns: a model of their own (the widths stay).
        auto *next = new RecordGridModel(m_options.dataSource, m_options.columns, leading, std::move(rows),
                                         {.objectType = m_type, .simple = m_options.simple, .multiSelect = m_multiSelect, .checkBoxInIconColumn = true},
                                         m_selection, this);
        // Fetched before setGridModel, after which selectionModel() answers the new one and the
        // old could no longer be reached.
        QItemSelectionModel *oldSelection = selectionModel();
        setGridModel(next);
        if (m_frozen) {
            m_frozen->setModel(next);
            m_frozen->setSelectionModel(selectionModel());
        }
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection &selected, const QItemSelection &deselected) {
                    onGridSelectionChanged(selected, deselected);
                });
        // Deleted only after both views have moved to the new model and selection. model may be
        // null here, for which delete does nothing.
        delete oldSelection;
        delete model;
    } else {
        model->setRows(std::move(rows), change);
    }
    // The remembered row number referred to the old rows and could name a different record now.
    m_selectedIndex = -1;
}

// Makes the grid show what the model reports as selected, replacing whatever the grid had. With no
// selected rows the empty selection clears it.
void RecordDataTableWithResizableColumns::restoreSelection()
{
    RecordGridModel *model = gridModel();
    if (!model || !selectionModel())
        return;
    // Stops onGridSelectionChanged from writing this copy back to the controller as if the user
    // had tapped the rows.
    m_syncing = true;
    QItemSelection rows;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->isRowSelected(row))
            rows.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
    m_header->viewport()->update();
}

// Carries a user's change of the grid selection to the controller.
void RecordDataTableWithResizableColumns::onGridSelectionChanged(const QItemSelection &selected,
                                                                 const QItemSelection &deselected)
{
    RecordGridModel *model = gridModel();
    if (m_syncing || !m_multiSelect || !model || !m_selection)
        return;
    // Only the rows of this page change in the selection: keys ticked on other pages stay.
    std::set<int> added;
    std::set<int> removed;
    // The selection lists one index per cell, so a row of eight columns appears eight times. The
    // sets reduce that to one entry, as toggling a row twice would undo the tick.
    for (const QModelIndex &index : selected.indexes())
        added.insert(index.row());
    for (const QModelIndex &index : deselected.indexes())
        removed.insert(index.row());
    m_selection->setListContext(listContext());
    for (const int row : added)
        if (!model->isRowSelected(row))
            model->toggleRow(row, listContext());
    for (const int row : removed)
        if (!added.count(row) && model->isRowSelected(row))
            model->toggleRow(row, listContext());
}

void RecordDataTableWithResizableColumns::onControllerChanged()
{
    if (!m_selection)
        return;
    m_header->viewport()->update();
    if (m_selection->selectedObjectKeys().empty() && selectionModel() && selectionModel()->hasSelection()) {
        // Cleared elsewhere: the grid follows after the current frame.
        QPointer<RecordDataTableWithResizableColumns> self(this);
        meta::afterFrame(this, [self] {
            if (self)
                self->restoreSelection();
        });
        return;
    }
    // While restoreSelection is writing to the grid, a change reported by the controller must not
    // start it again.
    if (!m_syncing)
        restoreSelection();
}

// m_selectedIndex holds the row last pressed in single selection, counted from 0, or -1 for none.
// It is not kept in multi-select.
void RecordDataTableWithResizableColumns::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        // A second tap on the one selected row clears it (the header row counts as row 0).
        if (const std::optional<int> row = rowToDeselect(m_selectedIndex, index.row() + 1, m_multiSelect)) {
            if (m_selection && !m_selection->selectedObjectKeys().empty())
                m_selection->clearListOnDispose();
            m_syncing = true;
            selectionModel()->clearSelection();
            m_syncing = false;
            m_selectedIndex = -1;
            // The base class is not called, because its handling of the press would select the row
            // again.
            return;
        }
        if (!m_multiSelect)
            m_selectedIndex = index.row();
    }
    RecordGridView::mousePressEvent(event);
}

void RecordDataTableWithResizableColumns::showEvent(QShowEvent *event)
{
    // A grid made before its list was put in its page learns where it stands when first shown.
    if (!m_placeResolved && !m_options.place) {
        // Set before the work, so the place is looked up once and later shows leave the columns
        // alone.
        m_placeResolved = true;
        const bool multiSelect = resizableMultiSelect(m_type, gridPlaceOf(this));
        if (multiSelect != m_multiSelect) {
            m_multiSelect = multiSelect;
            setSelectionMode(m_multiSelect ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
            // The same rows under other leading columns: moved to their new model, the data
            // columns keeping the widths their cells gave them.
            installRows(gridModel() ? gridModel()->takeRows() : std::vector<GridRow>(), RecordGridModel::RowChange::Replaced);
            applyWidths(true);
            restoreSelection();
            layoutFrozen();
        }
    }
    RecordGridView::showEvent(event);
}

void RecordDataTableWithResizableColumns::resizeEvent(QResizeEvent *event)
{
    // The base class goes first, so that the steps below read the viewport's new size.
    RecordGridView::resizeEvent(event);
    fillNotesColumn();
    layoutFrozen();
}

void RecordDataTableWithResizableColumns::scrollContentsBy(int dx, int dy)
{
    RecordGridView::scrollContentsBy(dx, dy);
    layoutFrozen();
}

// Does nothing in the full form, which has no frozen view, so callers need not check. Hiding is
// applied to each column every time because a new model starts with all of them visible.
void RecordDataTableWithResizableColumns::layoutFrozen()
{
    if (!m_frozen || !gridModel())
        return;
    int width = 0;
    for (int column = 0; column < gridModel()->columnCount(); ++column) {
        const bool frozen = column < m_frozenCount;
        m_frozen->setColumnHidden(column, !frozen);
        if (frozen) {
            m_frozen->setColumnWidth(column, columnWidth(column));
            width += columnWidth(column);
        }
    }
    // As wide as its columns together, for example 52 + 120 + 90 = 262, and tall enough to cover
    // the table's header as well as its rows.
    m_frozen->setGeometry(frameWidth(), frameWidth(), width, viewport()->height() + m_header->height());
}

} // namespace lists

#include "moc_record_data_table_with_resizable_columns.cpp"
