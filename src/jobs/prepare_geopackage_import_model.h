#pragma once

// The state of the GeoPackage preparation page without a display: the one description of the
// job's package (fetched again only after a general loading error), its spatial tables as
// GeoPackageTableDescriptionModel rows, what the submit tick shows, the options a save sends
// and the order of a submit (save, start). The page (jobs_pages::PrepareGeoPackageImportPage)
// only shows it.

#include "meta/results/result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace google::protobuf {
class Empty;
}

namespace miravolt_api {
class GeoPackageDescription;
class GetGeoPackageDescriptionRequest;
class SetGeoPackageImportOptionsCommand;
class StartGeoPackageImportCommand;
} // namespace miravolt_api

namespace jobs {

class GeoPackageTableDescriptionModel;

using GeoPackageTables = std::vector<std::shared_ptr<GeoPackageTableDescriptionModel>>;

inline constexpr const char *kPrepareGeoPackageTitle = "Prepare GeoPackage Import";
inline constexpr const char *kPrepareGeoPackageQuote =
    "Select the proper Object Type and Object ID to prepare for GeoPackage import.";
inline constexpr const char *kSubmitTooltip = "Submit";
inline constexpr const char *kNoImportableItems = "There are no importable items";

// The three calls of GeoPackageImportService the page sends; tests replace them.
struct GeoPackageImportCalls {
    std::function<QCoro::Task<meta::Result<miravolt_api::GeoPackageDescription>>(
        miravolt_api::GetGeoPackageDescriptionRequest)>
        describe;
    std::function<QCoro::Task<meta::Result<google::protobuf::Empty>>(miravolt_api::SetGeoPackageImportOptionsCommand)>
        setOptions;
    std::function<QCoro::Task<meta::Result<google::protobuf::Empty>>(miravolt_api::StartGeoPackageImportCommand)>
        start;

    // Through the current API client, with its default deadline.
    static GeoPackageImportCalls current();
};

// The options a save sends: JobID and the key column option of each table, in order, that can
// be imported and has a key column option of its own.
miravolt_api::SetGeoPackageImportOptionsCommand geoPackageSaveCommand(const std::string &jobId,
                                                                      const GeoPackageTables &tables);

class PrepareGeoPackageImportModel final : public QObject {
    Q_OBJECT

public:
    explicit PrepareGeoPackageImportModel(std::string jobId, GeoPackageImportCalls calls = GeoPackageImportCalls::current(),
                                          QObject *parent = nullptr);
    ~PrepareGeoPackageImportModel() override;

    const std::string &jobId() const { return m_jobId; }

    // Run by every build of the page: the held result, unless there is none or it is a general
    // loading error, when the description is asked for (once at a time) and its spatial tables
    // kept. Emits changed() when a result arrives.
    QCoro::Task<meta::Result<GeoPackageTables>> loadDescription();
    // The held result; none while the first call runs.
    const std::optional<meta::Result<GeoPackageTables>> &result() const { return m_result; }
    bool loading() const { return m_loading; }

    // At least one table can be imported: the tick is active, its tooltip "Submit".
    bool anyImportable() const;
    QString submitTooltip() const;

    QCoro::Task<meta::Result<>> save();
    // Saves, then starts the import; the first failure is answered.
    QCoro::Task<meta::Result<>> submit();

Q_SIGNALS:
    // A result arrived or a table's option changed.
    void changed();

private:
    std::string m_jobId;
    GeoPackageImportCalls m_calls;
    std::optional<meta::Result<GeoPackageTables>> m_result;
    bool m_loading = false;
};

} // namespace jobs
