#pragma once

// "View Documents Folder", the field command of an asset's default document location: it
// browses the document store from the field's folder (or the root) in the hierarchy browser
// "Find File", whose one action "View File" fetches the chosen file by its path and views it.
// Nothing is written to the field. The browser and the viewer are screens: src/app installs
// them through the seam below.

#include "commands/field_command.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <functional>
#include <string>

class QObject;

namespace miravolt_api {
class Document;
}

namespace commands {

// The browser to open: on the document tree `root`, starting at `start`, titled `title`, with
// files, collapsed children, read-only, without a view action and with the one action "View
// File", which calls `viewFile` with the chosen node's path and leaves the browser open.
struct DocumentsFolderBrowserRequest {
    miravolt_api::ObjectKey root;
    miravolt_api::ObjectKey start;
    std::string title;
    std::string actionCaption;
    std::function<void(std::string path)> viewFile;
};
using DocumentsFolderBrowser = std::function<QCoro::Task<void>(QObject *context, DocumentsFolderBrowserRequest request)>;
// Views a document (downloaded when needed, opened with the system; both open options off).
using DocumentViewer = std::function<QCoro::Task<void>(QObject *context, miravolt_api::Document document)>;

// Installs both (none: defaults that print and show nothing); returns nothing to restore, as
// the start-up installs them once and tests put the defaults back with empty functions.
void installDocumentsFolderScreens(DocumentsFolderBrowser browser, DocumentViewer viewer);

// "View File" of the node at `path`: GetDocumentFromBlobPath, then the viewer; a failure is
// posted to be shown.
QCoro::Task<void> openDocumentsFolderNode(QObject *context, std::string path);

FieldCommand newViewDocumentsFolderCommand();

} // namespace commands
