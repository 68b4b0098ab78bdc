#pragma once

// The GeoPackages of the import tests, written by the project's reader tool
// (tools/geopackage_reader): "write-test" gives water_mains, hydrants, old_survey and
// attributes_only, "write-many" a package of point tables. The same commands make the seed
// files of the GeoPackage fuzzing corpus. Include the test program's "<target>_paths.h"
// (MIRAVOLT_GEOPACKAGE_READER) before this header.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace geopackage_files {

// Runs the reader; answers its JSON (an object with "error" when it failed).
inline QJsonObject runReader(const QStringList &arguments)
{
    QProcess reader;
    reader.start(QStringLiteral(MIRAVOLT_GEOPACKAGE_READER), arguments);
    if (!reader.waitForFinished(60000))
        throw std::runtime_error("the GeoPackage reader did not finish");
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

// Writes the import tests' package at `path`; answers the tables written with their WKT:
// {"tables": [{"tableName", "srsId", "wkt": [...]}, ...]}.
inline QJsonObject writeTestPackage(const QString &path)
{
    QJsonObject written = runReader({QStringLiteral("write-test"), path});
    if (!written.contains(QStringLiteral("tables")))
        throw std::runtime_error("the test GeoPackage was not written: " + QJsonDocument(written).toJson().toStdString());
    return written;
}

inline QJsonObject writeManyPointTables(const QString &path, int count)
{
    return runReader({QStringLiteral("write-many"), path, QString::number(count)});
}

// The WKT written for one table.
inline QJsonArray writtenWkt(const QJsonObject &written, const QString &table)
{
    for (const QJsonValue &t : written[QStringLiteral("tables")].toArray())
        if (t[QStringLiteral("tableName")].toString() == table)
            return t[QStringLiteral("wkt")].toArray();
    return {};
}

} // namespace geopackage_files
