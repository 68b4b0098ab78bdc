#pragma once

// The one store of the content chosen for the new document being prepared. It turns a raw
// choice of a source into a usable selection: it refuses unsupported file types, copies a
// chosen file into the local document directory under the new document's file name (the
// user's file is never touched), and writes the content type and proposed description into
// the add-document command being edited. It notifies at the start and at the end of every
// request.

#include "documents/document_sources.h"

#include "meta/runtime/store.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace miravolt_api {
class AddDocumentCommand;
}

namespace documents {

using AddDocumentCommandPtr = std::shared_ptr<miravolt_api::AddDocumentCommand>;

class FileSelectorModel final : public meta::StoreBase {
    Q_OBJECT
public:
    const SelectedFile &selection() const { return m_selection; }

    // Runs the offered source of `caption` and accepts its choice. A platform error is logged
    // and keeps the selection; another error is passed on.
    QCoro::Task<void> selectFile(QWidget *context, AddDocumentCommandPtr command, QString caption);
    // The same with the sources offered in the selection dialog.
    QCoro::Task<void> selectFileUsingDialog(QWidget *context, AddDocumentCommandPtr command);
    // Rebuilds the selection from what the command holds already.
    void loadExistingSelection(const miravolt_api::AddDocumentCommand &command);
    // Accepts `chosen` for `command` (see above); false when it was refused.
    bool updateSelection(miravolt_api::AddDocumentCommand &command, const SelectedFile &chosen);

    // Tells the listeners.
    void notify() { Q_EMIT changed(); }
    // Forgets the selection (tests, and the session's clear).
    void reset() { m_selection = {}; }

private:
    QCoro::Task<void> accept(QCoro::Task<SelectedFile> choosing, AddDocumentCommandPtr command);

    SelectedFile m_selection;
};

FileSelectorModel &fileSelectorModel();
inline constexpr meta::StoreToken<FileSelectorModel> fileSelectorModelToken{&fileSelectorModel};

// The selection dialog: one row per offered source; the chosen source's result, empty when the
// dialog is dismissed or the source fails.
using FileSelectorDialog = std::function<QCoro::Task<SelectedFile>(QWidget *context)>;
QCoro::Task<SelectedFile> showFileSelectorDialog(QWidget *context);
// Installs the dialog (tests) and returns the previous one; an empty one restores the default.
FileSelectorDialog setFileSelectorDialog(FileSelectorDialog dialog);

// Copies `source` to `destination` through a temporary file renamed once complete; the
// reason on failure.
std::optional<QString> copyIntoDocumentDirectory(const QString &source, const QString &destination);

} // namespace documents
