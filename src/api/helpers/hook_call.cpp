#include "api/helpers/hook_call.h"

#include "api/helpers/info_notification.h"

#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "wire/json_limits.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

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
    answer.failed = true;
    // What a hook answers is read on as a message (the New_Form_Load hook's change set): it
    // may take the levels of a message's JSON text, no more.
    if (wire::jsonLimitError(std::string_view(bytes.constData(), std::size_t(bytes.size())), wire::kMaxMessageJsonDepth))
        return answer;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return answer;
    const QJsonObject reply = document.object();
    if (status == 200) {
        if (reply.contains(QLatin1String("message"))) {
            const QJsonValue message = reply.value(QLatin1String("message"));
            if (!message.isString())
                return answer;
            answer.information = message.toString();
        }
    } else if (reply.contains(QLatin1String("error"))) {
        const QJsonValue e = reply.value(QLatin1String("error"));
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

QCoro::Task<QString> callHookURL(QString address, QJsonObject body)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        co_return failed();
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    auto network = std::make_unique<QNetworkAccessManager>();
    std::unique_ptr<QNetworkReply> reply(network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray bytes = reply->readAll();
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
