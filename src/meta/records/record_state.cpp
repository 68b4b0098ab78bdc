/*
 * Presents a running operation as a lock, built anew on each call; null when none runs.
 */
#include "meta/records/record_state.h"

namespace meta {

std::shared_ptr<const miravolt_api::Lock> RecordState::lock() const
{
    if (!m_fields.op)
        return nullptr;
    auto running = std::make_shared<miravolt_api::Lock>();
    running->add_status(stashItemOperationStatusName(m_fields.op->status));
    return running;
}

} // namespace meta
