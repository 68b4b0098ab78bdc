#pragma once

// What a record controller uses of the record store. The default answers from the
// application's record store (store::recordStore()); tests install a fake. States are handed
// to the store with meta::dispatchSetRecordState, which the store in force installs.

#include "meta/keys/record_key.h"
#include "meta/records/record_state.h"
#include "store/record_repository.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>

#include <functional>

namespace record {

class RecordStoreAccess {
public:
    virtual ~RecordStoreAccess() = default;

    // The active copy of `key`, or null.
    virtual meta::RecordStatePtr get(const meta::RecordKey &key) const = 0;
    // The active copy of `kind`; else the stash row checked out (counter 1) through `reader`,
    // made the active copy; null when neither exists.
    virtual QCoro::Task<meta::RecordStatePtr> load(meta::RecordKey key, meta::RecordState::Kind kind,
                                                   store::StateReader reader) = 0;
    // Calls `listener` after every change of the store until `context` is destroyed or the
    // connection is cut.
    virtual QMetaObject::Connection subscribe(const QObject *context, std::function<void()> listener) = 0;
    // Writes `state` like meta::dispatchSetRecordState, after what was dispatched before it,
    // and answers whether it was taken and, where its status asks for one, its stash row
    // written (a failure also goes out as a record error of the key).
    virtual QCoro::Task<bool> writeRecordState(meta::RecordStatePtr state) = 0;
    virtual void clearRecordState(const meta::RecordKey &key) = 0;
    virtual void unloadRecordState(const meta::RecordKey &key) = 0;
    // Whether the last load of `key` found a stash row that does not read (the store keeps it
    // until a state of the key is written to the stash or the key is cleared).
    virtual bool stashRowUnreadable(const meta::RecordKey &key) const
    {
        static_cast<void>(key);
        return false;
    }
};

// The access in force.
RecordStoreAccess &recordStoreAccess();
// Installs `access` (not owned; null restores the application's store) and returns the
// previous one (null for the application's store).
RecordStoreAccess *installRecordStoreAccess(RecordStoreAccess *access);

} // namespace record
