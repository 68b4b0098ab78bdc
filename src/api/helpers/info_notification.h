#pragma once

// Information notifications (snack bars) posted from code without widgets. The notification
// store installs the poster; without one the message is printed.

#include "meta/keys/record_key.h"

#include <QString>

#include <functional>
#include <optional>

namespace api {

struct InfoNotification {
    QString message;
    bool isError = false;
    std::optional<meta::RecordKey> recordKey;
};

using InfoNotificationPoster = std::function<void(const InfoNotification &)>;

void sendInfoNotification(const InfoNotification &notification);
// Installs `poster` and returns the previous one.
InfoNotificationPoster setInfoNotificationPoster(InfoNotificationPoster poster);

} // namespace api
