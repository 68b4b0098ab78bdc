#pragma once

// The call of a server-extension hook: a JSON POST whose reply may carry a message or an error
// for the user.

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

namespace api {

inline const QString hookRequestFailedMessage = QStringLiteral("error forming request body");
// The most bytes a hook's reply may have: what a message's JSON text may have. A larger reply
// is broken off as it arrives and posts "The answer is larger than 64 MiB" as the error.
inline constexpr qint64 kMaxHookReplyBytes = 64 * 1024 * 1024;
// How long a hook may take to answer before the call gives up.
inline constexpr std::chrono::seconds hookCallTimeout{60};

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
// The same with the body's JSON text as it stands (its members keep their order), sent as
// UTF-8 with exactly "Content-Type: application/json". The reply is read in the charset its
// Content-Type names (UTF-8 for application/json without one, else Latin-1). The call gives
// up after 60 s and follows redirects within the hook's own origin only.
QCoro::Task<QString> callHookURL(QString address, QByteArray bodyText);

// The reply body as text: in the charset `contentType` names; without one UTF-8 for
// application/json and Latin-1 otherwise; Latin-1 (printed) for a charset not known.
QString decodeHookReply(const QByteArray &bytes, const QString &contentType);

} // namespace api
