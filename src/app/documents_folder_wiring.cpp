/*
 * Supplies two screens to the commands layer as coroutine callbacks: a read-only hierarchy browser
 * built from a request, and a viewer for one document. Both resolve a parent widget in the same
 * way and finish only when the task of their screen finishes, so a caller can await the screen.
 */
#include "app/documents_folder_wiring.h"

#include "commands/views/command_views.h"
#include "commands/view_documents_folder.h"
#include "documents/document_model.h"
#include "explorers/show_hierarchy_browser.h"

#include <QApplication>
#include <QPointer>

#include <memory>

namespace app {

void installDocumentsFolderScreens()
{
    // Neither lambda captures anything, and the request and document arrive by value, so the
    // coroutine frame owns them across suspension. Captures would live in the closure object
    // instead, which may be gone when the coroutine resumes.
    commands::installDocumentsFolderScreens(
        [](QObject *context, commands::DocumentsFolderBrowserRequest request) -> QCoro::Task<void> {
            QWidget *widget = commands::contextWidget(context);
            if (!widget)
                widget = QApplication::activeWindow();
            lists::HierarchyAction viewFile{QString::fromStdString(request.actionCaption), true,
                                            [viewFile = request.viewFile](const std::string &path) -> std::function<void()> {
                                                // Copies the callback and the path, because `path`
                                                // is a reference that may no longer be valid when
                                                // the returned function runs.
                                                return [viewFile, path] { viewFile(path); };
                                            }};
            explorers::ShowHierarchyBrowserOptions options;
            options.actionIsEnabled = [](const miravolt_api::ObjectHeader &, const QString &) { return true; };
            options.actions.push_back(std::move(viewFile));
            options.collapseChildren = true;
            options.includeFiles = true;
            options.readOnly = true;
            const QString title = QString::fromStdString(request.title);
            QCoro::Task<lists::SelectionResult<miravolt_api::ObjectHeader>> browsing =
                explorers::showHierarchyBrowser(widget, request.root, request.start, title, std::move(options));
            // The selection result is dropped; a chosen file takes effect through the `viewFile`
            // action.
            co_await std::move(browsing);
        },
        [](QObject *context, miravolt_api::Document document) -> QCoro::Task<void> {
            QWidget *widget = commands::contextWidget(context);
            if (!widget)
                widget = QApplication::activeWindow();
            // The coroutine frame owns the model, so it lives until the awaited viewing ends.
            auto model = std::make_unique<documents::DocumentModel>(widget, std::move(document));
            QCoro::Task<void> viewing = model->viewDocument({});
            co_await std::move(viewing);
        });
}

} // namespace app
