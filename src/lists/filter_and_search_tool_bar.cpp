/*
 * Shows a record list's counts, a search box that narrows the rows as the user types, and, where
 * filtering is supported, a button for editing search conditions. Two kinds of input travel
 * separately: typed text goes straight to the filtered list controller as its filter token, while
 * the conditions in m_conditions reach the list only through performFilterSearch, which passes the
 * resulting query to onQueryChanged. rebuild redraws the counts and the badge from the current
 * state, so changes to the data, conditions or selection end in a call to it. One frame after
 * construction firstShow clears or restores the stored conditions. The coroutines can outlive the
 * bar, so they check a QPointer to it after waiting.
 */
#include "lists/filter_and_search_tool_bar.h"

#include "api/session/version_gates.h"
#include "api/signin/session_store.h"
#include "lists/build_filter_bottom_sheet.h"
#include "lists/filter_condition_parts.h"
#include "lists/filter_conditions_popup.h"
#include "lists/filter_search_apply.h"
#include "lists/filter_tool_bar_rules.h"
#include "lists/filtered_list_controller.h"
#include "lists/filtered_search_text_input_view.h"
#include "lists/list_page_markers.h"
#include "lists/multiple_selection_controller.h"
#include "lists/record_data_source.h"
#include "meta/log/console.h"
#include "meta/results/exception_text.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "shell/start_up.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/observable_values.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHideEvent>
#include <QTimer>

#include <set>

namespace lists {

namespace {

// The wait between opening the popup and the rebuild that follows it in pressFilter.
constexpr int popupSettleMs = 50;

// Compares keys by their serialized bytes, so an object selected twice counts once: keys A, B, A
// give 2. Without a selection controller the answer is 0.
int distinctSelected(const MultipleSelectionController *selection)
{
    if (!selection)
        return 0;
    std::set<std::string> keys;
    for (const miravolt_api::ObjectKey &key : selection->selectedObjectKeys())
        keys.insert(key.SerializeAsString());
    return int(keys.size());
}

// The label starts hidden because rebuild decides which counts are shown, and countTexts reads the
// hidden flag to tell them apart.
QLabel *countLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setContentsMargins(8, 0, 8, 0);
    label->hide();
    return label;
}

} // namespace

// The criterion takes its object type from the data source when there is one, otherwise from the
// arguments. The initializers read m_arguments, not the moved-from parameter, so m_arguments has
// to be declared before m_criterion in the class.
FilterAndSearchToolBar::FilterAndSearchToolBar(ToolBarArguments arguments, QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments)),
      m_criterion(new query::FieldCriterionHolder(
          query::FieldCriterionModelState::empty(0, m_arguments.dataSource ? m_arguments.dataSource->objectType()
                                                                           : m_arguments.objectType),
          this)),
      m_total(countLabel(this)), m_filtered(countLabel(this)), m_selected(countLabel(this)),
      m_indexing(countLabel(this)), m_search(new QLineEdit(this))
{
    setObjectName(QStringLiteral("FilterAndSearchToolBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(m_total);
    row->addWidget(m_filtered);
    row->addWidget(m_selected);
    row->addStretch(1);
    m_indexing->setObjectName(QStringLiteral("toolBarIndexing"));
    m_indexing->setStyleSheet(QStringLiteral("color: #757575;"));
    row->addWidget(m_indexing);

    m_search->setObjectName(QStringLiteral("toolBarSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setMinimumWidth(180);
    m_search->setMaximumWidth(320);
    QAction *clear = m_search->addAction(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("search")), 20,
                                                                     QColor(0, 0, 0, 0x8A))),
                                         QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("toolBarSearchClear"));
    connect(clear, &QAction::triggered, this, [this] {
        // Clears the rows' filter only; the remembered search text stays until the next apply.
        m_search->clear();
        // clear() does not emit textEdited, so the token has to be reset here by hand.
        if (m_arguments.filteredListController)
            m_arguments.filteredListController->setFilterToken(QString());
    });
    // textEdited fires only for the user's own edits, so the setText below and the clears
    // elsewhere do not come back through this handler.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_arguments.filteredListController)
            m_arguments.filteredListController->setFilterToken(text);
    });
    row->addWidget(m_search);
    // The box shows the text the rows are filtered by: a bar made again over the same list
    // (after an apply) starts with it, so the box and the rows agree.
    if (m_arguments.filteredListController)
        m_search->setText(m_arguments.filteredListController->filterToken());
    bindIndexingNote(m_indexing, m_arguments.filteredListController);

    if (m_arguments.supportsFiltering) {
        // A fixed-size holder without a layout lets the badge overlap the button. The badge covers
        // x 26 to 42 and y 0 to 16, which stays inside the 44 by 40 holder and so is not clipped.
        auto *holder = new QWidget(this);
        holder->setFixedSize(44, 40);
        m_filterButton = new widgets::IconButton(widgets::materialIcon(QStringLiteral("filter_list")),
                                                 QColor(0, 0, 0, 0xDD), QStringLiteral("Filter"),
                                                 [this] { pressFilter(); }, 22, holder);
        m_filterButton->setObjectName(QStringLiteral("toolBarFilter"));
        m_filterButton->move(0, 2);
        m_badge = new QLabel(holder);
        m_badge->setObjectName(QStringLiteral("toolBarFilterBadge"));
        m_badge->setAlignment(Qt::AlignCenter);
        m_badge->setFixedSize(16, 16);
        m_badge->setStyleSheet(QStringLiteral("background:#D32F2F;color:white;border-radius:8px;font-size:10px;"));
        m_badge->move(26, 0);
        m_badge->hide();
        row->addWidget(holder);
    }

    rebuild();
    // firstShow looks for markers above the bar, which can be found only once the bar has been
    // placed in its page.
    meta::afterFrame(this, [this] { shell::runDetached(firstShow()); });
}

FilterAndSearchToolBar::~FilterAndSearchToolBar()
{
    // The popup was given a pointer to this bar, so it goes first, before the conditions are
    // disposed. Deleting null does nothing when no popup is open.
    delete m_popup.data();
    disposeConditions();
}

miravolt_api::ObjectType FilterAndSearchToolBar::objectType() const
{
    return m_arguments.objectType;
}

miravolt_api::ObjectType FilterAndSearchToolBar::dataSourceObjectType() const
{
    return m_arguments.dataSource ? m_arguments.dataSource->objectType() : m_arguments.objectType;
}

// Takes over only the four values that change with the list's data. The rest stay as constructed:
// supportsFiltering, for one, has already decided whether the filter button exists. The conditions
// and the search text are kept too.
void FilterAndSearchToolBar::setListState(const ToolBarArguments &arguments)
{
    m_arguments.dataSource = arguments.dataSource;
    m_arguments.objectType = arguments.objectType;
    m_arguments.query = arguments.query;
    m_arguments.onQueryChanged = arguments.onQueryChanged;
    rebuild();
}

// isHidden reports only an explicit hide, so the answer is right even while the bar itself is not
// yet on screen.
QStringList FilterAndSearchToolBar::countTexts() const
{
    QStringList texts;
    for (const QLabel *label : {m_total, m_filtered, m_selected})
        if (!label->isHidden())
            texts << label->text();
    return texts;
}

MultipleSelectionController *FilterAndSearchToolBar::selection() const
{
    return m_selection;
}

void FilterAndSearchToolBar::conditionChanged()
{
    scheduleRebuild();
}

void FilterAndSearchToolBar::scheduleRebuild()
{
    // A bar gone from the screen before the frame ends is not rebuilt.
    runOnceAfterFrame(this, m_rebuildPending, [this] { rebuild(); });
}

// Recomputes everything from the current state, so it can be called at any time and repeatedly.
// rebuilt is emitted last, when labels and badge already agree.
void FilterAndSearchToolBar::rebuild()
{
    // The search is repeated at each rebuild until a controller is found; after that this block is
    // skipped, so the signal is connected once.
    if (!m_selection) {
        // The selection controller is provided above the list, which the bar joins after it is made.
        if (auto *found = meta::find<MultipleSelectionController>(this)) {
            m_selection = found;
            connect(found, &MultipleSelectionController::changed, this, [this] { scheduleRebuild(); });
        }
    }
    ToolBarCountInputs in;
    if (m_arguments.dataSource) {
        const miravolt_api::RecordSet &set = m_arguments.dataSource->recordSet();
        // A missing count falls back to the number of rows held, and a missing total to that
        // count. With 20 rows and neither field set both are 20; with a count of 35 and no total
        // both are 35.
        in.count = set.has_count() ? set.count() : set.rows_size();
        in.totalCount = set.has_totalcount() ? set.totalcount() : in.count;
    }
    in.showTotalCount = m_arguments.showTotalCount;
    in.api442OrNewer = !api::olderThanApiVersion("4.4.2");
    const std::vector<query::FieldCriterionModelState> states = statesOf(m_conditions);
    in.activeConditions = activeConditionCount(states);
    in.selected = distinctSelected(m_selection);
    const std::vector<QString> counts = toolBarCounts(in);
    QLabel *labels[] = {m_total, m_filtered, m_selected};
    // All are hidden first, so a count absent from the new answer does not linger with its old
    // text.
    for (QLabel *label : labels)
        label->hide();
    // The rule answers the shown counts in order; each names its kind.
    for (const QString &text : counts) {
        // The label is chosen by the text's first word, and anything that starts with neither word
        // lands in m_selected. A change of wording in toolBarCounts must therefore be matched
        // here.
        QLabel *label = text.startsWith(QStringLiteral("Total")) ? m_total
                        : text.startsWith(QStringLiteral("Filtered")) ? m_filtered
                                                                      : m_selected;
        label->setText(text);
        label->show();
    }
    if (m_badge) {
        m_badge->setText(QString::number(in.activeConditions));
        m_badge->setVisible(in.activeConditions > 0);
        m_badge->raise();
    }
    Q_EMIT rebuilt();
}

void FilterAndSearchToolBar::addCondition(SimpleConditionPtr condition)
{
    // Connected before the move below empties the pointer. Qt::UniqueConnection keeps a condition
    // that is added again from signalling twice; it works only with a member function, not a
    // lambda, as does the disconnect in replaceConditions.
    connect(condition.get(), &SimpleCondition::changed, this, &FilterAndSearchToolBar::conditionChanged,
            Qt::UniqueConnection);
    m_conditions.push_back(std::move(condition));
    scheduleRebuild();
}

// The old conditions are disconnected and dropped but not disposed, unlike in disposeConditions:
// the bottom sheet was given them and may hand some back in the new list.
void FilterAndSearchToolBar::replaceConditions(std::vector<SimpleConditionPtr> conditions)
{
    for (const SimpleConditionPtr &old : m_conditions)
        disconnect(old.get(), &SimpleCondition::changed, this, &FilterAndSearchToolBar::conditionChanged);
    m_conditions.clear();
    for (SimpleConditionPtr &condition : conditions)
        addCondition(std::move(condition));
    // addCondition has only scheduled a rebuild, and an empty list schedules none, so the badge is
    // brought up to date here.
    rebuild();
    shell::runDetached(performFilterSearch());
}

// An open popup still shows the disposed conditions, so callers that leave it open redraw it
// afterwards.
void FilterAndSearchToolBar::disposeConditions()
{
    for (const SimpleConditionPtr &condition : m_conditions)
        condition->dispose();
    m_conditions.clear();
}

// The search text and condition states are read before the first wait, so later edits do not alter
// a query already being applied. The lists:: prefix is needed to reach the free function instead
// of this method.
QCoro::Task<void> FilterAndSearchToolBar::performFilterSearch()
{
    QPointer<FilterAndSearchToolBar> self(this);
    QCoro::Task<query::ContextQuery> apply = lists::performFilterSearch(
        m_arguments.filteredListController, m_search->text(), statesOf(m_conditions), m_arguments.query);
    const query::ContextQuery applied = co_await std::move(apply);
    // If the bar was destroyed during the wait, the query is dropped and the callback is not
    // called.
    if (!self)
        co_return;
    // The list may replace this bar while it runs the new query.
    const std::function<void(query::ContextQuery)> callback = m_arguments.onQueryChanged;
    // Called through the local copy, because destroying the bar also destroys m_arguments and the
    // function stored in it. The second check of self then tells whether a rebuild is still
    // possible.
    if (callback)
        callback(applied);
    if (self)
        self->rebuild();
}

// Goes further than the search box's clear action: conditions and both stored preferences go as
// well. onQueryChanged is not called from here.
void FilterAndSearchToolBar::clearSearch()
{
    disposeConditions();
    m_search->clear();
    if (m_arguments.filteredListController)
        m_arguments.filteredListController->setFilterToken(QString());
    // Not awaited: each removal runs to its end by itself.
    shell::runDetached(api::sessionStore().removePreference(query::lastFindQueryKey));
    shell::runDetached(api::sessionStore().removePreference(lastSearchTextKey));
    if (m_popup)
        m_popup->redraw();
    rebuild();
}

// In workstation mode the button toggles the popup; otherwise it opens the bottom sheet, which
// returns its conditions through a callback.
void FilterAndSearchToolBar::pressFilter()
{
    if (!widgets::workstationMode().value()) {
        openBottomSheet();
        return;
    }
    if (m_popup) {
        removePopup();
        return;
    }
    openPopup();
    QTimer::singleShot(popupSettleMs, this, [this] { rebuild(); });
}

void FilterAndSearchToolBar::openPopup()
{
    if (m_popup || !window())
        return;
    m_popup = new FilterConditionsPopup(this, window());
    m_popup->show();
    m_popup->raise();
    m_popup->takeFocus();
}

// Focus is handed back before hiding, since Qt moves it elsewhere by itself once the focused
// widget is hidden.
void FilterAndSearchToolBar::removePopup()
{
    // Deleted later: the press that closes it may come from inside it.
    if (m_popup) {
        m_popup->handBackFocus();
        m_popup->hide();
        m_popup->deleteLater();
    }
    // deleteLater leaves the object alive until the event loop runs, so the pointer is reset now;
    // otherwise the next press would take the popup for open.
    m_popup = nullptr;
}

// The popup was made on the window and does not vanish with the bar, so it is removed here. A
// spontaneous hide comes from the window system, as when the window is minimized, and leaves it
// open.
void FilterAndSearchToolBar::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        removePopup();
    QWidget::hideEvent(event);
}

void FilterAndSearchToolBar::openBottomSheet()
{
    // The bar may be replaced while the sheet is open, so the callback holds a QPointer and
    // ignores the result if the bar is gone.
    QPointer<FilterAndSearchToolBar> self(this);
    auto *sheet = new BuildFilterBottomSheet(
        m_arguments.dataSource, m_conditions,
        [self](std::vector<SimpleConditionPtr> conditions) {
            if (self)
                self->replaceConditions(std::move(conditions));
        },
        window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

QCoro::Task<void> FilterAndSearchToolBar::firstShow()
{
    QPointer<FilterAndSearchToolBar> self(this);
    // Inside the filter builder the criterion is one of a filter (the bar joins the page after
    // it is made, so this is known only now).
    if (meta::find<FilterBuilderPageMarker>(this))
        m_criterion->setState(query::FieldCriterionModelState::empty(0, miravolt_api::ObjectType_Filter));
    // The popup may open before the conditions are ready; both branches below redraw it when they
    // finish.
    if (m_arguments.supportsFiltering || m_arguments.filterMode) {
        // Only on the list's first show: after an apply the list's next bar leaves it closed.
        if (m_arguments.firstOfList && opensConditionsByItself(m_arguments.query))
            openPopup();
        if (firstShowOf(filterViewKey(objectType()), m_arguments.filterMode) == FirstShow::Clear) {
            QCoro::Task<void> clearing = clearForNewView();
            co_await std::move(clearing);
        } else {
            QCoro::Task<void> restoring = restoreConditions();
            co_await std::move(restoring);
        }
    }
    if (!self)
        co_return;
    // Set before the signal, so a handler that reads the flag already sees it true. Both happen
    // even when filtering is off and nothing was awaited.
    m_firstShowFinished = true;
    Q_EMIT firstShowDone();
}

QCoro::Task<void> FilterAndSearchToolBar::clearForNewView()
{
    QPointer<FilterAndSearchToolBar> self(this);
    // Unlike clearSearch, this waits for the removals. If the first one throws, the second is
    // skipped, but the error is only printed and the bar is still cleared below.
    try {
        QCoro::Task<void> findQuery = api::sessionStore().removePreference(query::lastFindQueryKey);
        co_await std::move(findQuery);
        QCoro::Task<void> searchText = api::sessionStore().removePreference(lastSearchTextKey);
        co_await std::move(searchText);
    } catch (...) {
        meta::consolePrint(meta::exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    m_search->clear();
    if (m_arguments.filteredListController)
        m_arguments.filteredListController->setFilterToken(QString());
    disposeConditions();
    if (m_popup)
        m_popup->redraw();
    rebuild();
}

// Rebuilds m_conditions from the stored find query. It neither runs a search nor touches the
// search box, whose text the constructor took from the controller.
QCoro::Task<void> FilterAndSearchToolBar::restoreConditions()
{
    QPointer<FilterAndSearchToolBar> self(this);
    disposeConditions();
    std::optional<nlohmann::ordered_json> stored;
    // A failed read is printed and leaves stored empty, the same as when there is no preference.
    try {
        QCoro::Task<std::optional<nlohmann::ordered_json>> reading =
            api::sessionStore().getPreference<nlohmann::ordered_json>(query::lastFindQueryKey);
        stored = co_await std::move(reading);
    } catch (...) {
        meta::consolePrint(meta::exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    for (SimpleConditionPtr &condition : conditionsFromLastFindQuery(stored, objectType()))
        addCondition(std::move(condition));
    // The criterion follows the first condition only: restoring A and B gives it A's state. With
    // none restored it keeps the state it had.
    if (!m_conditions.empty())
        m_criterion->setState(m_conditions.front()->state());
    if (m_popup)
        m_popup->redraw();
    rebuild();
}

} // namespace lists

#include "moc_filter_and_search_tool_bar.cpp"
