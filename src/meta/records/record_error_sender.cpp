/*
 * Routes record errors through two replaceable senders. An always-shown error goes to its own
 * sender, or without one takes the ordinary route, which ends in a console line when that sender
 * is missing too.
 */
#include "meta/records/record_error_sender.h"

#include "meta/log/console.h"

namespace meta {

namespace {
RecordErrorSender &installedRecordErrorSender()
{
    static RecordErrorSender sender;
    return sender;
}
RecordErrorSender &installedAlwaysShownSender()
{
    static RecordErrorSender sender;
    return sender;
}
} // namespace

void sendRecordError(const RecordKey &key, const FailurePtr &error)
{
    // The printed form accepts a null failure, or one without a message, and leaves the text after
    // the key empty.
    if (installedRecordErrorSender())
        installedRecordErrorSender()(key, error);
    else
        consolePrint("record error for " + key.toString() + ": " + (error ? error->message().value_or("") : ""));
}

RecordErrorSender setRecordErrorSender(RecordErrorSender sender)
{
    RecordErrorSender previous = std::move(installedRecordErrorSender());
    installedRecordErrorSender() = std::move(sender);
    return previous;
}

void sendRecordErrorAlwaysShown(const RecordKey &key, const FailurePtr &error)
{
    if (installedAlwaysShownSender())
        installedAlwaysShownSender()(key, error);
    else
        sendRecordError(key, error);
}

RecordErrorSender setAlwaysShownRecordErrorSender(RecordErrorSender sender)
{
    // Moved out before the new sender goes in, so the caller can restore it.
    RecordErrorSender previous = std::move(installedAlwaysShownSender());
    installedAlwaysShownSender() = std::move(sender);
    return previous;
}

} // namespace meta
