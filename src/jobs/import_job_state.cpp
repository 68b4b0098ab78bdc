/*
 * Derives an import's title, progress, outcome, icon and error file from the one JobState message
 * it was built with, computing them on demand rather than storing results. make picks the subclass
 * by job type; the base class works out progress and outcome, and the subclasses supply the user
 * file name, icon, import type and delete call. The outcome builds up in steps: failed feeds
 * totalProgress, which feeds succeeded, while error feeds hasErrorFile. The delete calls share
 * deleteWith, which sends a command through the current API client.
 */
#include "jobs/import_job_state.h"

#include "jobs/download_offline_job_state.h"

#include "api/asset_service_client.h"
#include "api/client/miravolt_api_client.h"
#include "api/csv_import_service_client.h"
#include "api/document_service_client.h"
#include "api/geo_package_import_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/text/timestamp_format.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/geopackage.pb.h"
#include "miravolt_software/api_v4/imports.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QDir>
#include <QFileInfo>

#include <map>
#include <stdexcept>

namespace jobs {

namespace {

// Sends the delete command of `Command` named by the job id through `send`.
template <typename Command, typename Send>
QCoro::Task<meta::Result<>> deleteWith(std::string jobId, Send send)
{
    // The job id and send arrive by value, so they live in the coroutine's frame while the call is
    // pending. The lambda copies the command for the same reason.
    Command command;
    command.set_jobid(std::move(jobId));
    QCoro::Task<meta::Result<google::protobuf::Empty>> calling =
        api::currentApiClient().call([command, send](const api::Api &api) { return send(api, command); });
    const meta::Result<google::protobuf::Empty> result = co_await std::move(calling);
    // Callers learn only whether the call succeeded: a failure passes its error on, and the Empty
    // reply is dropped.
    if (result.isFailure())
        co_return meta::Result<>(result.error());
    co_return meta::Result<>::empty();
}

JobCardIcon objectTypeIconOf(miravolt_api::ObjectType type)
{
    JobCardIcon icon;
    icon.kind = JobCardIcon::Kind::ObjectType;
    icon.objectType = type;
    return icon;
}

} // namespace

const QString &importErrorSummaryDirectory()
{
    // This only builds the path; it does not create the folder.
    static const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("Miravolt/Import errors"));
    return folder;
}

ImportJobState::ImportJobState(miravolt_api::JobState jobState)
    : m_jobState(std::move(jobState))
{
}

ImportJobState::~ImportJobState() = default;

std::shared_ptr<const ImportJobState> ImportJobState::make(const miravolt_api::JobState &jobState)
{
    // A new import kind needs both a subclass and a case here, or it ends in the throw below.
    // Callers must therefore expect job types that are not imports, or filter them out first.
    switch (jobState.job_key().job_type()) {
    case miravolt_api::JobType_CsvImport:
        return std::make_shared<const CsvImportJobState>(jobState);
    case miravolt_api::JobType_GeoPackageImport:
        return std::make_shared<const GeoPackageImportJobState>(jobState);
    case miravolt_api::JobType_GeoUpdate:
        return std::make_shared<const GeoUpdateJobState>(jobState);
    case miravolt_api::JobType_RetireAssets:
        return std::make_shared<const RetireAssetsJobState>(jobState);
    case miravolt_api::JobType_ImportDocuments:
        return std::make_shared<const ImportDocumentJobState>(jobState);
    default:
        throw std::invalid_argument("unsupported");
    }
}

std::string ImportJobState::jobId() const
{
    return m_jobState.job_key().job_id();
}

std::int64_t ImportJobState::timestampInSeconds() const
{
    return m_jobState.creation_details().created().seconds();
}

double ImportJobState::totalProgress() const
{
    // Held as a double so that the division below keeps its fraction: 6 of 8 gives 0.75.
    const double total = m_jobState.progress().total_work();
    // The zero check avoids a division by zero. A failed job reports 0 even when its work is
    // complete, so it can never count as succeeded.
    if (total == 0 || failed())
        return 0;
    return m_jobState.progress().work_done() / total;
}

bool ImportJobState::succeeded() const
{
    // The exact comparison works because a finite, nonzero amount divided by itself is exactly
    // 1.0. Full progress alone is not enough: without the matching description the job has not
    // ended, unless it failed.
    return totalProgress() == 1.0 && m_jobState.progress().status_description() == goodBatchDescription;
}

bool ImportJobState::failed() const
{
    return m_jobState.has_result() && m_jobState.result().has_error();
}

bool ImportJobState::hasEnded() const
{
    return succeeded() || failed();
}

std::optional<std::string> ImportJobState::error() const
{
    // No value means that the job has not failed. A failure without a text still gives a value, an
    // empty string.
    if (!failed())
        return std::nullopt;
    return m_jobState.result().error().error().value();
}

bool ImportJobState::hasErrorFile() const
{
    const std::optional<std::string> text = error();
    // The sentence may stand anywhere in the error text, but must match exactly, including case.
    return text && text->find(outputToCsvSentence) != std::string::npos;
}

QString ImportJobState::errorFilename() const
{
    // Both parts are the server's text: neither may reach another folder.
    const std::string user = userFilename().empty() ? std::string() : plainFileNameComponent(userFilename());
    // The job id keeps two imports of the same user file apart. If both parts pass unchanged,
    // "roads.csv" and "42" give "roads.csv-42.errors.csv"; without a user file name the result is
    // "-42.errors.csv". The same job gives the same path each time, which hasDownloadedErrorFile
    // relies on.
    const std::string name = user + "-" + plainFileNameComponent(jobId()) + ".errors.csv";
    return QDir(importErrorSummaryDirectory()).filePath(QString::fromStdString(name));
}

bool ImportJobState::hasDownloadedErrorFile() const
{
    // The disk is looked at afresh on each call, and only if the error mentions kept rows.
    return hasErrorFile() && QFileInfo::exists(errorFilename());
}

std::string ImportJobState::title() const
{
    const miravolt_api::JobProgressInfo &progress = m_jobState.progress();
    std::string started = "Started: " + meta::formatTimestampWithTime(m_jobState.creation_details().created()).toStdString();
    if (progress.has_last_updated()) {
        // A failed import also reads "Last Updated", since "Completed" is kept for success.
        started += std::string("\n") + (succeeded() ? "Completed" : "Last Updated") + ": " +
                   meta::formatTimestampWithTime(progress.last_updated()).toStdString();
    }
    // Kinds without a user file name return an empty one, so their title ends with a line break.
    return progress.title() + " by " + m_jobState.creation_details().created_by() + "\n" + started + "\n" +
           userFilename();
}

std::string CsvImportJobState::userFilename() const
{
    return jobState().creation_details().csv_import().user_filename();
}

std::string CsvImportJobState::importType() const
{
    return jobState().creation_details().csv_import().import_type();
}

JobCardIcon CsvImportJobState::objectTypeIcon() const
{
    // Built once, on the first call. The match is exact and case-sensitive, and the keys are
    // spelled like the CSV kinds in importEntries, so a new CSV kind needs an entry here to get
    // its icon.
    static const std::map<std::string, miravolt_api::ObjectType> types{
        {"Action", miravolt_api::ObjectType_Action},
        {"Asset", miravolt_api::ObjectType_Asset},
        {"Defect", miravolt_api::ObjectType_Defect},
        {"AssetInspection", miravolt_api::ObjectType_AssetInspection},
        {"Request", miravolt_api::ObjectType_Request},
        {"LogBook", miravolt_api::ObjectType_LogBook},
    };
    const auto found = types.find(importType());
    return found == types.end() ? JobCardIcon{} : objectTypeIconOf(found->second);
}

QCoro::Task<meta::Result<>> CsvImportJobState::deleteJob() const
{
    // The lambda captures nothing and jobId returns a copy, so the pending call does not depend on
    // this state object staying alive. The other deleteJob overrides follow the same pattern.
    return deleteWith<miravolt_api::DeleteCsvImportCommand>(jobId(), [](const api::Api &api, const auto &c) {
        return api.csvImport().deleteCsvImport(c);
    });
}

std::string GeoPackageImportJobState::userFilename() const
{
    return jobState().creation_details().geopackage_import().user_filename();
}

JobCardIcon GeoPackageImportJobState::objectTypeIcon() const
{
    JobCardIcon icon;
    icon.kind = JobCardIcon::Kind::Image;
    icon.image = "images/icons/geopackage_icon.png";
    return icon;
}

QCoro::Task<meta::Result<>> GeoPackageImportJobState::deleteJob() const
{
    return deleteWith<miravolt_api::DeleteGeoPackageImportCommand>(jobId(), [](const api::Api &api, const auto &c) {
        return api.geoPackageImport().deleteGeoPackageImport(c);
    });
}

JobCardIcon GeoUpdateJobState::objectTypeIcon() const
{
    JobCardIcon icon;
    icon.kind = JobCardIcon::Kind::Glyph;
    icon.glyph = 0xF52D;
    return icon;
}

QCoro::Task<meta::Result<>> GeoUpdateJobState::deleteJob() const
{
    // Geo updates have their own command but go through the GeoPackage import client.
    return deleteWith<miravolt_api::DeleteGeoUpdateCommand>(jobId(), [](const api::Api &api, const auto &c) {
        return api.geoPackageImport().deleteGeoUpdate(c);
    });
}

JobCardIcon RetireAssetsJobState::objectTypeIcon() const
{
    return objectTypeIconOf(miravolt_api::ObjectType_Asset);
}

QCoro::Task<meta::Result<>> RetireAssetsJobState::deleteJob() const
{
    // Retirements are deleted through the asset client, not an import client.
    return deleteWith<miravolt_api::DeleteRetireAssetsCommand>(jobId(), [](const api::Api &api, const auto &c) {
        return api.asset().deleteRetireAssetsImport(c);
    });
}

QCoro::Task<meta::Result<>> ImportDocumentJobState::deleteJob() const
{
    return deleteWith<miravolt_api::DeleteImportDocumentCommand>(jobId(), [](const api::Api &api, const auto &c) {
        return api.documents().deleteImportDocument(c);
    });
}

} // namespace jobs
