/*
 * Shows the loaded rows of a record source as a paged grid with a footer below it. A change of
 * page, filter or sort ends in updateDataset(), which works out the row indexes, cuts out the
 * current page, hands its rows to the grid and then brings the footer up to date. Paging past the
 * loaded rows runs loadMore(), a coroutine that appends a server page to the shared source and
 * filters again. The coroutines can outlive the widget, so they hold guarded pointers and test
 * them after a wait before touching members.
 */
#include "lists/object_list_wide_layout.h"

#include "api/session/session_dependencies.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "lists/filtered_list_controller.h"
#include "lists/filtered_list_model_from_data_source.h"
#include "lists/list_dependencies.h"
#include "lists/list_overlay_controls.h"
#include "lists/list_page_markers.h"
#include "lists/material_data_table.h"
#include "lists/record_data_table_with_resizable_columns.h"
#include "lists/multiple_selection_controller.h"
#include "lists/query_filter_editor.h"
#include "lists/refreshable_object_list.h"
#include "lists/sort_list_button.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "meta/settings/notifications.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/values/value.h"
#include "record/object_summary.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/observable_values.h"
#include "widgets/theme/apply_theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdint>
#include <utility>

namespace lists {

namespace {

// True from API 4.3.4 on, that version included. It gates the server paging in loadMore() and the
// list refresh after a sort.
bool api434() { return !api::olderThanApiVersion("4.3.4"); }

// One page of the editor's SQL (`UseFieldNamesInSQL` and `Limit` unset).
QCoro::Task<meta::Result<miravolt_api::FindResult>> runSqlPage(QString sql, int pageNo)
{
    miravolt_api::RunSQLRequest request;
    request.set_sql(sql.toStdString());
    request.set_pageno(pageNo);
    const api::MiravoltApiClient client = api::currentApiClient();
    // The lambda holds the request by reference. That works because the request lives in this
    // coroutine's frame, which stays until the awaited call has finished.
    co_return co_await client.call([&request](const api::Api &api) { return api.view().runSQLForQuery(request); });
}

const QColor enabledIcon = QColor::fromRgba(0xFF000000);

// The disabled-grey of the colour scheme in force.
QColor disabledIcon()
{
    // The top byte is the opacity: 0x1F is 31 of 255, about 12 % white on dark, and 0x42 is 66 of
    // 255, about 26 % black on light. An unset dark mode setting counts as light.
    return QColor::fromRgba(meta::getSetting(&meta::turnOnDarkMode).value_or(false) ? 0x1FFFFFFF : 0x42000000);
}

// Shows the state through the icon's colour alone. The button still sends its clicks, so first(),
// previous(), next() and last() each test for themselves whether there is anywhere to go.
void setPageEnabled(QToolButton *button, const widgets::Glyph &glyph, bool enabled)
{
    // The state last drawn is kept as a property on the button, so the pixmap is drawn again only
    // when it changes. A new button has no such property, which makes the first call draw whatever
    // the state. A switch of dark mode is not noticed here; footerShape() covers it by having the
    // footer remade.
    const QVariant was = button->property("pageEnabled");
    if (was.isValid() && was.toBool() == enabled)
        return;
    button->setIcon(QIcon(widgets::glyphPixmap(glyph, 16, enabled ? enabledIcon : disabledIcon())));
    button->setProperty("pageEnabled", enabled);
}

QToolButton *pageButton(const QString &name, const QString &tooltip, const widgets::Glyph &glyph, bool enabled,
                        QWidget *parent)
{
    auto *button = new QToolButton(parent);
    // footerButton() and updateFooter() look the buttons up by this name, so a renamed button must
    // be renamed there too.
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    setPageEnabled(button, glyph, enabled);
    return button;
}

const widgets::Glyph &firstPageGlyph()
{
    // Made on the first call and kept for the life of the program, so the reference returned stays
    // valid. The three functions below work the same way.
    static const widgets::Glyph glyph = widgets::fontAwesomeGlyph(0xF048);
    return glyph;
}
const widgets::Glyph &previousPageGlyph()
{
    static const widgets::Glyph glyph = widgets::materialIcon(QStringLiteral("chevron_left"));
    return glyph;
}
const widgets::Glyph &nextPageGlyph()
{
    static const widgets::Glyph glyph = widgets::materialIcon(QStringLiteral("chevron_right"));
    return glyph;
}
const widgets::Glyph &lastPageGlyph()
{
    static const widgets::Glyph glyph = widgets::fontAwesomeGlyph(0xF051);
    return glyph;
}

} // namespace

// The column list is read from m_source, not from the moved-out parameter. This relies on m_source
// being declared before m_columns in the class, since members are initialised in that order. The
// filter and the selection are held by guarded pointers and may be null or go away first.
ObjectListWideLayout::ObjectListWideLayout(std::shared_ptr<RecordDataSource> source, FilteredListController *filter,
                                           MultipleSelectionController *selection,
                                           ObjectListWideLayoutOptions options, QWidget *parent)
    : QWidget(parent), m_source(std::move(source)), m_filter(filter), m_selection(selection),
      m_options(std::move(options)), m_layout(new QVBoxLayout(this)), m_columns(gridColumnsOf(*m_source))
{
    setObjectName(QStringLiteral("ObjectListWideLayout"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Connected before the first updateDataset(), so a filter change that arrives at any later
    // time is shown.
    if (m_filter)
        connect(m_filter, &FilteredListController::changed, this, [this] { onFilterChanged(); });
    meta::debugLog().debug("Initial Query : " + m_options.query.toString());
    updateDataset();
    // Put off until after the frame, and done only if the selection controller has no record set
    // by then, so one that was set earlier is kept.
    meta::afterFrame(this, [this] {
        if (MultipleSelectionController *s = this->selection(); s && !s->recordSet()) {
            // This shared pointer points at the record set but shares ownership of the whole data
            // source, so the set stays valid for as long as the selection controller holds it,
            // even after this widget is gone.
            s->setRecordSet(std::shared_ptr<const miravolt_api::RecordSet>(m_source, &m_source->recordSet()));
            s->setListContext(this);
        }
    });
}

MultipleSelectionController *ObjectListWideLayout::selection() const
{
    return m_selection.data();
}

// Worked out afresh on each call from the page, the rows that pass the filter, the loaded rows and
// the record set's own count. The result is a snapshot: after a change of page or rows it has to
// be asked for again.
FooterCounts ObjectListWideLayout::counts() const
{
    const MultipleSelectionController *s = selection();
    return footerCounts(m_page, int(m_rowIndexes.size()), m_source->count(), m_source->recordSet().count(), api434(),
                        s && s->isPaginating());
}

// The page counts from 1 and is not checked against the page count here, so callers bring it into
// range first. Setting the current page again does nothing, which is why callers that need a
// redraw on page 1 call updateDataset() themselves.
void ObjectListWideLayout::setPage(int page)
{
    if (page == m_page)
        return;
    m_page = page;
    updateDataset();
}

// The one place where the visible rows are made. The row indexes come first because the page is
// cut from them, the dataset key comes before the footer because footerShape() contains it, and
// the grid comes before the footer. Without a filter, or with a filter that has no model yet,
// every loaded row is shown.
void ObjectListWideLayout::updateDataset()
{
    m_rowIndexes.clear();
    if (m_filter && m_filter->model()) {
        for (const TrigramIndex::ItemNumber item : m_filter->filtered())
            m_rowIndexes.push_back(int(item));
        // Ascending order is the source's own order, so the list keeps its sort whatever order the
        // filter gives its matches in: 7, 2, 5 becomes 2, 5, 7.
        std::sort(m_rowIndexes.begin(), m_rowIndexes.end());
        meta::consolePrint("filteredListController.fetched()");
    } else {
        for (int row = 0; row < m_source->count(); ++row)
            m_rowIndexes.push_back(row);
    }
    // Within a filter builder page a text filter that matches nothing shows all loaded rows
    // instead of an empty grid. If the source itself is empty, the loop adds nothing and the list
    // stays empty.
    if (m_rowIndexes.empty() && meta::find<FilterBuilderPageMarker>(this))
        for (int row = 0; row < m_source->count(); ++row)
            m_rowIndexes.push_back(row);

    // Valuation transactions keep the server's order: no sort button.
    if (m_filter && m_source->objectType() == miravolt_api::ObjectType_ValuationTransaction)
        m_filter->setResortOnLoad(false);
    m_datasetKey = datasetKey(m_page, m_source->sortParameters());
    // The grid's rows change in place; the footer is made anew.
    std::vector<GridRow> rows = pageRows();
    // Counted before the rows are moved into the grid, since the vector can't be relied on
    // afterwards; the log line below needs the number.
    const std::size_t shown = rows.size();
    if (!m_grid)
        createGrid(std::move(rows));
    else
        m_grid->setRows(std::move(rows), m_sorted ? RecordGridModel::RowChange::Sorted : RecordGridModel::RowChange::Replaced);
    // The flag covers one update only. Left set, a later page change would be announced to the
    // grid as a mere reordering of the same rows.
    m_sorted = false;
    if (!m_options.buildSimpleListView)
        buildFooter();
    meta::consolePrint("Dataset(key: " + m_datasetKey + ", rows: " + std::to_string(shown) + ")");
}

// Null until the first updateDataset() has created the grid.
RecordGridModel *ObjectListWideLayout::pageModel() const
{
    return m_grid ? m_grid->gridModel() : nullptr;
}

// Builds the grid rows of the current page. The settings and callbacks that the cells have in
// common are put into one prototype cell, which is passed along with the page's row indexes.
std::vector<GridRow> ObjectListWideLayout::pageRows() const
{
    CellValue prototype;
    // With a selection controller a click means choosing the row, so the cells do not offer to
    // open the object as well.
    prototype.openEnabled = m_options.canOpenRecordObject && !m_options.selectionController;
    QPointer<const ObjectListWideLayout> self(this);
    prototype.logBookAction = [](QWidget *context, const miravolt_api::ObjectKey &key) {
        ListDependencies::current().showObject(context, std::string(), meta::RecordKey(meta::RecordType::Object, key));
    };
    // The callback is handed on to the cells, so it holds a guarded pointer and does nothing once
    // the layout is gone. It refreshes the nearest enclosing refreshable list and stops there,
    // leaving outer lists alone.
    prototype.refreshList = [self] {
        if (!self)
            return;
        for (QWidget *at = self->parentWidget(); at; at = at->parentWidget())
            if (auto *refreshable = qobject_cast<RefreshableObjectList *>(at)) {
                refreshable->refresh();
                return;
            }
    };
    // The lambda below gets its own copies of the source and the query instead of the widget's
    // pointer, so it does not depend on the widget's lifetime.
    const std::shared_ptr<RecordDataSource> source = m_source;
    const query::ContextQuery query = m_options.query;
    // The version is looked up once for the page, not once for each row.
    const bool api4121 = !api::olderThanApiVersion("4.1.21");
    return gridRowsOf(
        *m_source, m_columns, rowsOfPage(m_rowIndexes, m_page),
        [source, query, api4121](int row) { return wideRowSecondKey(*source, row, query, api4121); }, prototype);
}

// Runs once, on the first dataset; later datasets go through setRows(). A change to the resizable
// columns setting therefore has no effect on a grid that already exists.
void ObjectListWideLayout::createGrid(std::vector<GridRow> rows)
{
    MultipleSelectionController *s = selection();
    // The grid stands in the application's table theme, which gives it its draggable scroll
    // bars: the columns of a wide view reach past the window. It is made in that container,
    // not moved in after (which styled the whole grid again).
    const auto make = [&](QWidget *container) -> QWidget * {
        // The rows are captured by reference and moved out in whichever branch is taken, so this
        // lambda can be used for one call only.
        if (meta::getSetting(&meta::showResizableColumnsDatatable).value_or(false)) {
            QPointer<ObjectListWideLayout> self(this);
            m_grid = new RecordDataTableWithResizableColumns(
                ResizableTableOptions{.columns = m_columns,
                                      .rows = std::move(rows),
                                      .dataSource = m_source,
                                      .onSort = [self](SortParameters parameters) {
                                          if (self)
                                              self->sortBy(std::move(parameters));
                                      },
                                      .simple = m_options.buildSimpleListView},
                s, container);
        } else {
            m_grid = new MaterialDataTable(MaterialDataTableOptions{.objectType = m_source->objectType(),
                                                                    .columns = m_columns,
                                                                    .rows = std::move(rows),
                                                                    .dataSource = m_source},
                                           s, container);
        }
        return m_grid;
    };
    QWidget *themed = widgets::applyTheme(make, false, this);
    // m_grid is assigned inside the lambda, so applyTheme() has to have run it by the time it
    // returns; this line and those below depend on that.
    m_grid->setListContext(this);
    // Connected only when there is a selection controller. The click brings a row within the page,
    // which activate() turns into a row of the source.
    if (m_options.selectionController)
        connect(m_grid, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { activate(index.row()); });
    // Position 0 keeps the grid above the footer, and the stretch of 1 gives it the spare height.
    m_layout->insertWidget(0, themed, 1);
}

// A changed filter normally leads back to page 1. While a server page is loading the current page
// is kept, or the user would be thrown back to the start by the refiltering that loadMore() does
// itself. On page 1 setPage(1) would do nothing, so the dataset is updated directly.
void ObjectListWideLayout::onFilterChanged()
{
    const MultipleSelectionController *s = selection();
    if (m_loading || (s && s->isPaginating()) || m_page == 1) {
        updateDataset();
        return;
    }
    setPage(1);
}

// Null without a footer and also for a button the footer lacks at the moment, such as "nextPage"
// while a page is being fetched.
QToolButton *ObjectListWideLayout::footerButton(const QString &name) const
{
    return m_footer ? m_footer->findChild<QToolButton *>(name) : nullptr;
}

// Joins everything that decides which widgets the footer has into one string, so that comparing
// two strings tells whether the footer can stay. With a refreshable list at address N, a sort
// button, paging and dark mode it reads "N|sort|paging|dark|" followed by the dataset key. The
// conditions here must match those in buildFooter(): one missing here would leave an outdated
// footer standing.
std::string ObjectListWideLayout::footerShape() const
{
    const void *refreshable = nullptr;
    for (QWidget *at = parentWidget(); at && !refreshable; at = at->parentWidget())
        refreshable = qobject_cast<RefreshableObjectList *>(at);
    const bool workstation = widgets::workstationMode().value();
    const std::shared_ptr<FilteredListModel> model = m_filter ? m_filter->model() : nullptr;
    const bool choosing = workstation && model && model->onSelectionChanged;
    // A model can only have come from m_filter, so m_filter is not null when choosing is true.
    const bool sortShown = choosing && m_filter->resortOnLoad();
    const bool filtersShown = choosing && !m_source->filters().empty() && meta::find<ObjectPageMarker>(this);
    const MultipleSelectionController *s = selection();
    std::string shape = std::to_string(reinterpret_cast<std::uintptr_t>(refreshable)) + (sortShown ? "|sort" : "|") +
                        (s && s->isPaginating() ? "|paging|" : "|") +
                        (meta::getSetting(&meta::turnOnDarkMode).value_or(false) ? "dark|" : "|") + m_datasetKey;
    // The chosen filters count too, because the filter button is given its selection when it is
    // made and is not updated in place.
    if (filtersShown)
        for (const std::string &name : m_source->selectedFilters())
            shape += "|" + name;
    return shape;
}

// Changes only the counts and the colours of the page buttons. It expects an existing footer,
// which buildFooter() has checked. The page box is not touched, since another page means another
// shape and so a new footer.
void ObjectListWideLayout::updateFooter()
{
    const FooterCounts c = counts();
    m_rowsLabel->setText(rowsText(c));
    if (auto *of = m_footer->findChild<QLabel *>(QStringLiteral("pageCount")))
        of->setText(QStringLiteral("of %1").arg(c.displayedPageCount));
    // The page buttons are looked up each time and may be null, because the next and last buttons
    // give way to the spinner during paging.
    if (QToolButton *button = footerButton(QStringLiteral("firstPage")))
        setPageEnabled(button, firstPageGlyph(), m_page >= 2);
    if (QToolButton *button = footerButton(QStringLiteral("previousPage")))
        setPageEnabled(button, previousPageGlyph(), c.hasPrevious);
    if (QToolButton *button = footerButton(QStringLiteral("nextPage")))
        setPageEnabled(button, nextPageGlyph(), c.hasNext);
    if (QToolButton *button = footerButton(QStringLiteral("lastPage")))
        setPageEnabled(button, lastPageGlyph(), c.hasNext);
}

// Keeps the footer if its shape is unchanged and otherwise replaces it whole. Both ways end with
// counts that fit the current dataset, so it has to be called after the row indexes have been set.
void ObjectListWideLayout::buildFooter()
{
    // A footer of the same buttons, page and sort takes the new counts in place (the list's
    // rows arriving after its first dataset).
    std::string shape = footerShape();
    if (m_footer && shape == m_footerShape) {
        updateFooter();
        return;
    }
    m_footerShape = std::move(shape);
    // The footer is built again from its own buttons' clicks (the page buttons): the old one
    // goes once the click has been handled, out of sight and out of the layout at once.
    if (QWidget *old = std::exchange(m_footer, nullptr)) {
        old->hide();
        m_layout->removeWidget(old);
        // Without a parent the old footer can no longer be found by a search for children from
        // this widget, although it lives until the event loop deletes it.
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("ObjectListWideLayoutFooter"));
    auto *row = new QHBoxLayout(m_footer);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    QPointer<ObjectListWideLayout> self(this);

    RefreshableObjectList *refreshable = nullptr;
    for (QWidget *at = parentWidget(); at && !refreshable; at = at->parentWidget())
        refreshable = qobject_cast<RefreshableObjectList *>(at);
    if (refreshable) {
        auto *refresh = new QToolButton(m_footer);
        refresh->setObjectName(QStringLiteral("footerRefresh"));
        refresh->setToolTip(QStringLiteral("Refresh"));
        refresh->setAutoRaise(true);
        refresh->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("refresh")), 22,
                                                    QColor::fromRgba(0xDD000000))));
        // The list is the receiver of the connection, so Qt drops the connection if the list is
        // destroyed before the button.
        connect(refresh, &QToolButton::clicked, refreshable, [refreshable] { refreshable->refresh(); });
        row->addWidget(refresh);
    }
    const bool workstation = widgets::workstationMode().value();
    const std::shared_ptr<FilteredListModel> model = m_filter ? m_filter->model() : nullptr;
    // The same conditions as for sortShown in footerShape(); change both together. The sort button
    // gets the data source itself, so only the steps after a sort are left to the callback.
    if (workstation && model && model->onSelectionChanged && m_filter->resortOnLoad()) {
        auto *sort = new SortListButton(
            m_source,
            [self](SortParameters) -> QCoro::Task<void> {
                if (self)
                    co_await self->afterSort();
            },
            true, m_footer);
        sort->setObjectName(QStringLiteral("footerSort"));
        row->addWidget(sort);
    }
    if (workstation && model && model->onSelectionChanged && !m_source->filters().empty() &&
        meta::find<ObjectPageMarker>(this)) {
        const std::vector<std::string> &selected = m_source->selectedFilters();
        // The callback is copied out of the model, so the button can go on using it even if the
        // filter gets another model.
        auto onSelectionChanged = model->onSelectionChanged;
        row->addWidget(new ContextQueryFilterSelectorButton(
            m_source->filters(), std::set<std::string>(selected.begin(), selected.end()),
            [onSelectionChanged](std::set<std::string> names) {
                // The names come from a set, so they are handed on sorted and without duplicates.
                onSelectionChanged(std::vector<std::string>(names.begin(), names.end()));
            },
            nullptr, m_footer));
    }
    const FooterCounts c = counts();
    m_rowsLabel = new QLabel(rowsText(c), m_footer);
    m_rowsLabel->setObjectName(QStringLiteral("footerRows"));
    row->addWidget(m_rowsLabel);
    row->addStretch(1);

    auto *first = pageButton(QStringLiteral("firstPage"), QStringLiteral("First Page"), firstPageGlyph(), m_page >= 2,
                             m_footer);
    connect(first, &QToolButton::clicked, this, [this] { this->first(); });
    row->addWidget(first);
    auto *previous = pageButton(QStringLiteral("previousPage"), QStringLiteral("Previous page"), previousPageGlyph(),
                                c.hasPrevious, m_footer);
    connect(previous, &QToolButton::clicked, this, [this] { this->previous(); });
    row->addWidget(previous);
    auto *box = new QWidget(m_footer);
    box->setFixedSize(160, 40);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(0, 0, 0, 0);
    boxRow->addWidget(new QLabel(QStringLiteral("Page"), box));
    auto *number = new QLineEdit(QString::number(m_page), box);
    number->setObjectName(QStringLiteral("pageBox"));
    // The box only displays the page; moving goes through the buttons beside it.
    number->setReadOnly(true);
    number->setAlignment(Qt::AlignCenter);
    number->setFixedSize(50, 40);
    boxRow->addWidget(number);
    auto *of = new QLabel(QStringLiteral("of %1").arg(c.displayedPageCount), box);
    of->setObjectName(QStringLiteral("pageCount"));
    boxRow->addWidget(of);
    row->addWidget(box);

    const MultipleSelectionController *s = selection();
    // While a page is being fetched the spinner stands in for the next and last buttons, so a
    // second fetch can't be started from the footer.
    if (s && s->isPaginating()) {
        auto *spinner = new QProgressBar(m_footer);
        spinner->setObjectName(QStringLiteral("footerPaging"));
        // An equal minimum and maximum makes Qt show a busy bar without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(16, 16);
        row->addSpacing(5);
        row->addWidget(spinner);
        row->addSpacing(5);
        m_spinner = spinner;
    } else {
        // The earlier spinner went with the old footer, so the plain pointer must be cleared or
        // pagingIndicator() would return a deleted widget.
        m_spinner = nullptr;
        auto *nextButton =
            pageButton(QStringLiteral("nextPage"), QStringLiteral("Next page"), nextPageGlyph(), c.hasNext, m_footer);
        connect(nextButton, &QToolButton::clicked, this, [this] { this->next(); });
        row->addWidget(nextButton);
        auto *lastButton =
            pageButton(QStringLiteral("lastPage"), QStringLiteral("Last Page"), lastPageGlyph(), c.hasNext, m_footer);
        connect(lastButton, &QToolButton::clicked, this, [this] { this->last(); });
        row->addWidget(lastButton);
    }
    m_layout->addWidget(m_footer);
    // Qt leaves a child that is created after its parent became visible hidden until it is shown
    // explicitly.
    m_footer->show();
}

// The column is an index into the source's first column group. An index out of range, or a source
// without sort parameters, leaves the order as it is.
QCoro::Task<void> ObjectListWideLayout::sortByColumn(int column)
{
    const std::vector<const miravolt_api::RecordColumn *> columns = m_source->columnsForGroup(0);
    const std::optional<SortParameters> current = m_source->sortParameters();
    if (column < 0 || column >= int(columns.size()) || !current)
        co_return;
    const SortParameters next = sortParametersAfterChoosing(*current, columns[std::size_t(column)]->alias());
    co_await sortBy(next);
}

QCoro::Task<void> ObjectListWideLayout::sortBy(SortParameters parameters)
{
    QPointer<ObjectListWideLayout> self(this);
    // A share of its own keeps the data source alive while it is being sorted, even if the widget
    // is deleted meanwhile.
    std::shared_ptr<RecordDataSource> source = m_source;
    co_await source->resortList(std::move(parameters));
    if (!self)
        co_return;
    // Set only once the rows are really in their new order, so that the next updateDataset()
    // reports a reordering to the grid.
    m_sorted = true;
    co_await self->afterSort();
}

// The common end of both ways to sort, the grid's header and the footer's sort button. It filters
// again, has the enclosing list refreshed from API 4.3.4 on, and shows page 1.
QCoro::Task<void> ObjectListWideLayout::afterSort()
{
    QPointer<ObjectListWideLayout> self(this);
    // The rows were sorted in place: the filter reads them in their new order.
    co_await refilterDataSource(m_filter, m_source);
    if (!self)
        co_return;
    MultipleSelectionController *s = selection();
    // Left out while a page is loading, because loadMore() is then using the controller's page
    // number for its own request.
    if (m_page != 1 && !m_loading && s)
        s->updatePageNumber(true);
    if (api434() && !(s && s->isPaginating())) {
        for (QWidget *at = parentWidget(); at; at = at->parentWidget())
            if (auto *refreshable = qobject_cast<RefreshableObjectList *>(at)) {
                refreshable->refresh();
                // Only the nearest list is refreshed, and the walk must end here, since the
                // refresh may have removed the widgets it was going through. The check of self
                // below is there for the same reason.
                break;
            }
    }
    if (!self)
        co_return;
    // setPage(1) returns early on page 1, so the new order would not be shown there without the
    // direct update.
    if (m_page != 1)
        setPage(1);
    else
        updateDataset();
}

void ObjectListWideLayout::first()
{
    if (m_page > 1)
        setPage(1);
}

void ObjectListWideLayout::previous()
{
    if (m_page > 1)
        setPage(std::max(1, m_page - 1));
}

// The counts are taken before the page changes, and both decisions, which page to show and whether
// to load more, use that same snapshot. The loaded rows are shown first, then the fetch starts.
// QCoro tasks start at once and run on when the returned task is dropped.
void ObjectListWideLayout::next()
{
    const FooterCounts c = counts();
    if (!c.hasNext)
        return;
    const int page = pageAfterNext(m_page, c);
    setPage(page);
    if (nextLoadsMore(page, c))
        loadMore();
}

void ObjectListWideLayout::last()
{
    const FooterCounts c = counts();
    if (!c.hasNext)
        return;
    // Goes to the last loaded page and then asks for more. With 30 loaded pages it shows page 30,
    // and a successful fetch moves on to 31. The lower bound keeps the page at 1 when nothing is
    // loaded.
    setPage(std::max(1, c.loadedPageCount));
    loadMore();
}

// Fetches one server page, appends it to the source and steps to the next client page. Without a
// selection controller or a fetcher, or when loadMoreAllowed() refuses, it returns before changing
// anything. After that point the page number, m_loading and the paging state have been touched, so
// each way out with both objects alive has to put them right.
QCoro::Task<void> ObjectListWideLayout::loadMore()
{
    MultipleSelectionController *s = selection();
    const bool offline = api::SessionDependencies::current().offlineModeActive();
    // The loaded rows are compared with the server's count, so a filtered list does not ask
    // for pages past the end.
    if (!s || !m_options.fetchPage ||
        !loadMoreAllowed(api434(), offline, s->isPaginating(), m_source->count(), m_source->recordSet().count()))
        co_return;
    QPointer<ObjectListWideLayout> self(this);
    QPointer<MultipleSelectionController> guard(s);
    // Kept for going back: if the number was 2 and the fetch fails, it is set to 2 again, so the
    // next attempt asks for the same server page.
    const int previousPage = s->currentPage();
    s->updatePageNumber();
    m_loading = true;
    // Called directly because the rows have not changed yet; only the paging part of the footer's
    // shape may have.
    buildFooter();
    std::optional<meta::Result<miravolt_api::FindResult>> answer;
    if (QueryFilterEditor *editor = meta::find<QueryFilterEditor>(this)) {
        // Inside the query filter editor the editor's SQL is run instead of the query.
        QString sql = editor->sqlText().trimmed();
        bool ready = true;
        if (editor->hasSelectedViewFields()) {
            // The SQL has to be generated from the selected view fields first. This waits, so both
            // guards are tested again and the text is read anew afterwards.
            ready = co_await editor->getSqlForQuery(true);
            if (!self || !guard)
                co_return;
            sql = editor->sqlText().trimmed();
        }
        if (!ready || sql.isEmpty()) {
            // Nothing was requested, so everything is undone at once, without the delay used at
            // the end of a real fetch.
            guard->setCurrentPage(previousPage);
            guard->setIsPaginating(false);
            m_loading = false;
            updateDataset();
            co_return;
        }
        answer = co_await runSqlPage(sql, guard->currentPage());
    } else {
        // The fetcher is copied into the coroutine's frame, so what it captured lives through the
        // wait even if this widget and its options are destroyed.
        ObjectListPager::PageFetcher fetch = m_options.fetchPage;
        answer = co_await fetch(s->currentPage());
    }
    if (!self || !guard)
        co_return;
    const meta::Result<miravolt_api::FindResult> &result = *answer;
    if (result.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(result.error()));
        // The same page is asked for again next time.
        guard->setCurrentPage(previousPage);
    } else if (result.value()) {
        // The result is read through a const reference, so a copy is made whose rows can be moved
        // out of it.
        miravolt_api::FindResult found = *result.value();
        if (m_options.appendPage)
            m_options.appendPage(*found.mutable_recordset());
        else
            m_source->appendRows(*found.mutable_recordset());
        // The appended rows are not among the filter's results until it has read the source again.
        // The wait may outlast the widget, hence the check that follows.
        co_await refilterDataSource(m_filter, m_source);
        if (!self)
            co_return;
        m_page += 1;
        updateDataset();
    }
    // Reached after success and failure alike. m_loading stays set for another half second, so a
    // filter change arriving in that time keeps the page instead of jumping to page 1. The final
    // updateDataset() then sees paging ended and replaces the spinner with the page buttons.
    meta::runAfter(std::chrono::milliseconds(500), this, [this, guard] {
        m_loading = false;
        if (guard)
            guard->setIsPaginating(false);
        updateDataset();
    });
}

// Takes a row within the visible page, not a row of the source. Rows outside the page and rows
// without an object key are ignored.
void ObjectListWideLayout::activate(int pageRow)
{
    RecordGridModel *model = pageModel();
    if (!model || pageRow < 0 || pageRow >= model->rowCount())
        return;
    // The filter and the page both shift positions, so the row in the source is read from the
    // model instead of being taken from the click.
    const int row = model->index(pageRow, 0).data(RecordGridModel::RecordRowRole).toInt();
    const record::ObjectSummary summary = record::ObjectSummary::fromListModel(*m_source, row);
    if (!summary.objectKey)
        return;
    // Choosing comes before opening: with a selection controller the object is never opened from
    // here, whatever canOpenRecordObject says.
    if (m_options.selectionController) {
        m_options.selectionController->select(*summary.objectKey);
        return;
    }
    if (!m_options.canOpenRecordObject)
        return;
    const bool logBook = summary.objectKey->objecttype() == miravolt_api::ObjectType_LogBook;
    ListDependencies::current().showObject(this, logBook ? std::string() : summary.title,
                                           meta::RecordKey(meta::RecordType::Object, *summary.objectKey));
}

} // namespace lists

#include "moc_object_list_wide_layout.cpp"
