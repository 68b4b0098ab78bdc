/*
 * Runs a dialog in which the user picks one object, or ticks several, from the list of a context
 * query. showObjectListSelector() prepares the controllers and notifiers, hands
 * showObjectSelector() a factory for the list widget and waits for the outcome. Meanwhile the
 * widget turns events of the shared selection controller into the dialog's current value and into
 * row callbacks. The ticked keys are read from that same controller at the end, so it is disposed
 * after the result is built and must exist until the widget is gone.
 */
#include "lists/object_list_selector.h"

#include "lists/filtered_list_controller.h"
#include "lists/multiple_selection_controller.h"
#include "lists/context_query_view.h"
#include "lists/object_list_view.h"
#include "lists/refreshable_object_list.h"
#include "shell/start_up.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"

#include <QVBoxLayout>

namespace lists {

std::optional<int> rowOfKey(const miravolt_api::RecordSet &recordSet, const miravolt_api::ObjectKey &key)
{
    int identity = -1;
    for (int i = 0; i < recordSet.columns_size(); ++i)
        if (QString::fromStdString(recordSet.columns(i).alias()).compare(QStringLiteral("id"), Qt::CaseInsensitive) == 0) {
            identity = i;
            break;
        }
    if (identity < 0)
        return std::nullopt;
    for (int row = 0; row < recordSet.rows_size(); ++row) {
        const miravolt_api::RecordRow &cells = recordSet.rows(row);
        // A row with fewer cells than columns, or without a key in the identity cell, is passed
        // over and the search goes on.
        if (identity >= cells.columns_size() || !cells.columns(identity).has_objectkeyvalue())
            continue;
        // The integer ids alone decide. The object type is not compared, so the key is expected to
        // belong to this list.
        if (cells.columns(identity).objectkeyvalue().int32value() == key.int32value())
            return row;
    }
    return std::nullopt;
}

namespace {

// The list of the selector: a fresh multiple selection for the views below, the "<none>" tile
// when asked for, and the object list of the query in selector form.
class ObjectListSelectorList final : public QWidget {
public:
    ObjectListSelectorList(query::ContextQuery query, const ObjectListSelectorOptions &options,
                           SelectionController<miravolt_api::ObjectKey> *selection, FilteredListController *filter,
                           CompleteSelectionNotifier *complete, RefreshNotifier *refresh,
                           std::function<void(QVariant)> select, QWidget *parent)
        : QWidget(parent), m_selection(selection), m_select(std::move(select)), m_multi(options.isMultiSelect),
          m_onRowSelected(options.onRowSelected), m_complete(complete), m_autoSelect(!options.adhocTileBuilder)
    {
        setObjectName(QStringLiteral("ObjectListSelectorList"));
        // Provided before the tile and the list are built, so that lookups made while they are
        // built can already find it.
        meta::provide(this, &m_multipleSelection);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (options.adhocTileBuilder)
            if (QWidget *tile = options.adhocTileBuilder(selection, this))
                layout->addWidget(tile);
        const std::optional<miravolt_api::ObjectType> type = query.objectTypeForContext();
        std::string title;
        if (options.title)
            title = options.title->toStdString();
        else if (query.context())
            title = objectTypeToSelectorName(type.value_or(miravolt_api::ObjectType_None)).toStdString();
        ObjectListViewOptions view;
        view.isObjectListSelector = true;
        view.refreshEnabled = true;
        view.filteredListController = filter;
        view.selectionController = selection;
        view.multipleSelection = &m_multipleSelection;
        m_list = new ObjectListView(std::move(query), title, view, this);
        layout->addWidget(m_list, 1);
        m_subscription = selection->subscribe([this](const SelectionEvent<miravolt_api::ObjectKey> &event) {
            onSelection(event);
        });
        // The title bar's refresh reloads the list.
        if (refresh)
            connect(refresh, &RefreshNotifier::changed, this, [this] {
                if (RefreshableObjectList *frame = m_list->refreshableList())
                    shell::runDetached(frame->refresh());
            });
        // Without a "<none>" tile a lone row is picked by itself once the list has loaded.
        if (m_autoSelect) {
            connect(m_list, &ObjectListView::contextQueryViewChanged, this, &ObjectListSelectorList::watchLoading);
            // ObjectListView made its first context query view, and sent the signal for it, in its
            // own constructor, before the connection above existed. This call covers that view.
            watchLoading();
        }
    }

    // m_multipleSelection is a member and would be destroyed before ~QWidget deletes the children,
    // so the list that holds its address is deleted by hand first.
    ~ObjectListSelectorList() override
    {
        // The list's rows listen to the controller too: they go first, while it is alive.
        delete m_list;
        m_selection->unsubscribe(m_subscription);
    }

    // Keeps a controller the selector made alive as long as the list (deleted after the frame).
    std::shared_ptr<void> keepAlive;

private:
    void watchLoading()
    {
        ContextQueryView *view = m_list->contextQueryView();
        if (!view)
            return;
        // The unique connection keeps checkSingleRow() from running twice per change if the same
        // view is watched again. The direct call after it handles rows that are loaded already.
        connect(view, &ContextQueryView::changed, this, &ObjectListSelectorList::checkSingleRow, Qt::UniqueConnection);
        checkSingleRow();
    }

    void checkSingleRow()
    {
        const ContextQueryView *view = m_list->contextQueryView();
        if (m_autoSelected || !view || !view->recordDataSource() || !view->recordDataSource()->loaded())
            return;
        // A false result lets the next change try again; once it is true, later loads are not
        // examined.
        m_autoSelected = autoSelectSingleRow(*view->recordDataSource(), m_selection, m_complete, m_onRowSelected);
    }

    void onSelection(const SelectionEvent<miravolt_api::ObjectKey> &event)
    {
        if (event.kind != SelectionEvent<miravolt_api::ObjectKey>::Kind::ItemsSelected)
            return;
        // A tick and an untick both end here while some key stays ticked. With two keys ticked and
        // one removed, the remaining key becomes the current value. The row callback is not called
        // on this path.
        if (m_multi && !m_selection->selection().empty()) {
            m_select(QVariant::fromValue(m_selection->selection().front()));
            return;
        }
        if (event.items.empty()) {
            // A key was unticked: nothing is current.
            m_select(QVariant());
            return;
        }
        const miravolt_api::ObjectKey key = event.items.front();
        m_select(QVariant::fromValue(key));
        // The lone row picked by itself has been reported already.
        if (m_autoSelected && !m_autoReported) {
            m_autoReported = true;
            return;
        }
        const ContextQueryView *view = m_list->contextQueryView();
        if (!m_onRowSelected || !view || !view->recordDataSource() || !view->recordDataSource()->loaded())
            return;
        const miravolt_api::RecordSet &recordSet = view->recordDataSource()->recordSet();
        // The tile works on the same controller, so the key need not belong to a loaded row;
        // without a match the callback is skipped.
        if (const std::optional<int> row = rowOfKey(recordSet, key))
            m_onRowSelected(recordSet, *row);
    }

    MultipleSelectionController m_multipleSelection;
    SelectionController<miravolt_api::ObjectKey> *m_selection;
    std::function<void(QVariant)> m_select;
    bool m_multi;
    RowSelectedCallback m_onRowSelected;
    QPointer<CompleteSelectionNotifier> m_complete;
    bool m_autoSelect;
    bool m_autoSelected = false;
    bool m_autoReported = false;
    ObjectListView *m_list;
    int m_subscription = 0;
};

} // namespace

QCoro::Task<SelectionResult<miravolt_api::ObjectKey>> showObjectListSelector(QWidget *context, query::ContextQuery query,
                                                                          ObjectListSelectorOptions options)
{
    auto filter = std::make_shared<FilteredListController>();
    std::shared_ptr<SelectionController<miravolt_api::ObjectKey>> own;
    SelectionController<miravolt_api::ObjectKey> *selection = options.selectionControllerData;
    if (!selection) {
        own = std::make_shared<SelectionController<miravolt_api::ObjectKey>>(options.isMultiSelect);
        selection = own.get();
    }
    ObjectSelectorOptions selector;
    selector.title = options.title.value_or(QStringLiteral("Selector"));
    selector.filteredListController = filter.get();
    selector.refreshNotifier = new RefreshNotifier;
    selector.completeSelectionNotifier = new CompleteSelectionNotifier;
    selector.readOnly = options.readOnly;
    selector.selectionIsEmpty = [](const QVariant &item) {
        return item.metaType() == QMetaType::fromType<miravolt_api::ObjectKey>() &&
               meta::isEmptyObjectKey(item.value<miravolt_api::ObjectKey>());
    };
    selector.objectType = query.objectTypeForContext().value_or(miravolt_api::ObjectType_None);
    // Taken before the selector is moved away below. The guarded pointers turn null if a notifier
    // is deleted before the list is built.
    QPointer<CompleteSelectionNotifier> complete = selector.completeSelectionNotifier;
    QPointer<RefreshNotifier> refresh = selector.refreshNotifier;
    // The factory holds its own copies of the query, the options and the shared pointers. The raw
    // selection pointer is kept valid by `own`, or by the caller when the controller was supplied.
    selector.buildList = [query, options, selection, filter, complete, refresh, own](std::function<void(QVariant)> select,
                                                                                    QWidget *parent) {
        auto *list = new ObjectListSelectorList(query, options, selection, filter.get(), complete, refresh,
                                                std::move(select), parent);
        // `own` is null when the caller supplied the controller. Members are released after the
        // destructor body, which still deletes the rows and unsubscribes, so the controllers held
        // here outlast that use.
        list->keepAlive = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(own, filter);
        return list;
    };
    const SelectorResult outcome = co_await showObjectSelector(context, std::move(selector));
    // Cancelled is the default and also stands when the value handed back is not an object key.
    SelectionResult<miravolt_api::ObjectKey> result = SelectionCancelled{};
    if (const SelectionMade<QVariant> *made = selectionMade(outcome)) {
        // Several ticked keys travel as one combined key; a cancel stays a cancel.
        if (options.isMultiSelect && !selection->selection().empty())
            result = SelectionMade<miravolt_api::ObjectKey>{*combinedObjectKey(selection->selection()), QStringLiteral("Select")};
        else if (made->value.metaType() == QMetaType::fromType<miravolt_api::ObjectKey>())
            result = SelectionMade<miravolt_api::ObjectKey>{made->value.value<miravolt_api::ObjectKey>(), made->action};
    }
    // Disposed on a cancel too, and after the last read of the ticked keys. The list widget may
    // still exist and call unsubscribe() later, so the object itself must remain.
    selection->dispose();
    co_return result;
}

} // namespace lists
