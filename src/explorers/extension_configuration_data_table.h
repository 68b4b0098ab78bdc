#pragma once

// The editor of the organisation's extensions on the extension configuration form: the grid
// "Client Side Extensions" above the grid "Server Side Extensions", both over the record field
// "GetExtensionConfigurations". Every rule lives in BuildExtensionConfigurationDataTableState;
// the cells only show it and hand edits back.

#include "explorers/extension_configuration_grid_state.h"

#include <QWidget>

class QVBoxLayout;

namespace lists::datatable {
class CustomDataTable;
class SFDataGridTable;
struct TableColumnBuilder;
} // namespace lists::datatable

namespace explorers {

class BuildExtensionConfigurationDataTable final : public QWidget {
    Q_OBJECT
public:
    static constexpr int headingRowHeight = 60;
    static constexpr int resizableBoxHeight = 250;
    static constexpr int dataRowHeight = 48;
    // The plain table's height: its heading, its rows, the footer and the scroll bar below.
    static constexpr int plainTableHeight(int rows) { return headingRowHeight + (rows + 1) * dataRowHeight + 24; }

    // The state is the grid's own.
    explicit BuildExtensionConfigurationDataTable(BuildExtensionConfigurationDataTableState *state,
                                                  QWidget *parent = nullptr);
    // The grids of the host field, bound to it, with the session's services and setting.
    static BuildExtensionConfigurationDataTable *forField(meta::FieldState &fieldState, QWidget *parent = nullptr);

    BuildExtensionConfigurationDataTableState &state() const { return *m_state; }
    // The client grid (false) or the server grid (true): the plain table or the resizable one.
    QWidget *table(bool server) const;

private:
    void rebuild();
    std::vector<lists::datatable::TableColumnBuilder> clientColumns();
    std::vector<lists::datatable::TableColumnBuilder> serverColumns();
    void place(bool server, std::vector<lists::datatable::TableColumnBuilder> columns, int rows);
    bool editingText() const;

    BuildExtensionConfigurationDataTableState *m_state;
    QVBoxLayout *m_layout;
    QWidget *m_boxes[2] = {nullptr, nullptr};
    lists::datatable::CustomDataTable *m_plain[2] = {nullptr, nullptr};
    lists::datatable::SFDataGridTable *m_grid[2] = {nullptr, nullptr};
    bool m_pending = false;
};

} // namespace explorers
