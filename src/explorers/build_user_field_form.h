#pragma once

// The user-field grid of one section of an attribute set: one row per numbered field, the
// section's columns (order input, required box, field caption, label or list, hint, dimension,
// unit, condition list, weight) in a horizontally scrolling table. Every rule lives in
// BuildUserFieldFormState; the cells only show it and hand edits back.

#include "explorers/build_user_field_form_state.h"

#include <QWidget>

#include <map>
#include <utility>

class QScrollArea;

namespace lists::datatable {
class CustomDataTable;
class SFDataGridTable;
struct TableColumnBuilder;
} // namespace lists::datatable

namespace explorers {

class UserFieldCell;

class BuildUserFieldForm final : public QWidget {
    Q_OBJECT
public:
    static constexpr int dataRowHeight = 50;

    // The state is the grid's own.
    explicit BuildUserFieldForm(BuildUserFieldFormState *state, QWidget *parent = nullptr);
    ~BuildUserFieldForm() override;

    // The grid of the host field's section, bound to the field, with the session's permission
    // and device setting.
    static BuildUserFieldForm *forField(const record::Section &section, meta::FieldState &fieldState,
                                        QWidget *parent = nullptr);

    BuildUserFieldFormState &state() const { return *m_state; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *table() const;
    // The cell widget of a row and column while the row is on screen; null otherwise.
    UserFieldCell *cell(int row, user_fields::UserFieldColumn column) const;

private:
    void rebuild();
    void redraw();
    std::vector<lists::datatable::TableColumnBuilder> columns();

    BuildUserFieldFormState *m_state;
    QScrollArea *m_scroll;
    QWidget *m_box;
    lists::datatable::CustomDataTable *m_plain = nullptr;
    lists::datatable::SFDataGridTable *m_grid = nullptr;
    int m_shownColumnWidth = -1;
    std::vector<user_fields::UserFieldColumn> m_shownColumns;
    std::map<std::pair<int, user_fields::UserFieldColumn>, UserFieldCell *> m_cells;
    friend class UserFieldCell;
};

// One cell of the grid; it shows the state's current value again on every redraw.
class UserFieldCell final : public QWidget {
    Q_OBJECT
public:
    UserFieldCell(BuildUserFieldForm &form, int row, const user_fields::UserFieldColumnSpec &column, QWidget *parent);
    ~UserFieldCell() override;

    // The widget shown: a text cell, the order input, a check box, a drop-down, a label, or
    // null for an empty cell.
    QWidget *content() const { return m_content; }
    void refresh();

private:
    void replaceContent(QWidget *content);

    BuildUserFieldForm &m_form;
    int m_row;
    user_fields::UserFieldColumn m_column;
    QWidget *m_content = nullptr;
    int m_shownOrder = -2;
};

} // namespace explorers
