#pragma once

// The client's view of one import job (a CSV import, a GeoPackage import, a geo update, a
// retirement of assets, a document import) over the server's JobState: its title, progress,
// outcome, the file its rejected rows are written to, and the call that removes it. The Import
// page's cards show these; the tracker (import_tracker.h) lists them.

#include "meta/results/result.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/jobs.pb.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace jobs {

// The status description of an import that has succeeded.
inline constexpr const char *goodBatchDescription = "Good Batch";
// The sentence of an import's error that says the server kept its rejected rows.
inline constexpr const char *outputToCsvSentence = "Use the 'Output to CSV' task to see the errors";

// The folder "Import errors" inside a folder "Miravolt" of the system's temporary folder,
// computed on the first read and kept for the run.
const QString &importErrorSummaryDirectory();

// The icon in a job card's header: none, an object type's, a picture of the client's or a
// solid Font Awesome glyph.
struct JobCardIcon {
    enum class Kind { None, ObjectType, Image, Glyph };
    Kind kind = Kind::None;
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    std::string image;
    char32_t glyph = 0;

    friend bool operator==(const JobCardIcon &, const JobCardIcon &) = default;
};

class ImportJobState {
public:
    explicit ImportJobState(miravolt_api::JobState jobState);
    virtual ~ImportJobState();
    ImportJobState(const ImportJobState &) = delete;
    ImportJobState &operator=(const ImportJobState &) = delete;

    // The state of the job's kind; throws std::invalid_argument("unsupported") for a job type
    // that is no import.
    static std::shared_ptr<const ImportJobState> make(const miravolt_api::JobState &jobState);

    const miravolt_api::JobState &jobState() const { return m_jobState; }

    std::string jobId() const;
    std::int64_t timestampInSeconds() const;
    // 0 when the total work is 0 or the job failed, else the work done over the total work.
    double totalProgress() const;
    // The progress is exactly 1.0 and the status description is "Good Batch".
    bool succeeded() const;
    bool failed() const;
    bool hasEnded() const;
    std::optional<std::string> error() const;
    // The error says the server kept the rejected rows ("Use the 'Output to CSV' task ...").
    bool hasErrorFile() const;
    // Inside importErrorSummaryDirectory: the user file name and the job id, each made a plain
    // file-name component, as "<user file name>-<job id>.errors.csv".
    QString errorFilename() const;
    bool hasDownloadedErrorFile() const;
    // "<title> by <creator>", "Started: <created>" (and, with a last update, "\nCompleted: " or
    // "\nLast Updated: " and that time), the user file name; times local, "dd/MM/yyyy HH:mm:ss".
    std::string title() const;

    virtual std::string userFilename() const = 0;
    virtual JobCardIcon objectTypeIcon() const = 0;
    virtual std::string importType() const = 0;
    // Removes the job on the server.
    virtual QCoro::Task<meta::Result<>> deleteJob() const = 0;

private:
    miravolt_api::JobState m_jobState;
};

using ImportJobStatePtr = std::shared_ptr<const ImportJobState>;

class CsvImportJobState final : public ImportJobState {
public:
    using ImportJobState::ImportJobState;
    std::string userFilename() const override;
    // The icon of the object type the import type names (Action, Asset, Defect,
    // AssetInspection, Request, LogBook); none for any other.
    JobCardIcon objectTypeIcon() const override;
    std::string importType() const override;
    // CsvImportService/DeleteCsvImport.
    QCoro::Task<meta::Result<>> deleteJob() const override;
};

class GeoPackageImportJobState final : public ImportJobState {
public:
    using ImportJobState::ImportJobState;
    std::string userFilename() const override;
    JobCardIcon objectTypeIcon() const override;
    std::string importType() const override { return "GeoPackageImport"; }
    // GeoPackageImportService/DeleteGeoPackageImport.
    QCoro::Task<meta::Result<>> deleteJob() const override;
};

class GeoUpdateJobState final : public ImportJobState {
public:
    using ImportJobState::ImportJobState;
    std::string userFilename() const override { return {}; }
    JobCardIcon objectTypeIcon() const override;
    std::string importType() const override { return "GeoUpdate"; }
    // GeoPackageImportService/DeleteGeoUpdate.
    QCoro::Task<meta::Result<>> deleteJob() const override;
};

class RetireAssetsJobState final : public ImportJobState {
public:
    using ImportJobState::ImportJobState;
    std::string userFilename() const override { return {}; }
    JobCardIcon objectTypeIcon() const override;
    std::string importType() const override { return "RetireAssets"; }
    // AssetService/DeleteRetireAssetsImport.
    QCoro::Task<meta::Result<>> deleteJob() const override;
};

class ImportDocumentJobState final : public ImportJobState {
public:
    using ImportJobState::ImportJobState;
    std::string userFilename() const override { return {}; }
    JobCardIcon objectTypeIcon() const override { return {}; }
    std::string importType() const override { return "ImportDocument"; }
    // DocumentService/DeleteImportDocument.
    QCoro::Task<meta::Result<>> deleteJob() const override;
};

} // namespace jobs
