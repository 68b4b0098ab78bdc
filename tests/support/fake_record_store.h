#pragma once

// A record store for tests of the record controller. While it lives it is the record
// controller's store (record::installRecordStoreAccess) and the dispatcher behind
// meta::dispatchSetRecordState. Like the application's store, its handlers run later on the
// event loop, so a report reaches the controller after the publisher has returned:
// - a written state's unstashed copy becomes the active copy; a status other than
//   NotStashed (of a type other than ObjectType_None) also writes stashWorkingCopy() as the
//   key's stash row; then the listeners are told;
// - load answers the active copy of the kind, else the stash row read by the given reader
//   and checked out (counter 1, made active), else null;
// - clear drops the active copy and the stash row, unload the active copy.

#include "record/record_store_access.h"

#include "meta/records/record_controller.h"
#include "meta/results/failure.h"

#include <nlohmann/json.hpp>

#include <QObject>

#include <map>
#include <string>
#include <vector>

namespace testing_support {

class FakeRecordStore final : public QObject, public record::RecordStoreAccess {
    Q_OBJECT

public:
    FakeRecordStore();
    ~FakeRecordStore() override;

    // Every state dispatched, in order.
    std::vector<meta::RecordStatePtr> written;
    // The stash rows by storage key.
    std::map<std::string, nlohmann::ordered_json> stashRows;
    std::vector<meta::RecordKey> clearedKeys;
    std::vector<meta::RecordKey> unloadedKeys;
    int loads = 0;

    // Makes `state` the active copy later and tells the listeners (another publisher, or a
    // Cleared report).
    void report(meta::RecordStatePtr state);
    // The next write fails: the failure is sent as a record error of the key and nobody is
    // told.
    void failNextWrite(meta::FailurePtr failure) { m_failNext = std::move(failure); }
    // Stores `json` as the stash row of `key`.
    void putStashRow(const meta::RecordKey &key, nlohmann::ordered_json json);
    // Makes `state` the active copy at once, without telling anybody.
    void setActive(meta::RecordStatePtr state);

    meta::RecordStatePtr get(const meta::RecordKey &key) const override;
    QCoro::Task<meta::RecordStatePtr> load(meta::RecordKey key, meta::RecordState::Kind kind,
                                           store::StateReader reader) override;
    QMetaObject::Connection subscribe(const QObject *context, std::function<void()> listener) override;
    // Written later like a dispatched state (and kept in `written`); answers false when the
    // write failed.
    QCoro::Task<bool> writeRecordState(meta::RecordStatePtr state) override;
    void clearRecordState(const meta::RecordKey &key) override;
    void unloadRecordState(const meta::RecordKey &key) override;

Q_SIGNALS:
    void changed();

private:
    bool write(const meta::RecordStatePtr &state);
    void later(std::function<void()> step);

    std::vector<meta::RecordStatePtr> m_active;
    meta::FailurePtr m_failNext;
    record::RecordStoreAccess *m_previousAccess = nullptr;
    meta::RecordStateDispatcher m_previousDispatcher;
};

} // namespace testing_support
