/*
 * Hands each information notification to the one installed poster, kept in a function-local
 * static, or prints just its message text to the console while none is installed.
 */
#include "api/helpers/info_notification.h"

#include "meta/log/console.h"

#include <utility>

namespace api {

namespace {

InfoNotificationPoster &poster()
{
    static InfoNotificationPoster p;
    return p;
}

} // namespace

void sendInfoNotification(const InfoNotification &notification)
{
    if (poster())
        poster()(notification);
    else
        meta::consolePrint(notification.message.toStdString());
}

InfoNotificationPoster setInfoNotificationPoster(InfoNotificationPoster p)
{
    return std::exchange(poster(), std::move(p));
}

} // namespace api
