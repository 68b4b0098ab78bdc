/*
 * Keeps active copies and stash rows in memory and applies changes late. Dispatches, clears and
 * unloads note their argument at once and queue the rest through later(), so a test finds
 * `written` or `clearedKeys` filled before get() answers differently. Queued steps run in the
 * order they were posted. setActive keeps at most one active copy for a key, whatever its kind.
 */
#include "support/fake_record_store.h"

#include "meta/records/record_error_sender.h"
#include "meta/runtime/async.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace testing_support {

FakeRecordStore::FakeRecordStore()
{
    m_previousAccess = record::installRecordStoreAccess(this);
    m_previousDispatcher = meta::setRecordStateDispatcher([this](meta::RecordStatePtr state) {
        written.push_back(state);
        later([this, state] { write(state); });
    });
}

FakeRecordStore::~FakeRecordStore()
{
    // Both hooks lead to this object, so the earlier ones must be back before it is gone.
    record::installRecordStoreAccess(m_previousAccess);
    meta::setRecordStateDispatcher(std::move(m_previousDispatcher));
}

void FakeRecordStore::later(std::function<void()> step)
{
    // A step still queued when the store is destroyed finds this pointer null and is dropped, so
    // its captured `this` is not used.
    QPointer<FakeRecordStore> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, step = std::move(step)] {
            if (self)
                step();
        },
        Qt::QueuedConnection);
}

void FakeRecordStore::setActive(meta::RecordStatePtr state)
{
    const auto found = std::find_if(m_active.begin(), m_active.end(),
                                    [&](const meta::RecordStatePtr &s) { return s->recordKey() == state->recordKey(); });
    if (found != m_active.end())
        *found = std::move(state);
    else
        m_active.push_back(std::move(state));
}

bool FakeRecordStore::write(const meta::RecordStatePtr &state)
{
    // The active copy changes before the failure check: get() answers the new state even after a
    // failed write, which leaves no stash row and no signal.
    setActive(state->unstash());
    const bool persist = state->recordKey().objectKey().objecttype() != miravolt_api::ObjectType_None &&
                         state->status() != meta::StashItemStatus::NotStashed;
    if (persist) {
        // Only a write that persists uses up the failure; a NotStashed state passes and leaves it
        // set for a later write.
        if (m_failNext) {
            const meta::FailurePtr failure = std::move(m_failNext);
            m_failNext.reset();
            meta::sendRecordError(state->recordKey(), failure);
            return false;
        }
        stashRows[state->recordKey().storageKey()] = state->stashWorkingCopy()->toJson();
    }
    Q_EMIT changed();
    return true;
}

QCoro::Task<bool> FakeRecordStore::writeRecordState(meta::RecordStatePtr state)
{
    written.push_back(state);
    meta::Completion<bool> done;
    later([this, state, done]() mutable { done.complete(write(state)); });
    const bool ok = co_await done;
    co_return ok;
}

void FakeRecordStore::report(meta::RecordStatePtr state)
{
    later([this, state] {
        // The state becomes active as given, without the unstash() and the stash row of write().
        setActive(state);
        Q_EMIT changed();
    });
}

void FakeRecordStore::putStashRow(const meta::RecordKey &key, nlohmann::ordered_json json)
{
    stashRows[key.storageKey()] = std::move(json);
}

meta::RecordStatePtr FakeRecordStore::get(const meta::RecordKey &key) const
{
    const auto found = std::find_if(m_active.begin(), m_active.end(),
                                    [&](const meta::RecordStatePtr &s) { return s->recordKey() == key; });
    return found == m_active.end() ? nullptr : *found;
}

QCoro::Task<meta::RecordStatePtr> FakeRecordStore::load(meta::RecordKey key, meta::RecordState::Kind kind,
                                                        store::StateReader reader)
{
    ++loads;
    const meta::RecordStatePtr active = get(key);
    // An active copy of another kind does not count: the stash row is read instead, and the copy
    // made from it replaces the active one.
    if (active && active->kind() == kind)
        co_return active;
    const auto row = stashRows.find(key.storageKey());
    if (row == stashRows.end())
        co_return meta::RecordStatePtr();
    const meta::RecordStatePtr stored = reader(row->second);
    if (!stored)
        co_return meta::RecordStatePtr();
    const meta::RecordStatePtr checkedOut = stored->unstash(true);
    setActive(checkedOut);
    co_return checkedOut;
}

QMetaObject::Connection FakeRecordStore::subscribe(const QObject *context, std::function<void()> listener)
{
    return connect(this, &FakeRecordStore::changed, context, std::move(listener));
}

void FakeRecordStore::clearRecordState(const meta::RecordKey &key)
{
    clearedKeys.push_back(key);
    // A write queued before this step is undone by it, one queued after it stays.
    later([this, key] {
        std::erase_if(m_active, [&](const meta::RecordStatePtr &s) { return s->recordKey() == key; });
        stashRows.erase(key.storageKey());
        Q_EMIT changed();
    });
}

void FakeRecordStore::unloadRecordState(const meta::RecordKey &key)
{
    unloadedKeys.push_back(key);
    later([this, key] {
        // The stash row stays, so a later load can make a new active copy from it.
        std::erase_if(m_active, [&](const meta::RecordStatePtr &s) { return s->recordKey() == key; });
        Q_EMIT changed();
    });
}

} // namespace testing_support

#include "moc_fake_record_store.cpp"
