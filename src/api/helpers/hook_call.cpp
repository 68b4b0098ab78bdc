/*
 * Sends a JSON POST to a hook's address and turns the reply into text for the caller and, where
 * the reply carries one, a notification for the user. callHookURL runs the request under a time
 * and a size limit, decodeHookReply turns the bytes into text by the reply's charset, and
 * readHookAnswer judges that text together with the HTTP status. A failed call posts an error and
 * yields an empty string. A successful one never does, because an empty body is no JSON and so
 * counts as failed too.
 */
#include "api/helpers/hook_call.h"

#include "api/helpers/info_notification.h"
#include "api/http/answer_limit.h"

#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "wire/json_limits.h"

#include <QCoroSignal>
#include <QStringDecoder>
#include <QStringList>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <chrono>
#include <memory>

namespace api {

namespace {

void postShownError(const QString &message)
{
    meta::UnknownErrorNotification n =
        meta::UnknownErrorNotification::of(std::make_shared<meta::Err>(meta::ErrStatusCode::invalid_argument, message.toStdString()));
    // Marked to be shown as an error, like the sign-out's notification.
    n.signedOut = true;
    meta::sendNotification(n);
}

QString failed()
{
    postShownError(hookRequestFailedMessage);
    return QString();
}

} // namespace

HookAnswer readHookAnswer(int status, const QByteArray &bytes)
{
    HookAnswer answer;
    // Set up front so that each early return below reports a failure; only the end of the function
    // clears it.
    answer.failed = true;
    // What a hook answers is read on as a message (the New_Form_Load hook's change set): it
    // may take the levels of a message's JSON text, no more.
    if (wire::jsonLimitError(std::string_view(bytes.constData(), std::size_t(bytes.size())), wire::kMaxMessageJsonDepth))
        return answer;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return answer;
    // Valid JSON that is an array gives an empty object here, so it passes with its text and
    // without a notification.
    const QJsonObject reply = document.object();
    // Only status 200 may carry information. A 201 reply with a "message" falls to the other
    // branch, which looks for "error" alone, and its message is not shown.
    if (status == 200) {
        if (reply.contains(QLatin1String("message"))) {
            const QJsonValue message = reply.value(QLatin1String("message"));
            if (!message.isString())
                return answer;
            answer.information = message.toString();
        }
    } else if (reply.contains(QLatin1String("error"))) {
        const QJsonValue e = reply.value(QLatin1String("error"));
        // With status 500, {"error":{"message":"No stock"}} and {"error":"No stock"} both give the
        // error "No stock", while {"error":{"code":5}} or {"error":5} leaves the answer failed.
        if (e.isObject() && e.toObject().contains(QLatin1String("message"))) {
            const QJsonValue message = e.toObject().value(QLatin1String("message"));
            if (!message.isString())
                return answer;
            answer.error = message.toString();
        } else if (e.isString()) {
            answer.error = e.toString();
        } else {
            return answer;
        }
    }
    answer.failed = false;
    answer.text = QString::fromUtf8(bytes);
    return answer;
}

QString decodeHookReply(const QByteArray &bytes, const QString &contentType)
{
    const QStringList parts = contentType.split(QLatin1Char(';'));
    const QString type = parts.value(0).trimmed().toLower();
    QString charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString parameter = parts[i].trimmed();
        // Parameter names are matched in any case and quotes are cut off, so `text/plain;
        // Charset="utf-8"` gives utf-8. The 8 below is the length of "charset=".
        if (parameter.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
            charset = parameter.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith(QLatin1Char('"')) && charset.endsWith(QLatin1Char('"')))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (charset.isEmpty())
        return type == QLatin1String("application/json") ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    QStringDecoder decoder(charset.toLatin1().constData());
    if (!decoder.isValid()) {
        meta::consolePrint("The hook's reply names the unknown charset " + charset.toStdString() + "; read as Latin-1.");
        return QString::fromLatin1(bytes);
    }
    return decoder.decode(bytes);
}

QCoro::Task<QString> callHookURL(QString address, QJsonObject body)
{
    // QJsonObject keeps its members sorted by key, so a caller that needs its own order must pass
    // the finished text to the other overload.
    QCoro::Task<QString> calling = callHookURL(std::move(address), QJsonDocument(body).toJson(QJsonDocument::Compact));
    co_return co_await std::move(calling);
}

QCoro::Task<QString> callHookURL(QString address, QByteArray bodyText)
{
    const QUrl url(address, QUrl::StrictMode);
    // An address without a scheme or host, such as a bare path, is refused before a request is
    // made.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        co_return failed();
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Qt takes the timeout in milliseconds, here 60000. When it runs out the reply is aborted and
    // finishes, which also ends the wait below.
    request.setTransferTimeout(int(std::chrono::milliseconds(hookCallTimeout).count()));
    auto network = std::make_unique<QNetworkAccessManager>();
    // Declared after the manager so that it is destroyed first: the manager owns its replies as a
    // parent and would otherwise delete this one before the pointer does.
    std::unique_ptr<QNetworkReply> reply(network->post(request, bodyText));
    const std::shared_ptr<const bool> tooLarge = limitAnswerBytes(reply.get(), kMaxHookReplyBytes);
    // A reply that has already finished does not emit the signal again, and waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    // Asked before the status, since a reply broken off midway can already have one and would then
    // be reported as a general failure.
    if (*tooLarge) {
        postShownError(QString::fromStdString(answerTooLargeText(kMaxHookReplyBytes)));
        co_return QString();
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Brought to UTF-8 whatever the charset was, because QJsonDocument reads only UTF-8.
    const QByteArray bytes =
        decodeHookReply(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toString()).toUtf8();
    // No status means that no HTTP answer arrived. Error statuses such as 500 do have one and go
    // on to readHookAnswer.
    if (!status.isValid())
        co_return failed();
    const HookAnswer answer = readHookAnswer(status.toInt(), bytes);
    if (answer.failed)
        co_return failed();
    if (answer.information)
        sendInfoNotification({*answer.information});
    if (answer.error)
        postShownError(*answer.error);
    co_return answer.text;
}

} // namespace api
