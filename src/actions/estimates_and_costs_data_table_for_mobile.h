#pragma once

// The "Estimates and Costs" tab outside workstation mode: the read-only table "Tasks and
// Resources" of every task followed by its assignments, with the totals in the headers, and
// the note asking to widen a narrow window while the desktop layout is on.

#include <QWidget>

#include <memory>

class QLabel;

namespace meta {
class RecordController;
}

namespace lists::datatable {
class CustomDataTable;
class SFDataGridTable;
struct TableColumnBuilder;
} // namespace lists::datatable

namespace actions {

class EstimatesAndCostsMobileState;

class EstimatesAndCostsDataTableForMobile final : public QWidget {
    Q_OBJECT
public:
    explicit EstimatesAndCostsDataTableForMobile(std::shared_ptr<meta::RecordController> controller,
                                                 QWidget *parent = nullptr);

    EstimatesAndCostsMobileState &state() const { return *m_state; }
    lists::datatable::SFDataGridTable *grid() const { return m_grid; }
    lists::datatable::CustomDataTable *plain() const { return m_plain; }
    QLabel *expandNote() const { return m_note; }

    // The desktop layout is on, the view lies in a device scaffold and the window is narrow.
    bool isNarrowDeviceWithDesktopLayoutEnabled() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::vector<lists::datatable::TableColumnBuilder> columns() const;
    void build();
    void placeNote();

    EstimatesAndCostsMobileState *m_state;
    bool m_resizable;
    lists::datatable::SFDataGridTable *m_grid = nullptr;
    lists::datatable::CustomDataTable *m_plain = nullptr;
    QLabel *m_note = nullptr;
};

} // namespace actions
