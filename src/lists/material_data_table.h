#pragma once

// The plain grid of the wide list (the device setting "Show resizable columns in data table"
// off): a "Select" check-box column on an Asset list of the object list page and on any list
// inside an object page, the object icon when the rows carry "__DONE" (API 4.1.12), the data
// columns by caption, alternating row colours and the selection and hover tints.

#include "lists/multiple_selection_controller.h"
#include "lists/record_grid_view.h"

namespace lists {

struct MaterialDataTableOptions {
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    std::vector<GridColumn> columns;
    std::vector<GridRow> rows;
    std::shared_ptr<RecordDataSource> dataSource;
    // Where the table stands (found from `parent` when not given).
    std::optional<GridPlace> place;
};

class MaterialDataTable final : public RecordGridView {
    Q_OBJECT

public:
    MaterialDataTable(MaterialDataTableOptions options, MultipleSelectionController *selection,
                      QWidget *parent = nullptr);

    bool multiSelect() const { return m_multiSelect; }
    int headingHeight() const { return m_headingHeight; }
    int rowHeight() const { return m_rowHeight; }
    int cellBoxHeight() const { return m_boxHeight; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build(std::vector<GridRow> rows);

    MaterialDataTableOptions m_options;
    QPointer<MultipleSelectionController> m_selection;
    bool m_placeResolved = false;
    bool m_multiSelect = false;
    int m_headingHeight = 45;
    int m_rowHeight = 45;
    int m_boxHeight = 48;
};

// Where `widget` stands: inside the object list page, an object list view, an object page.
GridPlace gridPlaceOf(const QWidget *widget);

} // namespace lists
