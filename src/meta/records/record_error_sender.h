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

// A record error that is shown whatever the kind of its failure: a fault on this computer
// (a stashed edit that no longer reads), not a server's answer, which the notification store
// would drop. The application shell installs its sender; without one it goes through
// sendRecordError.
void sendRecordErrorAlwaysShown(const RecordKey &key, const FailurePtr &error);
RecordErrorSender setAlwaysShownRecordErrorSender(RecordErrorSender sender);

} // namespace meta
