/*
 * Fetches a job's rejected rows as CSV text and saves them inside a given folder.
 * writeErrorListInside drives the whole path: downloadCsvErrorsFileCommand sends the request with
 * the current session's options, csvErrorsFromAnswer turns status, reason and body into text or a
 * failure, and the text is then written to disk. The target path is checked before a folder or
 * file is created.
 */
#include "jobs/download_csv_errors_file_command.h"

#include "jobs/download_offline_job_state.h"

#include "api/http/transfer_http_client.h"
#include "api/signin/session_store.h"
#include "meta/log/console.h"
#include "meta/results/err.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStringDecoder>

#include <memory>

namespace jobs {

namespace {

meta::Result<QString> failure(meta::ErrStatusCode status, std::string message)
{
    return meta::Result<QString>(std::make_shared<const meta::Err>(status, std::move(message)));
}

} // namespace

QUrl errorCsvAddress(const QUrl &serverAddress, const std::string &jobId)
{
    // The job id is the server's text: encoded, it cannot reach another path or a query.
    const QByteArray segment = QUrl::toPercentEncoding(QString::fromStdString(jobId));
    // Percent-encoding leaves ASCII only, so Latin-1 loses nothing: the id "a/b" becomes the
    // segment "a%2Fb". Strict mode parses the address without correcting it.
    return QUrl(serverAddress.toString() + QStringLiteral("/api/import/download/error_csv/") +
                    QString::fromLatin1(segment),
                QUrl::StrictMode);
}

meta::Result<QString> csvErrorsFromAnswer(int status, const QByteArray &reason, const QByteArray &body)
{
    // Tested before the range below, which would report a missing answer as an invalid argument.
    if (status == 0)
        return failure(meta::ErrStatusCode::cancelled, "no response");
    const bool success = status >= 200 && status <= 299;
    meta::consolePrint(std::string("Status code: ") + (success ? "true" : "false"));
    if (!success)
        return failure(meta::ErrStatusCode::invalid_argument, reason.toStdString());
    // A byte order mark stays in the text, so that the file written of it is the server's.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoder converts only when its result is assigned to a QString, so hasError() has a
    // meaning only after this line. Being stateless, it counts a sequence cut off at the end of
    // the body as an error instead of keeping it for a next call.
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return failure(meta::ErrStatusCode::invalid_argument, "Failed to decode response: the body is not UTF-8 text");
    return meta::Result<QString>::success(std::move(text));
}

QCoro::Task<meta::Result<QString>> downloadCsvErrorsFileCommand(std::string jobId)
{
    const std::optional<api::MiravoltApiSession> session = api::sessionStore().model().apiSession();
    if (!session || !session->serverAddress())
        co_return failure(meta::ErrStatusCode::cancelled, "no response");
    const api::HttpClientOptions options = session->httpClientOptions();
    // The client and the authorization header below work from this one copy of the options, even
    // if the session changes while the client is made.
    const api::ApiSessionOptionsProvider provider = [options]() -> std::optional<api::HttpClientOptions> {
        return options;
    };
    const api::TransferHttpClient client = co_await api::makeTransferHttpClient(provider);
    QNetworkRequest request(errorCsvAddress(*session->serverAddress(), jobId));
    if (const std::optional<QString> authorization = options.authorizationHeader())
        request.setRawHeader("authorization", authorization->toUtf8());
    request.setRawHeader("Accept", "text/csv");
    const meta::Result<api::TransferResponse> answer = co_await client.send(request, "POST");
    // A transfer that failed keeps its own reason (the server unreachable, an answer over the
    // size limit), which the user is shown.
    if (answer.isFailure())
        co_return answer.castError<QString>();
    // A success without a response is handed on as status 0 and so becomes "no response".
    if (!answer.value())
        co_return csvErrorsFromAnswer(0, {}, {});
    co_return csvErrorsFromAnswer(answer.value()->status, answer.value()->reason, answer.value()->body);
}

QCoro::Task<meta::Result<QString>> writeErrorListInside(std::string jobId, QString fileName, QString folder)
{
    QCoro::Task<meta::Result<QString>> fetching = downloadCsvErrorsFileCommand(jobId);
    const meta::Result<QString> csv = co_await std::move(fetching);
    // A failed fetch is answered unchanged, with its own reason; a success that holds no text
    // becomes not_found.
    if (csv.isFailure() || !csv.value()) {
        meta::consolePrint("the error list of " + jobId + " could not be fetched: " +
                           (csv.error() ? csv.error()->toString() : std::string("no text")));
        if (csv.isFailure())
            co_return csv;
        co_return failure(meta::ErrStatusCode::not_found, "the server sent no error list");
    }
    // An absolute name ignores the folder, and a relative one may climb out with "..", so the
    // check below looks at the finished path.
    const QString path = QFileInfo(fileName).isAbsolute() ? fileName : QDir(folder).filePath(fileName);
    if (!liesInside(path, folder)) {
        meta::consolePrint("the error list of " + jobId + " is not written outside " + folder.toStdString() + ": " +
                           path.toStdString());
        co_return failure(meta::ErrStatusCode::invalid_argument, "the file would lie outside " + folder.toStdString());
    }
    // Comes after the check, so that a refused path leaves no new folders behind.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If an earlier
    // step fails, the chain stops before it and a list saved earlier stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv.value()->toUtf8()) < 0 || !file.commit()) {
        meta::consolePrint("the error list of " + jobId + " could not be written to " + path.toStdString() + ": " +
                           file.errorString().toStdString());
        co_return failure(meta::ErrStatusCode::unhandled, file.errorString().toStdString());
    }
    co_return meta::Result<QString>::success(path);
}

} // namespace jobs
