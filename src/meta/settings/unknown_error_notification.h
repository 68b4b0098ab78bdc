#pragma once

// The notification of an unexpected error that is not tied to a record form, and the way to
// post it to the notification store (src/shell installs the poster).

#include "meta/results/failure.h"

#include <cstdint>
#include <functional>

namespace meta {

struct UnknownErrorNotification {
    FailurePtr error;
    // Set by the sign-out.
    bool signedOut = false;
    // Milliseconds since the epoch, set when the notification is made.
    std::int64_t timestamp = 0;
    // Shown whatever the kind of its error.
    bool alwaysShow = false;

    static UnknownErrorNotification of(FailurePtr error);
};

using NotificationPoster = std::function<void(const UnknownErrorNotification &)>;

// Posts `notification` through the installed poster; without one it is printed.
void sendNotification(const UnknownErrorNotification &notification);
// Installs `poster` and returns the previous one.
NotificationPoster setNotificationPoster(NotificationPoster poster);

} // namespace meta
