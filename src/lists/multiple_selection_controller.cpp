/*
 * Holds the state of a selectable, paged list: the picked keys, the filter, the query, the record
 * set and the page. The selection lives in two containers that must stay in step: `m_selected`
 * keeps the stored keys in picking order, and `m_apiObjectKeys` maps each stored key's serialised
 * bytes to the key the API is to receive. Changes are announced through `changed`, which the
 * setters emit without comparing old and new values.
 */
#include "lists/multiple_selection_controller.h"

#include "lists/selector_rules.h"

#include <algorithm>

namespace lists {

namespace {

std::string identity(const miravolt_api::ObjectKey &key)
{
    return key.SerializeAsString();
}

// Looser than `identity`, which compares the whole serialised key: here the type and one value
// decide. Strings win when both keys have one, and integers are compared otherwise. A key with
// only the string "7" does not match one with only the integer 7, and two keys without any value
// do not match.
bool keysMatch(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b)
{
    if (a.objecttype() != b.objecttype())
        return false;
    if (a.has_stringvalue() && b.has_stringvalue())
        return a.stringvalue() == b.stringvalue();
    return a.has_int32value() && b.has_int32value() && a.int32value() == b.int32value();
}

} // namespace

MultipleSelectionController::MultipleSelectionController(QObject *parent) : QObject(parent) {}

std::unique_ptr<MultipleSelectionController> MultipleSelectionController::forType(miravolt_api::ObjectType type)
{
    auto controller = std::make_unique<MultipleSelectionController>();
    // Set directly rather than through the setter, as nothing can be connected to the new object
    // yet.
    controller->m_objectType = type;
    return controller;
}

void MultipleSelectionController::setCurrentPageFindQuery(std::optional<miravolt_api::FindQuery> query)
{
    m_findQuery = std::move(query);
    Q_EMIT changed();
}

void MultipleSelectionController::setFilter(std::optional<miravolt_api::Filter> filter)
{
    m_filter = std::move(filter);
    Q_EMIT changed();
}

void MultipleSelectionController::setIsPaginating(bool paginating)
{
    m_isPaginating = paginating;
    Q_EMIT changed();
}

void MultipleSelectionController::setRecordSet(std::shared_ptr<const miravolt_api::RecordSet> recordSet)
{
    m_recordSet = std::move(recordSet);
    Q_EMIT changed();
}

void MultipleSelectionController::setCurrentPageObjectType(miravolt_api::ObjectType type)
{
    m_objectType = type;
    Q_EMIT changed();
}

// Moving on from page 3 gives page 4 and leaves the paginating flag on until
// `setIsPaginating(false)` is called. A reset gives page 1 with the flag off. Listeners hear
// `changed` several times per call, and the first time the page number is still the old one.
void MultipleSelectionController::updatePageNumber(bool reset)
{
    setIsPaginating(true);
    if (reset) {
        m_currentPage = 1;
        setIsPaginating(false);
    } else {
        ++m_currentPage;
    }
    Q_EMIT changed();
}

void MultipleSelectionController::setCurrentPage(int page)
{
    m_currentPage = page;
    Q_EMIT changed();
}

void MultipleSelectionController::toggleOpenInNewMode()
{
    m_openInNewMode = !m_openInNewMode;
    Q_EMIT changed();
}

// `position` must be below the size of the selection. The map entry goes first because its id is
// computed from the key at that position. No signal is sent; the callers do that.
void MultipleSelectionController::removeAt(std::size_t position)
{
    m_apiObjectKeys.erase(identity(m_selected[position]));
    m_selected.erase(m_selected.begin() + std::ptrdiff_t(position));
}

// Toggles a key. The second key, when given, is the one stored and compared, while `objectKey` is
// kept as its API key. With K and P passed, P is selected and maps to K; the same call again
// removes both entries.
void MultipleSelectionController::addRemoveObjectKeysOnSelection(const miravolt_api::ObjectKey &objectKey,
                                                                 const std::optional<miravolt_api::ObjectKey> &objectKey2,
                                                                 bool isSelectAll)
{
    const miravolt_api::ObjectKey &stored = objectKey2 ? *objectKey2 : objectKey;
    const std::string id = identity(stored);
    if (m_apiObjectKeys.contains(id)) {
        // Select-all only adds: a key already picked stays, and no signal is sent as nothing
        // changed.
        if (isSelectAll)
            return;
        const auto it = std::find_if(m_selected.begin(), m_selected.end(),
                                     [&](const miravolt_api::ObjectKey &key) { return identity(key) == id; });
        // The search needs no check for a miss, because an id in the map also has its key in
        // `m_selected`.
        removeAt(std::size_t(it - m_selected.begin()));
    } else {
        m_selected.push_back(stored);
        m_apiObjectKeys.emplace(id, objectKey);
    }
    Q_EMIT changed();
}

bool MultipleSelectionController::isSelected(const miravolt_api::ObjectKey &objectKey,
                                             const std::optional<miravolt_api::ObjectKey> &objectKey2) const
{
    const miravolt_api::ObjectKey &target = objectKey2 ? *objectKey2 : objectKey;
    return std::any_of(m_selected.begin(), m_selected.end(),
                       [&](const miravolt_api::ObjectKey &key) { return keysMatch(key, target); });
}

// The keys are compared in their stored form, so an API key that differs from its stored key finds
// nothing. Unknown keys are skipped, and one signal follows the whole batch.
void MultipleSelectionController::removeSelectedKeys(const std::vector<miravolt_api::ObjectKey> &keys)
{
    for (const miravolt_api::ObjectKey &key : keys) {
        const std::string id = identity(key);
        const auto it = std::find_if(m_selected.begin(), m_selected.end(),
                                     [&](const miravolt_api::ObjectKey &selected) { return identity(selected) == id; });
        if (it != m_selected.end())
            removeAt(std::size_t(it - m_selected.begin()));
    }
    Q_EMIT changed();
}

// Empties both containers together; filter, query and page stay as they are.
void MultipleSelectionController::clearListOnDispose()
{
    m_selected.clear();
    m_apiObjectKeys.clear();
    Q_EMIT changed();
}

std::vector<miravolt_api::ObjectKey> MultipleSelectionController::getApiKeysForSelection() const
{
    std::vector<miravolt_api::ObjectKey> keys;
    keys.reserve(m_selected.size());
    for (const miravolt_api::ObjectKey &key : m_selected) {
        const auto it = m_apiObjectKeys.find(identity(key));
        // The result keeps the picking order. A key without a map entry stands for itself.
        keys.push_back(it == m_apiObjectKeys.end() ? key : it->second);
    }
    return keys;
}

std::string MultipleSelectionController::stringContainingSelectedObjectIDs() const
{
    return selectedObjectIdsText(m_selected);
}

// The first picked key outranks the type that was set, and Asset is the fallback when neither
// gives a type.
miravolt_api::ObjectType MultipleSelectionController::initializeObjectType() const
{
    if (!m_selected.empty())
        return m_selected.front().objecttype();
    return m_objectType == miravolt_api::ObjectType_None ? miravolt_api::ObjectType_Asset : m_objectType;
}

std::string MultipleSelectionController::title() const
{
    return m_filter ? m_filter->filtername() : std::string();
}

// 0 stands for no filter, as the empty text does in `title`.
int MultipleSelectionController::currentPageFilterID() const
{
    return m_filter ? m_filter->filterid() : 0;
}

} // namespace lists

#include "moc_multiple_selection_controller.cpp"
