/*
 * Picks the identity under which a document's form is recorded, from its id, upload status and
 * creation time.
 */
#include "documents/files/document_records.h"

#include "meta/keys/object_key.h"

namespace documents {

std::optional<meta::RecordKey> documentToRecordKey(const miravolt_api::Document &document)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Document);
    // An id alone is not enough: a document with id 7 that is still uploading is keyed by its
    // CreateTime, and by 7 once its status is Completed or Received.
    const bool stored = document.uploadstatus() == miravolt_api::UploadStatus_Completed
        || document.uploadstatus() == miravolt_api::UploadStatus_Received;
    if (document.documentid() != 0 && stored)
        key.set_int32value(document.documentid());
    else if (document.has_createtime())
        *key.mutable_timestampvalue() = document.createtime();
    std::string typeParameter;
    if (meta::isNewItem(key))
        typeParameter = "add_document";
    else if (meta::isExistingItem(key))
        typeParameter = "edit_document";
    else
        return std::nullopt;
    return meta::RecordKey(meta::RecordType::Command, document.objectkey(), key, std::nullopt, typeParameter);
}

} // namespace documents
