#pragma once

// The uploads that start import jobs on the API server: a CSV of one object type, a
// retire-assets CSV or a GeoPackage, each POSTed as a multipart form of the one field "file"
// to its REST endpoint; the server answers the new job's id as a JSON string.

#include "meta/results/result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>

namespace jobs {

// What addImportCommand sends: the file and its media type, and where it goes.
struct AddImportParameters {
    AddImportParameters(QString path, QString contentType) : path(std::move(path)), contentType(std::move(contentType)) {}
    virtual ~AddImportParameters() = default;

    // The endpoint's path on the API server ("/api/…").
    virtual QString endpointPath() const = 0;

    QString path;
    QString contentType;
};

// A CSV of one object type; `importType` is the kind's text ("Asset", "Defect", …).
struct AddCsvImportParameters final : AddImportParameters {
    AddCsvImportParameters(QString importType, QString path, QString contentType = QStringLiteral("text/csv"))
        : AddImportParameters(std::move(path), std::move(contentType)), importType(std::move(importType))
    {
    }
    QString endpointPath() const override;
    QString importType;
};

struct AddRetireAssetsImportParameters final : AddImportParameters {
    explicit AddRetireAssetsImportParameters(QString path, QString contentType = QStringLiteral("text/csv"))
        : AddImportParameters(std::move(path), std::move(contentType))
    {
    }
    QString endpointPath() const override { return QStringLiteral("/api/assets/retire_assets"); }
};

struct AddGeoPackageImportParameters final : AddImportParameters {
    explicit AddGeoPackageImportParameters(QString path,
                                           QString contentType = QStringLiteral("application/geopackage+sqlite3"))
        : AddImportParameters(std::move(path), std::move(contentType))
    {
    }
    QString endpointPath() const override { return QStringLiteral("/api/geo/add_geo_package"); }
};

// The server address without its trailing "/"s, one "/", the path without its leading "/"s.
QUrl importEndpointAddress(const QString &serverAddress, const QString &endpointPath);

// What an answer of the import endpoints means: no status (0) is Err cancelled "no response";
// 200 to 299 must carry a JSON string, the value; any other status is Err invalid_argument with
// the reason phrase. Prints "Status code: " true or false for every answer that came.
meta::Result<std::string> importAnswerResult(int status, const QByteArray &reason, const QByteArray &body);

// Uploads the file of `parameters` with the API session's token and trust. The request sets no
// time-out of its own. A file that cannot be read is Err cancelled "Could not encode multipart
// file with name <name>: <error>", and nothing is sent.
QCoro::Task<meta::Result<std::string>> addImportCommand(std::shared_ptr<const AddImportParameters> parameters);

} // namespace jobs
