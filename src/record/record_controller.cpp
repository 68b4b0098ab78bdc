/*
 * Keeps the state of one open record: loads it, builds its form, publishes results to the record
 * store and takes the store's reports back in. A load runs from refresh through runRefresh,
 * loadAndBuild and buildRecord to publish; a report enters at onData, passes setState and may
 * start a round of changed fields in handleDirtyFields. m_state is what was last loaded or taken,
 * while m_newest is the copy that builds and edits start from; the revision counter i() decides
 * which of two copies wins. m_handlingDirtyFields keeps field rounds, form rebuilds and store
 * reports from overlapping. The coroutines hold a QPointer to the controller and test it after an
 * await, since the controller may be gone by then. A controller needs start() after construction,
 * which create and forMultiple call.
 */
#include "record/record_controller.h"

#include "record/command_state.h"
#include "record/current_object.h"
#include "record/form_hidden_groups.h"
#include "record/header_service.h"
#include "record/object_record_model.h"
#include "record/object_summary.h"
#include "record/offline_data.h"
#include "record/record_store_access.h"

#include "api/network/network_status.h"
#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"
#include "meta/keys/pinned_item.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/log/secret_redaction.h"
#include "meta/records/field_state.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/results/failure_queries.h"
#include "meta/results/stack_trace.h"
#include "meta/runtime/provider.h"
#include "store/record_store.h"
#include "store/stash_entry.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace record {

namespace {

// Accepts whatever was thrown, not just std::exception. The stack trace is taken here, so it shows
// the place of the catch and not that of the throw.
meta::FailurePtr caughtFailure(std::exception_ptr caught)
{
    return std::make_shared<const meta::Err>(meta::Err::coerce(std::move(caught), meta::StackTrace::current()));
}

// The field state's console text, with the values of a secret field masked.
std::string fieldStateText(const meta::FieldState &field)
{
    if (!meta::isSecretName(field.field().name()))
        return field.toString();
    // Both values are masked, but the attribute and the value type stay readable, so the console
    // line still tells which field was meant.
    const std::string mask(meta::secretMask);
    return "FieldState(" + field.field().attribute()->toString() + ", " +
           miravolt_api::ValueType_Name(field.field().valueType()) + ", " + mask + ", " + mask + ")";
}

// Fields are the same when their attributes are equal. Value types and other contents are not
// compared.
bool sameField(const meta::Field &a, const meta::Field &b)
{
    return *a.attribute() == *b.attribute();
}

// Object types made current but not pinned as recently viewed.
bool pinnable(miravolt_api::ObjectType type)
{
    switch (type) {
    case miravolt_api::ObjectType_ActionCategory:
    case miravolt_api::ObjectType_Contractor:
    case miravolt_api::ObjectType_Code:
    case miravolt_api::ObjectType_Location:
    case miravolt_api::ObjectType_OrganisationUnit:
    case miravolt_api::ObjectType_Function:
    case miravolt_api::ObjectType_ExpiryDateCalculator:
    case miravolt_api::ObjectType_ReplacementCostModification:
    case miravolt_api::ObjectType_Hierarchy:
    case miravolt_api::ObjectType_User:
    case miravolt_api::ObjectType_Group:
    // The system options and the extension configurations are parts of the settings page,
    // reached only through it: restored alone they would be a tab titled by a time stamp.
    case miravolt_api::ObjectType_Settings:
    case miravolt_api::ObjectType_ExtensionConfiguration:
        return false;
    // A type not listed above is pinned, so a type added to the enum later is pinned too unless it
    // gets a case here.
    default:
        return true;
    }
}

// What a changed field starts in the round of changed fields: its intent-to-change command when
// that has something to run, and its capture command.
struct ChangedFieldCommands {
    const FieldCommandEntry *prepare = nullptr;
    const FieldCommandEntry *capture = nullptr;
};

// Shared by dirtyRoundRunsSomething, which predicts whether a round has work, and
// runFieldCommands, which does the work. Both must use the same lookup, or setState would skip
// telling the listeners at the wrong time.
ChangedFieldCommands changedFieldCommands(const FieldCommandRegistry &registry, const meta::Field &field)
{
    ChangedFieldCommands commands;
    // An intent entry without a run function counts as no command, so a field with such an entry
    // alone does not make a round look busy.
    if (const FieldCommandEntry *intent = selectIntentToChangeFieldCommand(registry, field); intent && intent->run)
        commands.prepare = intent;
    commands.capture = selectOnCaptureFieldCommand(registry, field);
    return commands;
}

meta::RecordStatePtr clearDirty(const meta::RecordStatePtr &state)
{
    if (const auto object = ObjectRecordState::cast(state))
        return object->clearDirtyChanges(true);
    return state;
}

// The state of a command form has no dirty changes here, so it starts no round of changed fields.
bool hasDirtyChanges(const meta::RecordStatePtr &state)
{
    const auto object = ObjectRecordState::cast(state);
    return object && object->dirtyChanges().has_value();
}

} // namespace

const char *const unreadableStashedEditText =
    "A stashed edit of this record could not be read. It is kept in the stash, unchanged, until you save or discard "
    "this record.";

// Gives the state that ends an operation: the unstashed copy without its active operation, old
// result or dirty marks, then with the new outcome. A null failure means success; a general
// loading error becomes pending connectivity, and other failures become a business rule violation.
// It publishes nothing, which is left to the caller.
meta::RecordStatePtr setResult(const meta::RecordStatePtr &state, const meta::FailurePtr &failure)
{
    meta::RecordStatePtr s = state->unstash()->setActiveOpState(std::nullopt);
    if (const auto object = ObjectRecordState::cast(s)) {
        if (object->result())
            s = object->clearResult();
        // Cast again from s, because s may be a new state after clearResult; going on from object
        // would bring the old result back.
        s = ObjectRecordState::cast(s)->clearDirtyChanges(false);
    }
    if (!failure)
        return s->clearResult();
    if (meta::isGeneralLoadingError(*failure))
        return s->pendingConnectivity(failure);
    return s->businessRuleViolation(failure);
}

// Called by loadAndBuild after it has published. A loaded object becomes the current one and, if
// its type allows, a recently viewed pin; a record that was not found loses its pin.
void setAsActiveIfObject(const meta::RecordStatePtr &state)
{
    const auto object = ObjectRecordState::cast(state);
    if (!object)
        return;
    const meta::RecordKey &key = object->recordKey();
    if (object->result() && object->result()->isFailure()) {
        // Other failures, such as a lost connection, leave the pin in place, because the object
        // may still exist.
        if (errorIsNotFound(key.objectKey(), *object->result()->error()))
            store::forgetPinned.dispatch(key);
        return;
    }
    if (!object->loaded() || !key.typeParameter().empty())
        return;
    // Set before the summary and the type are checked, so a type that is not pinned still becomes
    // the current object.
    currentObjectPage().setCurrent(key);
    const std::optional<ObjectSummary> summary = ObjectSummary::fromRecordState(object->record());
    if (!summary || !pinnable(key.objectKey().objecttype()))
        return;
    try {
        auto item = std::make_shared<meta::PinnedItem>();
        item->title = QString::fromStdString(summary->title);
        item->objectKey = key.objectKey();
        const meta::PinnedItemPtr pinned = item;
        meta::pinAsRecentlyViewed.dispatch(pinned);
        meta::setItemAsActive.dispatch(pinned);
    } catch (const std::exception &e) {
        // A standard exception while pinning is printed and goes no further, so it does not end
        // the load that called this.
        const auto stack = meta::StackTrace::current();
        meta::consolePrint(std::string(e.what()) + " " + (stack ? stack->text() : std::string()));
    }
}

// Sets up the first state and the model but subscribes to nothing and loads nothing. That waits
// for start(), when a shared pointer owns the controller, which shared_from_this in
// runFieldCommands relies on.
RecordController::RecordController(UiContext *context, const meta::RecordKey &key, RecordServiceWrapper recordService,
                                   UiContext *commandContext, std::function<void()> onCleared)
    : m_recordService(std::move(recordService)), m_context(context), m_commandContext(commandContext),
      m_onCleared(std::move(onCleared))
{
    resetState(key);
    selectModel(key);
}

void RecordController::selectModel(const meta::RecordKey &key)
{
    m_recordModel = m_recordService.selectModel(key);
    if (m_recordModel)
        m_recordModel->setReloadListener([self = QPointer<RecordController>(this)] {
            // A running coroutine may hold the model longer than the controller lives, so the
            // listener checks a QPointer and does not keep a bare this.
            if (self)
                static_cast<void>(self->rebuildForNewForm());
        });
}

// Builds the form again without loading from the server, when the model asks for it. It gives way
// to a running load and to a running round of changed fields. While it awaits the build,
// m_handlingDirtyFields makes setState ignore store reports; newestState looks at the store
// afterwards, so a newer copy there is still found.
QCoro::Task<void> RecordController::rebuildForNewForm()
{
    if (m_disposed || m_handlingDirtyFields || m_refreshing || !m_recordModel)
        co_return;
    QPointer<RecordController> self(this);
    m_handlingDirtyFields = true;
    try {
        // The local pointer keeps this model alive during the await, even if a load puts another
        // one in m_recordModel meanwhile.
        const std::shared_ptr<RecordModel> model = m_recordModel;
        const meta::RecordStatePtr rebuilt = co_await buildRecord(model);
        if (!self)
            co_return;
        m_handlingDirtyFields = false;
        if (m_disposed)
            co_return;
        // A higher counter is needed to replace the newest state: with m_newest at 7, a build at 7
        // or 6 is dropped and one at 8 is taken.
        if (rebuilt && rebuilt->i() > m_newest->i())
            m_newest = rebuilt;
        const meta::RecordStatePtr newest = newestState();
        // Compares pointers, not contents, so the state published last is not sent to the store
        // again.
        if (newest != m_lastPublished)
            publish(newest);
        notifyListeners();
    } catch (...) {
        const meta::FailurePtr failure = caughtFailure(std::current_exception());
        if (!self)
            co_return;
        m_handlingDirtyFields = false;
        meta::sendRecordError(recordKey(), failure);
        notifyListeners();
    }
    // Fields changed while the build ran get their round now.
    if (self && !m_dirtyFields.empty())
        static_cast<void>(handleDirtyFields());
}

RecordController::~RecordController()
{
    // dispose() keeps its pointer to the monitor, so after a normal dispose the monitor is
    // disposed here a second time and has to bear that.
    if (m_jobMonitor)
        m_jobMonitor->dispose();
}

RecordController::Ptr RecordController::create(UiContext *context, const meta::RecordKey &key,
                                               RecordServiceWrapper recordService, UiContext *commandContext,
                                               std::function<void()> onCleared)
{
    Ptr controller(new RecordController(context, key, std::move(recordService), commandContext, std::move(onCleared)));
    controller->start(true);
    return controller;
}

// Makes a controller for a selection of objects. It has no job monitor, so hasRunningJob stays
// false and a finished job does not reload it. Without a context there is no selection and
// updateRecordKey does nothing.
RecordController::Ptr RecordController::forMultiple(UiContext *context, const meta::RecordKey &key,
                                                    RecordServiceWrapper recordService, UiContext *commandContext)
{
    Ptr controller(new RecordController(context, key, std::move(recordService), commandContext, {}));
    controller->m_selection = context ? meta::find<SelectionSource>(context) : nullptr;
    if (SelectionSource *selection = controller->m_selection) {
        controller->m_selectionSubscription =
            connect(selection, &SelectionSource::selectionChanged, controller.get(),
                    [c = controller.get(), key] { c->updateRecordKey(key); });
    }
    controller->start(false);
    return controller;
}

void RecordController::start(bool withJobMonitor)
{
    // The subscriptions come before the first refresh, so the reports that follow from it are not
    // missed.
    m_storeSubscription = recordStoreAccess().subscribe(this, [this] { onData(); });
    m_connectedSubscription =
        connect(&api::networkStatus(), &api::NetworkStatus::connectionChanged, this,
                [this](bool connected) { onConnectedEvent(connected); });
    if (withJobMonitor) {
        m_jobMonitor = makeJobMonitor(recordKey());
        connect(m_jobMonitor.get(), &JobMonitor::changed, this, [this] { jobStateChanged(); });
        // A job that runs already when the record opens counts at once.
        jobStateChanged();
    }
    refresh(nullptr);
}

// Puts both state pointers on the same empty state for the key, so no copy of an earlier state can
// win by its counter.
void RecordController::resetState(const meta::RecordKey &key)
{
    if (key.type() == meta::RecordType::Object)
        m_state = ObjectRecordState::notLoaded(key);
    else
        m_state = CommandRecordState::notLoaded(key);
    m_newest = m_state;
}

// Takes a state from the store. m_state follows it in any case, but m_newest does so only for
// another key, an equal or higher counter, or a counter of 1, which marks a stash row just checked
// out. With m_newest at 9, a state at 6 leaves m_newest alone, while one at 1 replaces it.
void RecordController::take(const meta::RecordStatePtr &state)
{
    m_state = state;
    if (!m_newest || !(m_newest->recordKey() == state->recordKey()) || state->i() >= m_newest->i() || state->i() == 1)
        m_newest = state;
}

// The store's copy wins over m_newest only if it has the same kind and key and a strictly higher
// counter. A load passes in the copy the store held when it began: that very object is ruled out,
// or it could displace the load's own state by having the higher counter.
meta::RecordStatePtr RecordController::newestState(const meta::RecordStatePtr &staleStoreCopy) const
{
    meta::RecordStatePtr newest = m_newest;
    const meta::RecordStatePtr active = m_disposed ? nullptr : recordStoreAccess().get(recordKey());
    if (active && active != staleStoreCopy && active->kind() == newest->kind() && active->recordKey() == newest->recordKey() &&
        active->i() > newest->i())
        newest = active;
    return newest;
}

meta::RecordStatePtr RecordController::currentState() const
{
    return m_newest;
}

std::optional<std::vector<meta::FormFieldData>> RecordController::formItems() const
{
    const FormItemCollection *collection = formItemCollection();
    if (!collection)
        return std::nullopt;
    std::vector<meta::FormFieldData> items;
    items.reserve(collection->fieldItems().size());
    for (const FormFieldData &item : collection->fieldItems())
        items.push_back(meta::FormFieldData{item.field(), item.name(), item.value()});
    return items;
}

// Null until a form has been built. buildRecord keeps a result only on success, so after a failed
// rebuild this is still the last good form. The pointer leads into m_buildResult and should not be
// held across a rebuild.
const FormItemCollection *RecordController::formItemCollection() const
{
    if (!m_buildResult || m_buildResult->isFailure())
        return nullptr;
    return &m_buildResult->value()->formItems();
}

// The list keeps the order in which fields were first marked. Marking a waiting field again adds
// no second entry, so its commands run once in that round.
void RecordController::markAsDirty(const meta::Field &field, bool dirty)
{
    const auto found = std::find_if(m_dirtyFields.begin(), m_dirtyFields.end(),
                                    [&](const meta::Field &f) { return sameField(f, field); });
    if (dirty) {
        if (found == m_dirtyFields.end())
            m_dirtyFields.push_back(field);
    } else if (found != m_dirtyFields.end()) {
        m_dirtyFields.erase(found);
    }
}

bool RecordController::hasRunningJob() const
{
    return m_jobMonitor && m_jobMonitor->value().has_value();
}

int RecordController::subscribe(std::function<void()> listener)
{
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void RecordController::unsubscribe(int subscription)
{
    if (m_disposed)
        return;
    m_listeners.erase(subscription);
}

// Works through a copy of the ids, because a listener may subscribe or unsubscribe while it runs:
// one removed meanwhile is skipped, and one added meanwhile waits for the next call.
void RecordController::notifyListeners()
{
    std::vector<int> ids;
    ids.reserve(m_listeners.size());
    for (const auto &entry : m_listeners)
        ids.push_back(entry.first);
    QPointer<RecordController> self(this);
    const meta::RecordStatePtr telling = m_newest;
    // Cleared while the listeners run, so a report arriving in the middle is not mistaken for one
    // that all of them have heard.
    m_toldOf.reset();
    for (int id : ids) {
        const auto found = m_listeners.find(id);
        if (found == m_listeners.end())
            continue;
        // Copied, so that a listener which unsubscribes itself does not destroy the function that
        // is still running.
        const std::function<void()> listener = found->second;
        listener();
        // A listener may have closed the record and destroyed the controller, after which no
        // member may be touched.
        if (!self)
            return;
    }
    Q_EMIT changed();
    // A state published meanwhile reached only the listeners after the publish.
    if (self && m_newest == telling)
        m_toldOf = telling;
}

// Updates m_newest at once, before the store reports back, so further edits in the same turn start
// from this state. It takes over an active copy for another key or with a higher counter; at an
// equal counter the present one stays.
void RecordController::publish(meta::RecordStatePtr state)
{
    if (!state)
        return;
    // The store keeps the unstashed copy as the active one; edits start from that.
    const meta::RecordStatePtr active = state->unstash();
    if (!m_newest || !(m_newest->recordKey() == active->recordKey()) || active->i() > m_newest->i())
        m_newest = active;
    m_lastPublished = state;
    meta::dispatchSetRecordState(std::move(state));
}

// Judged by the key alone: a record whose last load failed still counts as loaded if its key names
// an existing or a new item.
bool RecordController::loaded() const
{
    return meta::isExistingItem(recordKey()) || meta::isNewItem(recordKey());
}

bool RecordController::isBusy() const
{
    return currentState()->op().has_value();
}

bool RecordController::isDirty() const
{
    return hasDirtyChanges(currentState());
}

std::optional<std::size_t> RecordController::nChanges() const
{
    const auto object = ObjectRecordState::cast(currentState());
    if (!object)
        return std::nullopt;
    return object->record().changes().size();
}

// The record belongs to m_newest, so the reference is good only until that state is replaced; copy
// what is needed beyond an await or a publish.
const meta::Record &RecordController::recordData() const
{
    const meta::RecordStatePtr &state = m_newest;
    if (state->kind() != meta::RecordState::Kind::Object)
        throw std::logic_error("the record of a command form is not a Record: " + state->toString());
    return state->objectRecord();
}

std::string RecordController::formHiddenGroupsKey() const
{
    return record::formHiddenGroupsKey(objectKey().objecttype());
}

QCoro::Task<void> RecordController::setPreferencesForExcludeCollapseGroups()
{
    QPointer<RecordController> self(this);
    const miravolt_api::ObjectType type = objectKey().objecttype();
    std::optional<std::set<std::string>> groups = co_await readFormHiddenGroups(type);
    // When no groups could be read, the ones held so far stay.
    if (self && groups)
        m_hiddenGroups = std::move(groups);
}

// Offline, the local record is used if it holds fields; an empty one falls back to the record that
// came with the form.
meta::Record RecordController::fetchRecord(const ObjectRecordState &state, const RecordFormDescription &description) const
{
    if (offlineModeActive() && state.record().fields().size() > 0)
        return state.record();
    return description.record();
}

// With no reload running the answer is already complete, so a caller can await it without checking
// first.
meta::Completion<> RecordController::refreshDone() const
{
    if (m_refreshCompleter)
        return *m_refreshCompleter;
    meta::Completion<> done;
    done.complete();
    return done;
}

// Calls during a running reload are merged into one further run. If refresh(A), refresh(null) and
// refresh(B) arrive while one runs, a single reload follows, starting from B; a null call does not
// erase a start given earlier.
void RecordController::refresh(ObjectRecordState::Ptr from)
{
    if (m_disposed)
        return;
    if (m_refreshCompleter) {
        // The running reload may have asked the server before the change the caller wants to
        // see: one more runs after it, for any number of calls meanwhile.
        m_refreshAgain = true;
        if (from)
            m_refreshAgainFrom = std::move(from);
        return;
    }
    // Set before runRefresh starts, because the coroutine runs at once up to its first suspension,
    // and a nested refresh must find the completer there.
    m_refreshCompleter.emplace();
    runRefresh(std::move(from));
}

// Loads until no further run is wanted, then completes the waiters. A failed load is printed and
// does not end the loop, so the waiters are answered after a failure too, as well as after a
// dispose.
QCoro::Task<void> RecordController::runRefresh(ObjectRecordState::Ptr from)
{
    QPointer<RecordController> self(this);
    m_refreshing = true;
    for (;;) {
        try {
            co_await loadAndBuild(std::move(from));
        } catch (...) {
            const meta::FailurePtr failure = caughtFailure(std::current_exception());
            meta::consolePrint(failure->toString());
        }
        if (!self)
            co_return;
        if (!m_refreshAgain || m_disposed)
            break;
        m_refreshAgain = false;
        from = std::exchange(m_refreshAgainFrom, nullptr);
        // Else from what this one gave: the store may not hold it yet (its write is on its
        // way), and a load from an older copy there would lose the answer's state to the
        // write's report while it runs.
        if (!from && m_newest && !m_newest->op() && m_newest->recordKey() == recordKey())
            from = ObjectRecordState::cast(m_newest);
    }
    m_refreshAgain = false;
    m_refreshAgainFrom = nullptr;
    m_refreshing = false;
    // Taken out and reset before completing: a waiter that calls refresh in answer then starts a
    // new reload, where otherwise its wish would be noted for a loop that has already ended.
    meta::Completion<> done = *m_refreshCompleter;
    m_refreshCompleter.reset();
    done.complete();
}

store::StateReader RecordController::objectReader(const meta::RecordKey &key) const
{
    // A stashed state that does not read is no state: the store keeps its row for the user
    // rather than the load checking the server's copy in over it.
    return [key](const nlohmann::ordered_json &json) -> meta::RecordStatePtr {
        try {
            return ObjectRecordState::fromJson(json);
        } catch (...) {
            const meta::FailurePtr failure = caughtFailure(std::current_exception());
            meta::debugLog()(meta::Result<>(failure));
            return nullptr;
        }
    };
}

// Chooses the form in which a state is published. When the stash row could not be read, the
// unstashed copy goes out, so the row is left as it is; otherwise the working copy is stashed with
// it.
meta::RecordStatePtr RecordController::forTheStore(const meta::RecordStatePtr &state) const
{
    if (recordStoreAccess().stashRowUnreadable(state->recordKey()))
        return state->unstash();
    return state->stashWorkingCopy();
}

// One full load: choose the state to start from, mark it as retrieving, load a fresh model, build
// the form, publish, then fetch the header. After each await it stops if the controller was
// destroyed or disposed.
QCoro::Task<void> RecordController::loadAndBuild(ObjectRecordState::Ptr from)
{
    QPointer<RecordController> self(this);
    const meta::RecordKey key = from ? from->recordKey() : recordKey();
    try {
        meta::RecordStatePtr start = from;
        // What the store holds now is where this load starts from, or older: only a copy
        // written while the load runs may be newer than the load's own state. An edit this
        // controller published in the same turn may not have reached the store yet: the load
        // starts from it then, or the edit would be lost.
        const meta::RecordStatePtr storeCopy = recordStoreAccess().get(key);
        if (!start)
            start = storeCopy;
        // For example, with the store at 5 and an edit just published at 6, the load starts from
        // 6. A start given by the caller is used as it is.
        if (!from && start && m_newest && m_newest->kind() == start->kind() && m_newest->recordKey() == key &&
            m_newest->i() > start->i())
            start = m_newest;
        if (!start) {
            const bool command = key.type() == meta::RecordType::Command;
            const meta::RecordState::Kind kind = command ? meta::RecordState::Kind::Command : meta::RecordState::Kind::Object;
            store::StateReader reader = command ? store::stateReaders().command : objectReader(key);
            meta::RecordStatePtr loaded = co_await recordStoreAccess().load(key, kind, std::move(reader));
            if (!self || m_disposed)
                co_return;
            start = loaded;
            if (start && start->i() == 1)
                meta::consolePrint("RecordController#" + std::to_string(hashCode()) + ": CHECKOUT " +
                                   start->recordKey().toString());
        }
        // The store has nothing for this key, so the load goes on from the state the controller
        // already holds, which is the not loaded one for a record just opened.
        if (!start)
            start = m_state;
        const meta::RecordStatePtr base = start->unstash();
        const meta::OpState load{meta::StashItemOperationStatus::Retrieving, "LOAD " + key.toString()};
        // The load's own state is held by the controller only, never published.
        m_state = base->setActiveOpState(load);
        m_newest = m_state;
        // setState compares late reports with this base, so the copy the load began from does not
        // end the load's own state.
        m_loadBase = base;
        toggleBusy();
        notifyListeners();
        if (!self)
            co_return;

        // The old model is disposed before it is replaced, and each load gets a new one, with its
        // reload listener set by selectModel.
        if (m_recordModel)
            m_recordModel->dispose();
        selectModel(key);
        const std::shared_ptr<RecordModel> model = m_recordModel;
        co_await model->load();
        if (!self || m_disposed)
            co_return;
        const meta::RecordStatePtr built = co_await buildRecord(model, storeCopy);
        if (!self || m_disposed)
            co_return;
        // An unreadable stash row does not fail the load: the user is told, and the record is
        // shown without the stashed edit.
        if (recordStoreAccess().stashRowUnreadable(key))
            meta::sendRecordErrorAlwaysShown(key, std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition,
                                                                                    unreadableStashedEditText));
        const meta::RecordStatePtr published = forTheStore(built);
        publish(published);
        setAsActiveIfObject(published);
        // The header is fetched after the record is published, so the record does not wait for it.
        // It is asked for only on API version 4.3.4 or newer and only for object records.
        if (api::equalOrNewerThanApiVersion("4.3.4") && published->kind() == meta::RecordState::Kind::Object) {
            const meta::Record record = published->objectRecord();
            std::optional<miravolt_api::ObjectHeader> header = co_await setHeaderForRecordController(record);
            if (!self || m_disposed)
                co_return;
            m_header = std::move(header);
        }
    } catch (...) {
        const meta::FailurePtr failure = caughtFailure(std::current_exception());
        if (!self)
            co_return;
        meta::sendRecordError(key, failure);
        // A load that broke off must not leave the record read-only and busy.
        if (!m_disposed && m_newest->op() && m_newest->recordKey() == key)
            publish(forTheStore(setResult(m_newest, failure)));
    }
}

// Builds the form and lays the user's changes over the record that comes with it. The result is
// returned, not published, so the caller decides when it goes out. A null answer means the
// controller is gone; a failed build comes back as a state with that failure. The newest state is
// read again after each await, because the user may have edited in between.
QCoro::Task<meta::RecordStatePtr> RecordController::buildRecord(std::shared_ptr<RecordModel> model,
                                                                meta::RecordStatePtr staleStoreCopy)
{
    QPointer<RecordController> self(this);
    meta::Result<RecordFormDescription> result = co_await model->buildRecord();
    if (!self)
        co_return meta::RecordStatePtr();
    if (result.isFailure()) {
        const meta::RecordStatePtr from = newestState(staleStoreCopy);
        co_return setResult(from, result.error());
    }
    if (!result.value()) {
        // A model that answers neither a form nor a failure has nothing to show: say so
        // rather than build from nothing.
        co_return setResult(newestState(staleStoreCopy),
                            std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, "The record's form could not be built"));
    }
    m_buildResult = result;
    // Copied, because another build may replace m_buildResult during the await that follows.
    const RecordFormDescription description = *result.value();
    meta::ChangeMap extra;
    auto *objectModel = dynamic_cast<ObjectRecordModel *>(model.get());
    if (objectModel && ObjectRecordState::cast(newestState(staleStoreCopy))) {
        const meta::Record fetched = fetchRecord(*ObjectRecordState::cast(newestState(staleStoreCopy)), description);
        const meta::RecordKey key = recordKey();
        extra = co_await objectModel->applyNew(key, fetched);
        if (!self)
            co_return meta::RecordStatePtr();
    }
    const meta::RecordStatePtr from = newestState(staleStoreCopy);
    const auto object = ObjectRecordState::cast(from);
    if (!object)
        co_return from;
    meta::ChangeMap changes = object->record().changes();
    // Set after the record's own changes, so for the same name the model's change takes the place
    // of the one already there.
    for (const auto &[name, change] : extra.entries())
        changes.set(name, change);
    // A general business rule error stays on the record through the rebuild, so its message does
    // not vanish just because the form was built again.
    const bool keep = object->result() && meta::isGeneralBusinessRuleError(*object->result());
    meta::Record next = description.record().updated(changes);
    if (description.message())
        next = next.withSource(*description.message());
    meta::RecordState::UpdateOptions options;
    options.keepResult = keep;
    const meta::RecordStatePtr updated = object->update(std::move(next), options);
    const std::optional<miravolt_api::Lock> lock = description.lock();
    std::shared_ptr<const miravolt_api::Lock> recordLock;
    if (lock)
        recordLock = std::make_shared<const miravolt_api::Lock>(*lock);
    // Set even when null, so a lock from an earlier build does not stay on a record whose form no
    // longer reports one.
    co_return ObjectRecordState::cast(updated)->setRecordLock(recordLock);
}

void RecordController::runOp(const std::function<void(ObjectRecordState::Ptr state)> &op)
{
    if (const auto object = ObjectRecordState::cast(currentState()))
        op(object);
}

void RecordController::reOpen(const meta::RecordKey &key)
{
    if (!m_commandContext)
        return;
    // Only the object key is carried over; type parameter and parent are left out, so the object's
    // own page opens.
    const meta::RecordKey page(meta::RecordType::Object, key.objectKey(), std::nullopt, std::nullopt, "");
    m_commandContext->showObject("", page, true);
}

// The store also calls this for changes of other records, so the state is looked up by this
// controller's key and setState sorts out repeats.
void RecordController::onData()
{
    if (m_disposed)
        return;
    if (const meta::RecordStatePtr state = recordStoreAccess().get(recordKey()))
        setState(state);
}

// Filters what the store reports and takes over what is new. Reports during a round of changed
// fields or a rebuild are dropped here; both read the store again through newestState when they
// finish.
void RecordController::setState(const meta::RecordStatePtr &reported)
{
    if (m_disposed || m_handlingDirtyFields)
        return;
    if (reported->i() == m_state->i())
        return;
    // The copy the running load started from, told again (a change of another record, a late
    // report of the write that led to the load): nothing the load does not hold already. A stash
    // row checked out has the counter 1, which is otherwise taken over a higher one: taken here
    // it would drop the load's own state in the middle of the load.
    if (m_loadBase && m_state->op() && m_state->op()->status == meta::StashItemOperationStatus::Retrieving &&
        reported->i() == m_loadBase->i() && reported->i() < m_state->i())
        return;
    if (reported->i() == 1) {
        meta::consolePrint("RecordController#" + std::to_string(hashCode()) + ": CHECKOUT " +
                           reported->recordKey().toString());
    } else if (reported->i() < m_state->i()) {
        // Reached for a lower counter that is not 1: with m_state at 8, a report at 5 is logged as
        // an error and ignored, and the listeners are told without any change of state.
        const std::string text = "RecordController: WARNING the store is reporting recordState changes out of order.\n"
                                 "retained: " +
                                 m_state->toString() + "\nignored : " + reported->toString() + "\n";
        meta::sendRecordError(m_state->recordKey(),
                              std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, text));
        notifyListeners();
        return;
    }
    // A state under another key is taken only if that key names an existing item.
    const bool sameKey = reported->recordKey() == m_state->recordKey();
    if (!sameKey && !meta::isExistingItem(reported->recordKey()))
        return;
    if (sameKey && reported->status() == meta::StashItemStatus::Cleared) {
        // A cleared state is not taken over; the controller keeps its last one and tells its owner
        // once.
        markAsCleared();
        return;
    }
    m_loadBase.reset();
    take(reported);
    toggleBusy();
    if (const auto object = ObjectRecordState::cast(reported))
        meta::consolePrint("revision " + std::to_string(reported->i()) + ", changes " +
                           std::to_string(object->record().changes().size()));
    else
        meta::consolePrint("revision " + std::to_string(reported->i()) + " of CommandRecordState");
    // An edit whose round of changed fields has nothing to run ends in this turn with the same
    // record, its dirty mark cleared, and the round tells the listeners of it: told of the
    // marked state first, every row and the task drawer would take the edit twice in one turn.
    if (hasDirtyChanges(m_state) && !dirtyRoundRunsSomething()) {
        handleDirtyFields();
        return;
    }
    // The report of the very state the listeners were told of last (the closing copy of a round
    // of changed fields, published and told in one turn, comes back from the store later): they
    // hold it already.
    if (reported == m_toldOf && m_newest == m_toldOf) {
        handleDirtyFields();
        return;
    }
    QPointer<RecordController> self(this);
    // Listeners hear of the edit before its commands run, since those may await a rebuild that
    // takes a while.
    notifyListeners();
    if (self)
        handleDirtyFields();
}

// Tells setState whether the coming round would run a command or rebuild the form. A model that
// needs a reload counts even when no field is waiting.
bool RecordController::dirtyRoundRunsSomething() const
{
    if (m_recordModel && m_recordModel->reloadRequired())
        return true;
    if (m_dirtyFields.empty())
        return false;
    const FieldCommandRegistry registry = fieldCommandRegistry();
    return std::any_of(m_dirtyFields.begin(), m_dirtyFields.end(), [&](const meta::Field &field) {
        const ChangedFieldCommands commands = changedFieldCommands(registry, field);
        return commands.prepare || commands.capture;
    });
}

// Call this after m_state changes. It creates the completer when an operation begins and completes
// it when the operation ends. The member is reset before completing, so a waiter that starts a new
// operation gets a new completer.
void RecordController::toggleBusy()
{
    const bool busy = m_state->op().has_value();
    if (m_busyCompleter && !busy) {
        meta::Completion<> done = *m_busyCompleter;
        m_busyCompleter.reset();
        done.complete();
    } else if (!m_busyCompleter && busy) {
        m_busyCompleter.emplace();
    }
}

// Runs the commands of the changed fields, rebuilds the form if the model wants it, and repeats
// until no field is waiting; then it publishes the record with its dirty mark cleared. A second
// call while one runs returns at once, and its fields are picked up by the running loop.
QCoro::Task<void> RecordController::handleDirtyFields()
{
    if (m_handlingDirtyFields || !hasDirtyChanges(m_state))
        co_return;
    QPointer<RecordController> self(this);
    const meta::RecordKey key = m_state->recordKey();
    m_handlingDirtyFields = true;
    try {
        do {
            while (!m_dirtyFields.empty()) {
                const meta::Field field = m_dirtyFields.front();
                // Removed before its commands run, so a command that marks the same field again
                // gives it another turn.
                m_dirtyFields.erase(m_dirtyFields.begin());
                runFieldCommands(field);
                if (!self)
                    co_return;
            }
            if (m_recordModel && m_recordModel->reloadRequired()) {
                const std::shared_ptr<RecordModel> model = m_recordModel;
                const meta::RecordStatePtr rebuilt = co_await buildRecord(model);
                if (!self)
                    co_return;
                if (m_disposed) {
                    m_handlingDirtyFields = false;
                    m_dirtyFields.clear();
                    co_return;
                }
                // Published by the closing step below.
                if (rebuilt && rebuilt->i() > m_newest->i())
                    m_newest = rebuilt;
            }
            // Fields changed while the build was awaited get a round of their own.
        } while (!m_dirtyFields.empty());
        m_dirtyFields.clear();
        // Lowered before publishing, or setState would ignore the store's report of the closing
        // state.
        m_handlingDirtyFields = false;
        const meta::RecordStatePtr newest = newestState();
        const meta::RecordStatePtr closing = clearDirty(newest);
        if (closing != m_lastPublished)
            publish(closing);
        // Listeners are told in the same turn, and m_toldOf remembers it; the store's later report
        // of this state then does not make them redraw.
        notifyListeners();
    } catch (...) {
        const meta::FailurePtr failure = caughtFailure(std::current_exception());
        if (!self)
            co_return;
        // The fields still waiting are dropped and no closing state is published; the edits
        // themselves stay in the record's state.
        m_dirtyFields.clear();
        m_handlingDirtyFields = false;
        meta::sendRecordError(key, failure);
        notifyListeners();
    }
}

// The intent-to-change command runs first, and the value for the capture command is read only
// after it has returned. The field state holds a shared pointer to this controller, so the
// controller lives at least as long as that state.
void RecordController::runFieldCommands(const meta::Field &field)
{
    const FieldCommandRegistry &registry = fieldCommandRegistry();
    const ChangedFieldCommands commands = changedFieldCommands(registry, field);
    if (!commands.prepare && !commands.capture)
        return;
    const auto state = std::make_shared<meta::FieldState>(field, shared_from_this());
    if (commands.prepare) {
        meta::consolePrint("prepareFieldCommand<" + commands.prepare->id + ">(" + fieldStateText(*state) + ")");
        commands.prepare->run(m_commandContext, state);
    }
    if (commands.capture) {
        meta::consolePrint("captureCommand<" + commands.capture->id + ">(" + fieldStateText(*state) + ")");
        commands.capture->capture(state->getCurrentValue());
    }
}

void RecordController::markAsCleared()
{
    if (m_cleared)
        return;
    // Set before the callback, so a further cleared report that arrives during it does not call it
    // twice.
    m_cleared = true;
    if (m_onCleared)
        m_onCleared();
}

void RecordController::jobStateChanged()
{
    if (m_disposed || !m_jobMonitor)
        return;
    const std::optional<miravolt_api::JobState> &value = m_jobMonitor->value();
    if (!value) {
        // With no job remembered nothing has ended, as in the first call from start() when the
        // record has no job; a reload is not needed.
        if (!m_runningJobKey)
            return;
        m_runningJobKey.reset();
        // A job has ended and may have changed the record on the server, so it is loaded again.
        refresh(nullptr);
        return;
    }
    const miravolt_api::JobKey &job = value->job_key();
    // Protobuf messages have no equality operator, so the keys are compared by their serialized
    // bytes. A change from one job straight to another is remembered but does not reload.
    if (!m_runningJobKey || m_runningJobKey->SerializeAsString() != job.SerializeAsString())
        m_runningJobKey = job;
}

void RecordController::onConnectedEvent(bool connected)
{
    // A record with an operation under way is left alone, so a returning connection does not start
    // a second load beside it.
    if (m_disposed || m_state->op())
        return;
    // A record whose load failed for want of a connection and that holds no values is loaded
    // again once the connection is back.
    if (connected && store::loadFailed(*m_state) && m_state->objectRecord().fields().size() == 0)
        refresh(nullptr);
}

// Puts the key of the present selection on the state without loading anything; the rest of the
// state is kept. It works for object states and only on a controller made by forMultiple.
void RecordController::updateRecordKey(const meta::RecordKey &key)
{
    if (m_disposed || !m_selection)
        return;
    meta::ObjectKeyParts parts;
    parts.stringValue = m_selection->stringContainingSelectedObjectIDs();
    const meta::RecordKey next(meta::RecordType::Object, meta::objectKeyFor(m_selection->initializeObjectType(), parts),
                               std::nullopt, key.parentObjectKey(), "");
    if (const auto object = ObjectRecordState::cast(m_state)) {
        m_state = object->updateRecordKey(next);
        m_newest = m_state;
    }
}

void RecordController::dispose()
{
    if (m_disposed)
        return;
    // Sent first, while the state is still whole and m_disposed is false, so those listening can
    // read the record for the last time and whenLoaded can answer.
    Q_EMIT disposing();
    // Drops the record's data but keeps its key, so calls that ask for the key still work
    // afterwards.
    resetState(recordKey());
    m_disposed = true;
    disconnect(m_storeSubscription);
    disconnect(m_selectionSubscription);
    disconnect(m_connectedSubscription);
    if (m_recordModel)
        m_recordModel->dispose();
    if (m_jobMonitor) {
        // Disconnected before it is disposed, so nothing the monitor does while closing reaches
        // jobStateChanged.
        m_jobMonitor->disconnect(this);
        m_jobMonitor->dispose();
    }
    m_listeners.clear();
}

std::size_t RecordController::hashCode() const
{
    // Heap addresses are aligned, so their low four bits say little and are shifted out; the rest
    // is cut to 30 bits. For 0x7f3a12345670 this gives 0x21234567, and toString shows its last
    // five digits, 34567.
    return (reinterpret_cast<std::uintptr_t>(this) >> 4) & 0x3fffffff;
}

std::string RecordController::toString() const
{
    char hash[16];
    std::snprintf(hash, sizeof hash, "%05zx", hashCode() & 0xfffff);
    return std::string("RecordController#") + hash + "(" + currentState()->toString() + ")";
}

// Answers true once the controller's key names an item, and false if the controller or the owner
// goes first. Being loaded is tested before being disposed, so a disposed controller with such a
// key still gives true.
meta::Completion<bool> whenLoaded(const RecordController::Ptr &controller, const QObject *owner)
{
    meta::Completion<bool> done;
    if (controller->loaded()) {
        done.complete(true);
        return done;
    }
    if (controller->disposed()) {
        done.complete(false);
        return done;
    }
    // The watcher lives on the controller and goes with the first answer.
    auto *watcher = new QObject(controller.get());
    RecordController *c = controller.get();
    QObject::connect(c, &RecordController::changed, watcher, [done, c, watcher]() mutable {
        if (c->loaded() && done.complete(true))
            watcher->deleteLater();
    });
    QObject::connect(c, &RecordController::disposing, watcher, [done, watcher]() mutable {
        done.complete(false);
        watcher->deleteLater();
    });
    // The owner is optional. If it is destroyed before an answer came, the waiter gets false and
    // does not wait on for the controller.
    if (owner) {
        QObject::connect(owner, &QObject::destroyed, watcher, [done, watcher]() mutable {
            done.complete(false);
            watcher->deleteLater();
        });
    }
    return done;
}

} // namespace record

#include "moc_record_controller.cpp"
