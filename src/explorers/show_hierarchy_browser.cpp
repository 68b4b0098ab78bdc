/*
 * Opens a HierarchyBrowser inside the object selector dialog and turns the dialog's answer back
 * into a node header. The dialog passes items around as variants holding only an ObjectKey, so its
 * callbacks share a header cache that is filled on selection and read by the button tests and for
 * the final result. Record fields and the node picker both await this one dialog and only adapt
 * its options and result. The focus-following browser uses no dialog and is steered by a focus
 * holder that the caller owns.
 */
#include "explorers/show_hierarchy_browser.h"

#include "explorers/hierarchy_browser.h"
#include "explorers/hierarchy_browser_dependencies.h"
#include "explorers/hierarchy_store.h"
#include "explorers/object_list_editor_view_provider.h"
#include "form/hierarchy_inputs.h"
#include "lists/filtered_list_controller.h"
#include "meta/keys/object_key.h"
#include "meta/records/field_state.h"
#include "meta/runtime/provider.h"
#include "record/current_object.h"

#include <QApplication>
#include <QPointer>

#include <map>
#include <set>
#include <memory>
#include <string>

namespace explorers {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;

namespace {

// The headers of the keys the picker's items stand for: the ones tapped, else the store's.
class PickedHeaders {
public:
    // Keyed by the key's string form; selecting the same node again replaces its header with the
    // newer one.
    void remember(const ObjectHeader &header) { m_headers[meta::objectKeyString(header.objectkey())] = header; }

    // Falls back in steps, so it answers for a key that was never tapped, such as the initial
    // selection. The last resort is a header with nothing but the key set, so callers must not
    // count on a name being there.
    ObjectHeader of(const ObjectKey &key) const
    {
        if (const auto found = m_headers.find(meta::objectKeyString(key)); found != m_headers.end())
            return found->second;
        if (const record::HeaderPtr node = hierarchyStore().getNodeByKey(key))
            return *node;
        ObjectHeader made;
        *made.mutable_objectkey() = key;
        return made;
    }

    // A variant without an ObjectKey converts to a default-constructed key, so an empty selection
    // takes the same path.
    ObjectHeader of(const QVariant &item) const { return of(item.value<ObjectKey>()); }

private:
    std::map<std::string, ObjectHeader> m_headers;
};

meta::RecordKey objectRecordKey(const ObjectKey &key)
{
    return meta::RecordKey(meta::RecordType::Object, key, std::nullopt, std::nullopt, "");
}

// The type the picker is for: the selected key's, or the tree's when no key is selected.
miravolt_api::ObjectType pickerType(const ObjectKey &selectedKey, const ObjectKey &hierarchyKey)
{
    return selectedKey.objecttype() != miravolt_api::ObjectType_None ? selectedKey.objecttype()
                                                                      : hierarchyKey.objecttype();
}

} // namespace

// The keys, title and options are taken by value because the coroutine outlives the caller's
// expression; references could dangle across the co_await.
QCoro::Task<lists::SelectionResult<ObjectHeader>> showHierarchyBrowser(QWidget *context, ObjectKey hierarchyKey,
                                                                       ObjectKey selectedKey, std::optional<QString> title,
                                                                       ShowHierarchyBrowserOptions options)
{
    const bool workstation = HierarchyBrowserDependencies::current().workstation();
    const miravolt_api::ObjectType type = pickerType(selectedKey, hierarchyKey);
    // Shared because the selector's callbacks use it while the dialog is open and this coroutine
    // reads it again afterwards.
    auto headers = std::make_shared<PickedHeaders>();

    std::vector<lists::HierarchyAction> actions;
    if (options.showViewAction && viewableObject(type))
        actions.push_back({viewObjectActionId(type), true, {}});
    for (lists::HierarchyAction &action : options.actions)
        actions.push_back(std::move(action));

    // Owned by the selector once the list is built.
    QPointer<lists::FilteredListController> filter =
        searchViewHiddenForObjectSelectorDialog(type) ? nullptr : new lists::FilteredListController();

    // Worked out now and captured as a bool, so the emptiness test does not need the context
    // widget later.
    const bool insideEditor = context && meta::find<ObjectListEditorViewProvider>(context) != nullptr;
    std::optional<miravolt_api::ObjectType> fieldOwner;
    if (options.fieldState)
        fieldOwner = options.fieldState->record().recordKey().objectKey().objecttype();

    lists::ObjectSelectorOptions selector;
    selector.title = hierarchySelectorTitle(title, type);
    selector.actions = std::move(actions);
    selector.filteredListController = filter;
    selector.objectType = type;
    selector.readOnly = options.readOnly;
    // A caller's test replaces the default one entirely; the two are not combined.
    selector.selectActionIsEnabled = [headers, test = options.actionIsEnabled](const QVariant &item, const QString &action) {
        const ObjectHeader header = headers->of(item);
        return test ? test(header, action) : defaultSelectEnabled(header);
    };
    selector.selectionIsEmpty = [headers, insideEditor](const QVariant &item) {
        return selectionCountsAsEmpty(headers->of(item), insideEditor);
    };
    const HierarchyBrowserOptions browserOptions{
        .selectedItem = selectedKey,
        .hierarchyKey = hierarchyKey,
        .isWide = workstation,
        .collapseChildren = options.collapseChildren,
        .fieldOwnerType = fieldOwner,
        .filteredListController = filter,
        .includeFiles = options.includeFiles,
        .isPicker = true,
        .shouldHideDeletedNode = options.shouldHideDeletedNode,
        .shouldHideSelectedNode = options.shouldHideSelectedNode,
        .shouldShowOrganizationRoot = options.shouldShowOrganizationRoot,
    };
    selector.buildList = [browserOptions, headers, filter](std::function<void(QVariant)> select, QWidget *parent) {
        // The dialog's own focus holder: a node with an id, focused by a tap, is focused again
        // once its branch has loaded.
        auto *current = new record::CurrentObject(parent);
        // The lambda's captures are const, so the two callbacks are set on a copy.
        HierarchyBrowserOptions shown = browserOptions;
        QPointer<record::CurrentObject> holder(current);
        shown.onFocusChanged = [holder](const ObjectKey &key) {
            // Only ids of 1 or more reach the holder: a tap on id 12 is recorded, one on id 0 or
            // -3 leaves the previous focus in place.
            if (holder && key.int32value() > 0)
                holder->setCurrent(objectRecordKey(key));
        };
        shown.onSelectionChanged = [headers, select](const ObjectHeader &header) {
            // Must come before select, which hands over the key alone: the button tests then look
            // the header up by that key and would otherwise get the store's or a bare one.
            headers->remember(header);
            select(QVariant::fromValue(header.objectkey()));
        };
        auto *browser = new HierarchyBrowser(std::move(shown), parent);
        const record::HierarchyStoreKey storeKey = browser->state()->storeKey();
        // The browser is the connection's context object, so the connection ends with it and the
        // raw pointer is not used after its destruction.
        QObject::connect(current, &record::CurrentObject::event, browser, [current, browser, storeKey] {
            const std::optional<meta::RecordKey> last = current->lastByHierarchyKey(storeKey);
            if (last && !meta::isEmptyObjectKey(last->objectKey()))
                browser->followFocusKey(last->objectKey());
        });
        // After the browser, so that the browser goes first when the selector closes.
        if (filter)
            filter->setParent(parent);
        return browser;
    };

    const lists::SelectorResult result = co_await lists::showObjectSelector(context, std::move(selector));
    // Without a parent the filter was never handed over, because the list was not built, and it is
    // still ours to delete. If the dialog already destroyed it, the QPointer is null.
    if (filter && !filter->parent())
        delete filter.data();
    if (const auto *made = lists::selectionMade(result))
        co_return lists::SelectionMade<ObjectHeader>{headers->of(made->value), made->action};
    co_return lists::SelectionCancelled{lists::actionOf(result)};
}

QCoro::Task<std::optional<form::HierarchySelection>> browseHierarchyField(form::HierarchyBrowserRequest request)
{
    ShowHierarchyBrowserOptions options;
    options.fieldState = request.fieldState;
    options.readOnly = request.readOnly;
    options.collapseChildren = request.collapsedChildren;
    for (form::HierarchyAction &action : request.actions)
        options.actions.push_back({action.text, action.enabled, std::move(action.handler)});
    options.includeFiles = request.includeFiles;
    // The header test wins when both are given. A test that knows only keys is wrapped to fit, and
    // with neither the picker uses its default.
    if (request.headerActionEnabled)
        options.actionIsEnabled = std::move(request.headerActionEnabled);
    else if (request.actionEnabled)
        options.actionIsEnabled = [test = request.actionEnabled](const ObjectHeader &header, const QString &action) {
            return test(header.objectkey(), action);
        };
    // One click on a field can hand it the focus twice (the press, then its form row): the
    // field's picker opens once, and a second request while it is open is cancelled.
    static std::set<const QWidget *> browsing;
    const QWidget *field = request.context;
    // A refused request returns before Release exists, so it cannot erase the entry of the picker
    // still open. Requests without a context widget are not tracked.
    if (field && !browsing.insert(field).second)
        co_return std::nullopt;
    // Clears the entry however the coroutine ends, including by exception or by being destroyed
    // while suspended; otherwise the field could never browse again. The pointer serves only as a
    // set key here and is not dereferenced.
    struct Release {
        const QWidget *field;
        ~Release()
        {
            if (field)
                browsing.erase(field);
        }
    } release{field};
    const lists::SelectionResult<ObjectHeader> result =
        co_await showHierarchyBrowser(request.context, request.rootKey, request.value, request.caption, std::move(options));
    if (const auto *made = lists::selectionMade(result))
        co_return form::HierarchySelection{made->value, made->action};
    co_return std::nullopt;
}

QCoro::Task<std::optional<ObjectKey>> pickHierarchyNode(ObjectKey root, ObjectKey selected, QString title)
{
    const lists::SelectionResult<ObjectHeader> result =
        co_await showHierarchyBrowser(QApplication::activeWindow(), std::move(root), std::move(selected), std::move(title));
    const auto *made = lists::selectionMade(result);
    if (!made)
        co_return std::nullopt;
    // Matched by the button's caption, so this literal and the caption must stay equal; otherwise
    // clearing would return the key of the value that came with it.
    if (made->action == QLatin1String("Clear"))
        co_return ObjectKey();
    co_return made->value.objectkey();
}

HierarchyBrowser *focusFollowingBrowser(ObjectKey root, ObjectKey selected, record::CurrentObject &focus,
                                        std::function<void(const ObjectHeader &)> onFocus, QWidget *parent)
{
    // Read before root is moved into the options below.
    const miravolt_api::ObjectType type = root.objecttype();
    HierarchyBrowserOptions options{
        .onFocusChanged =
            [onFocus](const ObjectKey &key) {
                if (!onFocus)
                    return;
                if (const record::HeaderPtr node = hierarchyStore().getNodeByKey(key)) {
                    onFocus(*node);
                    return;
                }
                // A node the store does not hold is still reported, with only its key filled in.
                ObjectHeader made;
                *made.mutable_objectkey() = key;
                onFocus(made);
            },
        .selectedItem = std::move(selected),
        .hierarchyKey = std::move(root),
        .isWide = HierarchyBrowserDependencies::current().workstation(),
    };
    // With a null parent the caller has to delete the browser.
    auto *browser = new HierarchyBrowser(std::move(options), parent);
    QPointer<record::CurrentObject> holder(&focus);
    // Focus flows one way here, from the holder to the browser. A tap reaches the holder only if
    // onFocus puts it there.
    QObject::connect(&focus, &record::CurrentObject::event, browser, [holder, browser, type] {
        if (!holder)
            return;
        if (const std::optional<meta::RecordKey> last = holder->lastByType(type))
            browser->followFocusKey(last->objectKey());
    });
    return browser;
}

void installHierarchyBrowserSeams()
{
    form::setHierarchyBrowser(&browseHierarchyField);
}

} // namespace explorers
