#pragma once

// What commands sent offline and the commands' availability tests share.

#include "api/helpers/info_notification.h"

#include "meta/records/record.h"
#include "meta/results/result.h"

namespace api {

inline const QString savedInStashMessage = QStringLiteral("Data successfully saved in stash");

// Instead of calling the server in offline mode: tells the user the data went to the stash
// and answers the value as the command's result.
template <typename T>
meta::Result<T> saveCommandInStashForOffline(T value)
{
    sendInfoNotification({savedInStashMessage});
    return meta::Result<T>::success(std::move(value));
}

// True when the record has no "Permission" value; otherwise only for Permission_Edit (11).
bool hasObjectEditPermission(const meta::Record &record);

} // namespace api
