/*
 * Keeps the asset priority tree and a working copy of the inspection frequencies, and turns both
 * into table rows. Loading gets the tree's key from the attribute set, then the nodes, and ends by
 * building the visible nodes and the rows from them. Each rebuild of the rows reads the field
 * again through the reader, so every edit passes the whole list to the writer at once instead of
 * keeping it here. Signals tell the owner whether to remake the table or refresh one row.
 */
#include "custom_fields/inspection_frequencies_rules.h"

#include "meta/keys/object_key.h"
#include "record/attribute_set.h"

#include "miravolt_software/api_v4/enumeration.pb.h"

#include <QPointer>

#include <algorithm>
#include <map>

namespace custom_fields {

using namespace miravolt_api;

std::optional<ObjectKey> priorityHierarchyKey(const record::AttributeSetModel &assetAttributeSet)
{
    const AttributeSetField *field = assetAttributeSet.getField("SysUserHierarchy1");
    if (!field)
        return std::nullopt;
    ObjectKey key;
    key.set_objecttype(ObjectType_Hierarchy);
    // The root's id is the code list id with its sign flipped: code list 7 gives key -7.
    // rebuildVisible() relies on that minus sign to recognize top nodes.
    key.set_int32value(-field->hierarchyvalue().codelistid());
    return key;
}

namespace {

std::string priorityIdText(const ObjectKey &key)
{
    return meta::objectKeyIdString(key, false).value_or(std::string());
}

// Ascending by the key's id.
void sortPriorityNodes(std::vector<std::size_t> &indexes, const std::vector<ObjectHeader> &headers)
{
    // Ids are compared as numbers, so 9 comes before 10; nodes with equal ids keep their loaded
    // order.
    std::stable_sort(indexes.begin(), indexes.end(), [&](std::size_t a, std::size_t b) {
        return headers[a].objectkey().int32value() < headers[b].objectkey().int32value();
    });
}

} // namespace

InspectionFrequencies::InspectionFrequencies(Reader read, Writer write, QObject *parent)
    : QObject(parent), m_read(std::move(read)), m_write(std::move(write))
{
}

InspectionFrequencies::~InspectionFrequencies() = default;

// The object can be destroyed during either wait, so the guarded pointer is checked after each one
// before a member is touched.
QCoro::Task<void> InspectionFrequencies::load(AttributeSetLoader attributeSet, HierarchyLoader hierarchy)
{
    QPointer<InspectionFrequencies> self(this);
    const std::optional<record::AttributeSetModel> set = co_await attributeSet();
    if (!self || !set)
        co_return;
    const std::optional<ObjectKey> key = priorityHierarchyKey(*set);
    if (!key)
        co_return;
    m_key = key;
    std::optional<std::vector<ObjectHeader>> headers = co_await hierarchy(*key);
    if (!self || !headers)
        co_return;
    setHierarchy(std::move(*headers));
}

// The visible nodes must be built before the rows, which are made from them.
void InspectionFrequencies::setHierarchy(std::vector<ObjectHeader> headers)
{
    m_headers = std::move(headers);
    m_collapsed.clear();
    m_loading = false;
    rebuildVisible();
    rebuildRows();
    Q_EMIT rowsChanged();
}

// Flattens the tree depth first into m_visible. A parent id starting with '-' is the root, so its
// nodes form the top level; a node whose parent is neither the root nor loaded is left out.
// Children of collapsed nodes are not walked.
void InspectionFrequencies::rebuildVisible()
{
    std::map<std::string, std::vector<std::size_t>> children;
    std::vector<std::size_t> top;
    std::set<std::string> known;
    for (std::size_t i = 0; i < m_headers.size(); ++i)
        known.insert(priorityIdText(m_headers[i].objectkey()));
    for (std::size_t i = 0; i < m_headers.size(); ++i) {
        const std::string parent = priorityIdText(m_headers[i].parentkey());
        if (parent.starts_with('-'))
            top.push_back(i);
        else if (known.contains(parent))
            children[parent].push_back(i);
    }
    m_visible.clear();
    std::set<std::string> added;
    std::function<void(std::vector<std::size_t>)> add = [&](std::vector<std::size_t> nodes) {
        sortPriorityNodes(nodes, m_headers);
        for (std::size_t node : nodes) {
            const std::string id = priorityIdText(m_headers[node].objectkey());
            // A looping parent link ends the walk.
            if (!added.insert(id).second)
                continue;
            m_visible.push_back(node);
            const auto found = children.find(id);
            if (found != children.end() && !m_collapsed.contains(id))
                add(found->second);
        }
    };
    add(top);
    m_childrenOf.clear();
    // Taken from all the links, not just the visible ones, so a collapsed node still counts as
    // having children and can be opened again.
    for (const auto &[id, list] : children)
        m_childrenOf.insert(id);
}

// Drops the working copy and reads it from the field again, then matches frequencies to the
// visible nodes by id. A null message leaves every row without a frequency.
void InspectionFrequencies::rebuildRows()
{
    m_map.clear();
    if (const std::shared_ptr<const Message> value = m_read ? m_read() : nullptr)
        for (const StdInspectionFrequency &item : value->items())
            store(item);
    m_rows.clear();
    for (std::size_t node : m_visible) {
        FrequencyRow row;
        row.node = m_headers[node];
        const std::string id = priorityIdText(row.node.objectkey());
        row.hasChildren = m_childrenOf.contains(id);
        row.expanded = row.hasChildren && !m_collapsed.contains(id);
        const std::int32_t objectId = row.node.objectkey().int32value();
        for (const auto &[hierarchyId, frequency] : m_map)
            if (hierarchyId == objectId)
                row.frequency = frequency;
        m_rows.push_back(std::move(row));
    }
}

std::vector<StdInspectionFrequency> InspectionFrequencies::items() const
{
    std::vector<StdInspectionFrequency> items;
    for (const auto &[id, frequency] : m_map)
        items.push_back(frequency);
    return items;
}

// Replaces the entry with the same hierarchy id in place or appends a new one, so the list keeps
// its order and holds each id once.
void InspectionFrequencies::store(const StdInspectionFrequency &frequency)
{
    for (auto &[id, kept] : m_map)
        if (id == frequency.hierarchyid()) {
            kept = frequency;
            return;
        }
    m_map.emplace_back(frequency.hierarchyid(), frequency);
}

void InspectionFrequencies::remove(std::int32_t id)
{
    std::erase_if(m_map, [id](const auto &entry) { return entry.first == id; });
}

// The working copy gets its own copy of the new frequency, so callers must call store() again
// after changing the returned one.
StdInspectionFrequency &InspectionFrequencies::ensure(std::size_t row)
{
    FrequencyRow &shown = m_rows.at(row);
    if (!shown.frequency) {
        StdInspectionFrequency frequency;
        frequency.set_hierarchyid(shown.node.objectkey().int32value());
        shown.frequency = frequency;
        store(frequency);
    }
    return *shown.frequency;
}

void InspectionFrequencies::toggle(std::size_t row)
{
    if (row >= m_rows.size() || !m_rows[row].hasChildren)
        return;
    const std::string id = priorityIdText(m_rows[row].node.objectkey());
    if (!m_collapsed.erase(id))
        m_collapsed.insert(id);
    rebuildVisible();
    rebuildRows();
    Q_EMIT rowsChanged();
}

// Text that is not a whole number, including empty text, removes the row's frequency along with
// its unit; " 12 " is trimmed and stored as 12.
void InspectionFrequencies::editEvery(std::size_t row, const QString &text)
{
    if (row >= m_rows.size())
        return;
    StdInspectionFrequency &frequency = ensure(row);
    bool whole = false;
    const int number = text.trimmed().toInt(&whole);
    if (!whole) {
        // The id is read before the reset, because the reference points into the row's own
        // optional.
        remove(frequency.hierarchyid());
        m_rows[row].frequency.reset();
    } else {
        frequency.mutable_inspectioncycle()->set_value(number);
        store(frequency);
    }
    write();
    Q_EMIT rowChanged(row);
}

void InspectionFrequencies::chooseUnit(std::size_t row, const std::optional<EnumerationItem> &item)
{
    if (row >= m_rows.size())
        return;
    StdInspectionFrequency &frequency = ensure(row);
    // No item gives the unknown unit, and a value outside the enumeration falls back to days.
    const int value = item ? item->value() : int(CalendarDurationUnit_Unknown);
    frequency.set_inspectioncycleunits(CalendarDurationUnit_IsValid(value) ? CalendarDurationUnit(value)
                                                                           : CalendarDurationUnit_Day);
    store(frequency);
    write();
    Q_EMIT rowChanged(row);
    Q_EMIT focusDropped();
}

// While a change is pending the rows stay as they are, so typing is not interrupted by a rebuild.
// During loading nothing is rebuilt, since setHierarchy() reads the field itself.
void InspectionFrequencies::fieldChanged(bool hasPendingChange)
{
    if (hasPendingChange)
        return;
    Q_EMIT focusDropped();
    if (m_loading)
        return;
    rebuildRows();
    Q_EMIT rowsChanged();
}

// Writes the entire working copy, so frequencies of collapsed nodes, or of ids not in the tree,
// are kept.
void InspectionFrequencies::write()
{
    auto message = std::make_shared<Message>();
    for (const auto &[id, frequency] : m_map)
        *message->add_items() = frequency;
    if (m_write)
        m_write(std::move(message));
}

} // namespace custom_fields

#include "moc_inspection_frequencies_rules.cpp"
