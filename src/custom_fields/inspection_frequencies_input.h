#pragma once

// The inspection frequencies of a standard inspection by asset priority: one row per node of
// the priority hierarchy, in hierarchy order with expandable branches, with the cycle number
// ("Every") and the unit of time ("UOM") of each.

#include "custom_fields/inspection_frequencies_rules.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

namespace lists::datatable {
class CustomDataTable;
class SFDataGridTable;
struct TableColumnBuilder;
} // namespace lists::datatable

namespace meta {
class FieldState;
}

namespace widgets {
class ProgressCircle;
}

class QVBoxLayout;

namespace custom_fields {

// The asset attribute set of id 0 and the loaded nodes of a hierarchy through the form's
// hierarchy store, as the running client reads them.
InspectionFrequencies::AttributeSetLoader assetAttributeSetLoader();
InspectionFrequencies::HierarchyLoader hierarchyStoreLoader();

class StdInspectionAssetPriorityFrequencies final : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;
    static constexpr int indentPerLevel = 10;
    static constexpr int arrowSlot = 24;

    StdInspectionAssetPriorityFrequencies(meta::FieldState &fieldState,
                                          InspectionFrequencies::AttributeSetLoader attributeSet,
                                          InspectionFrequencies::HierarchyLoader hierarchy, QWidget *parent = nullptr);
    ~StdInspectionAssetPriorityFrequencies() override;

    InspectionFrequencies &frequencies() const { return *m_frequencies; }
    // The device setting as read when the input was made.
    bool resizable() const { return m_resizable; }
    // Shown while loading; null once the table stands.
    widgets::ProgressCircle *progress() const { return m_progress; }
    lists::datatable::SFDataGridTable *grid() const { return m_grid; }
    lists::datatable::CustomDataTable *plainTable() const { return m_plain; }
    // The priority cell's left indent (the arrow slot excluded) at a depth.
    static int indentAt(int depth) { return depth > 1 ? (depth - 1) * indentPerLevel : 0; }

private:
    void showTable();
    void refreshRow(std::size_t row);
    std::vector<lists::datatable::TableColumnBuilder> columns();
    QWidget *priorityCell(std::size_t row, QWidget *parent);
    QWidget *everyCell(std::size_t row, QWidget *parent);
    QWidget *uomCell(std::size_t row, QWidget *parent);
    void fillUom(std::size_t row, QWidget *cell);

    meta::FieldState &m_fieldState;
    InspectionFrequencies *m_frequencies;
    bool m_resizable;
    QVBoxLayout *m_layout;
    widgets::ProgressCircle *m_progress = nullptr;
    lists::datatable::SFDataGridTable *m_grid = nullptr;
    lists::datatable::CustomDataTable *m_plain = nullptr;
    std::map<std::size_t, QPointer<QWidget>> m_uomCells;
    int m_listener = -1;
};

} // namespace custom_fields
