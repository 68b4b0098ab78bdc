/*
 * Turns typing in a tile's description field into one pending change and carries it to storage.
 * setText builds the change, and submit hands a copy to m_update, by default
 * performDocumentDescriptionUpdate, either on request or when setFocused sees the focus leave.
 * Success clears the edit flag and the change through setEditFlag, while failure keeps both for
 * another try. Views follow the state through changed().
 */
#include "documents/document_tile_state.h"

#include "documents/document_list_rules.h"
#include "documents/files/document_queues.h"

#include "api/client/miravolt_api_client.h"
#include "api/document_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/results/err.h"
#include "meta/runtime/clock.h"
#include "store/record_store.h"

#include <QPointer>

namespace documents {

QCoro::Task<meta::Result<>> performDocumentDescriptionUpdate(miravolt_api::Document document)
{
    if (isDocumentAddedOffline(document)) {
        co_await store::recordStore().updateStashDocumentDescription(document);
        co_return meta::Result<>::empty();
    }
    miravolt_api::ChangeDocumentDescriptionCommand command;
    *command.mutable_objectkey() = document.objectkey();
    command.set_documentid(document.documentid());
    command.set_documentdescription(document.documentdescription());
    QCoro::Task<meta::Result<google::protobuf::Empty>> changing = api::currentApiClient().call(
        [command](const api::Api &api) { return api.documents().changeDocumentDescription(command); });
    const meta::Result<google::protobuf::Empty> changed = co_await std::move(changing);
    if (changed.isFailure())
        co_return meta::Result<>(changed.error());
    // Queued only after the server accepted the change, so a refused description does not get
    // there.
    documentUpdatedQueue().add(document);
    co_return meta::Result<>::empty();
}

DocumentTileState::DocumentTileState(miravolt_api::Document document, bool editable, QObject *parent)
    : QObject(parent), m_document(std::move(document)), m_editable(editable), m_update(performDocumentDescriptionUpdate)
{
}

bool DocumentTileState::showsEditButton(bool offlineMode) const
{
    // Offline, only a document that was itself added offline can be edited, since its update goes
    // to the local stash and needs no server.
    return m_editable && !editMode() && (!offlineMode || isDocumentAddedOffline(m_document));
}

void DocumentTileState::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    if (!focused && m_pending && !m_submitting) {
        // The pointer goes in as a parameter, not a capture: the coroutine frame copies
        // parameters, while captures would die with the temporary lambda at the first suspension.
        QPointer<DocumentTileState> self(this);
        [](QPointer<DocumentTileState> self) -> QCoro::Task<void> {
            const meta::Result<> result = co_await self->submit();
            if (self && result.isFailure())
                Q_EMIT self->submissionFailed(result.error());
        }(self);
    }
    Q_EMIT changed();
}

void DocumentTileState::setText(const QString &text)
{
    const std::string value = text.toStdString();
    // Typing back to the stored text withdraws the change, so there is nothing left to save.
    if (value == m_document.documentdescription()) {
        m_pending.reset();
    } else {
        miravolt_api::Document change;
        // Blank text is replaced by a default description made from the document and the current
        // time; other text is kept untrimmed, so " a " stays " a ".
        change.set_documentdescription(text.trimmed().isEmpty() ? defaultDocumentDescription(m_document, meta::clock().now())
                                                                 : value);
        change.set_link(m_document.link());
        *change.mutable_objectkey() = m_document.objectkey();
        if (m_document.has_createtime())
            *change.mutable_createtime() = m_document.createtime();
        change.set_contenttype(m_document.contenttype());
        change.set_documentid(m_document.documentid());
        m_pending = std::move(change);
    }
    Q_EMIT changed();
}

void DocumentTileState::setEditFlag(bool flag)
{
    m_editFlag = flag;
    // The field goes back to the stored text, which leaves nothing pending.
    m_pending.reset();
    Q_EMIT textReset();
    Q_EMIT changed();
}

miravolt_api::Document DocumentTileState::toggleEditMode()
{
    // editMode() must be read before m_focused is set: an unfocused tile whose flag is still on
    // counts as not editing, so the button turns editing on, not off.
    setEditFlag(!editMode());
    m_focused = true;
    Q_EMIT changed();
    return m_pending ? *m_pending : m_document;
}

void DocumentTileState::resetEditMode() { setEditFlag(false); }

QCoro::Task<meta::Result<>> DocumentTileState::submit()
{
    if (!m_pending || m_submitting)
        co_return meta::Result<>::empty();
    QPointer<DocumentTileState> self(this);
    m_submitting = true;
    Q_EMIT changed();
    QCoro::Task<meta::Result<>> running = m_update(*m_pending);
    const meta::Result<> result = co_await std::move(running);
    // The tile may have been destroyed during the update; the outcome is still returned, but no
    // member may be touched.
    if (!self)
        co_return result;
    m_submitting = false;
    if (result.isFailure()) {
        Q_EMIT changed();
        co_return result;
    }
    resetEditMode();
    co_return result;
}

} // namespace documents

#include "moc_document_tile_state.cpp"
