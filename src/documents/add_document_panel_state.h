#pragma once

// The rules of the add-document panel, without a display: the working copy of the
// AddDocumentCommand, the description, the folder chosen, the loaded and submitting flags,
// the upload task of this document, when submitting is possible, what submitting sends, what
// leaving asks and what the folder label shows. `pendingSelection` is the last choice with
// content made in any panel: a new panel applies it.

#include "documents/document_sources.h"

#include "meta/results/result.h"
#include "record/command_form_state.h"

#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace form {
struct HierarchyBrowserRequest;
}

namespace documents {

class FileUploadTask;

using AddDocumentSubmit = std::function<QCoro::Task<meta::Result<meta::MessagePtr>>(record::CommandRecordFormState)>;

struct AddDocumentPanelParams {
    record::CommandRecordFormState form;
    AddDocumentSubmit submit;
    // A source to open as soon as the panel has loaded: the panel is then a one-shot picker.
    std::optional<QString> initialSelector;
    // The owner's default document folder.
    std::optional<QString> documentLocation;
};

// The last choice with content made in a panel; none after a submit or a discard.
std::optional<SelectedFile> &pendingSelection();

// The caption of the folder label: the first part emphasised, then the rest.
struct LocationCaption {
    QString first;
    QString second;
    bool operator==(const LocationCaption &) const = default;
};
// "" and "/" give an empty caption; otherwise the text after its first "://" split after its
// first segment ("trim://Store/A/B" gives "Store/" and "A/B").
LocationCaption formatLocation(const QString &location);

class AddDocumentPanelState final : public QObject {
    Q_OBJECT
public:
    enum class LeaveQuestion { none, discardOrCancel, discardOrTryLater };

    explicit AddDocumentPanelState(AddDocumentPanelParams params, QObject *parent = nullptr);
    ~AddDocumentPanelState() override;

    const std::shared_ptr<miravolt_api::AddDocumentCommand> &command() const { return m_command; }
    const record::CommandRecordFormState &form() const { return m_params.form; }
    miravolt_api::ObjectKey owner() const;
    const std::optional<QString> &initialSelector() const { return m_params.initialSelector; }
    const QString &description() const { return m_description; }
    void setDescription(const QString &text);
    bool loaded() const { return m_loaded; }
    bool submitting() const { return m_submitting; }
    const std::shared_ptr<const FileUploadTask> &uploadTask() const { return m_uploadTask; }
    const SelectedFile &selection() const;

    bool canSave() const;
    bool canSubmit() const;

    // Once the panel is first shown: the upload task, the restored selection, then the
    // initial selector when nothing is chosen yet.
    QCoro::Task<void> refresh(QWidget *context);
    // A choice made through a tile: with an initial selector nothing chosen closes the panel;
    // content becomes the pending selection and fills the command.
    void updateSelection(const SelectedFile &selection);
    // "<owner type> File <yyyy-MM-dd HH:mm>" (" Image " for an image), in local time.
    QString defaultDescription() const;
    // Sends the working copy; a success closes the panel, a failure is answered (the panel
    // stays with its selection).
    QCoro::Task<meta::Result<meta::MessagePtr>> submit();
    // Deletes the document of this command (its upload too), then closes when asked to.
    QCoro::Task<void> cancel(bool close);
    // What the back button asks: nothing (the panel closes), or "Discard" with "Cancel" or
    // "Try later".
    LeaveQuestion leaveQuestion() const;
    // "Discard": forgets the pending selection and deletes the document; the panel may close.
    QCoro::Task<void> discard();

    // The folder label: its caption and whether it shows (API 4.0.2 on, a local file chosen).
    LocationCaption locationCaption() const;
    bool locationVisible() const;
    const std::optional<miravolt_api::ObjectKey> &chosenLocation() const { return m_chosenLocation; }
    miravolt_api::ObjectKey defaultLocation() const;
    // "Select Document Location" at the chosen (else default) folder, files not included.
    form::HierarchyBrowserRequest folderBrowserRequest(QWidget *context) const;
    void chooseFolder(const miravolt_api::ObjectHeader &header);

Q_SIGNALS:
    void changed();
    // The panel should close now.
    void closeRequested();

private:
    void setCommandParams(const SelectedFile &selection);
    miravolt_api::Document documentOfCommand() const;

    AddDocumentPanelParams m_params;
    std::shared_ptr<miravolt_api::AddDocumentCommand> m_command;
    QString m_description;
    std::optional<miravolt_api::ObjectKey> m_chosenLocation;
    bool m_loaded = false;
    bool m_submitting = false;
    std::shared_ptr<const FileUploadTask> m_uploadTask;
    // Cleared when the state goes, so that steps awaited past its end change nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace documents
