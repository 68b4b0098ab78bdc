/*
 * Keeps a working copy of a record's severity list and its response times, and loads the tree of
 * priorities they are entered for. The constructor reads the field at once and starts a coroutine
 * that finds the code list, then the tree, with changed() telling listeners when rows are ready.
 * An edit alters m_severities or m_times, and write() then joins the two into a fresh message for
 * the field. m_known holds the serialized text of the last list read or written, which is how
 * fieldChanged() tells an outside change from the model's own write.
 */
#include "explorers/response_time_data_model.h"

#include "explorers/hierarchy_store.h"

#include "api/knowledge_base_service_client.h"
#include "form/combo_display_text.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "record/hierarchy_list_view.h"
#include "record/hierarchy_store_key.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <algorithm>
#include <limits>

namespace explorers {

using namespace miravolt_api;

// Built once on first use; later calls return a reference to the same vector, in the order listed
// here.
const std::vector<ResponseTimeUnit> &responseTimeUnits()
{
    // The server's weekday unit is the one its weeks are counted in.
    static const std::vector<ResponseTimeUnit> units = [] {
        std::vector<ResponseTimeUnit> made;
        for (const CalendarDurationUnit unit : {CalendarDurationUnit_Day, CalendarDurationUnit_Month,
                                                CalendarDurationUnit_Weekday, CalendarDurationUnit_Year,
                                                CalendarDurationUnit_WorkingCalendarDay})
            made.push_back({unit, getDisplayName(unit)});
        return made;
    }();
    return units;
}

QString getDisplayName(CalendarDurationUnit unit)
{
    // The same text the shared drop-down filters a unit by.
    return form::comboDisplayText(unit);
}

// Compares against the same list that is offered for choice, so a unit added there is accepted
// here too.
bool isResponseTimeUnit(CalendarDurationUnit unit)
{
    const std::vector<ResponseTimeUnit> &units = responseTimeUnits();
    return std::any_of(units.begin(), units.end(), [unit](const ResponseTimeUnit &u) { return u.unit == unit; });
}

namespace {

// The shared test behind both cell texts and the unit: a missing entry and a Respond In below 1
// both count as no response time.
bool responds(const ResponseTimeData *data)
{
    return data && data->respondin() >= 1;
}

} // namespace

QString respondInText(const ResponseTimeData *data)
{
    return responds(data) ? QString::number(data->respondin()) : QString();
}

// A score depends on Respond In as well: Respond In 0 with score 5 gives an empty text, and so
// does Respond In 3 with score 0.
QString scoreText(const ResponseTimeData *data)
{
    return responds(data) && data->score() >= 1 ? QString::number(data->score()) : QString();
}

bool unitEnabled(const ResponseTimeData *data)
{
    return responds(data);
}

// Empty when nothing responds, when no unit was stored, or when the stored unit is not one of
// responseTimeUnits(). The stored value itself is left as it is.
std::optional<CalendarDurationUnit> selectedUnit(const ResponseTimeData *data)
{
    if (!responds(data) || !data->has_durationunit() || !isResponseTimeUnit(data->durationunit()))
        return std::nullopt;
    return data->durationunit();
}

// Turns typed digits into a number: "" gives 0, "12" gives 1 and then 12, and a sign, space or
// other non-digit gives nullopt. Leading zeros do no harm, so "007" is 7.
std::optional<std::int32_t> cellNumber(const QString &digits)
{
    if (digits.isEmpty())
        return 0;
    std::int64_t value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // "2147483647" passes, while "2147483648" reaches 214748364 * 10 + 8 and is refused.
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
    return std::int32_t(value);
}

// Sets just the two keys; the numbers stay 0 and the unit unset, so the new entry shows as empty
// cells until it is edited.
ResponseTimeData newResponseTime(std::int32_t priorityId, std::int32_t severityId)
{
    ResponseTimeData data;
    data.set_priorityid(priorityId);
    data.set_severityid(severityId);
    return data;
}

ResponseTimeDataModel::Sources ResponseTimeDataModel::defaultSources()
{
    Sources sources;
    sources.hierarchyCodeList = []() -> QCoro::Task<meta::Result<std::int32_t>> {
        GetCodeListsQuery query;
        query.add_codelistname("Hierarchy");
        // The lambda holds the query by reference, which works because the query lives in the
        // coroutine's frame until the awaited call is done.
        const meta::Result<GetCodeListsResult> answer = co_await api::currentApiClient().call(
            [&query](const api::Api &api) { return api.knowledgeBase().getCodeLists(query); });
        if (answer.isFailure())
            co_return answer.error();
        // An answer without lists is an empty result, not a failure, so the caller goes on without
        // a tree and reports nothing.
        if (!answer.value() || answer.value()->lists().empty())
            co_return meta::Result<std::int32_t>::empty();
        co_return meta::Result<std::int32_t>::success(answer.value()->lists(0).codelistid());
    };
    sources.loadHierarchy = [](ObjectKey root) -> QCoro::Task<meta::Result<record::Hierarchy>> {
        // Named: GCC 12 destroys a braced temporary of an awaited call twice.
        LoadHierarchyParameters parameters{.objectKey = root,
                                           .nodeKey = root,
                                           .includeSiblings = false,
                                           .purgeExisting = true,
                                           .onLoaded = {},
                                           .includeFiles = false,
                                           .includeInactiveItems = false};
        QCoro::Task<void> loading = hierarchyStore().loadHierarchyNode(std::move(parameters));
        co_await std::move(loading);
        // The load itself returns nothing; its outcome is read from the store afterwards. A stored
        // error wins over a stored hierarchy, and no entry at all gives an empty result.
        const std::optional<CachedHierarchy> cached = hierarchyStore().getHierarchy(root);
        if (!cached)
            co_return meta::Result<record::Hierarchy>::empty();
        if (cached->error)
            co_return cached->error;
        co_return meta::Result<record::Hierarchy>::success(cached->hierarchy);
    };
    return sources;
}

ResponseTimeDataModel::ResponseTimeDataModel(Reader read, Writer write, Sources sources, QObject *parent)
    : QObject(parent), m_read(std::move(read)), m_write(std::move(write)), m_sources(std::move(sources))
{
    // Read before the lookup starts, so the severities are already there when the first changed()
    // is emitted.
    readField();
    loadPriorities();
}

ResponseTimeDataModel::~ResponseTimeDataModel()
{
    *m_alive = false;
}

// Runs in two steps, code list and then tree, and emits changed() after each that yields something
// to show. Thrown exceptions are turned into failed results, so both kinds of error take the same
// path.
QCoro::Task<void> ResponseTimeDataModel::loadPriorities()
{
    // The model may be destroyed while this coroutine is suspended. The destructor clears the
    // shared flag, and this copy keeps the flag itself alive, so it has to be tested after each
    // co_await before any member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    m_loading = true;
    meta::Result<std::int32_t> codeList = meta::Result<std::int32_t>::empty();
    try {
        if (m_sources.hierarchyCodeList)
            codeList = co_await m_sources.hierarchyCodeList();
    } catch (...) {
        codeList = meta::Err::coerce(std::current_exception());
    }
    if (!*alive)
        co_return;
    m_loading = false;
    // Reporting does not end the coroutine; the check for a value below decides whether there is a
    // tree to load.
    if (codeList.isFailure())
        failed(codeList.error());
    if (!codeList.value()) {
        // Without the list there is no tree: the grid shows its severity row alone.
        Q_EMIT changed();
        co_return;
    }
    // The root's key is the negated code list id: list 12 gives the key id -12.
    const ObjectKey root = meta::objectKeyFor(ObjectType_Hierarchy, {.id = -*codeList.value()});
    ObjectHeader rootHeader;
    *rootHeader.mutable_objectkey() = root;
    // A tree of the root alone stands in during the load. It yields no priority rows, but
    // m_hierarchy is set from here on.
    setHierarchy(record::Hierarchy::empty(rootHeader));
    Q_EMIT changed();
    if (!m_sources.loadHierarchy)
        co_return;
    meta::Result<record::Hierarchy> loaded = meta::Result<record::Hierarchy>::empty();
    try {
        loaded = co_await m_sources.loadHierarchy(root);
    } catch (...) {
        loaded = meta::Err::coerce(std::current_exception());
    }
    if (!*alive)
        co_return;
    if (loaded.isFailure())
        failed(loaded.error());
    // Without a loaded tree the root-only one stays in place.
    if (!loaded.value())
        co_return;
    setHierarchy(loaded.value()->expandAll());
    Q_EMIT changed();
}

// The text is printed before the pointer is moved into m_lookUpFailure, and the member is set
// before the signal, so a slot can already read it from the model.
void ResponseTimeDataModel::failed(meta::FailurePtr failure)
{
    meta::consolePrint("the priorities of the response times could not be loaded: " + failure->toString());
    m_lookUpFailure = std::move(failure);
    Q_EMIT lookUpFailed(m_lookUpFailure);
}

// Replaces the tree and rebuilds the flat priority rows from it. Depth, leaf and expanded state
// are stored per row, so any change of the tree has to go through here to keep them in step.
void ResponseTimeDataModel::setHierarchy(record::Hierarchy hierarchy)
{
    m_hierarchy = std::move(hierarchy);
    m_priorities.clear();
    const record::HierarchyListView view(*m_hierarchy, m_hierarchy->rootPtr());
    const std::vector<record::HeaderPtr> &rows = view.treeView();
    // Starts at 1 to leave out the root, so a tree with nothing below its root gives no rows.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const ObjectHeader &header = *rows[i];
        m_priorities.push_back({.header = rows[i],
                                .depth = record::ObjectHeaderExtensions::calculateDepth(header, *m_hierarchy),
                                .leaf = record::ObjectHeaderExtensions::isLeaf(header, *m_hierarchy),
                                .expanded = m_hierarchy->isExpanded(header.objectkey())});
    }
}

// Discards the working copy and reads it anew from the field. A missing reader or list leaves no
// severities, and m_known empty.
void ResponseTimeDataModel::readField()
{
    const std::shared_ptr<const Message> list = m_read ? m_read() : nullptr;
    m_known = list ? list->SerializeAsString() : std::string();
    m_severities.clear();
    m_times.clear();
    if (list) {
        m_severities.assign(list->items().begin(), list->items().end());
        // The sort is stable: severities with equal ordr keep the order they have in the list.
        std::stable_sort(m_severities.begin(), m_severities.end(),
                         [](const DefectSeverity &a, const DefectSeverity &b) { return a.ordr() < b.ordr(); });
    }
    // Starting from 0 keeps new ids negative: ids 7, -2 and 3 give -2, so the next one is -3,
    // while a list of positive ids gives 0 and then -1.
    m_lastId = 0;
    for (const DefectSeverity &severity : m_severities) {
        // New severities start below every id the list holds, so that two never share one.
        m_lastId = std::min(m_lastId, severity.severityid());
        Times times;
        for (const ResponseTimeData &data : severity.responsetimes().items()) {
            // When a priority occurs twice within a severity, the later entry replaces the earlier
            // one in its place.
            const auto same = std::find_if(times.begin(), times.end(),
                                           [&data](const auto &entry) { return entry.first == data.priorityid(); });
            if (same != times.end())
                same->second = data;
            else
                times.emplace_back(data.priorityid(), data);
        }
        // Likewise for a repeated severity id: the times of the later one replace those read
        // before.
        if (Times *existing = timesOf(severity.severityid()))
            *existing = std::move(times);
        else
            m_times.emplace_back(severity.severityid(), std::move(times));
    }
}

// Compares the serialized field with m_known and rereads it on a difference. A missing list and an
// empty one both serialize to an empty string, so going from one to the other is no change.
bool ResponseTimeDataModel::fieldChanged()
{
    const std::shared_ptr<const Message> list = m_read ? m_read() : nullptr;
    const std::string now = list ? list->SerializeAsString() : std::string();
    if (now == m_known)
        return false;
    readField();
    Q_EMIT changed();
    return true;
}

// Builds the whole list anew in the order of m_severities. It emits fieldWritten() but not
// changed(), which callers add when the columns themselves change.
void ResponseTimeDataModel::write()
{
    auto list = std::make_shared<Message>();
    for (const DefectSeverity &severity : m_severities) {
        DefectSeverity *written = list->add_items();
        *written = severity;
        ResponseTimeList *times = written->mutable_responsetimes();
        // The times inside m_severities date from the last read; m_times has the edits. They are
        // therefore cleared and filled from m_times, or old values would return to the field.
        times->clear_items();
        if (const Times *stored = timesOf(severity.severityid()))
            for (const auto &entry : *stored)
                *times->add_items() = entry.second;
    }
    // Known before the field tells its listeners, so that the grid's own write is no outside change.
    m_known = list->SerializeAsString();
    if (m_write)
        m_write(std::move(list));
    Q_EMIT fieldWritten();
}

std::vector<std::int32_t> ResponseTimeDataModel::severityIds() const
{
    std::vector<std::int32_t> ids;
    ids.reserve(m_severities.size());
    for (const DefectSeverity &severity : m_severities)
        ids.push_back(severity.severityid());
    return ids;
}

std::string ResponseTimeDataModel::getSeverityNameForId(std::int32_t severityId) const
{
    const int index = indexOf(severityId);
    return index < 0 ? std::string() : m_severities[std::size_t(index)].severityname();
}

bool ResponseTimeDataModel::isFirstSeverity(std::int32_t severityId) const
{
    return !m_severities.empty() && m_severities.front().severityid() == severityId;
}

bool ResponseTimeDataModel::isLastSeverity(std::int32_t severityId) const
{
    return !m_severities.empty() && m_severities.back().severityid() == severityId;
}

// An index past the last row gives 0 instead of reading out of range.
std::int32_t ResponseTimeDataModel::getPriorityForRow(std::size_t index) const
{
    if (index >= m_priorities.size())
        return 0;
    return m_priorities[index].header->objectkey().int32value();
}

int ResponseTimeDataModel::indexOf(std::int32_t severityId) const
{
    for (std::size_t i = 0; i < m_severities.size(); ++i)
        if (m_severities[i].severityid() == severityId)
            return int(i);
    return -1;
}

ResponseTimeDataModel::Times *ResponseTimeDataModel::timesOf(std::int32_t severityId)
{
    for (auto &entry : m_times)
        if (entry.first == severityId)
            return &entry.second;
    return nullptr;
}

const ResponseTimeDataModel::Times *ResponseTimeDataModel::timesOf(std::int32_t severityId) const
{
    for (const auto &entry : m_times)
        if (entry.first == severityId)
            return &entry.second;
    return nullptr;
}

// Null when the pair has no entry. The pointer leads into m_times, so it must not be kept across
// an edit or a reread.
const ResponseTimeData *ResponseTimeDataModel::getResponseTimeData(std::int32_t priorityId,
                                                                   std::int32_t severityId) const
{
    if (const Times *times = timesOf(severityId))
        for (const auto &entry : *times)
            if (entry.first == priorityId)
                return &entry.second;
    return nullptr;
}

// Applies the change to a copy of the stored entry, or to a new one, then puts it back and writes
// the field. No changed() follows, so editing a cell does not announce new rows or columns.
void ResponseTimeDataModel::updateResponseTime(std::int32_t priorityId, std::int32_t severityId,
                                               const std::function<void(ResponseTimeData &)> &change)
{
    const ResponseTimeData *stored = getResponseTimeData(priorityId, severityId);
    ResponseTimeData next = stored ? *stored : newResponseTime(priorityId, severityId);
    if (change)
        change(next);
    // Looked up only after the callback has run. Adding an entry to m_times may move its elements,
    // which is why the pointer is taken again from back().
    Times *times = timesOf(severityId);
    if (!times) {
        m_times.emplace_back(severityId, Times());
        times = &m_times.back().second;
    }
    const auto same =
        std::find_if(times->begin(), times->end(), [priorityId](const auto &entry) { return entry.first == priorityId; });
    if (same != times->end())
        same->second = std::move(next);
    else
        times->emplace_back(priorityId, std::move(next));
    write();
}

// Appends an unnamed severity as the last column and returns its id, which is one below the lowest
// known: -3 after -2.
std::int32_t ResponseTimeDataModel::addSeverity()
{
    DefectSeverity severity;
    severity.set_severityid(--m_lastId);
    m_severities.push_back(severity);
    // Times may have been stored under this id without a severity to go with them; they are
    // cleared so that the new column starts empty.
    if (Times *times = timesOf(m_lastId))
        times->clear();
    else
        m_times.emplace_back(m_lastId, Times());
    write();
    Q_EMIT changed();
    return m_lastId;
}

// Removes the severity and its times together. m_lastId is not raised, so a deleted id is not
// given out again before the next reread.
void ResponseTimeDataModel::deleteSeverity(std::int32_t severityId)
{
    std::erase_if(m_severities, [severityId](const DefectSeverity &s) { return s.severityid() == severityId; });
    std::erase_if(m_times, [severityId](const auto &entry) { return entry.first == severityId; });
    write();
    Q_EMIT changed();
}

// Sets ordr to the position, 0 for the first column. Swapping alone would not last, since
// readField() sorts by ordr: with 10, 20 and 30, moving the third left must end as 0, 1 and 2 in
// the new order.
void ResponseTimeDataModel::renumber()
{
    for (std::size_t i = 0; i < m_severities.size(); ++i)
        m_severities[i].set_ordr(std::int32_t(i));
}

void ResponseTimeDataModel::moveSeverityLeft(std::int32_t severityId)
{
    const int index = indexOf(severityId);
    // The first column (0) and an unknown id (-1) both stay put, though the write and the signal
    // still follow.
    if (index > 0) {
        std::swap(m_severities[std::size_t(index)], m_severities[std::size_t(index - 1)]);
        renumber();
    }
    write();
    Q_EMIT changed();
}

void ResponseTimeDataModel::moveSeverityRight(std::int32_t severityId)
{
    const int index = indexOf(severityId);
    // The test for -1 comes first because the cast would turn it into a huge index. Adding 1 on
    // the left also avoids subtracting from a size of 0.
    if (index >= 0 && std::size_t(index) + 1 < m_severities.size()) {
        std::swap(m_severities[std::size_t(index)], m_severities[std::size_t(index + 1)]);
        renumber();
    }
    write();
    Q_EMIT changed();
}

// Renaming a known severity writes without changed(), since the columns stay the same. An unknown
// id adds a column with that id and name, and this does emit changed().
void ResponseTimeDataModel::updateSeverityName(std::int32_t severityId, const std::string &name)
{
    const int index = indexOf(severityId);
    if (index >= 0) {
        m_severities[std::size_t(index)].set_severityname(name);
    } else {
        DefectSeverity severity;
        severity.set_severityid(severityId);
        severity.set_severityname(name);
        m_severities.push_back(severity);
        // Keeps later ids below this one: with m_lastId at -2, naming -5 makes the next new
        // severity -6.
        m_lastId = std::min(m_lastId, severityId);
        write();
        Q_EMIT changed();
        return;
    }
    write();
}

// False as long as there is no tree yet.
bool ResponseTimeDataModel::isExpanded(const ObjectKey &node) const
{
    return m_hierarchy && m_hierarchy->isExpanded(node);
}

// Goes through setHierarchy() so that the rows follow the new state. Nothing is written, because
// expansion is not part of the field.
void ResponseTimeDataModel::toggle(const ObjectKey &node)
{
    if (!m_hierarchy)
        return;
    setHierarchy(isExpanded(node) ? m_hierarchy->markAsCollapsed(node) : m_hierarchy->markAsExpanded(node));
    Q_EMIT changed();
}

} // namespace explorers

#include "moc_response_time_data_model.cpp"
