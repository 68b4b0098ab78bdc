/*
 * Makes notifications of unexpected errors and passes them to one process-wide poster, or to the
 * console while none is installed.
 */
#include "meta/settings/unknown_error_notification.h"

#include "meta/runtime/clock.h"
#include "meta/log/console.h"
#include "meta/results/errors.h"

namespace meta {

namespace {

NotificationPoster &poster()
{
    // A local static, so it exists at first use even during the start-up of other statics.
    static NotificationPoster installed;
    return installed;
}

} // namespace

UnknownErrorNotification UnknownErrorNotification::of(FailurePtr error)
{
    return UnknownErrorNotification{std::move(error), false, clock().now().toMSecsSinceEpoch()};
}

void sendNotification(const UnknownErrorNotification &notification)
{
    // Calling an empty std::function would throw, hence the test. With neither poster nor error,
    // nothing happens.
    if (poster())
        poster()(notification);
    else if (notification.error)
        consolePrint("notification: " + Errors::displayValue(*notification.error));
}

NotificationPoster setNotificationPoster(NotificationPoster next)
{
    NotificationPoster previous = std::move(poster());
    poster() = std::move(next);
    return previous;
}

} // namespace meta
