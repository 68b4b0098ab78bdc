#include "record/stash_sync.h"

#include "record/object_record_service.h"
#include "record/record_form_description.h"

#include "store/record_repository.h"
#include "store/sync_manager.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <stdexcept>

namespace record {

void installStashSyncTargets(StashedCommandRunner runCommand)
{
    store::setSyncTargets(store::SyncTargets{
        .submitObject = [](miravolt_api::ObjectKey key,
                           meta::Record record) -> QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> {
            QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> sending =
                ObjectRecordService::submitPrimaryFormRecord(std::move(key), std::move(record));
            co_return co_await std::move(sending);
        },
        .runCommand = std::move(runCommand),
        .alreadyApplied = [](miravolt_api::ObjectKey key, meta::Record record) -> QCoro::Task<bool> {
            QCoro::Task<bool> asking = serverHoldsChanges(std::move(key), std::move(record));
            co_return co_await std::move(asking);
        },
    });
}

QCoro::Task<bool> serverHoldsChanges(miravolt_api::ObjectKey key, meta::Record record)
{
    if (record.changes().empty())
        co_return false;
    QCoro::Task<meta::Result<ObjectRecordService::MessagePtr>> reading = ObjectRecordService::fetchObject(key);
    const meta::Result<ObjectRecordService::MessagePtr> fetched = co_await std::move(reading);
    if (fetched.isFailure())
        throw store::StoreError(fetched.error());
    try {
        const meta::Result<RecordFormDescription> description = RecordFormDescription::forObjectRecord(
            record.recordKey(), *fetched.value(), ObjectRecordService::formMetadata(key.objecttype()));
        if (description.isFailure())
            co_return false;
        // Record::updated drops every change that names the stored value.
        co_return description.value()->record().updated(record.changes()).changes().empty();
    } catch (const std::logic_error &) {
        // A type without a registered form, or a change of a field the server's copy, read
        // through the type's form, does not have.
    }
    co_return false;
}

} // namespace record
