/*
 * Opens the document hierarchy browser from a field's folder and shows the files chosen in it. The
 * field command's run starts browseDocumentsFolder, which fills the request and waits for the
 * installed browser; the request's viewFile callback starts openDocumentsFolderNode, which fetches
 * the document and hands it to the installed viewer. Both screens sit in one function-local static
 * that installDocumentsFolderScreens fills; until then each step prints to the console what it
 * would have shown.
 */
#include "commands/view_documents_folder.h"

#include "commands/field_menu_support.h"

#include "api/document_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/metadata/attribute_reference.h"
#include "meta/records/field_state.h"
#include "meta/settings/unknown_error_notification.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <QPointer>

namespace commands {

namespace {

struct DocumentsFolderScreens {
    DocumentsFolderBrowser browser;
    DocumentViewer viewer;
};

// Built on first use with both functions empty, so callers test a function before they call it.
DocumentsFolderScreens &documentsFolderScreens()
{
    static DocumentsFolderScreens screens;
    return screens;
}

QCoro::Task<void> browseDocumentsFolder(QObject *context, miravolt_api::ObjectKey start)
{
    // The browser may call viewFile after the context is destroyed; the guard then gives null
    // instead of a dangling pointer.
    QPointer<QObject> guard(context);
    DocumentsFolderBrowserRequest request;
    request.root = meta::rootObjectKeyForType(miravolt_api::ObjectType_DocumentContainer)
                       .value_or(meta::objectKeyFor(miravolt_api::ObjectType_DocumentContainer, {.stringValue = "/"}));
    // A key without a string value, such as the default key passed for a field that holds none,
    // starts at the root.
    request.start = start.stringvalue().empty() ? request.root : start;
    request.title = "Find File";
    request.actionCaption = "View File";
    request.viewFile = [guard](std::string path) {
        static_cast<void>(openDocumentsFolderNode(guard.data(), std::move(path)));
    };
    // The copy keeps the function and its captures alive while this coroutine waits, even if other
    // screens are installed meanwhile.
    const DocumentsFolderBrowser browser = documentsFolderScreens().browser;
    if (!browser) {
        meta::consolePrint("showHierarchyBrowser " + request.title + " " + request.start.ShortDebugString());
        co_return;
    }
    QCoro::Task<void> browsing = browser(context, std::move(request));
    co_await std::move(browsing);
}

} // namespace

void installDocumentsFolderScreens(DocumentsFolderBrowser browser, DocumentViewer viewer)
{
    documentsFolderScreens() = {std::move(browser), std::move(viewer)};
}

QCoro::Task<void> openDocumentsFolderNode(QObject *context, std::string path)
{
    QPointer<QObject> guard(context);
    miravolt_api::GetDocumentFromBlobPathCommand command;
    command.set_fullpath(path);
    QCoro::Task<meta::Result<miravolt_api::Document>> fetching = api::currentApiClient().call(
        [command](const api::Api &api) { return api.documents().getDocumentFromBlobPath(command); });
    const meta::Result<miravolt_api::Document> result = co_await std::move(fetching);
    if (result.isFailure()) {
        meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(result.error());
        notification.signedOut = true; // shown whatever kind of failure it is
        meta::sendNotification(notification);
        co_return;
    }
    const DocumentViewer viewer = documentsFolderScreens().viewer;
    // A success that carries no document is passed on as an empty one.
    const miravolt_api::Document document = result.value() ? *result.value() : miravolt_api::Document{};
    if (!viewer) {
        meta::consolePrint("viewDocument " + document.ShortDebugString());
        co_return;
    }
    QCoro::Task<void> viewing = viewer(guard.data(), document);
    co_await std::move(viewing);
}

FieldCommand newViewDocumentsFolderCommand()
{
    FieldCommandFields fields;
    fields.id = "view_documents_folder";
    fields.caption = "View Documents Folder";
    fields.applicableAttributes = {
        std::make_shared<const meta::AttributeReference>(miravolt_api::ObjectType_Asset, "DefaultDocumentLocation")};
    // Offered only where the field can be edited, though running it leaves the value alone.
    fields.commandAvailable = [](const meta::FieldState &state) { return !state.readOnly(); };
    fields.run = [](QObject *context, meta::FieldState &state) {
        const miravolt_api::ObjectKey start =
            field_menu::objectKeyOf(state.currentValue()).value_or(miravolt_api::ObjectKey{});
        // The task is not awaited; a QCoro task starts at once and runs on after its handle is
        // dropped.
        static_cast<void>(browseDocumentsFolder(context, start));
    };
    return FieldCommand(std::move(fields));
}

} // namespace commands
