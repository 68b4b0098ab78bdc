#pragma once

// The end of a monitored job that has no completion callback: the fetch of a download's data,
// then the result or the failure on the record's state, the notifications and the clearing of
// the record's state. Private to the jobs library.

#include "record/job_monitor.h"

#include <QCoroTask>

namespace jobs::detail {

// Started by the store for each ended job; not awaited. Catches whatever it meets.
QCoro::Task<void> finishJob(record::MonitoredJob job);

} // namespace jobs::detail
