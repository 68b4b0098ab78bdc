#pragma once

// The build assets (version information, metadata documents, the content-types table,
// certificate chains, images), compiled into the program as Qt resources.

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <stdexcept>

namespace meta {

// A build asset that the bundle does not hold. Its text is "path not found: " and the path.
class AssetNotFound : public std::runtime_error {
public:
    explicit AssetNotFound(const QString &path);
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// The bytes of the asset at `path` (relative to the bundle's root, such as "version.json").
// A missing asset prints the path followed by " not found" and fails with AssetNotFound;
// other read errors fail with their own text.
QCoro::Task<QByteArray> getAsset(QString path);

// The same, for start-up code that cannot await.
QByteArray readAsset(const QString &path);

} // namespace meta
