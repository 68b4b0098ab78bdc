#pragma once

// The commands that attach a document to an object ("New Document", and "New Photo Document",
// which takes a photo and is never offered on its own), and the three operations the document
// list and the transfer manager use on a document's stored add-document command: reopen it,
// drop it, and find its stash entry.

#include "commands/record_command.h"

#include "store/stash_entry.h"

#include <optional>

namespace miravolt_api {
class Document;
}

namespace commands {

RecordCommandPtr newAddDocumentCommand();
RecordCommandPtr newAddPhotoDocumentCommand();

// Rebuilds the add-document command of `document` (an upload that failed or has not started)
// under its command key, stores it and runs it restored, so its panel opens with the
// document's owner, creation time, description, length and content type. A document without
// a command key does nothing.
QCoro::Task<void> showAddDocumentRecordCommand(QObject *context, miravolt_api::Document document);
// Removes the command record of the document's command key.
QCoro::Task<void> clearAddDocumentRecordCommand(miravolt_api::Document document);
// The first stash entry whose record key is the document's command key; none without one.
QCoro::Task<std::optional<store::StashEntryInfo>> findStashedDocument(miravolt_api::Document document);

} // namespace commands
