/*
 * Loads one record, turns the outcome into a state and tells its subscribers about each change
 * until it is disposed. States from load() and from the store both pass through setState, and
 * their i() numbers order them. Disposal is marked twice: m_disposed for calls on the living
 * object, *m_alive for a coroutine that resumes after the object has gone.
 */
#include "pages/loading_record_controller.h"

#include "record/object_record_model.h"
#include "record/object_state.h"
#include "store/record_store.h"

namespace pages {

// `key` is moved into m_key, which the model and the first state then read, so m_key must stay
// declared before them.
LoadingRecordController::LoadingRecordController(meta::RecordKey key, InitialSourceLoader initialSource,
                                                 std::function<void()> onCleared)
    : m_key(std::move(key)), m_model(std::make_unique<record::ObjectRecordModel>(m_key, std::move(initialSource))),
      m_onCleared(std::move(onCleared)), m_state(record::ObjectRecordState::notLoaded(m_key))
{
    store::recordStoreToken.listen(this, [this] { followStore(); });
    refresh();
}

LoadingRecordController::~LoadingRecordController()
{
    dispose();
}

meta::RecordModel *LoadingRecordController::model() const
{
    return m_model.get();
}

void LoadingRecordController::refresh()
{
    if (!m_disposed)
        load();
}

int LoadingRecordController::subscribe(std::function<void()> listener)
{
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

bool LoadingRecordController::loaded() const
{
    // Judged by the key alone, so this can be true before load() has finished.
    return meta::isExistingItem(m_key) || meta::isNewItem(m_key);
}

void LoadingRecordController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    *m_alive = false;
    disconnect(&store::recordStore(), nullptr, this, nullptr);
    // A setState loop in progress checks this map and skips the listeners it no longer finds. The
    // state below is assigned directly, so nobody is told of it.
    m_listeners.clear();
    m_state = record::ObjectRecordState::notLoaded(m_key);
}

void LoadingRecordController::setState(meta::RecordStatePtr state)
{
    if (m_disposed || state == m_state)
        return;
    m_state = std::move(state);
    // A listener may unsubscribe while being told.
    const auto listeners = m_listeners;
    for (const auto &[id, listener] : listeners)
        if (m_listeners.contains(id))
            listener();
}

void LoadingRecordController::followStore()
{
    if (m_disposed)
        return;
    // A newer state of the key (an edit, a stash) replaces the one held.
    const meta::RecordStatePtr stored = store::recordStore().get(m_key);
    // With 3 held, a stored 3 is ignored and a stored 4 is taken.
    if (stored && stored->i() > m_state->i())
        setState(stored);
}

QCoro::Task<void> LoadingRecordController::load()
{
    // The frame shares ownership of the flag, so it can be tested after a wait without touching
    // `this`.
    const std::shared_ptr<bool> alive = m_alive;
    const meta::RecordStatePtr loading =
        m_state->setActiveOpState(meta::OpState{meta::StashItemOperationStatus::Retrieving, "load"});
    setState(loading);
    const meta::Result<> result = co_await m_model->load();
    if (!*alive)
        co_return;
    meta::RecordStateFields fields;
    // Read after the wait, so a state taken from the store meanwhile counts: 4 held gives 5.
    fields.i = m_state->i() + 1;
    if (result.isFailure()) {
        fields.result = meta::StateResult(result.error());
        // The record held so far is kept beside the error.
        setState(std::make_shared<record::ObjectRecordState>(fields, m_state->objectRecord()));
        co_return;
    }
    const meta::Result<record::RecordFormDescription> description = co_await m_model->buildRecord();
    if (!*alive)
        co_return;
    if (description.isFailure()) {
        fields.result = meta::StateResult(description.error());
        setState(std::make_shared<record::ObjectRecordState>(fields, m_state->objectRecord()));
        co_return;
    }
    record::ObjectRecordState::ObjectFields objectFields;
    if (const std::optional<miravolt_api::Lock> lock = description.value()->lock())
        objectFields.recordLock = std::make_shared<const miravolt_api::Lock>(*lock);
    setState(std::make_shared<record::ObjectRecordState>(fields, description.value()->record(), objectFields));
}

} // namespace pages
