/*
 * Uploads one file to an import endpoint of the API server and turns the answer into a Result.
 * addImportCommand first checks that the file opens, then takes the API session, joins the server
 * address to the path its parameters give, and sends the multipart request. Whatever comes back
 * goes through importAnswerResult, where status 0 stands for a transfer without an answer. An
 * unreadable file, a missing session or a bad answer reaches the caller as an Err in the Result.
 */
#include "jobs/import_requests.h"

#include "api/http/transfer_http_client.h"
#include "api/signin/session_store.h"
#include "meta/log/console.h"
#include "meta/results/err.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>

namespace jobs {

namespace {

meta::Result<std::string> importFailure(meta::ErrStatusCode status, std::string message)
{
    return meta::Result<std::string>(std::make_shared<const meta::Err>(status, std::move(message)));
}

// The last segment of the path, split at "/" and "\".
QString importFileNameOf(const QString &path)
{
    // lastIndexOf gives -1 for a separator that does not occur, so a bare "a.csv" has at = -1 and
    // mid(0) returns it whole. With "dir\sub/a.csv" the later separator, at 7, wins and leaves
    // "a.csv". A path that ends in a separator gives an empty name.
    const qsizetype at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(at + 1);
}

} // namespace

QString AddCsvImportParameters::endpointPath() const
{
    // The kind is one of the page's own texts; encoded, no other text could leave the segment.
    return QStringLiteral("/api/import/add/") + QString::fromLatin1(QUrl::toPercentEncoding(importType));
}

QUrl importEndpointAddress(const QString &serverAddress, const QString &endpointPath)
{
    QString base = serverAddress;
    // Joined as text so that a path prefix in the server address survives; resolving a path that
    // starts with "/" would drop it. "base/v//" and "/api/x" become "base/v/api/x".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString path = endpointPath;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    // StrictMode makes malformed text an invalid QUrl instead of correcting it.
    return QUrl(base + QLatin1Char('/') + path, QUrl::StrictMode);
}

meta::Result<std::string> importAnswerResult(int status, const QByteArray &reason, const QByteArray &body)
{
    // Tested before the print, so a transfer without an answer prints no status.
    if (status == 0)
        return importFailure(meta::ErrStatusCode::cancelled, "no response");
    const bool success = status >= 200 && status <= 299;
    meta::consolePrint(std::string("Status code: ") + (success ? "true" : "false"));
    if (!success)
        return importFailure(meta::ErrStatusCode::invalid_argument, reason.toStdString());
    // A bare JSON value, read as the one element of an array.
    QJsonParseError error;
    // QJsonDocument parses only an array or object at the top level, hence the brackets. The body
    // "17", quotes included, becomes ["17"]. An empty body becomes [] and fails the size test, as
    // does a body of two values separated by a comma.
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return importFailure(meta::ErrStatusCode::invalid_argument,
                       "Failed to decode response: " +
                           (error.error != QJsonParseError::NoError ? error.errorString().toStdString()
                                                                    : std::string("not one JSON value")));
    const QJsonValue value = document.array().at(0);
    // A bare number such as 17 is rejected, not converted to text.
    if (!value.isString())
        return importFailure(meta::ErrStatusCode::invalid_argument,
                       "Failed to decode response: the answer is not a JSON string");
    return meta::Result<std::string>::success(value.toString().toStdString());
}

QCoro::Task<meta::Result<std::string>> addImportCommand(std::shared_ptr<const AddImportParameters> parameters)
{
    const QString fileName = importFileNameOf(parameters->path);
    {
        // Opened just to find out early whether it can be read; the inner scope closes it again
        // before the upload, which is given the path.
        QFile file(parameters->path);
        if (!file.open(QIODevice::ReadOnly)) {
            const std::string message = "Could not encode multipart file with name " + fileName.toStdString() + ": " +
                                        file.errorString().toStdString();
            meta::consolePrint(message);
            co_return importFailure(meta::ErrStatusCode::cancelled, message);
        }
    }
    const std::optional<api::MiravoltApiSession> session = api::sessionStore().model().apiSession();
    if (!session || !session->serverAddress())
        co_return importFailure(meta::ErrStatusCode::cancelled, "no response");
    const api::HttpClientOptions options = session->httpClientOptions();
    // Captures a copy, so the client and the authorization header below work from the same
    // options, even if the session changes while this coroutine is suspended.
    const api::ApiSessionOptionsProvider provider = [options]() -> std::optional<api::HttpClientOptions> {
        return options;
    };
    const api::TransferHttpClient client = co_await api::makeTransferHttpClient(provider);
    QNetworkRequest request(importEndpointAddress(session->serverAddress()->toString(), parameters->endpointPath()));
    if (const std::optional<QString> authorization = options.authorizationHeader())
        request.setRawHeader("authorization", authorization->toUtf8());
    request.setRawHeader("Accept", "application/json");
    QCoro::Task<meta::Result<api::TransferResponse>> sending =
        client.sendMultipartFile(request, "file", parameters->path, fileName, parameters->contentType);
    const meta::Result<api::TransferResponse> answer = co_await std::move(sending);
    // The transfer's own error is dropped here: the caller gets the same "no response" as without
    // a session.
    if (answer.isFailure() || !answer.value())
        co_return importAnswerResult(0, {}, {});
    co_return importAnswerResult(answer.value()->status, answer.value()->reason, answer.value()->body);
}

} // namespace jobs
