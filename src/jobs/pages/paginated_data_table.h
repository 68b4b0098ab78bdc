#pragma once

// The grid of the GeoPackage preparation page: a table view over GeoPackageDataSource whose
// cells are drawn by the lists' hover delegate padded 20 pixels each side, the row under the
// pointer highlighted in all its cells (leaving the grid clears it), the two selector columns
// as cell widgets, and the row and heading heights its builder sets. Every row is shown; the
// view builds only the cells it paints.

#include <QTableView>

namespace jobs_pages {

class GeoPackageDataSource;

class PaginatedDataTable final : public QTableView {
    Q_OBJECT

public:
    explicit PaginatedDataTable(QWidget *parent = nullptr);

    // Takes the source (owned by the table) and makes the selector cells of its rows.
    void setSource(GeoPackageDataSource *source);
    GeoPackageDataSource *source() const { return m_source; }
    void setRowHeights(int dataRow, int headingRow);
    int dataRowHeight() const { return m_dataRow; }
    int headingRowHeight() const { return m_headingRow; }

protected:
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitColumns();

    GeoPackageDataSource *m_source = nullptr;
    int m_dataRow = 48;
    int m_headingRow = 56;
};

} // namespace jobs_pages
