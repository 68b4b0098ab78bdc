#pragma once

// One table of an uploaded GeoPackage as the preparation page shows it: the server's
// description as received and the user's key column option (the object type its features
// become and the column that identifies them), with the rules of what can be imported and what
// may be chosen. It notifies on every change of the option.

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/geopackage.pb.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace jobs {

class GeoPackageTableDescriptionModel final : public QObject {
    Q_OBJECT

public:
    // Takes the description and fills the option by setDefaultKeyColumn.
    explicit GeoPackageTableDescriptionModel(miravolt_api::GeoPackageTableDescription description,
                                             QObject *parent = nullptr);

    const miravolt_api::GeoPackageTableDescription &description() const { return m_description; }
    const miravolt_api::GeoPackageKeyColumnDescriptionOption &keyColumnOption() const { return m_option; }

    QString tableName() const;
    int srsId() const;
    bool hasGeometryColumn() const { return srsId() > 0; }
    bool srsSupported() const;
    bool hasObjectIDColumn() const;
    bool hasKeyColumnOption() const;
    bool canImport() const;

    // "" first, then in column order the integer columns other than the geometry column and
    // the "mediumint" and "text…" columns.
    QStringList columnNames() const;
    // None, Asset, Action, Defect, Request, AssetInspection.
    static const std::vector<miravolt_api::ObjectType> &objectTypes();

    // Ignored unless the value is one of columnNames / objectTypes.
    void setColumnName(const QString &columnName);
    void setObjectType(miravolt_api::ObjectType objectType);

    // The server's key column option when it names a type and a column; else the object ID
    // column with the description's type; then, with no column yet, the first primary key.
    void setDefaultKeyColumn();

Q_SIGNALS:
    void changed();

private:
    miravolt_api::GeoPackageTableDescription m_description;
    miravolt_api::GeoPackageKeyColumnDescriptionOption m_option;
};

// The type's name after "ObjectType_" ("AssetInspection", "None").
QString objectTypeName(miravolt_api::ObjectType type);
// How the object type dialog lists a type: "Asset Inspection", "No Object Type", else its name.
QString objectTypeChoiceText(miravolt_api::ObjectType type);

} // namespace jobs
