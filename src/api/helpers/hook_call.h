#pragma once

// The call of a server-extension hook: a JSON POST whose reply may carry a message or an error
// for the user.

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

class QByteArray;

namespace api {

inline const QString hookRequestFailedMessage = QStringLiteral("error forming request body");

// POSTs `body` as JSON to `address` and answers the reply body. A 200 reply's "message" is
// posted as information; another status's "error" (text, or an object with a "message") as
// an error notification to be shown. A failure on the way (an address that does not parse,
// no reply, a reply that is not JSON) posts "error forming request body" and answers "".
// What a hook's reply means. `failed`: the reply is no JSON within the limits of a message's
// JSON text, or its "message" or "error" is of the wrong kind; else `text` is the reply as it
// came, with a 200 reply's "message" as `information` and another status's "error" (text, or
// an object's "message") as `error`.
struct HookAnswer {
    bool failed = false;
    QString text;
    std::optional<QString> information;
    std::optional<QString> error;
};
HookAnswer readHookAnswer(int status, const QByteArray &bytes);

QCoro::Task<QString> callHookURL(QString address, QJsonObject body);

} // namespace api
