/*
 * Serves a grid of table descriptions to Qt views, reading each cell from the row's own model at
 * the moment it is asked, so no cell values are cached here. The set of rows is fixed at
 * construction; afterwards only their contents change. A change in a table's model and a change of
 * the hovered row both end in rowChanged, which tells the views to ask again.
 */
#include "jobs/pages/geopackage_data_source.h"

#include "jobs/geopackage_table_description_model.h"

#include "widgets/icons/icon_glyphs.h"

#include <QIcon>

namespace jobs_pages {

const std::vector<GeoPackageColumn> &geoPackageColumns()
{
    // The order must match GeoPackageColumnIndex, because headerData uses the section number as
    // the index into this list. The first label is empty since that column shows just an icon.
    static const std::vector<GeoPackageColumn> columns{
        {QString(), QString()},
        {QStringLiteral("Layer"), QString()},
        {QStringLiteral("SRS ID"), QString()},
        {QStringLiteral("Object Type"), QString()},
        {QStringLiteral("Object ID"), QString()},
        {QStringLiteral("Geometry Column"), QString()},
        {QStringLiteral("Encoding"), QStringLiteral("This column uses StandardGeoPackageBinary")},
    };
    return columns;
}

GeoPackageDataSource::GeoPackageDataSource(jobs::GeoPackageTables tables, Colours colours, QObject *parent)
    : QAbstractTableModel(parent), m_tables(std::move(tables)), m_colours(colours)
{
    // Each connection captures its row number, which stays right only because m_tables is never
    // reordered or resized after this.
    for (std::size_t row = 0; row < m_tables.size(); ++row)
        connect(m_tables[row].get(), &jobs::GeoPackageTableDescriptionModel::changed, this,
                [this, row] { rowChanged(int(row)); });
}

int GeoPackageDataSource::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(m_tables.size());
}

int GeoPackageDataSource::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kGeoPackageColumnCount;
}

QVariant GeoPackageDataSource::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const jobs::GeoPackageTableDescriptionModel &table = *m_tables[std::size_t(index.row())];
    const auto &geometry = table.description().geometrycolumn();
    // Hovering wins over the stripes; otherwise row 0 takes the even colour, row 1 the odd one.
    if (role == Qt::BackgroundRole) {
        if (m_hovered == index.row())
            return m_colours.hovered;
        return index.row() % 2 == 0 ? m_colours.even : m_colours.odd;
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    // A supported SRS falls through to the empty result below, which leaves the view's default
    // text colour.
    if (role == Qt::ForegroundRole && index.column() == kSrsColumn && !table.srsSupported())
        return QColor(Qt::red);
    if (role == Qt::DecorationRole && index.column() == kImportableColumn)
        return QIcon(table.canImport()
                         ? widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("check_circle_outline")), 22, Qt::darkGreen)
                         : widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("error_outline")), 22, Qt::red));
    // The icon column has no case in the switch below, so its spoken text has to be answered here.
    if (role == Qt::AccessibleTextRole && index.column() == kImportableColumn)
        return table.canImport() ? QStringLiteral("importable") : QStringLiteral("not importable");
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case kLayerColumn: return table.tableName();
    case kSrsColumn: return QString::number(table.srsId());
    case kGeometryColumn: return QString::fromStdString(geometry.column_name());
    case kEncodingColumn: return QString::fromStdString(geometry.geometry_type_name());
    // The display text stays empty so that nothing is painted under the selector widget placed on
    // the cell.
    case kObjectTypeColumn:
        return role == Qt::AccessibleTextRole ? jobs::objectTypeName(table.keyColumnOption().objecttype()) : QVariant();
    case kObjectIdColumn:
        return role == Qt::AccessibleTextRole ? QString::fromStdString(table.keyColumnOption().columnname()) : QVariant();
    default: return {};
    }
}

QVariant GeoPackageDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The range check protects the unchecked vector access below.
    if (orientation != Qt::Horizontal || section < 0 || section >= kGeoPackageColumnCount)
        return {};
    const GeoPackageColumn &column = geoPackageColumns()[std::size_t(section)];
    switch (role) {
    case Qt::DisplayRole: return column.label;
    case Qt::ToolTipRole: return column.tooltip.isEmpty() ? QVariant() : column.tooltip;
    case Qt::ForegroundRole: return m_colours.heading;
    case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

void GeoPackageDataSource::setHoveredRow(std::optional<int> row)
{
    if (row == m_hovered)
        return;
    // The new value must be stored before either signal, because views answer by calling data(),
    // which reads m_hovered. Moving from row 2 to row 5 refreshes both; leaving the grid refreshes
    // just row 2.
    const std::optional<int> previous = m_hovered;
    m_hovered = row;
    if (previous)
        rowChanged(*previous);
    if (row)
        rowChanged(*row);
}

void GeoPackageDataSource::rowChanged(int row)
{
    // setHoveredRow passes its argument on unchecked, so a row outside the table is dropped here.
    if (row < 0 || row >= rowCount())
        return;
    // The signal spans the whole row, as the hover colour covers each cell, and names no roles,
    // which means all of them may have changed.
    Q_EMIT dataChanged(index(row, 0), index(row, kGeoPackageColumnCount - 1));
}

} // namespace jobs_pages

#include "moc_geopackage_data_source.cpp"
