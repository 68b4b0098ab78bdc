#pragma once

// The call of a server-extension hook: a JSON POST whose reply may carry a message or an error
// for the user.

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace api {

inline const QString hookRequestFailedMessage = QStringLiteral("error forming request body");

// POSTs `body` as JSON to `address` and answers the reply body. A 200 reply's "message" is
// posted as information; another status's "error" (text, or an object with a "message") as
// an error notification to be shown. A failure on the way (an address that does not parse,
// no reply, a reply that is not JSON) posts "error forming request body" and answers "".
QCoro::Task<QString> callHookURL(QString address, QJsonObject body);

} // namespace api
