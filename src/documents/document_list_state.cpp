/*
 * Keeps the document list of one object current by combining a cached load with running uploads
 * and with documents added or deleted elsewhere. start() connects the sources and begins the load;
 * from then on, successful loads, upload changes, additions and deletions all lead to
 * setDocuments(), which merges and emits changed() only if the outcome differs. Additions and
 * deletions are remembered until the next successful load replaces them. A failed load leaves the
 * shown documents in place and is retried when the network returns.
 */
#include "documents/document_list_state.h"

#include "documents/document_list_rules.h"
#include "documents/files/document_queues.h"
#include "documents/files/document_records.h"
#include "documents/files/file_transfer_store.h"

#include "api/network/network_status.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "api/signin/session_store.h"
#include "meta/json/supported_content_type.h"
#include "meta/keys/object_key.h"
#include "record/controller_seams.h"
#include "record/object_record_service.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace documents {

namespace {

// The pointer is borrowed from the session, so it should be used at once and not held across a
// co_await. Null means there is no session or its features are not there.
const miravolt_api::AvailableFeatures *currentFeatures()
{
    const auto &provider = api::SessionDependencies::current().currentApiSession;
    const api::MiravoltApiSession *session = provider ? provider() : nullptr;
    return session && session->availableFeatures() ? session->availableFeatures().get() : nullptr;
}

} // namespace

DocumentListValue documentListLoad(const miravolt_api::ObjectKey &key)
{
    return DocumentListValue(
        "DocumentList(" + meta::objectKeyString(key) + ")",
        [key](std::optional<std::vector<miravolt_api::Document>>)
            -> QCoro::Task<meta::Result<std::vector<miravolt_api::Document>>> {
            meta::Result<std::vector<miravolt_api::Document>> loaded =
                co_await record::ObjectRecordService::fetchDocumentList(key);
            // A failure or an answer without a list is handed on unfiltered, so
            // onDocumentsLoaded() can tell it from an empty list.
            if (loaded.isFailure() || !loaded.value())
                co_return loaded;
            // The filter reads the content-types table (loaded once per run).
            co_await meta::supportedContentTypes();
            std::vector<miravolt_api::Document> kept;
            // Read after the last co_await, so the borrowed pointer is used without a suspension
            // in between.
            const miravolt_api::AvailableFeatures *features = currentFeatures();
            for (const miravolt_api::Document &document : *loaded.value())
                if (documentPassesListFilter(document, features))
                    kept.push_back(document);
            co_return meta::Result<std::vector<miravolt_api::Document>>::success(std::move(kept));
        },
        std::chrono::seconds(10));
}

DocumentListState::DocumentListState(miravolt_api::ObjectKey key, QObject *parent)
    : QObject(parent), m_key(std::move(key)), m_value(documentListLoad(m_key))
{
}

bool DocumentListState::isEditable(const miravolt_api::Document &document) const
{
    // Compares the keys in wire form, so every set field has to match, not just the type and
    // number.
    return document.objectkey().SerializeAsString() == m_key.SerializeAsString();
}

bool DocumentListState::isFocused(const miravolt_api::Document &document) const
{
    return m_focused && documentsAreEqual(*m_focused, document);
}

// Call it once, since a second call would connect the signals again. Listening starts before the
// load so that a change during the load is not missed.
void DocumentListState::start()
{
    documentDeletedQueue().listen(this, [this](const miravolt_api::Document &d) { onDeleted(d); });
    documentAddedQueue().listen(this, [this](const miravolt_api::Document &d) { onAdded(d); });
    // An update is not merged locally; the new content arrives with the reload this asks for.
    documentUpdatedQueue().listen(this, [this](const miravolt_api::Document &) { Q_EMIT refreshRequested(); });
    connect(&fileTransfers(), &FileTransferManager::changed, this, &DocumentListState::onTasksUpdated);
    connect(&meta::FutureValueStore::instance(), &meta::FutureValueStore::changed, this,
            &DocumentListState::onDocumentsLoaded);
    connect(&api::networkStatus(), &api::NetworkStatus::connectionChanged, this,
            &DocumentListState::onNetworkStatusChanged);
    m_value.load();
    // Shows a result that is already cached. If the store's signal reported it first, the sequence
    // number makes this call do nothing.
    onDocumentsLoaded();
}

QCoro::Task<void> DocumentListState::refresh()
{
    // The state may be destroyed while the load is awaited, so `this` may be touched afterwards
    // only if the pointer still holds.
    QPointer<DocumentListState> self(this);
    // With the failure cleared, a network change during the reload does not start another one
    // through onNetworkStatusChanged().
    m_loadFailure.reset();
    const DocumentListValue forced = m_value.withMaxAge();
    co_await forced.nextState();
    if (self)
        onDocumentsLoaded();
}

void DocumentListState::changeFocus(const miravolt_api::Document &document)
{
    m_focused = document;
    Q_EMIT focusChanged();
}

void DocumentListState::onDocumentsLoaded()
{
    const auto state = m_value.currentState();
    const auto &result = state->result();
    // The store's signal can come again for a result already handled; the sequence number lets
    // each result through once. Without it, a repeat would wipe additions and deletions made
    // since.
    if (!result || state->sequenceNumber() == m_shownSequence)
        return;
    m_shownSequence = state->sequenceNumber();
    if (result->isFailure()) {
        m_loadFailure = result->error();
        Q_EMIT changed();
        return;
    }
    m_loadFailure.reset();
    // Cleared only on success and before merging: the fresh list now speaks for itself, while
    // after a failure the local changes must go on applying.
    m_added.clear();
    m_deleted.clear();
    if (result->value()) {
        monitorAnyProcessingJobs(*result->value());
        setDocuments(*result->value());
    } else {
        Q_EMIT changed();
    }
}

void DocumentListState::monitorAnyProcessingJobs(const std::vector<miravolt_api::Document> &documents)
{
    for (const miravolt_api::Document &document : documents) {
        // A completed upload has no job left to follow, and a document without a record key has
        // nothing to file the job under.
        if (!document.has_jobkey() || document.uploadstatus() == miravolt_api::UploadStatus_Completed)
            continue;
        if (const std::optional<meta::RecordKey> key = documentToRecordKey(document))
            record::monitorJob(document.jobkey(), *key);
    }
}

void DocumentListState::setDocuments(std::vector<miravolt_api::Document> documents)
{
    // The store answers at once, so no call overlaps another; the flag guards re-entry through
    // the listeners of `changed`.
    if (m_settingDocuments)
        return;
    m_settingDocuments = true;
    // Lowers the flag on every way out, including the early return below. It is still up while
    // changed() is emitted, so a listener that calls back in returns at the top.
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{m_settingDocuments};
    std::vector<miravolt_api::Document> uploads = uploadDocuments();
    // Recorded even when the merged list turns out the same, so onTasksUpdated() compares with the
    // latest merge.
    m_shownUploads = serialized(uploads);
    std::vector<miravolt_api::Document> merged = mergeDocumentList(std::move(documents), uploads, m_added, m_deleted);
    const auto same = [](const auto &a, const auto &b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
            return x.SerializeAsString() == y.SerializeAsString();
        });
    };
    // The first pass has to emit even for an empty list, which equals the initial m_documents;
    // otherwise listeners would not learn that there is nothing to show.
    if (same(merged, m_documents) && m_shownOnce)
        return;
    m_shownOnce = true;
    m_documents = std::move(merged);
    Q_EMIT changed();
}

std::vector<miravolt_api::Document> DocumentListState::uploadDocuments() const
{
    std::vector<miravolt_api::Document> uploads;
    for (const auto &task : fileTransfers().forObject<FileUploadTask>(m_key))
        uploads.push_back(task->document());
    return uploads;
}

std::vector<std::string> DocumentListState::serialized(const std::vector<miravolt_api::Document> &documents)
{
    std::vector<std::string> texts;
    texts.reserve(documents.size());
    for (const miravolt_api::Document &document : documents)
        texts.push_back(document.SerializeAsString());
    return texts;
}

void DocumentListState::onTasksUpdated()
{
    // Most reports only move an upload's progress: while the uploads' documents stay as they
    // were shown, the merged list does too, however long it is.
    if (m_shownOnce && !m_settingDocuments && serialized(uploadDocuments()) == m_shownUploads)
        return;
    // Merges into the list already shown, so a document stays after its upload task is gone, until
    // a load or a deletion removes it. Before the first load answers, this shows the uploads
    // alone.
    setDocuments(m_documents);
}

void DocumentListState::onNetworkStatusChanged()
{
    // Only a failed load is retried, and only once the session's own host is reachable. If the
    // retry fails too, onDocumentsLoaded() stores the failure again and the next network change
    // tries once more.
    if (!m_loadFailure)
        return;
    const std::optional<QString> host = api::sessionStore().model().apiHost();
    if (host && api::networkStatus().connected(host->toStdString()))
        refresh();
}

void DocumentListState::onAdded(const miravolt_api::Document &document)
{
    if (containsDocument(m_added, document))
        return;
    // Remembered so that later merges keep the document until a load succeeds; it appears at once
    // and the requested reload then confirms it.
    m_added.push_back(document);
    setDocuments(m_documents);
    Q_EMIT refreshRequested();
}

// Hides the document without a reload. The entry in m_deleted keeps it out of later merges, even
// if an upload task still carries it.
void DocumentListState::onDeleted(const miravolt_api::Document &document)
{
    if (containsDocument(m_deleted, document))
        return;
    m_deleted.push_back(document);
    setDocuments(m_documents);
}

} // namespace documents

#include "moc_document_list_state.cpp"
