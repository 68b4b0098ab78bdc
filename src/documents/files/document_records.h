#pragma once

// The command record key of a document's add- or edit-document form.

#include "meta/keys/record_key.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <optional>

namespace documents {

// A Command key on the document's owner whose second key is the document: by its DocumentID
// ("edit_document") once the server holds its file (UploadStatus Completed or Received), else
// by its CreateTime ("add_document"); none for a document with neither.
std::optional<meta::RecordKey> documentToRecordKey(const miravolt_api::Document &document);

} // namespace documents
