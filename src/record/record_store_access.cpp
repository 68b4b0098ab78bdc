#include "record/record_store_access.h"

#include "store/record_store.h"

namespace record {

namespace {

class ApplicationRecordStore final : public RecordStoreAccess {
public:
    meta::RecordStatePtr get(const meta::RecordKey &key) const override { return store::recordStore().get(key); }

    QCoro::Task<meta::RecordStatePtr> load(meta::RecordKey key, meta::RecordState::Kind kind,
                                           store::StateReader reader) override
    {
        return store::recordStore().load(std::move(key), kind, std::move(reader));
    }

    QMetaObject::Connection subscribe(const QObject *context, std::function<void()> listener) override
    {
        return store::recordStoreToken.listen(context, std::move(listener));
    }

    QCoro::Task<bool> writeRecordState(meta::RecordStatePtr state) override
    {
        store::RecordStateWrite write;
        write.state = std::move(state);
        const meta::Completion<bool> written = write.written;
        const meta::Completion<> handled = store::writeRecordState.dispatch(std::move(write));
        co_await handled;
        // Without a store to handle it, nothing was written.
        co_return written.isCompleted() && written.value();
    }

    void clearRecordState(const meta::RecordKey &key) override { store::clearRecordState.dispatch(key); }
    void unloadRecordState(const meta::RecordKey &key) override { store::unloadRecordState.dispatch(key); }
    bool stashRowUnreadable(const meta::RecordKey &key) const override
    {
        return store::recordStore().stashRowUnreadable(key);
    }
};

ApplicationRecordStore &applicationStore()
{
    static ApplicationRecordStore access;
    return access;
}

RecordStoreAccess *g_installedRecordStore = nullptr;

} // namespace

RecordStoreAccess &recordStoreAccess()
{
    return g_installedRecordStore ? *g_installedRecordStore : applicationStore();
}

RecordStoreAccess *installRecordStoreAccess(RecordStoreAccess *access)
{
    RecordStoreAccess *previous = g_installedRecordStore;
    g_installedRecordStore = access;
    return previous;
}

} // namespace record
