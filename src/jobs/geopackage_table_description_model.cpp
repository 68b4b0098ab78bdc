/*
 * Holds a GeoPackage table's description next to the key column option chosen for importing it.
 * The code here reads the description and writes only the option, which starts from defaults
 * worked out in the constructor and then changes through setColumnName and setObjectType. Both
 * setters ignore values outside the lists offered by columnNames and objectTypes, and emit changed
 * for accepted ones. canImport combines the two sources, so it has to be asked again after each
 * change.
 */
#include "jobs/geopackage_table_description_model.h"

#include <algorithm>

namespace jobs {

GeoPackageTableDescriptionModel::GeoPackageTableDescriptionModel(miravolt_api::GeoPackageTableDescription description,
                                                                 QObject *parent)
    : QObject(parent), m_description(std::move(description))
{
    // Read from the member, because the parameter has already been moved from. The object type is
    // set to none before the defaults run, as setDefaultKeyColumn leaves it untouched when it
    // finds only a primary key.
    m_option.set_tablename(m_description.tablename());
    m_option.set_objecttype(miravolt_api::ObjectType_None);
    setDefaultKeyColumn();
}

QString GeoPackageTableDescriptionModel::tableName() const
{
    return QString::fromStdString(m_description.tablename());
}

int GeoPackageTableDescriptionModel::srsId() const
{
    return m_description.geometrycolumn().srs_id();
}

bool GeoPackageTableDescriptionModel::srsSupported() const
{
    return m_description.srssupported();
}

bool GeoPackageTableDescriptionModel::hasObjectIDColumn() const
{
    return m_description.objecttype() != miravolt_api::ObjectType_None &&
           !m_description.objectidcolumn().column_name().empty();
}

bool GeoPackageTableDescriptionModel::hasKeyColumnOption() const
{
    // Both halves are needed: a column name without an object type does not count as a choice.
    return m_option.objecttype() != miravolt_api::ObjectType_None && !m_option.columnname().empty();
}

bool GeoPackageTableDescriptionModel::canImport() const
{
    // Either source of a key is enough, but the reference system must also be supported and have
    // an id of at least 1, so 0 and negative ids are refused.
    return (hasObjectIDColumn() || hasKeyColumnOption()) && srsId() >= 1 && srsSupported();
}

QStringList GeoPackageTableDescriptionModel::columnNames() const
{
    // The leading empty name lets the user choose no column, and makes setColumnName accept an
    // empty string.
    QStringList names{QString()};
    const QString geometry = QString::fromStdString(m_description.geometrycolumn().column_name());
    for (const miravolt_api::gpkg_column_info &column : m_description.columninfos()) {
        const QString type = QString::fromStdString(column.data_type()).toLower();
        const QString name = QString::fromStdString(column.column_name());
        // The type is compared in lower case, and the prefix test admits sized types such as
        // TEXT(50). An integer column is left out when it is the geometry column, whose name is
        // matched without regard to case.
        if ((type == QLatin1String("integer") && name.compare(geometry, Qt::CaseInsensitive) != 0) ||
            type == QLatin1String("mediumint") || type.startsWith(QLatin1String("text")))
            names.append(name);
    }
    return names;
}

const std::vector<miravolt_api::ObjectType> &GeoPackageTableDescriptionModel::objectTypes()
{
    static const std::vector<miravolt_api::ObjectType> types{
        miravolt_api::ObjectType_None,    miravolt_api::ObjectType_Asset,   miravolt_api::ObjectType_Action,
        miravolt_api::ObjectType_Defect,  miravolt_api::ObjectType_Request, miravolt_api::ObjectType_AssetInspection};
    return types;
}

void GeoPackageTableDescriptionModel::setColumnName(const QString &columnName)
{
    // This match is case-sensitive, unlike the geometry test in columnNames.
    if (!columnNames().contains(columnName))
        return;
    m_option.set_columnname(columnName.toStdString());
    Q_EMIT changed();
}

void GeoPackageTableDescriptionModel::setObjectType(miravolt_api::ObjectType objectType)
{
    const auto &types = objectTypes();
    if (std::find(types.begin(), types.end(), objectType) == types.end())
        return;
    // ObjectType_None is in the list and so accepted; it makes hasKeyColumnOption false again
    // while the column name stays.
    m_option.set_objecttype(objectType);
    Q_EMIT changed();
}

// Tries the server's own option first, then the table's object id column, then the primary key. It
// writes the option directly, so the defaults need not appear in columnNames and no signal is
// emitted.
void GeoPackageTableDescriptionModel::setDefaultKeyColumn()
{
    const miravolt_api::GeoPackageKeyColumnDescriptionOption &server = m_description.keycolumnoption();
    if (server.objecttype() != miravolt_api::ObjectType_None && !server.columnname().empty()) {
        m_option.set_objecttype(server.objecttype());
        m_option.set_columnname(server.columnname());
    } else if (hasObjectIDColumn()) {
        m_option.set_objecttype(m_description.objecttype());
        m_option.set_columnname(m_description.objectidcolumn().column_name());
    }
    // True only when neither branch above applied, since both set a name that is not empty. The
    // object type stays none, so a primary key such as "fid" is preselected but does not permit an
    // import until a type is chosen.
    if (m_option.columnname().empty()) {
        const auto &columns = m_description.columninfos();
        const auto key = std::find_if(columns.begin(), columns.end(),
                                      [](const miravolt_api::gpkg_column_info &c) { return c.primary_key(); });
        m_option.set_columnname(key == columns.end() ? std::string() : key->column_name());
    }
}

QString objectTypeName(miravolt_api::ObjectType type)
{
    const std::string &name = miravolt_api::ObjectType_Name(type);
    const std::string prefix = "ObjectType_";
    // rfind with position 0 matches only at the start, so "ObjectType_Asset" becomes "Asset" and a
    // name without the prefix is returned whole.
    return QString::fromStdString(name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name);
}

QString objectTypeChoiceText(miravolt_api::ObjectType type)
{
    // These two get their own wording, as the stripped names would read "AssetInspection" and
    // "None".
    if (type == miravolt_api::ObjectType_AssetInspection)
        return QStringLiteral("Asset Inspection");
    if (type == miravolt_api::ObjectType_None)
        return QStringLiteral("No Object Type");
    return objectTypeName(type);
}

} // namespace jobs

#include "moc_geopackage_table_description_model.cpp"
