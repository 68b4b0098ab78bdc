#pragma once

// The notifications every part of the client posts to the notification store: an
// information, an error about one record, and an error bound to no form
// (UnknownErrorNotification). Receivers tell the kinds apart by their alternative.

#include "meta/keys/record_key.h"
#include "meta/results/failure.h"
#include "meta/settings/unknown_error_notification.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace meta {

struct InfoNotification {
    std::string message;
    // The record the message is about; none for a general message.
    std::optional<RecordKey> recordKey;
    // The message reports a failure (shown in the error colour).
    bool isError = false;
    // Milliseconds since the epoch, set when the notification is made.
    std::int64_t timestamp = 0;

    static InfoNotification of(std::string message, std::optional<RecordKey> recordKey = std::nullopt,
                               bool isError = false);
};

struct RecordErrorNotification {
    FailurePtr error;
    RecordKey recordKey;
    // Keep it even when the error is not a business-rule error.
    bool alwaysShow = false;
    // Milliseconds since the epoch, set when the notification is made.
    std::int64_t timestamp = 0;

    static RecordErrorNotification of(RecordKey recordKey, FailurePtr error, bool alwaysShow = false);
};

using OpNotification = std::variant<InfoNotification, RecordErrorNotification, UnknownErrorNotification>;
// A posted notification; stored notifications are told apart by identity.
using OpNotificationPtr = std::shared_ptr<const OpNotification>;

std::int64_t timestampOf(const OpNotification &notification);
// Ordering by timestamp: notifications of the same millisecond compare equal.
inline bool earlier(const OpNotification &a, const OpNotification &b)
{
    return timestampOf(a) < timestampOf(b);
}
// The error of an error notification; null for an information.
FailurePtr errorOf(const OpNotification &notification);
// Whether the notification is to be kept whatever its error (false for an information).
bool alwaysShow(const OpNotification &notification);
// The record key, when the notification carries one.
std::optional<RecordKey> recordKeyOf(const OpNotification &notification);

} // namespace meta
