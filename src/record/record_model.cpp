#include "record/record_model.h"

namespace record {

RecordModel::RecordModel()
    : m_progressController(std::make_unique<meta::ProgressTrackerController>()),
      m_progressModel(std::make_unique<meta::ProgressTrackerModel>(*m_progressController))
{
}

RecordModel::~RecordModel() = default;

QCoro::Task<meta::Result<>> RecordModel::load()
{
    co_return co_await loadImpl();
}

void RecordModel::dispose()
{
    if (m_progressModel->disposed())
        return;
    m_progressModel->dispose();
    m_progressController->dispose();
}

} // namespace record
