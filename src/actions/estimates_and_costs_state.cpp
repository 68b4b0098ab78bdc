/*
 * Keeps the editable task rows of an estimates and costs table and writes them back to the record
 * as a whole list. Typed edits change a row alone until it is committed, while structural changes
 * such as adding, moving or deleting write at once. Every write of existing rows passes through
 * one update step that drops the cached totals, marks the row as touched, hands over the list and
 * sorts the rows. Since sorting and waiting can move rows, code that goes on after either finds
 * its row by id and not by index. Resource defaults and units are fetched through replaceable
 * service functions.
 */
#include "actions/estimates_and_costs_state.h"

#include "api/knowledge_base_service_client.h"
#include "api/resource_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/records/object_field_accessor.h"
#include "meta/records/record_state.h"
#include "meta/values/action_task_extension.h"
#include "meta/values/api_version_gate.h"
#include "meta/values/shared_message_list.h"
#include "record/header_service.h"
#include "record/hierarchy_node_lookup.h"
#include "record/offline_data.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/resources.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace actions {

using miravolt_api::ActionAssignment;
using miravolt_api::ActionTaskList;
using miravolt_api::ObjectType;

namespace {

// The lowest API versions for asking for resource defaults, for asking for a resource's type and
// for the task date columns. Below the first two the lookups answer nothing without a call.
constexpr std::string_view resourceDefaultsVersion = "4.3.7";
constexpr std::string_view resourceTypeVersion = "4.4.3";
constexpr std::string_view taskDatesVersion = "4.4.2";

} // namespace

TaskGridServices TaskGridServices::standard()
{
    TaskGridServices services;
    services.loadUnits = []() -> QCoro::Task<std::optional<miravolt_api::CodeList>> {
        // Offline, the list comes from the local database and the server is not asked. When
        // several lists are stored, the first is used.
        if (record::offlineModeActive()) {
            record::OfflineCodeListSelector selector;
            selector.name = "Unit";
            const std::vector<miravolt_api::CodeList> stored =
                co_await record::offlineData().getCodeFieldListFromLocalDB(selector);
            if (stored.empty())
                co_return std::nullopt;
            co_return stored.front();
        }
        miravolt_api::GetCodeListsQuery query;
        query.add_codelistname("Unit");
        // The query is captured by reference. This holds because it lives in the coroutine, which
        // waits here until the call has ended.
        const meta::Result<miravolt_api::GetCodeListsResult> answer = co_await api::currentApiClient().call(
            [&query](const api::Api &api) { return api.knowledgeBase().getCodeLists(query); });
        // A failure leaves the drop-downs empty; nothing is shown.
        if (answer.isFailure() || !answer.value() || answer.value()->lists_size() == 0)
            co_return std::nullopt;
        co_return answer.value()->lists(0);
    };
    services.getResource = [](std::int32_t id) -> QCoro::Task<std::optional<miravolt_api::ResourceRecord>> {
        google::protobuf::Int32Value request;
        request.set_value(id);
        const meta::Result<miravolt_api::ResourceEntity> answer = co_await api::currentApiClient().call(
            [&request](const api::Api &api) { return api.resources().getResource(request); });
        // A failed call, an empty answer and an answer without a record all come out as no record,
        // which the callers treat as no defaults.
        if (answer.isFailure() || !answer.value() || !answer.value()->has_record())
            co_return std::nullopt;
        co_return answer.value()->record();
    };
    services.fetchHeader = [](miravolt_api::ObjectKey key) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
        co_return co_await record::fetchHeader(key.objecttype(), key.int32value());
    };
    services.nodeByKey = &record::hierarchyNodeByKey;
    return services;
}

EstimatesAndCostsState::EstimatesAndCostsState(std::shared_ptr<meta::RecordController> controller,
                                               TaskGridServices services, QObject *parent)
    : QObject(parent), m_controller(std::move(controller)), m_services(std::move(services))
{
    // The accessor must be bound before the rows are assigned, because assignRows does nothing
    // without it.
    bind();
    assignRows();
    // Once bound, the rows are not read again on a record notification; that happens in refresh().
    // Listeners still hear of the change through recordChanged.
    m_subscription = m_controller->subscribe([this] {
        // A form described only after the tab was made still gets its rows.
        if (!m_accessor) {
            bind();
            if (m_accessor) {
                assignRows();
                Q_EMIT rowsChanged();
            }
        }
        Q_EMIT recordChanged();
    });
    if (m_services.loadUnits)
        loadUnits();
}

EstimatesAndCostsState::~EstimatesAndCostsState()
{
    // The callback captures this object, so it must be taken off the controller before the object
    // goes.
    if (m_subscription >= 0)
        m_controller->unsubscribe(m_subscription);
}

void EstimatesAndCostsState::bind()
{
    try {
        // The field's name depends on the object type. When the form has no such field the
        // accessor stays empty, and reading, writing and adding tasks do nothing until a later
        // notification binds it.
        m_accessor = std::make_unique<meta::ObjectFieldAccessor<ActionTaskList>>(m_controller,
                                                                                 taskListFieldName(objectType()));
    } catch (const std::invalid_argument &) {
        m_accessor.reset();
    }
}

ObjectType EstimatesAndCostsState::objectType() const
{
    const auto state = m_controller->currentState();
    // Before the record has a state its type is None.
    return state ? state->recordKey().objectKey().objecttype() : miravolt_api::ObjectType_None;
}

TaskLocks EstimatesAndCostsState::locks() const
{
    const auto state = m_controller->currentState();
    return TaskLocks::of(state ? state->lock() : nullptr);
}

std::vector<TaskLineColumn> EstimatesAndCostsState::taskColumns() const
{
    return taskLineColumns(isAction(), meta::apiVersionAtLeast(taskDatesVersion), hideDuration().value());
}

bool EstimatesAndCostsState::showsExpander(int index) const
{
    return index >= 0 && index < int(m_rows.size()) && m_rows[std::size_t(index)].task.actionassignments_size() > 0;
}

// Turns a row's lasting id into its present index, or -1 when the row is gone. Use it after any
// write or wait, as both may change the indexes.
int EstimatesAndCostsState::indexOfRow(int rowId) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == rowId)
            return int(i);
    return -1;
}

EstimatesAndCostsState::RowTotals EstimatesAndCostsState::totalsOf(const miravolt_api::ActionTask &task)
{
    return {meta::ActionTaskExtension::individualActionTaskTotalEstimateCost(task),
            meta::ActionTaskExtension::individualActionTaskTotalActualCost(task)};
}

// Totals are worked out on first use and kept by row id, so a sort does not disturb them. Typing
// alone does not drop them; they follow when the row is written. The returned reference holds
// until that row's entry is erased or the cache cleared.
const EstimatesAndCostsState::RowTotals &EstimatesAndCostsState::rowTotals(int index) const
{
    const ActionTaskRow &row = m_rows.at(std::size_t(index));
    const auto found = m_totals.find(row.id);
    if (found != m_totals.end())
        return found->second;
    return m_totals.emplace(row.id, totalsOf(row.task)).first->second;
}

TaskSummary EstimatesAndCostsState::summary() const
{
    double estimated = 0;
    double actual = 0;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const RowTotals &totals = rowTotals(i);
        // A task without a total counts as 0: totals of 100, none and 50 add up to 150.
        estimated += totals.estimated.value_or(0.0);
        actual += totals.actual.value_or(0.0);
    }
    return taskSummary(estimated, actual, isAction());
}

// Hands over the ids of the rows touched since the last call and forgets them, so a change is
// reported once.
std::vector<int> EstimatesAndCostsState::takeTouchedRows()
{
    std::vector<int> touched(m_touched.begin(), m_touched.end());
    m_touched.clear();
    return touched;
}

void EstimatesAndCostsState::assignRows()
{
    if (!m_accessor)
        return;
    // The cached totals belong to the rows about to be replaced. If the field has no value the
    // present rows stay and their totals are worked out again.
    m_totals.clear();
    if (const std::shared_ptr<const ActionTaskList> list = m_accessor->value())
        m_rows = rowsOfTasks(*list, list);
}

void EstimatesAndCostsState::write()
{
    if (!m_accessor)
        return;
    // A fresh list each time, and a fresh message for each task changed since the last one: a
    // message handed to the record is never changed afterwards. The tasks that did not change
    // are shared with the last list, so a keystroke costs one task's copy and comparison.
    std::vector<std::shared_ptr<const miravolt_api::ActionTask>> tasks;
    tasks.reserve(m_rows.size());
    for (ActionTaskRow &row : m_rows) {
        // An empty pointer means the task has changed since the last write. Code that changes a
        // task must reset it, otherwise the record gets the earlier copy.
        if (!row.written)
            row.written = std::make_shared<const miravolt_api::ActionTask>(row.task);
        tasks.push_back(row.written);
    }
    ++m_writes;
    m_accessor->update(meta::listSharingElements(std::move(tasks), &ActionTaskList::mutable_items));
}

// Puts one row into the list by its id, writes all rows and sorts them. The row is taken by value,
// so a caller may pass one that lies in the list itself. Rows other than this one must have had
// their written copy reset by the caller if they changed too.
void EstimatesAndCostsState::updateRecordState(ActionTaskRow row, bool isNewTask)
{
    m_totals.erase(row.id);
    m_touched.insert(row.id);
    row.written.reset();
    if (isNewTask) {
        m_rows.push_back(std::move(row));
    } else if (std::count_if(m_rows.begin(), m_rows.end(), [&](const ActionTaskRow &r) { return r.id == row.id; }) == 1) {
        // The row alone in its place: the others are left where they are.
        *std::find_if(m_rows.begin(), m_rows.end(), [&](const ActionTaskRow &r) { return r.id == row.id; }) = std::move(row);
    } else {
        // The id is on no row or on several. All holders are removed and the new row takes the
        // first one's place: ids 1, 2, 2, 3 with a new 2 become 1, 2, 3. With no holder the
        // position is the end, so the row is appended.
        const auto first = std::find_if(m_rows.begin(), m_rows.end(), [&](const ActionTaskRow &r) { return r.id == row.id; });
        const std::ptrdiff_t position = first - m_rows.begin();
        std::erase_if(m_rows, [&](const ActionTaskRow &r) { return r.id == row.id; });
        m_rows.insert(m_rows.begin() + std::min<std::ptrdiff_t>(position, std::ptrdiff_t(m_rows.size())), std::move(row));
    }
    write();
    // Indexes and references into the rows that were taken before this point may now mean another
    // row.
    sortRowsByOrder(m_rows);
}

void EstimatesAndCostsState::writeRow(int index)
{
    if (index >= 0 && index < int(m_rows.size()))
        updateRecordState(m_rows[std::size_t(index)]);
}

void EstimatesAndCostsState::createNewTask()
{
    // Nothing may be added to a completed action or one locked "Read Only".
    if (locks().tasksLocked() || !m_accessor)
        return;
    // The new task gets its order number and its row id from the rows present, so both must be
    // worked out before it is added.
    ActionTaskRow row{.task = newTask(nextOrderId(m_rows)), .id = generateUniqueTaskId(m_rows)};
    updateRecordState(std::move(row), true);
    Q_EMIT rowsChanged();
}

void EstimatesAndCostsState::deleteTaskRow(int index)
{
    if (index < 0 || index >= int(m_rows.size()))
        return;
    const int taskId = m_rows[std::size_t(index)].task.taskid();
    m_totals.clear();
    // With a task id, every row that carries it goes. With id 0 just the row at the index goes, so
    // other rows with 0 stay.
    if (taskId != 0)
        std::erase_if(m_rows, [taskId](const ActionTaskRow &r) { return r.task.taskid() == taskId; });
    else
        m_rows.erase(m_rows.begin() + index);
    // Writing any remaining row sends the whole list, so the first one serves. With no row left
    // there is none to pass, and an empty list is written directly.
    if (!m_rows.empty()) {
        updateRecordState(m_rows.front());
    } else if (m_accessor) {
        ++m_writes;
        m_accessor->update(std::make_shared<ActionTaskList>());
    }
    Q_EMIT rowsChanged();
}

void EstimatesAndCostsState::moveTaskUp(int index)
{
    if (index <= 0 || index >= int(m_rows.size()))
        return;
    auto &moved = m_rows[std::size_t(index)];
    auto &above = m_rows[std::size_t(index - 1)];
    // Both tasks get another order number, but updateRecordState resets the written copy of just
    // the row it is given. Without these two lines the neighbour would be sent with its old
    // number.
    moved.written.reset();
    above.written.reset();
    const int order = moved.task.ordr();
    // The order numbers are exchanged as well as the places, so the sort after the write keeps the
    // move. Orders 1 and 2 with the second row moved up: it takes 1, the other takes 2, and the
    // swap puts it first.
    moved.task.set_ordr(above.task.ordr());
    above.task.set_ordr(order);
    std::swap(moved, above);
    // After the swap the moved row stands one place higher, so that index is written.
    updateRecordState(m_rows[std::size_t(index - 1)]);
    Q_EMIT rowsChanged();
}

void EstimatesAndCostsState::moveTaskDown(int index)
{
    // The size is cast before 1 is taken off: an empty list gives -1 and returns here, where an
    // unsigned size would wrap round.
    if (index < 0 || index >= int(m_rows.size()) - 1)
        return;
    auto &moved = m_rows[std::size_t(index)];
    auto &below = m_rows[std::size_t(index + 1)];
    moved.written.reset();
    below.written.reset();
    const int order = moved.task.ordr();
    moved.task.set_ordr(below.task.ordr());
    below.task.set_ordr(order);
    std::swap(moved, below);
    updateRecordState(m_rows[std::size_t(index + 1)]);
    Q_EMIT rowsChanged();
}

void EstimatesAndCostsState::refresh()
{
    m_controller->refresh();
    // The rows are taken from the record again, so typed text that was not yet committed is
    // replaced when the record has a list.
    assignRows();
    Q_EMIT rowsChanged();
}

void EstimatesAndCostsState::toggle(int index)
{
    if (!showsExpander(index))
        return;
    // Being expanded is a matter of the view, so nothing is written to the record.
    m_rows[std::size_t(index)].isExpanded = !m_rows[std::size_t(index)].isExpanded;
    Q_EMIT rowChanged(index);
}

// Changes the row alone, without a write or a signal; commitRow hands the text to the record
// later. The same holds for editDuration.
void EstimatesAndCostsState::editTaskName(int index, const QString &text)
{
    if (index >= 0 && index < int(m_rows.size()))
        changing(index).set_taskname(text.toStdString());
}

void EstimatesAndCostsState::editDuration(int index, const QString &text)
{
    if (index >= 0 && index < int(m_rows.size()))
        applyDurationText(changing(index), text);
}

void EstimatesAndCostsState::setStartDate(int index, const google::protobuf::Timestamp &date)
{
    if (index < 0 || index >= int(m_rows.size()))
        return;
    *changing(index).mutable_startdate() = date;
    // A date is chosen in one go and not typed, so it is written at once.
    writeRow(index);
}

void EstimatesAndCostsState::commitRow(int index) { writeRow(index); }

// The way the edits reach a task: it resets the written copy, so the next write sends a fresh
// message. The caller must have checked the index.
miravolt_api::ActionTask &EstimatesAndCostsState::changing(int index)
{
    ActionTaskRow &row = m_rows[std::size_t(index)];
    row.written.reset();
    return row.task;
}

// The row is checked before the assignment, since the assignment count is read from it. An index
// of -1 from indexOfRow is refused here too.
bool EstimatesAndCostsState::validAssignment(int index, int assignment) const
{
    return index >= 0 && index < int(m_rows.size()) && assignment >= 0 &&
           assignment < m_rows[std::size_t(index)].task.actionassignments_size();
}

void EstimatesAndCostsState::editAssignment(int index, int assignment, ResourceColumn column, const QString &text)
{
    if (!validAssignment(index, assignment))
        return;
    ActionAssignment &a = *changing(index).mutable_actionassignments(assignment);
    applyAssignmentText(a, column, text, decimalQuantities());
    // The resource text is written with every edit; the other columns wait for commitRow.
    if (column == ResourceColumn::Resource)
        writeRow(index);
}

void EstimatesAndCostsState::chooseUnit(int index, int assignment, std::int32_t codeId)
{
    if (!validAssignment(index, assignment))
        return;
    changing(index).mutable_actionassignments(assignment)->set_materialunits(codeId);
    writeRow(index);
}

void EstimatesAndCostsState::deleteAssignment(int index, int assignment)
{
    if (!validAssignment(index, assignment))
        return;
    ActionTaskRow &row = m_rows[std::size_t(index)];
    // A locked assignment stays, and this is checked before the row is marked as changed.
    if (locks().assignmentLocked(row.task.actionassignments(assignment)))
        return;
    changing(index).mutable_actionassignments()->erase(row.task.mutable_actionassignments()->begin() + assignment);
    // Without assignments showsExpander is false and toggle() would do nothing, so an open row has
    // to be closed here.
    if (row.task.actionassignments_size() == 0)
        row.isExpanded = false;
    // The id is kept because the write may sort the rows, after which the reference can name
    // another one.
    const int id = row.id;
    writeRow(index);
    Q_EMIT rowChanged(indexOfRow(id));
}

void EstimatesAndCostsState::copyRatesToActual(int index, bool withQuantity)
{
    if (index < 0 || index >= int(m_rows.size()))
        return;
    // The namespace is needed: without it the name would find this method and not the free
    // function that does the copying.
    actions::copyRatesToActual(changing(index), withQuantity, decimalQuantities());
    const int id = m_rows[std::size_t(index)].id;
    writeRow(index);
    Q_EMIT rowChanged(indexOfRow(id));
}

bool EstimatesAndCostsState::mayAddResource(int index) const
{
    return index >= 0 && index < int(m_rows.size()) && !isTaskOrResourceDescriptionEmpty(m_rows[std::size_t(index)].task);
}

bool EstimatesAndCostsState::createAdHocAssignment(int index)
{
    if (!mayAddResource(index))
        return false;
    ActionTaskRow &row = m_rows[std::size_t(index)];
    *changing(index).add_actionassignments() = newAssignment(std::nullopt);
    // The row is opened so that the new assignment can be seen.
    row.isExpanded = true;
    const int id = row.id;
    writeRow(index);
    Q_EMIT rowChanged(indexOfRow(id));
    return true;
}

// Gives no record, without asking the server, on an older API or when no such service was
// supplied.
QCoro::Task<std::optional<miravolt_api::ResourceRecord>> EstimatesAndCostsState::resourceDefaults(std::int32_t id)
{
    if (!meta::apiVersionAtLeast(resourceDefaultsVersion) || !m_services.getResource)
        co_return std::nullopt;
    co_return co_await m_services.getResource(id);
}

QCoro::Task<std::optional<ObjectType>> EstimatesAndCostsState::resourceTypeOf(miravolt_api::ObjectKey key)
{
    if (!meta::apiVersionAtLeast(resourceTypeVersion))
        co_return std::nullopt;
    std::optional<miravolt_api::ObjectHeader> header;
    if (m_services.fetchHeader)
        header = co_await m_services.fetchHeader(key);
    // The type is that of the header's parent. When no header could be fetched, the plain resource
    // type stands in.
    co_return header ? header->parentkey().objecttype() : miravolt_api::ObjectType_Resource;
}

// Adds a chosen resource to the row with the given id once its defaults have been looked up. The
// row is named by id because rows may be moved or deleted during the waits, and the assignment is
// built apart and added at the end.
QCoro::Task<void> EstimatesAndCostsState::createAssignment(int rowId, miravolt_api::ObjectHeader resource)
{
    QPointer<EstimatesAndCostsState> self(this);
    ActionAssignment assignment = newAssignment(resource);
    const miravolt_api::ObjectKey key = resource.objectkey();
    const std::optional<miravolt_api::ResourceRecord> defaults = co_await resourceDefaults(key.int32value());
    // Each wait can outlast this object, so the guard is checked after both before any member is
    // used.
    if (!self)
        co_return;
    if (defaults) {
        const std::optional<ObjectType> type = co_await resourceTypeOf(key);
        if (!self)
            co_return;
        applyResourceDefaults(assignment, *defaults, type, false);
    }
    // The row may have been deleted meanwhile; the new assignment is then dropped.
    const int index = indexOfRow(rowId);
    if (index < 0)
        co_return;
    ActionTaskRow &row = m_rows[std::size_t(index)];
    *changing(index).add_actionassignments() = std::move(assignment);
    row.isExpanded = true;
    writeRow(index);
    Q_EMIT rowChanged(indexOfRow(rowId));
}

// Replaces the resource of an existing assignment. The work is done on a copy that is put back
// whole after the lookups, so the row shows no half-changed assignment in between.
QCoro::Task<void> EstimatesAndCostsState::changeResource(int rowId, int assignment, miravolt_api::ObjectKey key)
{
    QPointer<EstimatesAndCostsState> self(this);
    if (!validAssignment(indexOfRow(rowId), assignment))
        co_return;
    ActionAssignment changed = m_rows[std::size_t(indexOfRow(rowId))].task.actionassignments(assignment);
    // A node not in the cached hierarchies keeps the description it had.
    if (const auto node = m_services.nodeByKey ? m_services.nodeByKey(key) : std::nullopt)
        changed.set_resourcedescription(node->objectname());
    changed.mutable_resourceid()->set_value(key.int32value());
    const std::optional<miravolt_api::ResourceRecord> defaults = co_await resourceDefaults(key.int32value());
    if (!self)
        co_return;
    if (defaults) {
        const std::optional<ObjectType> type = co_await resourceTypeOf(key);
        if (!self)
            co_return;
        applyResourceDefaults(changed, *defaults, type, true);
    }
    // The row and its assignment are looked up and checked again, as either may have gone during
    // the waits.
    const int index = indexOfRow(rowId);
    if (!validAssignment(index, assignment))
        co_return;
    *changing(index).mutable_actionassignments(assignment) = std::move(changed);
    writeRow(index);
    Q_EMIT rowChanged(indexOfRow(rowId));
}

QCoro::Task<void> EstimatesAndCostsState::loadUnits()
{
    QPointer<EstimatesAndCostsState> self(this);
    std::optional<miravolt_api::CodeList> units = co_await m_services.loadUnits();
    // Without a list the units held so far stay and no signal is sent.
    if (!self || !units)
        co_return;
    m_units = std::move(units);
    Q_EMIT unitsChanged();
}

} // namespace actions

#include "moc_estimates_and_costs_state.cpp"
