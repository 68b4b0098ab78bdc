/*
 * Exports a report as a PDF over HTTP and remembers the resulting path by request key as long as
 * the service lives. exportPdf() answers from the stored paths, joins a running export with the
 * same key, or starts runExport(), which requests the export, polls its status, downloads the
 * bytes and gives them to the caller's saveFile. An Outcome brings a path or an error text back to
 * the callbacks. The service can be destroyed during a wait, so code that uses members after one
 * checks a QPointer first. savePdf() writes bytes below the local document directory.
 */
#include "actions/report_export_service.h"

#include "api/http/report_export_answer.h"
#include "api/http/transfer_http_client.h"
#include "api/session/deployment_configuration.h"
#include "api/signin/session_store.h"
#include "documents/files/local_document_files.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>

#include <chrono>

namespace actions {

using namespace std::chrono_literals;

namespace {

// Waited before each status check, the first included. Together with kMaxStatusChecks it sets how
// long an export is followed, not counting the time of the requests.
constexpr auto kCheckInterval = 2s;

QString exception(const QString &message)
{
    return QStringLiteral("Exception: ") + message;
}

// Keeps an id within one path segment: "a/b" becomes "a%2Fb" and cannot add a level to the URL.
QString segment(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// A failure of a request step: its prefix, the status and the body ("Export start failed
// (401): …"), or the text of a request that got no answer.
struct StepAnswer {
    std::optional<api::TransferResponse> response;
    QString failure;
};

// 202 means accepted but not yet finished, which is a normal answer for an export under way. Other
// codes, 204 among them, count as failures.
bool succeeded(int status)
{
    return status == 200 || status == 202;
}

// Gives nothing without a session or a database; savePdf() then uses the document directory
// itself.
std::optional<QString> currentConnectionName()
{
    const auto &session = api::sessionStore().model().apiSession();
    if (!session || !session->database())
        return std::nullopt;
    return QString::fromStdString(session->database()->connectionName);
}

} // namespace

// A set file means success and leaves the error empty; otherwise the error holds the text for the
// callback.
struct ReportExportService::Outcome {
    std::optional<QString> file;
    QString error;
};

// Shared by the call that runs the export and the calls that wait for it.
struct ReportExportService::Running {
    meta::Completion<Outcome> done;
};

// Replaces character by character, so the length stays the same: "A/B:1" becomes "A_B_1". An empty
// name stays empty, which callers have to handle.
QString safeFileName(const QString &name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name)
        safe += (forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(u'_') : c;
    // Names such as "." and ".." have a meaning of their own in a path, so a name made of dots
    // alone becomes underscores. "a.b" is not touched.
    if (!safe.isEmpty() && safe.count(u'.') == safe.size())
        safe.fill(u'_');
    return safe;
}

meta::Result<QString> workOrderPdfFolder(const QString &documentDirectory, const QString &connectionName)
{
    const QString base = QDir::cleanPath(QDir(documentDirectory).absolutePath());
    const QString folder = connectionName.isEmpty() ? base : QDir::cleanPath(base + u'/' + safeFileName(connectionName));
    // The slash is part of the comparison so that "/docs2" does not pass as a folder below
    // "/docs". An empty connection name gives the base folder, which is allowed.
    if (folder != base && !folder.startsWith(base + u'/'))
        return meta::validationFailed("The connection name does not give a folder below the document directory");
    return meta::Result<QString>::success(folder);
}

ReportExportService::ReportExportService(QObject *parent)
    : ReportExportService(api::DeploymentConfiguration::current().businessIntelligenceHost(), api::TransferHttpClient(),
                          parent)
{
}

ReportExportService::ReportExportService(std::optional<QString> host, api::TransferHttpClient client, QObject *parent)
    : QObject(parent), m_client(std::make_unique<api::TransferHttpClient>(std::move(client)))
{
    // A missing or blank host leaves m_root unset, which runExport() reports as an error. Trailing
    // slashes are cut, so "host//" gives "host/v1.0/myorg".
    if (host && !host->trimmed().isEmpty()) {
        QString root = host->trimmed();
        while (root.endsWith(u'/'))
            root.chop(1);
        m_root = root + QStringLiteral("/v1.0/myorg");
    }
}

ReportExportService::~ReportExportService() = default;

// Holds finished exports alone. A failure is not stored, so the same key can be tried again.
std::optional<QString> ReportExportService::exportedFile(const QString &key) const
{
    const auto it = m_exportedFiles.find(key);
    if (it == m_exportedFiles.end())
        return std::nullopt;
    return it->second;
}

QUrl ReportExportService::exportStartUrl(const ReportExportRequest &request) const
{
    // The ids are already percent-encoded, so the text is parsed as encoded; building the URL from
    // plain text could treat the escapes differently. Strict mode rejects malformed input where
    // tolerant mode would repair it.
    return QUrl::fromEncoded((m_root.value_or(QString()) + QStringLiteral("/groups/") + segment(request.groupId) +
                              QStringLiteral("/reports/") + segment(request.reportId) + QStringLiteral("/ExportTo"))
                                 .toUtf8(),
                             QUrl::StrictMode);
}

QUrl ReportExportService::exportStatusUrl(const ReportExportRequest &request, const QString &exportId) const
{
    return QUrl::fromEncoded((m_root.value_or(QString()) + QStringLiteral("/groups/") + segment(request.groupId) +
                              QStringLiteral("/reports/") + segment(request.reportId) + QStringLiteral("/exports/") +
                              segment(exportId))
                                 .toUtf8(),
                             QUrl::StrictMode);
}

QUrl ReportExportService::exportDownloadUrl(const ReportExportRequest &request, const QString &exportId) const
{
    QUrl url = exportStatusUrl(request, exportId);
    // Appended to the encoded form, so the escapes in the ids stay as they are.
    return QUrl::fromEncoded(url.toEncoded() + "/file", QUrl::StrictMode);
}

// The parameters are taken by value because a coroutine outlives the call: references to the
// caller's objects could dangle after the first wait.
QCoro::Task<> ReportExportService::exportPdf(ReportExportRequest request, ErrorCallback onError,
                                             SuccessCallback onSuccess, SaveFile saveFile)
{
    const QString key = request.key;
    if (const std::optional<QString> file = exportedFile(key)) {
        onSuccess(*file);
        co_return;
    }
    QPointer<ReportExportService> self(this);
    if (const auto running = m_runningExports.find(key); running != m_runningExports.end()) {
        // Every caller of a running export gets its outcome.
        const std::shared_ptr<Running> shared = running->second;
        // The local shared pointer keeps the completion alive, since the running call erases the
        // map entry before it completes it. A joining caller's saveFile is not used; the file is
        // saved by the first caller's.
        const Outcome outcome = co_await shared->done;
        if (!self)
            co_return;
        if (outcome.file)
            onSuccess(*outcome.file);
        else
            onError(outcome.error);
        co_return;
    }
    const auto running = std::make_shared<Running>();
    // Entered before the first wait, so a second call with this key that comes in meanwhile joins
    // and does not start another export.
    m_runningExports[key] = running;
    const Outcome outcome = co_await runExport(request, std::move(saveFile));
    // Once the service is gone, neither callback is called and the maps are not touched.
    if (!self)
        co_return;
    // The maps are updated before the callbacks run. A callback that calls exportPdf() with the
    // same key then finds the stored file or starts afresh, and does not wait for an export that
    // has ended.
    m_runningExports.erase(key);
    if (outcome.file)
        m_exportedFiles[key] = *outcome.file;
    if (outcome.file)
        onSuccess(*outcome.file);
    else
        onError(outcome.error);
    // Comes last and uses just local variables, so it still works if a callback has destroyed the
    // service.
    running->done.complete(outcome);
}

QCoro::Task<ReportExportService::Outcome> ReportExportService::runExport(ReportExportRequest request,
                                                                          SaveFile saveFile)
{
    if (!m_root)
        co_return Outcome{std::nullopt,
                          exception(QStringLiteral("The deployment configuration has no \"businessIntelligenceHost\" "
                                                   "entry, so work-order reports cannot be exported"))};
    QPointer<ReportExportService> self(this);
    // The coroutine holds its own copy, because m_client goes with the service while a request may
    // still be waiting for its answer.
    const api::TransferHttpClient client = *m_client;
    // Capturing by reference is possible here because the client and the request both live in the
    // coroutine's frame as long as the lambda does.
    const auto send = [&client, &request](QUrl url, QByteArray verb, QByteArray body) {
        QNetworkRequest http(url);
        http.setRawHeader("Authorization", "Bearer " + request.accessToken.toUtf8());
        http.setRawHeader("Content-Type", "application/json");
        return client.send(http, verb, body);
    };
    const auto failed = [](const char *prefix, const api::TransferResponse &response) {
        return Outcome{std::nullopt, exception(QString::fromLatin1(prefix) + u'(' + QString::number(response.status) +
                                               QStringLiteral("): ") + QString::fromUtf8(response.body))};
    };
    const auto unanswered = [](const meta::Result<api::TransferResponse> &answer) {
        return Outcome{std::nullopt, QString::fromStdString(answer.error()->toString())};
    };

    const meta::Result<api::TransferResponse> started = co_await send(exportStartUrl(request), "POST", R"({"format":"PDF"})");
    // The service (its preview model, its form) may be gone by the time an answer arrives.
    if (!self)
        co_return Outcome{std::nullopt, exception(QStringLiteral("Export cancelled"))};
    if (started.isFailure() || !started.value())
        co_return unanswered(started);
    if (!succeeded(started.value()->status))
        co_return failed("Export start failed ", *started.value());
    const std::optional<QString> exportId = api::reportExportAnswerText(started.value()->body, "id");
    // An empty id is refused too, as the status URL would then end at "/exports/" and name no
    // export.
    if (!exportId || exportId->isEmpty())
        co_return Outcome{std::nullopt, exception(QStringLiteral("Export start answered no export id"))};

    // A check that finds the export unfinished uses up one round. The other results return from
    // inside the loop, so leaving it normally means that time ran out.
    for (int check = 0; check < kMaxStatusChecks; ++check) {
        // The service was checked after the previous request, so it still exists when passed as
        // the context of the delay. It is checked again after the wait, before the URL is built
        // from m_root.
        if (!co_await meta::delay(kCheckInterval, this) || !self)
            co_return Outcome{std::nullopt, exception(QStringLiteral("Export cancelled"))};
        const meta::Result<api::TransferResponse> checked = co_await send(exportStatusUrl(request, *exportId), "GET", {});
        if (!self)
            co_return Outcome{std::nullopt, exception(QStringLiteral("Export cancelled"))};
        if (checked.isFailure() || !checked.value())
            co_return unanswered(checked);
        if (!succeeded(checked.value()->status))
            co_return failed("Status check failed ", *checked.value());
        const std::optional<QString> status = api::reportExportAnswerText(checked.value()->body, "status");
        if (!status)
            co_return Outcome{std::nullopt, exception(QStringLiteral("Status check answered no status"))};
        if (*status == QStringLiteral("Running") || *status == QStringLiteral("NotStarted"))
            continue;
        // Just the two states above keep the loop going. An unfamiliar state ends the export at
        // once, with its name in the error, and is not polled until the timeout.
        if (*status != QStringLiteral("Succeeded"))
            co_return Outcome{std::nullopt, exception(QStringLiteral("Export failed with status: ") + *status)};
        const meta::Result<api::TransferResponse> downloaded =
            co_await send(exportDownloadUrl(request, *exportId), "GET", {});
        if (!self)
            co_return Outcome{std::nullopt, exception(QStringLiteral("Export cancelled"))};
        if (downloaded.isFailure() || !downloaded.value())
            co_return unanswered(downloaded);
        if (!succeeded(downloaded.value()->status))
            co_return failed("Download failed ", *downloaded.value());
        // No check of the service follows, because the rest uses nothing of it; exportPdf() checks
        // before it touches its maps.
        const meta::Result<QString> saved = co_await saveFile(downloaded.value()->body);
        // The value decides about success. The error may be absent even then, hence the fallback
        // text.
        if (!saved.value())
            co_return Outcome{std::nullopt, saved.error() ? QString::fromStdString(saved.error()->toString())
                                                          : exception(QStringLiteral("The PDF file was not saved"))};
        co_return Outcome{*saved.value(), {}};
    }
    co_return Outcome{std::nullopt, exception(QStringLiteral("Export timed out"))};
}

QCoro::Task<meta::Result<QString>> ReportExportService::savePdf(QByteArray bytes, QString key) const
{
    const meta::Result<QString> folder =
        workOrderPdfFolder(documents::localDocumentDirectory(), currentConnectionName().value_or(QString()));
    if (!folder.value())
        co_return folder;
    // Also makes missing parent folders, and succeeds when the folder is already there.
    if (!QDir().mkpath(*folder.value()))
        co_return meta::Result<QString>(meta::Err(meta::ErrStatusCode::unhandled,
                                                  "The folder " + folder.value()->toStdString() + " cannot be made"));
    // The key goes through the same replacement as the folder name: "12/7" is saved as "12_7.pdf".
    const QString path = QDir(*folder.value()).filePath(safeFileName(key) + QStringLiteral(".pdf"));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place on commit. The order of the tests
    // matters: after a failed open or a short write commit() is not reached, so an earlier PDF at
    // this path stays whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        co_return meta::Result<QString>(meta::Err(meta::ErrStatusCode::unhandled,
                                                  "The PDF file " + path.toStdString() + " cannot be written: " +
                                                      file.errorString().toStdString()));
    co_return meta::Result<QString>::success(path);
}

} // namespace actions

#include "moc_report_export_service.cpp"
