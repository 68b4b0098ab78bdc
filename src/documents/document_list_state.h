#pragma once

// The state of one object's documents tab, free of widgets: the cached load (ten seconds
// under "DocumentList(<object key>)"), the documents shown after merging running uploads and
// the documents added, changed or deleted elsewhere, the load failure, and which document's
// tile holds the editing focus.

#include "meta/future/future_value.h"
#include "meta/results/failure.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace documents {

using DocumentListValue = meta::FutureValue<std::vector<miravolt_api::Document>>;

// The list's load: fetchDocumentList, filtered to what the list shows.
DocumentListValue documentListLoad(const miravolt_api::ObjectKey &key);

class DocumentListState final : public QObject {
    Q_OBJECT

public:
    explicit DocumentListState(miravolt_api::ObjectKey key, QObject *parent = nullptr);

    const miravolt_api::ObjectKey &objectKey() const { return m_key; }
    const std::vector<miravolt_api::Document> &documents() const { return m_documents; }
    const meta::FailurePtr &loadFailure() const { return m_loadFailure; }
    const std::optional<miravolt_api::Document> &focusedDocument() const { return m_focused; }
    // The document belongs to the object itself (not to another one listed with it).
    bool isEditable(const miravolt_api::Document &document) const;
    bool isFocused(const miravolt_api::Document &document) const;

    // Follows the queues, the transfer store, the loads and the network; loads (cached).
    void start();
    // A forced reload.
    QCoro::Task<void> refresh();
    void changeFocus(const miravolt_api::Document &document);

Q_SIGNALS:
    void changed();
    void focusChanged();
    // Someone asked for the refresh indicator (an added or changed document); it reloads.
    void refreshRequested();

private:
    void onDocumentsLoaded();
    void onTasksUpdated();
    void onNetworkStatusChanged();
    void onAdded(const miravolt_api::Document &document);
    void onDeleted(const miravolt_api::Document &document);
    void setDocuments(std::vector<miravolt_api::Document> documents);
    void monitorAnyProcessingJobs(const std::vector<miravolt_api::Document> &documents);
    // The documents of the object's upload tasks, in task order.
    std::vector<miravolt_api::Document> uploadDocuments() const;
    static std::vector<std::string> serialized(const std::vector<miravolt_api::Document> &documents);

    miravolt_api::ObjectKey m_key;
    DocumentListValue m_value;
    std::vector<miravolt_api::Document> m_documents;
    std::vector<miravolt_api::Document> m_added;
    std::vector<miravolt_api::Document> m_deleted;
    // The upload documents the list was last merged with, in wire form.
    std::vector<std::string> m_shownUploads;
    meta::FailurePtr m_loadFailure;
    std::optional<miravolt_api::Document> m_focused;
    std::uint64_t m_shownSequence = 0;
    bool m_settingDocuments = false;
    bool m_shownOnce = false;
};

} // namespace documents
