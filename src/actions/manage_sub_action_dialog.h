#pragma once

// The Manage Sub Actions dialog of a master action: its current sub-actions above a divider
// the user drags, and below it three tabs of actions that may be attached; "Remove" and "Add"
// act on the actions ticked anywhere in the dialog. Its rules live in
// commands::ManageSubActionModel.

#include "commands/sub_action_commands.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace lists {
class MultipleSelectionController;
class ObjectListView;
} // namespace lists

namespace actions {

class ManageSubActionDialog final : public QWidget {
    Q_OBJECT

public:
    explicit ManageSubActionDialog(commands::ManageSubActionDialogRequest request, QWidget *parent = nullptr);
    ~ManageSubActionDialog() override;

    commands::ManageSubActionModel &model() const { return *m_model; }
    lists::MultipleSelectionController &selection() const { return *m_selection; }
    lists::ObjectListView *currentActionsList() const { return m_current; }
    QTabWidget *tabs() const { return m_tabs; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }
    QWidget *upperPane() const { return m_upper; }
    QWidget *divider() const { return m_divider; }
    QLabel *filterText() const { return m_filterText; }
    QLabel *filterListText() const { return m_filterListText; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Divider;
    void layoutPanes();
    void reloadLists();
    void showFilters();
    void showChosenFilter();
    QCoro::Task<void> change(bool add);

    std::unique_ptr<commands::ManageSubActionModel> m_model;
    lists::MultipleSelectionController *m_selection = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_upper = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_lower = nullptr;
    lists::ObjectListView *m_current = nullptr;
    lists::ObjectListView *m_related = nullptr;
    lists::ObjectListView *m_children = nullptr;
    lists::ObjectListView *m_filtered = nullptr;
    QTabWidget *m_tabs = nullptr;
    QWidget *m_filterTab = nullptr;
    QComboBox *m_filterChooser = nullptr;
    QLabel *m_filterText = nullptr;
    QLabel *m_filterListText = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
};

// Installs the dialog behind commands::CommandDependencies::manageSubActionDialog.
void installManageSubActionDialog();

} // namespace actions
