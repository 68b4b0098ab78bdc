#pragma once

// The rows of the GeoPackage preparation grid: one GeoPackageTableDescriptionModel a row, the
// seven columns of the page (the import state icon, "Layer", "SRS ID", "Object Type",
// "Object ID", "Geometry Column", "Encoding"), the hovered row every cell of which takes the
// hovered colour, and the even/odd row colours. The two selector columns show widgets of
// their own (geopackage_selectors.h); their cells carry only the text for a reader.

#include "jobs/prepare_geopackage_import_model.h"

#include <QAbstractTableModel>
#include <QColor>

#include <optional>

namespace jobs_pages {

struct GeoPackageColumn {
    QString label;
    QString tooltip;
};

// The page's columns in order.
const std::vector<GeoPackageColumn> &geoPackageColumns();

enum GeoPackageColumnIndex { kImportableColumn, kLayerColumn, kSrsColumn, kObjectTypeColumn, kObjectIdColumn,
                             kGeometryColumn, kEncodingColumn, kGeoPackageColumnCount };

class GeoPackageDataSource final : public QAbstractTableModel {
    Q_OBJECT

public:
    // Colours of the theme in force.
    struct Colours {
        QColor hovered, even, odd, heading;
    };

    GeoPackageDataSource(jobs::GeoPackageTables tables, Colours colours, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const jobs::GeoPackageTables &tables() const { return m_tables; }
    std::optional<int> hoveredRow() const { return m_hovered; }
    void setHoveredRow(std::optional<int> row);

private:
    void rowChanged(int row);

    jobs::GeoPackageTables m_tables;
    Colours m_colours;
    std::optional<int> m_hovered;
};

} // namespace jobs_pages
