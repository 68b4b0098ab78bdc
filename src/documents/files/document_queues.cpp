/*
 * Each accessor creates its queue on the first call and never deletes it, so the returned
 * reference stays valid until the process ends.
 */
#include "documents/files/document_queues.h"

namespace documents {

DocumentQueue &documentAddedQueue()
{
    static DocumentQueue *queue = new DocumentQueue();
    return *queue;
}

DocumentQueue &documentDeletedQueue()
{
    static DocumentQueue *queue = new DocumentQueue();
    return *queue;
}

DocumentQueue &documentUpdatedQueue()
{
    static DocumentQueue *queue = new DocumentQueue();
    return *queue;
}

} // namespace documents

#include "moc_document_queues.cpp"
