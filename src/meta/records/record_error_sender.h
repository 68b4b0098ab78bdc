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

// A record error that is shown whatever the kind of its failure, where the notification store
// keeps other record errors only when they break a business rule: a fault on this computer (a
// stashed edit that no longer reads), or the answer to the user's own request on the record (a
// save refused, a server that could not be reached). The application shell installs its
// sender; without one it goes through sendRecordError.
void sendRecordErrorAlwaysShown(const RecordKey &key, const FailurePtr &error);
RecordErrorSender setAlwaysShownRecordErrorSender(RecordErrorSender sender);

} // namespace meta
