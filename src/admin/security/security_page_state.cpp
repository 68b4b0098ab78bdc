/*
 * Feeds one permission table from three sources that may arrive in any order: a record field, a
 * user hierarchy shared by the whole process and an enumeration of permissions. start() launches
 * two detached loads and looks for the field; whatever arrives later goes through ensureField(),
 * assignStored() and build() as needed, and changed() tells the view. Rows need a shared
 * hierarchy, while editing also needs the field and the enumeration. An edit runs the other way:
 * choose() alters the table, which answers a complete list, and the accessor writes that list into
 * the record.
 */
#include "admin/security/security_page_state.h"

#include "api/knowledge_base_service_client.h"
#include "api/signin/current_api_client.h"
#include "explorers/hierarchy_store.h"
#include "meta/keys/object_key.h"
#include "meta/keys/record_key.h"
#include "meta/records/object_field_accessor.h"
#include "record/current_object.h"
#include "shell/start_up.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <stdexcept>

namespace admin {

namespace {

miravolt_api::ObjectKey userRootKey()
{
    return *meta::rootObjectKeyForType(miravolt_api::ObjectType_User);
}

std::vector<record::HeaderPtr> headersOf(const record::Hierarchy &hierarchy)
{
    std::vector<record::HeaderPtr> headers;
    for (const auto &[id, entry] : hierarchy.allEntries()) {
        // A null entry is skipped here. A null header inside an entry passes through and is
        // dropped by SecurityPermissionTable::build().
        if (entry)
            headers.push_back(entry->header);
    }
    return headers;
}

} // namespace

void SharedUserHierarchy::set(std::optional<record::Hierarchy> value)
{
    // The value is in place before the signal goes out, because the slots read value() and get no
    // argument. The signal is sent even when the new value is empty.
    m_value = std::move(value);
    Q_EMIT changed();
}

SharedUserHierarchy &sharedUserHierarchy()
{
    // Allocated once and not destroyed at exit, so the order of static destruction cannot leave a
    // page or the store's connection with a dangling reference.
    static SharedUserHierarchy *shared = new SharedUserHierarchy;
    return *shared;
}

SecurityPageDependencies defaultSecurityPageDependencies()
{
    SecurityPageDependencies dependencies;
    dependencies.describeEnumeration = [](miravolt_api::DescribeEnumerationRequest request) {
        return api::currentApiClient().call(
            [request](const api::Api &api) { return api.knowledgeBase().describeEnumeration(request); });
    };
    dependencies.cachedUserHierarchy = []() -> std::optional<record::Hierarchy> {
        if (auto cached = explorers::hierarchyStore().getHierarchy(userRootKey()))
            return cached->hierarchy;
        return std::nullopt;
    };
    // Every completed load of the user hierarchy, whoever started it, refreshes the shared value.
    static const bool following = [] {
        // The static initialiser runs once however many pages ask for dependencies. A connection
        // per page would set the shared value several times for one load.
        QObject::connect(&explorers::hierarchyStore(), &explorers::HierarchyStore::hierarchyLoaded,
                         &sharedUserHierarchy(), [](const record::HierarchyStoreKey &key) {
                             if (!(key == record::HierarchyStoreKey::fromObjectKey(userRootKey())))
                                 return;
                             if (auto cached = explorers::hierarchyStore().getHierarchy(userRootKey()))
                                 sharedUserHierarchy().set(cached->hierarchy);
                         });
        return true;
    }();
    (void)following;
    dependencies.loadUserHierarchy = []() -> QCoro::Task<std::optional<record::Hierarchy>> {
        const miravolt_api::ObjectKey root = userRootKey();
        const meta::Result<record::Hierarchy> loaded = co_await explorers::hierarchyStore().loadByKey(
            record::HierarchyStoreKey::fromObjectKey(root), root, root,
            explorers::LoadByKeyOptions{.loadOptions = {.includeSiblings = true, .includeInactiveItems = true},
                                        .purgeExisting = false,
                                        .includeFiles = false});
        // The focus moves before the result is examined, so a failed load moves it too.
        record::currentHierarchyFocus().setCurrentForHierarchy(meta::RecordKey(meta::RecordType::Object, root));
        // The tree this load answered, even when the cache was cleared meanwhile.
        if (loaded.isSuccess() && loaded.value())
            co_return *loaded.value();
        // After a failed or empty load, a tree still held by the store is preferred to none.
        if (auto cached = explorers::hierarchyStore().getHierarchy(root))
            co_return cached->hierarchy;
        co_return std::nullopt;
    };
    return dependencies;
}

// The items start as "<Empty>" alone. Until the enumeration arrives permissionsLoaded() is false,
// which keeps the cells disabled.
SecurityPageState::SecurityPageState(std::shared_ptr<meta::RecordController> controller, int typeId,
                                     SecurityPageDependencies dependencies, QObject *parent)
    : QObject(parent), m_controller(std::move(controller)), m_typeId(typeId), m_dependencies(std::move(dependencies)),
      m_items(permissionItems(std::nullopt))
{
}

// A suspended loadPermissions() shares the flag and reads it on resuming, so it must be cleared
// here. The record callback captures this and has to be unsubscribed; -1 means that no
// subscription was made.
SecurityPageState::~SecurityPageState()
{
    *m_alive = false;
    if (m_controller && m_subscription >= 0)
        m_controller->unsubscribe(m_subscription);
}

void SecurityPageState::start()
{
    startDetached(loadUserHierarchy());
    startDetached(loadPermissions());
    lookUpField();
    if (!m_accessor && m_controller) {
        // The form description may still be loading: look again when the record changes.
        m_subscription = m_controller->subscribe([this] {
            // ensureField() answers true only at the moment the field is found, so later record
            // changes emit nothing from here.
            if (ensureField())
                Q_EMIT changed();
        });
    }
    // With a cached hierarchy, loadUserHierarchy() has already set the shared value before the
    // connection below exists. That signal is missed, but build() reads the value itself.
    assignStored();
    connect(&sharedUserHierarchy(), &SharedUserHierarchy::changed, this, [this] {
        // When the field is found just now, ensureField() has already gone through assignStored().
        // Otherwise the rows must be rebuilt here from the new hierarchy.
        if (!ensureField())
            build();
        Q_EMIT changed();
    });
    refilter();
}

void SecurityPageState::startDetached(QCoro::Task<void> task)
{
    shell::runDetached(std::move(task));
}

bool SecurityPageState::ensureField()
{
    if (m_accessor)
        return false;
    lookUpField();
    if (!m_accessor)
        return false;
    assignStored();
    return true;
}

void SecurityPageState::lookUpField()
{
    if (!m_controller)
        return;
    // An std::invalid_argument counts as a missing field: the accessor stays null, fieldMissing()
    // is true and the lookup can be repeated.
    try {
        m_accessor = std::make_unique<meta::ObjectFieldAccessor<miravolt_api::SecurityPermissionList>>(m_controller,
                                                                                                      "securityPermissions");
    } catch (const std::invalid_argument &) {
        m_accessor.reset();
    }
}

QCoro::Task<void> SecurityPageState::loadUserHierarchy()
{
    // The shared value outlives the page: the load goes on after it closed, so nothing of the
    // page is touched once it has started.
    const auto cachedUserHierarchy = m_dependencies.cachedUserHierarchy;
    if (auto cached = cachedUserHierarchy()) {
        sharedUserHierarchy().set(std::move(cached));
        co_return;
    }
    // An empty answer is stored as well; build() then returns early and leaves the existing rows
    // alone.
    sharedUserHierarchy().set(co_await m_dependencies.loadUserHierarchy());
}

QCoro::Task<void> SecurityPageState::loadPermissions()
{
    // This copy lives in the coroutine, so the flag can still be read after the page and its own
    // pointer are gone. The check must come before any member is used after the co_await.
    const std::shared_ptr<bool> alive = m_alive;
    miravolt_api::DescribeEnumerationRequest request;
    request.add_enumerationtypenames("EnumerationType_Permission");
    const auto answer = co_await m_dependencies.describeEnumeration(std::move(request));
    if (!*alive)
        co_return;
    // A failure, an empty answer and a list without enumerations all end alike: only "<Empty>"
    // remains and the cells are disabled.
    if (answer.isSuccess() && answer.value() && answer.value()->enumerations_size() > 0)
        m_enumeration = answer.value()->enumerations(0);
    else
        m_enumeration.reset();
    m_items = permissionItems(m_enumeration);
    ensureField();
    Q_EMIT changed();
}

void SecurityPageState::assignStored()
{
    if (!m_accessor)
        return;
    const auto list = m_accessor->value();
    // Without a list the earlier stored entries and rows stay as they are.
    if (!m_table.assignStored(list.get()))
        return;
    build();
}

void SecurityPageState::build()
{
    const auto &hierarchy = sharedUserHierarchy().value();
    if (!hierarchy)
        return;
    m_table.build(headersOf(*hierarchy), m_typeId);
    refilter();
}

// The visible lists hold positions in the table's rows. They must be recomputed after each build,
// or they could point at other rows or past the end.
void SecurityPageState::refilter()
{
    m_visibleUsers = filterRows(m_table.userRows(), m_userFilter);
    m_visibleGroups = filterRows(m_table.groupRows(), m_groupFilter);
}

void SecurityPageState::setFilterText(bool groups, std::string text)
{
    (groups ? m_groupFilter : m_userFilter) = std::move(text);
    refilter();
    Q_EMIT changed();
}

void SecurityPageState::toggleSearch(bool groups)
{
    bool &shown = groups ? m_groupSearch : m_userSearch;
    shown = !shown;
    // A hidden search must not go on filtering, since the user could not see why rows are absent.
    if (!shown)
        (groups ? m_groupFilter : m_userFilter).clear();
    refilter();
    Q_EMIT changed();
}

std::optional<std::size_t> SecurityPageState::cellItem(bool groups, std::size_t row, PermissionColumn column) const
{
    return permissionItemIndex(m_items, m_table.permission(groups, row, column));
}

bool SecurityPageState::cellEnabled(bool groups, std::size_t row) const
{
    return permissionsLoaded() && m_accessor && m_table.editable(groups, row);
}

void SecurityPageState::choose(bool groups, std::size_t row, PermissionColumn column, std::optional<std::size_t> itemIndex)
{
    if (!m_accessor || !itemIndex || *itemIndex >= m_items.size())
        return;
    // The table answers nothing for an ambiguous or out-of-range row, and then the record is not
    // written.
    auto list = m_table.choose(groups, row, column, &m_items[*itemIndex]);
    if (!list)
        return;
    m_accessor->update(std::make_shared<const miravolt_api::SecurityPermissionList>(std::move(*list)));
    Q_EMIT changed();
}

void SecurityPageState::refresh()
{
    ensureField();
    if (m_controller)
        m_controller->refresh();
    assignStored();
    Q_EMIT changed();
}

} // namespace admin

#include "moc_security_page_state.cpp"
