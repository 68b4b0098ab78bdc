#pragma once

#include "meta/results/failure.h"
#include "meta/keys/record_key.h"

#include <functional>

namespace meta {

// Posts a record error notification for one record; the application shell installs the
// real sender, tests a recording one. Without one installed, the error is printed.
using RecordErrorSender = std::function<void(const RecordKey &key, const FailurePtr &error)>;

void sendRecordError(const RecordKey &key, const FailurePtr &error);
// Returns the previous sender.
RecordErrorSender setRecordErrorSender(RecordErrorSender sender);

} // namespace meta
