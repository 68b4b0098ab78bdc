#include "record/record_model.h"

namespace record {

RecordModel::RecordModel() : m_progressTracker(std::make_unique<ProgressTracker>()) {}

RecordModel::~RecordModel() = default;

QCoro::Task<meta::Result<>> RecordModel::load()
{
    co_return co_await loadImpl();
}

void RecordModel::dispose()
{
    m_progressTracker->dispose();
}

} // namespace record
