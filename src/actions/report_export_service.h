#pragma once

// The PDF export of a work-order report that the business-intelligence service has prepared
// for a preview: start the export, check its status every 2 s (at most 60 times), download
// the file and save it as "<document dir>/<connection name>/<key>.pdf". One service belongs to
// one preview model; it remembers the files it made and never runs two exports of one key.

#include "meta/results/result.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace api {
class TransferHttpClient;
}

namespace actions {

// What one export needs: the service's bearer token, the report key (it names the file), the
// workspace and the report id.
struct ReportExportRequest {
    QString accessToken;
    QString key;
    QString groupId;
    QString reportId;
};

class ReportExportService final : public QObject {
    Q_OBJECT

public:
    using ErrorCallback = std::function<void(const QString &text)>;
    using SuccessCallback = std::function<void(const QString &file)>;
    // Writes the downloaded bytes and answers the file written.
    using SaveFile = std::function<QCoro::Task<meta::Result<QString>>(QByteArray bytes)>;

    // `host` is the service's REST host (the deployment's "businessIntelligenceHost" when not
    // given); the paths go below host + "/v1.0/myorg".
    explicit ReportExportService(QObject *parent = nullptr);
    ReportExportService(std::optional<QString> host, api::TransferHttpClient client, QObject *parent = nullptr);
    ~ReportExportService() override;

    // Exports the key's report unless a file of it is known (onSuccess at once) or its export
    // runs (the call waits for it and gets its outcome). Exactly one callback is called,
    // unless the service is destroyed first.
    QCoro::Task<> exportPdf(ReportExportRequest request, ErrorCallback onError, SuccessCallback onSuccess,
                            SaveFile saveFile);

    // Writes `bytes` as the key's PDF below the connection's folder of the local document
    // directory (through a temporary file, replacing an older one) and answers its path.
    QCoro::Task<meta::Result<QString>> savePdf(QByteArray bytes, QString key) const;

    std::optional<QString> exportedFile(const QString &key) const;

    QUrl exportStartUrl(const ReportExportRequest &request) const;
    QUrl exportStatusUrl(const ReportExportRequest &request, const QString &exportId) const;
    QUrl exportDownloadUrl(const ReportExportRequest &request, const QString &exportId) const;

    static constexpr int kMaxStatusChecks = 60;

private:
    struct Outcome;
    QCoro::Task<Outcome> runExport(ReportExportRequest request, SaveFile saveFile);

    std::optional<QString> m_root;
    std::unique_ptr<api::TransferHttpClient> m_client;
    std::map<QString, QString> m_exportedFiles;
    struct Running;
    std::map<QString, std::shared_ptr<Running>> m_runningExports;
};

// A text made safe as one file or folder name: every character that cannot stand in a name
// (the path separators among them, control characters) becomes "_", and a name that is only
// dots gets "_" for each.
QString safeFileName(const QString &name);

// The folder of the work-order PDFs of `connectionName` (made safe) below `documentDirectory`;
// the directory itself for an empty name. Fails for a folder that would not lie below it.
meta::Result<QString> workOrderPdfFolder(const QString &documentDirectory, const QString &connectionName);

} // namespace actions
