/*
 * Works out what a hierarchy editor page shows from the application's hierarchy focus and the
 * hierarchy store, keeping only the root headers and the pending new record for itself. Commands
 * such as setPending and reload change that state and emit updated; queries such as detailsKey are
 * computed again on each call. The roots come from populateHierarchies, so showDetails is false
 * until that has delivered at least one. populateHierarchies and reload hold their own copy of
 * m_alive and test it after waiting, because the controller can be destroyed meanwhile.
 */
#include "explorers/multi_hierarchy_controller.h"

#include "explorers/hierarchy_store.h"

#include "api/knowledge_base_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/object_type_names.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "record/current_object.h"
#include "record/hierarchy_list_view.h"
#include "record/hierarchy_store_key.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QPointer>

#include <utility>

namespace explorers {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;

namespace {

// Compares the serialized bytes, so every field that is set counts: two keys with the same type
// and id still differ when only one carries a further field.
bool sameEditorKey(const ObjectKey &a, const ObjectKey &b)
{
    return a.SerializeAsString() == b.SerializeAsString();
}

ObjectHeader rootHeader(const ObjectKey &key, const std::string &name)
{
    ObjectHeader header;
    header.set_objectname(name);
    *header.mutable_objectkey() = key;
    return header;
}

meta::RecordKey objectRecord(const ObjectKey &key)
{
    return meta::RecordKey(meta::RecordType::Object, key);
}

} // namespace

namespace {

// The query is taken by value so that it lives in the coroutine frame; the closure's reference to
// it then stays valid until the call has ended.
QCoro::Task<meta::Result<miravolt_api::GetCodeListsResult>> fetchCodeLists(miravolt_api::GetCodeListsQuery query)
{
    co_return co_await api::currentApiClient().call(
        [&query](const api::Api &api) { return api.knowledgeBase().getCodeLists(query); });
}

} // namespace

CodeListFetch liveCodeListFetch()
{
    return [](const miravolt_api::GetCodeListsQuery &query) { return fetchCodeLists(query); };
}

// The id test also turns away the roots of user hierarchies, whose ids are negated code list ids
// (list 7 has the root -7), and the (type, 0) key of emptyObjectKey.
bool editorNodeSelectable(const ObjectKey &key)
{
    return !meta::isRootObjectKey(key) && key.int32value() >= 1;
}

MultiHierarchyController::MultiHierarchyController(miravolt_api::ObjectType type, CodeListFetch fetch, QObject *parent)
    : QObject(parent), m_type(type), m_objectName(QString::fromStdString(meta::objectTypeName(type))),
      m_fetch(std::move(fetch))
{
}

// Coroutines still waiting share this flag through their own pointer, so they can read it after
// the controller is gone.
MultiHierarchyController::~MultiHierarchyController()
{
    *m_alive = false;
}

std::optional<meta::RecordKey> MultiHierarchyController::focusRecordKey() const
{
    const meta::RecordKey &current = record::currentHierarchyFocus().current();
    // A multiple selection (the editor route's own key, "*") is no focus.
    if (current.objectKey().objecttype() != m_type || meta::hasMultipleSelection(current.objectKey()))
        return std::nullopt;
    const record::HeaderPtr node = hierarchyStore().getNodeByKey(current.objectKey());
    // Without a cached node the current key is returned as it is, so a focus in a tree that is not
    // loaded yet still counts as one.
    if (!node)
        return current;
    std::optional<ObjectKey> parent;
    if (node->has_parentkey())
        parent = node->parentkey();
    return meta::RecordKey(meta::RecordType::Object, node->objectkey(), std::nullopt, parent, "");
}

std::optional<ObjectKey> MultiHierarchyController::currentFocusKey() const
{
    const std::optional<meta::RecordKey> focus = focusRecordKey();
    if (!focus)
        return std::nullopt;
    return focus->objectKey();
}

// Replaces any earlier pending record. The last argument is built from the lower-cased type name:
// OrganisationUnit gives "create_organisationunit".
void MultiHierarchyController::setPending(std::optional<ObjectKey> parent)
{
    m_pending = meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(m_type), std::nullopt, std::move(parent),
                                "create_" + m_objectName.toLower().toStdString());
    Q_EMIT updated();
}

void MultiHierarchyController::createFromParent()
{
    const std::optional<meta::RecordKey> focus = focusRecordKey();
    if (!focus) {
        const std::string text = "No inherited " + m_objectName.toStdString() + " selected";
        meta::sendNotification(meta::UnknownErrorNotification::of(
            std::make_shared<meta::Err>(meta::ErrStatusCode::invalid_argument, text)));
    }
    // The notification does not end the call: without a focus the pending record is made with no
    // parent.
    setPending(focus ? std::optional<ObjectKey>(focus->objectKey()) : std::nullopt);
}

void MultiHierarchyController::createFromRootWith(std::optional<ObjectKey> parentObjectKey)
{
    if (!parentObjectKey)
        parentObjectKey = meta::rootObjectKeyForType(m_type);
    setPending(std::move(parentObjectKey));
}

// A failed or empty answer gives an empty list, just as an answer without code lists does. No
// member is touched after the wait, so checking m_alive is left to the caller.
QCoro::Task<std::vector<ObjectHeader>> MultiHierarchyController::userHierarchyRootHeaders()
{
    std::vector<ObjectHeader> headers;
    miravolt_api::GetCodeListsQuery query;
    query.add_codelistname("Hierarchy");
    const meta::Result<miravolt_api::GetCodeListsResult> answer = co_await m_fetch(query);
    if (answer.isFailure() || !answer.value())
        co_return headers;
    for (const miravolt_api::CodeList &list : answer.value()->lists()) {
        ObjectKey key;
        key.set_objecttype(miravolt_api::ObjectType_Hierarchy);
        // The negated id marks the key as a root: code list 12 becomes (Hierarchy, -12), and its
        // description becomes the root's name.
        key.set_int32value(-list.codelistid());
        headers.push_back(rootHeader(key, list.description()));
    }
    co_return headers;
}

// Only user hierarchies need a request. Other types get their one root with an empty name, which
// buildTree in the view takes as "no caption to set up"; a type without a root key leaves the
// roots as they were.
QCoro::Task<void> MultiHierarchyController::populateHierarchies()
{
    const std::shared_ptr<bool> alive = m_alive;
    if (m_type == miravolt_api::ObjectType_Hierarchy) {
        std::vector<ObjectHeader> headers = co_await userHierarchyRootHeaders();
        if (!*alive)
            co_return;
        m_rootHeaders = std::move(headers);
    } else if (const std::optional<ObjectKey> root = meta::rootObjectKeyForType(m_type)) {
        m_rootHeaders = {rootHeader(*root, "")};
    }
    Q_EMIT updated();
}

bool MultiHierarchyController::showDetails() const
{
    const std::optional<meta::RecordKey> focus = focusRecordKey();
    return focus && meta::isExistingItem(*focus) && !m_rootHeaders.empty();
}

ObjectKey MultiHierarchyController::emptyObjectKey() const
{
    ObjectKey key;
    key.set_objecttype(m_type);
    key.set_int32value(0);
    return key;
}

std::optional<meta::RecordKey> MultiHierarchyController::detailsKey() const
{
    // The pending key wins, so moving the focus in a tree leaves the new object's form open until
    // reload clears it.
    if (m_pending)
        return m_pending;
    if (showDetails())
        return focusRecordKey();
    return std::nullopt;
}

// User hierarchies all share one type, so the last key of that type is not enough and its root
// decides. With the last key under root -7, the call for -7 returns that key and the call for -9
// returns nothing.
std::optional<ObjectKey> MultiHierarchyController::focusForRoot(const ObjectKey &rootKey) const
{
    const std::optional<meta::RecordKey> last = record::currentHierarchyFocus().lastByType(rootKey.objecttype());
    if (!last)
        return std::nullopt;
    const ObjectKey &key = last->objectKey();
    // Comparing with the root itself first lets a focused root match even when the store cannot
    // name a root for it.
    if (sameEditorKey(key, rootKey))
        return key;
    const record::HeaderPtr root = hierarchyStore().getRootNodeFromKey(key);
    if (root && sameEditorKey(root->objectkey(), rootKey))
        return key;
    return std::nullopt;
}

void MultiHierarchyController::changeFocus(const ObjectKey &key)
{
    if (!hierarchyStore().getRootNodeFromKey(key))
        return;
    record::currentHierarchyFocus().setCurrentForHierarchy(objectRecord(key));
}

void MultiHierarchyController::clearFocusOfOtherHierarchies()
{
    const std::optional<meta::RecordKey> focus = focusRecordKey();
    ObjectKey focusedRoot = emptyObjectKey();
    if (focus) {
        const record::HeaderPtr root = hierarchyStore().getRootNodeFromKey(focus->objectKey());
        // The focus lies in no tree the store knows, so it cannot be told which tree should keep
        // its focus: all are left alone.
        if (!root)
            return;
        focusedRoot = root->objectkey();
    }
    const ObjectHeader empty = rootHeader(emptyObjectKey(), "");
    for (const ObjectHeader &header : m_rootHeaders) {
        if (sameEditorKey(header.objectkey(), focusedRoot))
            continue;
        const record::HierarchyStoreKey storeKey = record::HierarchyStoreKey::fromObjectKey(header.objectkey());
        const std::optional<record::HierarchyListView> view = hierarchyStore().listView(storeKey);
        // Trees without a list view, or already showing the empty focus, are skipped, so repeated
        // calls do not write the same view again.
        if (!view || sameEditorKey(view->focus().objectkey(), empty.objectkey()))
            continue;
        hierarchyStore().setListView(storeKey, record::HierarchyListView(view->hierarchy(), empty));
    }
}

// Both keys are taken by value because they are used after several waits. The focus moves last,
// once the refresh has been awaited, so that changeover does not run ahead of the tree's new data.
QCoro::Task<void> MultiHierarchyController::reload(meta::RecordKey recordKey, ObjectKey objectKey)
{
    const std::shared_ptr<bool> alive = m_alive;
    co_await populateHierarchies();
    if (!*alive)
        co_return;
    // Cleared after the roots are filled, so the updated signal from populateHierarchies still
    // finds the pending key and the form is not dropped early.
    m_pending.reset();
    std::optional<ObjectKey> root;
    // For a user hierarchy the type does not tell which of several trees holds the record, so the
    // store looks the root up; for other types the type alone names it.
    if (m_type == miravolt_api::ObjectType_Hierarchy)
        root = hierarchyStore().getRootKeyFromRecordKey(recordKey);
    else
        root = meta::rootObjectKeyForType(objectKey.objecttype());
    if (root) {
        co_await hierarchyStore().refresh(*root, objectKey);
    } else {
        // Nothing names the record's tree: every tree shown is loaded again from its root.
        co_await refreshAll();
    }
    if (!*alive)
        co_return;
    record::currentHierarchyFocus().setCurrentForHierarchy(objectRecord(objectKey));
    Q_EMIT updated();
}

QCoro::Task<void> MultiHierarchyController::refreshAll()
{
    // Works on a copy, because m_rootHeaders can be replaced, or the controller destroyed, during
    // a wait; no member is used after this line. The trees are refreshed one after the other.
    const std::vector<ObjectHeader> shown = m_rootHeaders;
    for (const ObjectHeader &header : shown)
        co_await hierarchyStore().refresh(header.objectkey(), header.objectkey());
}

} // namespace explorers

#include "moc_multi_hierarchy_controller.cpp"
