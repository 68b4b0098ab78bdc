#pragma once

// The three queues through which document lists learn of documents added, deleted or changed
// elsewhere. A listener receives the documents added after it subscribed, never earlier ones.

#include "miravolt_software/api_v4/documents.pb.h"

#include <QObject>

namespace documents {

class DocumentQueue final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void add(const miravolt_api::Document &document) { Q_EMIT added(document); }

    // Calls `listener` with every document added from now on, while `context` lives.
    template <typename F>
    QMetaObject::Connection listen(const QObject *context, F listener)
    {
        return QObject::connect(this, &DocumentQueue::added, context, std::move(listener));
    }

Q_SIGNALS:
    void added(const miravolt_api::Document &document);
};

DocumentQueue &documentAddedQueue();
DocumentQueue &documentDeletedQueue();
DocumentQueue &documentUpdatedQueue();

} // namespace documents
