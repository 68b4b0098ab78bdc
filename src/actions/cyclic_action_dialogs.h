#pragma once

// The cyclic actions of an asset on screen: the dialog of its active and available cycles over
// one shared selection, with a handle between the two panes the user drags; and the details
// dialog that edits the schedule of the selected cycles. Their rules live in
// commands::CyclicActionModel and commands::CyclicActionDetailsModel.

#include "commands/cyclic_action_commands.h"

#include <QWidget>

#include <memory>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;

namespace form {
class DateTimePicker;
}

namespace lists {
class FilteredListController;
class FilteredListControllerLink;
class MultipleSelectionController;
class ObjectListView;
} // namespace lists

namespace actions {

class CyclicActionDialog final : public QWidget {
    Q_OBJECT

public:
    explicit CyclicActionDialog(commands::CyclicActionDialogRequest request, QWidget *parent = nullptr);
    ~CyclicActionDialog() override;

    commands::CyclicActionModel &model() const { return *m_model; }
    lists::MultipleSelectionController &selection() const { return *m_selection; }
    lists::ObjectListView *activeList() const { return m_active; }
    lists::ObjectListView *availableList() const { return m_available; }
    QAbstractButton *createButton() const { return m_create; }
    QAbstractButton *removeButton() const { return m_remove; }
    QAbstractButton *editButton() const { return m_edit; }
    QAbstractButton *startButton() const { return m_start; }
    QAbstractButton *closeButton() const { return m_close; }
    QWidget *body() const { return m_body; }
    QWidget *upperPane() const { return m_upper; }
    QWidget *handle() const { return m_handle; }
    QWidget *lowerPane() const { return m_lower; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Handle;
    void layoutPanes();
    void reloadLists();
    commands::CyclicActionSelection currentSelection() const;
    QCoro::Task<void> run(int operation);

    std::unique_ptr<commands::CyclicActionModel> m_model;
    std::unique_ptr<lists::FilteredListController> m_activeFilter;
    std::unique_ptr<lists::FilteredListController> m_availableFilter;
    std::unique_ptr<lists::FilteredListControllerLink> m_activeLink;
    std::unique_ptr<lists::FilteredListControllerLink> m_availableLink;
    lists::MultipleSelectionController *m_selection = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_upper = nullptr;
    QWidget *m_handle = nullptr;
    QWidget *m_lower = nullptr;
    lists::ObjectListView *m_active = nullptr;
    lists::ObjectListView *m_available = nullptr;
    QAbstractButton *m_create = nullptr;
    QAbstractButton *m_remove = nullptr;
    QAbstractButton *m_edit = nullptr;
    QAbstractButton *m_start = nullptr;
    QAbstractButton *m_close = nullptr;
};

class CyclicActionDetailsDialog final : public QWidget {
    Q_OBJECT

public:
    explicit CyclicActionDetailsDialog(commands::CyclicActionDetailsDialogRequest request, QWidget *parent = nullptr);
    ~CyclicActionDetailsDialog() override;

    commands::CyclicActionDetailsModel &model() const { return *m_model; }
    QLabel *heading() const { return m_heading; }
    // The date box (its text and calendar icon).
    form::DateTimePicker *dateField() const { return m_date; }
    QLabel *durationText() const { return m_duration; }
    QLineEdit *changeField() const { return m_change; }
    QComboBox *stoppedChoice() const { return m_stopped; }
    QAbstractButton *okButton() const { return m_ok; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QAbstractButton *closeButton() const { return m_close; }

    // Opens the date picker (a tap on the date field or the calendar icon).
    QCoro::Task<void> pickDate();

private:
    std::shared_ptr<commands::CyclicActionDetailsModel> m_model;
    QLabel *m_heading = nullptr;
    form::DateTimePicker *m_date = nullptr;
    QLabel *m_duration = nullptr;
    QLineEdit *m_change = nullptr;
    QComboBox *m_stopped = nullptr;
    QAbstractButton *m_ok = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QAbstractButton *m_close = nullptr;
};

// Installs both dialogs behind commands::CommandDependencies (cyclicActionDialog,
// cyclicActionDetailsDialog) and the details dialog behind the lists' cyclic action cells
// (lists::ListDependencies::cyclicActionDetails).
void installCyclicActionDialogs();

} // namespace actions
