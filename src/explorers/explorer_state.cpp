/*
 * Decides what an explorer shows and does, without drawing anything: the type and root of its
 * tree, the node it starts on and the effect of a pick. For the asset and resource kinds start()
 * stores the loader and runs load(), whose result comes back through loaded() and is written into
 * the focus holder. Changes of that holder come back as focusStreamChanged, so the holder is the
 * state this object shares with its widgets. load() calls m_loader, so it must not run before
 * start() has set it.
 */
#include "explorers/explorer_state.h"

#include "explorers/hierarchy_browser_dependencies.h"
#include "explorers/object_list_editor_view_provider.h"
#include "meta/keys/object_key.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/context_query.h"
#include "record/current_object.h"
#include "shell/start_up.h"
#include "widgets/widget_hooks.h"

#include <QWidget>

#include <utility>

namespace explorers {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;

namespace {

// The focus holder and the routes take the meta form of a record key, the editor's provider takes
// the protobuf form; this helper and the next make the two from the same object key.
meta::RecordKey explorerFocusRecordKey(const ObjectKey &key)
{
    return meta::RecordKey(meta::RecordType::Object, key, std::nullopt, std::nullopt, "");
}

miravolt_api::RecordKey explorerWireRecordKey(const ObjectKey &key)
{
    miravolt_api::RecordKey made;
    *made.mutable_objectkey() = key;
    return made;
}

} // namespace

ObjectType explorerObjectType(const ExplorerOptions &options)
{
    switch (options.kind) {
    case ExplorerKind::Asset: return miravolt_api::ObjectType_Asset;
    case ExplorerKind::Type: return miravolt_api::ObjectType_AssetType;
    case ExplorerKind::AttributeSet: return miravolt_api::ObjectType_AttributeSet;
    case ExplorerKind::ResourceLibrary: return options.resourceType;
    }
    return miravolt_api::ObjectType_Asset;
}

QString selectRealNodeMessage(ExplorerKind kind)
{
    switch (kind) {
    case ExplorerKind::Asset: return QStringLiteral("Select an Asset");
    case ExplorerKind::Type: return QStringLiteral("Select a Type");
    case ExplorerKind::AttributeSet: return QStringLiteral("Select Attribute Set");
    case ExplorerKind::ResourceLibrary: return QStringLiteral("Select Resource");
    }
    return {};
}

// The criterion's text also serves as valueKey, so queries for two types, or for one type with the
// two operators, carry different keys.
query::ContextQuery childTypesQuery(const ObjectKey &typeKey, bool childrenOfOperator)
{
    miravolt_api::FieldCriterion criterion;
    criterion.set_fieldname("tblTypes.TypeID");
    criterion.set_compareoperator(childrenOfOperator ? miravolt_api::CompareOperator_ChildrenOf
                                                     : miravolt_api::CompareOperator_DescendentOf);
    *criterion.mutable_value()->mutable_objectkeyvalue() = typeKey;
    query::ContextQuery list =
        query::ContextQuery::forObjectType(miravolt_api::ObjectType_AssetType, {.valueKey = criterion.ShortDebugString()});
    list.andAllFields({criterion});
    return list;
}

// The initialiser list depends on the declaration order of the members: m_type is read from
// m_options after the move, and initialSelectedKey() reads m_options, m_type and m_focus. Moving
// m_selected above them would make it read unset members.
ExplorerState::ExplorerState(ExplorerOptions options, record::CurrentObject &focus, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_type(explorerObjectType(m_options)), m_focus(&focus),
      m_selected(initialSelectedKey())
{
    // The slot does not look at what changed, so listeners may be told of a key they already have.
    connect(&focus, &record::CurrentObject::event, this, [this] {
        if (focusStreamKey())
            Q_EMIT focusStreamChanged();
    });
}

std::optional<ObjectKey> ExplorerState::focusStreamKey() const
{
    if (!m_focus)
        return std::nullopt;
    if (const std::optional<meta::RecordKey> last = m_focus->lastByType(m_type))
        return last->objectKey();
    return std::nullopt;
}

ObjectKey ExplorerState::rootKey() const
{
    return meta::rootObjectKeyForType(m_type).value_or(meta::objectKeyFor(m_type));
}

ObjectKey ExplorerState::initialSelectedKey() const
{
    if (m_options.kind == ExplorerKind::Type || m_options.kind == ExplorerKind::AttributeSet) {
        if (m_focus)
            if (const std::optional<meta::RecordKey> last = m_focus->lastByType(m_type))
                return last->objectKey();
    }
    return rootKey();
}

void ExplorerState::start(bool workstation, ObjectListEditorViewProvider *provider, Loader loader)
{
    // The type and attribute-set kinds leave here with m_loader empty and no listener on the
    // store, so load() is never reached for them.
    if (m_options.kind != ExplorerKind::Asset && m_options.kind != ExplorerKind::ResourceLibrary)
        return;
    m_workstation = workstation;
    m_provider = provider;
    m_loader = loader ? std::move(loader) : [](LoadHierarchyParameters parameters) {
        shell::runDetached(hierarchyStore().loadHierarchyNode(std::move(parameters)));
    };
    load();
    // A tree the store dropped (the session changed) is loaded again, as at the start.
    hierarchyStoreToken.listen(this, [this] {
        // A notice that finds the root present or on its way does nothing. Without the second
        // test, one that arrives during a load would start another.
        const record::HierarchyStoreKey key = record::HierarchyStoreKey::fromObjectKey(rootKey());
        if (!hierarchyStore().hasHierarchyByKey(key) && !hierarchyStore().isLoadingHierarchyByKey(key))
            load();
    });
}

void ExplorerState::load()
{
    LoadHierarchyParameters parameters;
    parameters.objectKey = rootKey();
    parameters.nodeKey = rootKey();
    // The tree stays the root's; only the node to load moves to the remembered one, and without
    // one it stays the root.
    if (m_focus)
        if (const std::optional<meta::RecordKey> last = m_focus->lastByType(m_type))
            parameters.nodeKey = last->objectKey();
    parameters.includeSiblings = m_workstation;
    parameters.purgeExisting = false;
    parameters.includeFiles = false;
    parameters.includeInactiveItems = false;
    // The load can end after the explorer is gone, so the callback holds a guarded pointer and
    // returns when it is null.
    QPointer<ExplorerState> self(this);
    // A node the user focused while the load ran keeps the focus.
    parameters.onLoaded = [self, before = focusStreamKey()](const ObjectKey &key) {
        if (!self)
            return;
        const std::optional<ObjectKey> now = self->focusStreamKey();
        // Protobuf messages have no equality operator, so keys are compared by their serialised
        // bytes.
        const auto same = [](const std::optional<ObjectKey> &a, const ObjectKey &b) {
            return a && a->SerializeAsString() == b.SerializeAsString();
        };
        // With A remembered before the load and A loaded, nothing moved. If the user went to B
        // meanwhile, B is neither the loaded key nor the earlier one, so the result is dropped and
        // the provider is not told either. If A is still current but the load ended on the root,
        // the root is taken.
        const bool movedMeanwhile = now && !same(now, key) && !(before && same(now, *before));
        if (!movedMeanwhile)
            self->loaded(key, self->m_provider);
    };
    m_loader(std::move(parameters));
}

void ExplorerState::loaded(const ObjectKey &key, ObjectListEditorViewProvider *provider)
{
    makeCurrent(key);
    if (m_options.kind != ExplorerKind::ResourceLibrary || !provider)
        return;
    // A loaded node below the root wins over the key in the options, which counts only when the
    // load ended on the root and its type is the explorer's. In that case the second makeCurrent
    // replaces the root set above.
    if (!meta::isRootObjectKey(key)) {
        provider->setCurrentHierarchicalViewRecordKey(explorerWireRecordKey(key));
    } else if (m_options.objectKey && m_options.objectKey->objecttype() == m_type) {
        provider->setCurrentHierarchicalViewRecordKey(explorerWireRecordKey(*m_options.objectKey));
        makeCurrent(*m_options.objectKey);
    } else {
        provider->clearCurrentHierarchicalViewRecordKeyQuietly();
    }
}

void ExplorerState::makeCurrent(const ObjectKey &key)
{
    if (m_focus)
        m_focus->setCurrentForHierarchy(explorerFocusRecordKey(key));
}

void ExplorerState::focusChanged(const ObjectKey &key)
{
    if (m_options.kind == ExplorerKind::AttributeSet && !meta::isExistingItem(key))
        return;
    makeCurrent(key);
}

bool ExplorerState::selectActionIsEnabled(const ObjectHeader &header) const
{
    const ObjectKey &key = header.objectkey();
    if (meta::isRootObjectKey(key))
        return false;
    // An attribute set needs a key value of 1 or more, so 0 and negative values cannot be
    // selected; for the other kinds any node but the root will do.
    return m_options.kind != ExplorerKind::AttributeSet || key.int32value() >= 1;
}

void ExplorerState::selectionMade(QWidget *context, const ObjectHeader &header, const QString &action)
{
    // Stored before the root test, so selectedKey() also reports a root pick that ends in the
    // snack bar.
    m_selected = header.objectkey();
    if (meta::isRootObjectKey(header.objectkey())) {
        widgets::showSnackBar(context, selectRealNodeMessage(m_options.kind));
        return;
    }
    if (m_options.kind != ExplorerKind::Type)
        return;
    const QString title = QString::fromStdString(header.objectname());
    const HierarchyBrowserDependencies &routes = HierarchyBrowserDependencies::current();
    // The action is told by its text alone; any other text stores the selection and opens nothing.
    if (action == QLatin1String("View Asset Type")) {
        routes.showObject(context, title, explorerFocusRecordKey(header.objectkey()), std::nullopt);
    } else if (action == QLatin1String("View Children")) {
        // An unset setting counts as off, which lists all descendants.
        const bool childrenOf = meta::getSetting(&meta::enableChildrenOfCompareOperator).value_or(false);
        routes.showList(context, title, childTypesQuery(header.objectkey(), childrenOf), {});
    }
}

} // namespace explorers

#include "moc_explorer_state.cpp"
