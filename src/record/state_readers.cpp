#include "record/state_readers.h"

#include "record/command_state.h"
#include "record/object_state.h"

#include "store/record_store.h"

namespace record {

void installRecordStateReaders()
{
    store::setStateReaders(store::StateReaders{
        [](const nlohmann::ordered_json &json) -> meta::RecordStatePtr { return ObjectRecordState::fromJson(json); },
        [](const nlohmann::ordered_json &json) -> meta::RecordStatePtr { return CommandRecordState::fromJson(json); },
        [](const meta::RecordStatePtr &state, meta::Revision revision) -> meta::RecordStatePtr {
            return ObjectRecordState::cast(state)->setConflictingRevision(std::move(revision));
        },
        [](const meta::RecordKey &key, meta::MessagePtr command) -> meta::RecordStatePtr {
            return std::make_shared<const CommandRecordState>(1, key, meta::StashItemStatus::SavedModifiedForLater,
                                                              CommandRecordFormState(key, std::move(command)));
        }});
}

} // namespace record
