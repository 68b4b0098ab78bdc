/*
 * Loads a package's description, keeps its spatial tables as row models and sends the chosen
 * options back. loadDescription() fills m_result, which anyImportable(), submitTooltip() and
 * save() then read; save() turns it into one command through geoPackageSaveCommand(), and submit()
 * adds the start call. Requests go out through the functions in m_calls. The model may be
 * destroyed while a call is pending, so members are touched after an await only once self has been
 * checked.
 */
#include "jobs/prepare_geopackage_import_model.h"

#include "jobs/geopackage_table_description_model.h"

#include "api/client/miravolt_api_client.h"
#include "api/geo_package_import_service_client.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/geopackage.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>

namespace jobs {

GeoPackageImportCalls GeoPackageImportCalls::current()
{
    GeoPackageImportCalls calls;
    // The client is looked up when the call is made, not when this set is built. The inner lambda
    // holds its own copy of the request, so the caller's object need not outlive the task.
    calls.describe = [](miravolt_api::GetGeoPackageDescriptionRequest request) {
        return api::currentApiClient().call(
            [request](const api::Api &api) { return api.geoPackageImport().getGeoPackageDescription(request); });
    };
    calls.setOptions = [](miravolt_api::SetGeoPackageImportOptionsCommand command) {
        return api::currentApiClient().call(
            [command](const api::Api &api) { return api.geoPackageImport().setGeoPackageImportOptions(command); });
    };
    calls.start = [](miravolt_api::StartGeoPackageImportCommand command) {
        return api::currentApiClient().call(
            [command](const api::Api &api) { return api.geoPackageImport().startGeoPackageImport(command); });
    };
    return calls;
}

miravolt_api::SetGeoPackageImportOptionsCommand geoPackageSaveCommand(const std::string &jobId,
                                                                      const GeoPackageTables &tables)
{
    miravolt_api::SetGeoPackageImportOptionsCommand command;
    command.set_jobid(jobId);
    auto *options = command.mutable_geopackagetabledescriptionoptions();
    // Both tests must hold: of tables A (importable, with an option), B (not importable) and C
    // (importable, no option) only A's option is sent.
    for (const auto &table : tables)
        if (table->canImport() && table->hasKeyColumnOption())
            *options->add_columnoptions() = table->keyColumnOption();
    return command;
}

PrepareGeoPackageImportModel::PrepareGeoPackageImportModel(std::string jobId, GeoPackageImportCalls calls,
                                                           QObject *parent)
    : QObject(parent), m_jobId(std::move(jobId)), m_calls(std::move(calls))
{
}

PrepareGeoPackageImportModel::~PrepareGeoPackageImportModel() = default;

QCoro::Task<meta::Result<GeoPackageTables>> PrepareGeoPackageImportModel::loadDescription()
{
    // A copy: co_return of an lvalue moves from it.
    if (m_result && !meta::isGeneralLoadingError(*m_result))
        co_return meta::Result<GeoPackageTables>(*m_result);
    if (m_loading) // the build that started the call shows its answer
        co_return meta::Result<GeoPackageTables>::success({});
    // Set before the await and cleared after it, so a second call in between gets an empty success
    // instead of sending another request.
    m_loading = true;
    QPointer<PrepareGeoPackageImportModel> self(this);
    miravolt_api::GetGeoPackageDescriptionRequest request;
    request.set_jobid(m_jobId);
    QCoro::Task<meta::Result<miravolt_api::GeoPackageDescription>> asking = m_calls.describe(request);
    const meta::Result<miravolt_api::GeoPackageDescription> answer = co_await std::move(asking);
    // The model was destroyed during the call, so not even m_loading may be written.
    if (!self)
        co_return meta::Result<GeoPackageTables>::success({});
    m_loading = false;
    // A failure is held like a success. A general loading error lets the next call ask again;
    // another error is returned to later calls without a request.
    if (answer.isFailure()) {
        m_result = answer.castError<GeoPackageTables>();
    } else {
        GeoPackageTables tables;
        for (const miravolt_api::GeoPackageTableDescription &description : answer.value()->tables()) {
            auto table = std::make_shared<GeoPackageTableDescriptionModel>(description);
            if (!table->hasGeometryColumn())
                continue;
            // A row's change is passed on as the model's own changed(), so a listener needs only
            // one connection.
            connect(table.get(), &GeoPackageTableDescriptionModel::changed, this,
                    &PrepareGeoPackageImportModel::changed);
            tables.push_back(std::move(table));
        }
        m_result = meta::Result<GeoPackageTables>::success(std::move(tables));
    }
    // Emitted after m_result is set, so a slot that reads result() or anyImportable() sees the new
    // state.
    Q_EMIT changed();
    co_return meta::Result<GeoPackageTables>(*m_result);
}

bool PrepareGeoPackageImportModel::anyImportable() const
{
    // No result yet and a failed result both count as nothing to import.
    if (!m_result || !m_result->value())
        return false;
    for (const auto &table : *m_result->value())
        if (table->canImport())
            return true;
    return false;
}

QString PrepareGeoPackageImportModel::submitTooltip() const
{
    return QString::fromLatin1(anyImportable() ? kSubmitTooltip : kNoImportableItems);
}

QCoro::Task<meta::Result<>> PrepareGeoPackageImportModel::save()
{
    // Copies the list of shared pointers, not the rows. Without a held value the list is empty and
    // the command carries only the job id.
    const GeoPackageTables tables = m_result && m_result->value() ? *m_result->value() : GeoPackageTables{};
    QCoro::Task<meta::Result<google::protobuf::Empty>> saving = m_calls.setOptions(geoPackageSaveCommand(m_jobId, tables));
    const meta::Result<google::protobuf::Empty> saved = co_await std::move(saving);
    if (saved.isFailure())
        co_return meta::Result<>(saved.error());
    co_return meta::Result<>::empty();
}

QCoro::Task<meta::Result<>> PrepareGeoPackageImportModel::submit()
{
    QPointer<PrepareGeoPackageImportModel> self(this);
    QCoro::Task<meta::Result<>> saving = save();
    const meta::Result<> saved = co_await std::move(saving);
    // The start depends on the stored options, so a failed save stops here. If the model was
    // destroyed meanwhile, m_jobId and m_calls are gone: the save's outcome is returned and no
    // start is sent.
    if (saved.isFailure() || !self)
        co_return saved;
    miravolt_api::StartGeoPackageImportCommand command;
    command.set_jobid(m_jobId);
    QCoro::Task<meta::Result<google::protobuf::Empty>> starting = m_calls.start(command);
    // No member is read after this await, so self is not checked again.
    const meta::Result<google::protobuf::Empty> started = co_await std::move(starting);
    if (started.isFailure())
        co_return meta::Result<>(started.error());
    co_return meta::Result<>::empty();
}

} // namespace jobs

#include "moc_prepare_geopackage_import_model.cpp"
