/*
 * Chooses the message a new item opens with through a chain of fallbacks: each step of restoring
 * the active copy that does not work out leads on to the same final return of the opener's source.
 */
#include "pages/initial_source.h"

#include "meta/json/message_json.h"
#include "meta/log/logging_client.h"
#include "record/object_record_service.h"

#include <stdexcept>

namespace pages {

meta::MessagePtr initialSourceFor(const meta::RecordKey &key, const meta::RecordStatePtr &activeCopy,
                                  meta::MessagePtr initialSource)
{
    if (meta::isExistingItem(key))
        return nullptr;
    const std::string keyText = key.toString();
    if (activeCopy && activeCopy->kind() == meta::RecordState::Kind::Object) {
        const std::optional<std::string> &raw = activeCopy->objectRecord().rawSource();
        // The lookup runs only when there is raw text, so a null `empty` covers both a missing raw
        // source and a type without an empty entity.
        const meta::MessagePtr empty = raw ? record::ObjectRecordService::getEmptyFetchObject(key.objectKey().objecttype())
                                           : nullptr;
        if (empty) {
            // The log gets the key and the size only: a whole record does not belong there.
            meta::debugLog().debug("Restoring new item " + keyText + ", source: " + std::to_string(raw->size()) +
                                   " characters");
            try {
                std::shared_ptr<google::protobuf::Message> restored(empty->New());
                // Merging into a copy leaves the shared empty entity unchanged and keeps its
                // values for fields the text does not mention. If the merge throws, the
                // half-filled copy is dropped with the try block.
                restored->CopyFrom(*empty);
                meta::mergeMessageFromJsonText(*raw, *restored);
                return restored;
            } catch (const std::exception &error) {
                meta::debugLog().debug("Restoring new item " + keyText + ", err: " + error.what());
            }
        }
    }
    meta::debugLog().debug("Opening new item " + keyText +
                           (initialSource ? ", source: " + initialSource->GetTypeName() : std::string(", source: null")));
    return initialSource;
}

} // namespace pages
