/*
 * Holds the editable state of one add-document form until it is sent, discarded or closed. The
 * constructor copies the form's command and applies the shared pending selection; refresh adds the
 * upload task and any initial source, and submit hands a snapshot to the submit callback. The
 * chosen content itself lives in fileSelectorModel(), read through selection(). Steps that resume
 * after a co_await check m_alive before touching members, since the state may be destroyed
 * meanwhile.
 */
#include "documents/add_document_panel_state.h"

#include "documents/document_actions.h"
#include "documents/file_selector_model.h"
#include "documents/files/file_transfer_store.h"

#include "api/session/version_gates.h"
#include "form/hierarchy_inputs.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/object_type_names.h"
#include "meta/results/err.h"
#include "meta/runtime/clock.h"
#include "meta/settings/unknown_error_notification.h"

namespace documents {

namespace {

miravolt_api::ObjectKey documentContainerKey(const std::optional<QString> &path)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_DocumentContainer);
    if (path)
        key.set_stringvalue(path->toStdString());
    return key;
}

} // namespace

std::optional<SelectedFile> &pendingSelection()
{
    static std::optional<SelectedFile> pending;
    return pending;
}

LocationCaption formatLocation(const QString &location)
{
    if (location.isEmpty() || location == QLatin1String("/"))
        return {};
    const qsizetype scheme = location.indexOf(QLatin1String("://"));
    const QString text = scheme >= 0 ? location.mid(scheme + 3) : location;
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {text, {}};
    return {text.left(slash + 1), text.mid(slash + 1)};
}

AddDocumentPanelState::AddDocumentPanelState(AddDocumentPanelParams params, QObject *parent)
    : QObject(parent), m_params(std::move(params)), m_command(std::make_shared<miravolt_api::AddDocumentCommand>())
{
    // The cast gives null for a form with no command or one of another type, and the fresh command
    // then stays. Copying the message keeps edits made here away from the form's own command.
    if (const auto *message = dynamic_cast<const miravolt_api::AddDocumentCommand *>(m_params.form.command().get()))
        *m_command = *message;
    m_description = QString::fromStdString(m_command->documentdescription());
    // The record key's stamp is the document's creation time and stays it, so that the
    // document's record key keeps naming this command.
    if (const std::optional<miravolt_api::ObjectKey> &document = m_params.form.recordKey().objectKey2())
        *m_command->mutable_createtime() = document->timestampvalue();
    // Applied after the command's description was read, so the pending selection's description
    // wins, even when it is empty.
    if (pendingSelection())
        setCommandParams(*pendingSelection());
    const auto &created = m_command->createtime();
    // The task of this document is recognised by its create time in whole seconds, so the search
    // has to follow the copying of the record key's stamp above.
    for (const auto &task : fileTransfers().forObject<FileUploadTask>(owner()))
        if (task->document().createtime().seconds() == created.seconds()) {
            m_uploadTask = task;
            break;
        }
    if (!m_command->locationprefix().empty())
        m_chosenLocation = documentContainerKey(QString::fromStdString(m_command->locationprefix()));
    if (m_uploadTask && !m_uploadTask->uploadTask().error.empty()) {
        // Shown once: an error of status cancelled would be dropped by the error dialog.
        meta::sendNotification(meta::UnknownErrorNotification::of(
            std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, m_uploadTask->uploadTask().error)));
    }
    connect(&fileSelectorModel(), &FileSelectorModel::changed, this, &AddDocumentPanelState::changed);
}

AddDocumentPanelState::~AddDocumentPanelState()
{
    *m_alive = false;
}

miravolt_api::ObjectKey AddDocumentPanelState::owner() const
{
    return m_params.form.recordKey().objectKey();
}

void AddDocumentPanelState::setDescription(const QString &text)
{
    if (m_description == text)
        return;
    m_description = text;
    Q_EMIT changed();
}

const SelectedFile &AddDocumentPanelState::selection() const
{
    return fileSelectorModel().selection();
}

bool AddDocumentPanelState::canSave() const
{
    return selection().hasSelection();
}

bool AddDocumentPanelState::canSubmit() const
{
    return canSave() && m_loaded && !m_submitting;
}

miravolt_api::Document AddDocumentPanelState::documentOfCommand() const
{
    miravolt_api::Document document;
    *document.mutable_objectkey() = owner();
    *document.mutable_createtime() = m_command->createtime();
    return document;
}

QCoro::Task<void> AddDocumentPanelState::refresh(QWidget *context)
{
    // The coroutine keeps its own pointer to the flag, which can still be read once the state
    // itself is gone.
    const std::shared_ptr<bool> alive = m_alive;
    const QPointer<QWidget> shownIn(context);
    m_uploadTask = fileTransfers().forDocument<FileUploadTask>(documentOfCommand());
    m_loaded = true;
    fileSelectorModel().loadExistingSelection(*m_command);
    if (!selection().hasSelection() && m_params.initialSelector && !m_params.initialSelector->isEmpty()) {
        QCoro::Task<void> selecting = fileSelectorModel().selectFile(shownIn.data(), m_command, *m_params.initialSelector);
        co_await std::move(selecting);
        if (!*alive)
            co_return;
        // Takes the same path as a choice made through a tile, so a picker left without a choice
        // ends in closeRequested.
        updateSelection(selection());
    }
    Q_EMIT changed();
}

void AddDocumentPanelState::updateSelection(const SelectedFile &selection)
{
    // For a one-shot picker an empty result means giving up, so the shared slot is cleared as
    // well. Without an initial selector an empty selection leaves the slot and the command as they
    // were.
    if (m_params.initialSelector && !selection.hasSelection()) {
        pendingSelection().reset();
        Q_EMIT closeRequested();
        return;
    }
    if (selection.hasSelection()) {
        pendingSelection() = selection;
        setCommandParams(selection);
    }
    Q_EMIT changed();
}

void AddDocumentPanelState::setCommandParams(const SelectedFile &selection)
{
    if (selection.link()) {
        m_command->set_linkexistingdocument(true);
        m_command->set_address(selection.link()->toStdString());
    }
    // A records-management "Created" is kept in the metadata only: CreateTime stays the
    // record key's stamp (see the constructor).
    const auto description = selection.metadata().find(QString::fromLatin1(kDocumentDescriptionKey));
    // A selection without a description empties the text instead of keeping the previous one;
    // submit then fills in defaultDescription().
    m_description = description != selection.metadata().end() ? description->second : QString();
}

QString AddDocumentPanelState::defaultDescription() const
{
    // With no known content type the wording falls back to " File ". The time is that of the call,
    // not the document's create time.
    const std::optional<meta::SupportedContentType> type = selection().contentType();
    const bool image = type && QString::fromStdString(type->mimeType).startsWith(QLatin1String("image/"));
    return QString::fromStdString(meta::objectTypeName(owner().objecttype())) +
           (image ? QStringLiteral(" Image ") : QStringLiteral(" File ")) +
           meta::clock().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QCoro::Task<meta::Result<meta::MessagePtr>> AddDocumentPanelState::submit()
{
    const std::shared_ptr<bool> alive = m_alive;
    // The default goes into the command only and m_description stays empty, so a second try builds
    // the text again with the new time.
    m_command->set_documentdescription((m_description.isEmpty() ? defaultDescription() : m_description).toStdString());
    if (m_chosenLocation && !m_chosenLocation->stringvalue().empty())
        m_command->set_locationprefix(m_chosenLocation->stringvalue());
    // Cleared before the wait, so that a panel opened while the send is running does not take over
    // this choice; a failure below puts it back.
    pendingSelection().reset();
    m_submitting = true;
    Q_EMIT changed();
    // The form gets its own copy of the command, so edits to m_command during the send do not
    // reach what is being sent.
    const record::CommandRecordFormState form =
        m_params.form.update(std::make_shared<const miravolt_api::AddDocumentCommand>(*m_command));
    meta::Result<meta::MessagePtr> result(
        std::make_shared<const meta::Err>(meta::ErrStatusCode::unimplemented, "Nothing sends the document"));
    if (m_params.submit) {
        QCoro::Task<meta::Result<meta::MessagePtr>> sending = m_params.submit(form);
        result = co_await std::move(sending);
    }
    // The caller still gets the result, but members and signals must not be used once the state is
    // destroyed.
    if (!*alive)
        co_return result;
    m_submitting = false;
    if (result.isSuccess()) {
        Q_EMIT closeRequested();
    } else if (selection().hasSelection()) {
        // The choice stays for the next try.
        pendingSelection() = selection();
    }
    Q_EMIT changed();
    co_return result;
}

QCoro::Task<void> AddDocumentPanelState::cancel(bool close)
{
    const std::shared_ptr<bool> alive = m_alive;
    miravolt_api::Document document;
    *document.mutable_objectkey() = owner();
    if (const std::optional<miravolt_api::ObjectKey> &key = m_params.form.recordKey().objectKey2())
        *document.mutable_createtime() = key->timestampvalue();
    QCoro::Task<meta::Result<>> deleting = performDeleteDocument(document);
    const meta::Result<> deleted = co_await std::move(deleting);
    // A failed deletion is reported, yet closing still goes ahead when it was asked for. The
    // notification uses no member, so it needs no check of the flag.
    if (deleted.isFailure())
        meta::sendNotification(meta::UnknownErrorNotification::of(deleted.error()));
    if (close && *alive)
        Q_EMIT closeRequested();
}

AddDocumentPanelState::LeaveQuestion AddDocumentPanelState::leaveQuestion() const
{
    if (!selection().hasSelection() || !m_loaded)
        return LeaveQuestion::none;
    return m_uploadTask ? LeaveQuestion::discardOrTryLater : LeaveQuestion::discardOrCancel;
}

QCoro::Task<void> AddDocumentPanelState::discard()
{
    // Emptied before the deletion is awaited, so a panel opened meanwhile starts without this
    // choice. Closing is left to the caller, hence the false below.
    pendingSelection().reset();
    QCoro::Task<void> cancelling = cancel(false);
    co_await std::move(cancelling);
}

miravolt_api::ObjectKey AddDocumentPanelState::defaultLocation() const
{
    if (!m_params.documentLocation)
        return meta::rootObjectKeyForType(miravolt_api::ObjectType_DocumentContainer).value_or(documentContainerKey({}));
    return documentContainerKey(m_params.documentLocation);
}

LocationCaption AddDocumentPanelState::locationCaption() const
{
    const miravolt_api::ObjectKey location = m_chosenLocation ? *m_chosenLocation : defaultLocation();
    return formatLocation(QString::fromStdString(location.stringvalue()));
}

bool AddDocumentPanelState::locationVisible() const
{
    return !api::olderThanApiVersion("4.0.2") && selection().file().has_value() && !selection().link();
}

form::HierarchyBrowserRequest AddDocumentPanelState::folderBrowserRequest(QWidget *context) const
{
    form::HierarchyBrowserRequest request;
    request.context = context;
    request.rootKey =
        meta::rootObjectKeyForType(miravolt_api::ObjectType_DocumentContainer).value_or(documentContainerKey({}));
    request.value = m_chosenLocation ? *m_chosenLocation : defaultLocation();
    request.caption = QStringLiteral("Select Document Location");
    request.includeFiles = false;
    request.collapsedChildren = true;
    return request;
}

void AddDocumentPanelState::chooseFolder(const miravolt_api::ObjectHeader &header)
{
    // A folder without a path is stored as a choice with an empty path; resetting m_chosenLocation
    // instead would bring the default folder back into the caption.
    m_chosenLocation = header.objectkey().stringvalue().empty() ? documentContainerKey({}) : header.objectkey();
    Q_EMIT changed();
}

} // namespace documents

#include "moc_add_document_panel_state.cpp"
