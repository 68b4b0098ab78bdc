#pragma once

// Builds the GeoPackage preparation grid: a PaginatedDataTable over a new GeoPackageDataSource
// of the table models, inside the lists' HorizontalScrollbar; rows of 32 and a heading of 40
// pixels in the desktop layout, else 48 and 56, following the setting; a change of the filtered
// list controller scrolls the grid to its top left corner.

#include "jobs/prepare_geopackage_import_model.h"

#include <QPointer>
#include <QWidget>

namespace lists {
class FilteredListController;
}

namespace jobs_pages {

class PaginatedDataTable;

class DataTableBuilder final : public QWidget {
    Q_OBJECT

public:
    DataTableBuilder(lists::FilteredListController *filter, jobs::GeoPackageTables data, QWidget *parent = nullptr);

    PaginatedDataTable *table() const { return m_table; }
    int pageNumber() const { return m_pageNumber; }
    // Any page but 1 is ignored; 1 scrolls both ways back to 0.
    void setPageNumber(int page);

private:
    void applyLayout(bool desktop);

    PaginatedDataTable *m_table;
    int m_pageNumber = 1;
};

} // namespace jobs_pages
