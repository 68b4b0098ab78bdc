#pragma once

// The repeat-schedules grid of a repeatable action's page (tab "Action Dates"): the two copy
// check boxes above a table of the action's schedules, the resizable-column grid when the
// device setting asks for it, else the plain table. Every rule is RepeatSchedulesModel's.

#include <QWidget>

#include <memory>

class QCheckBox;

namespace meta {
class RecordController;
}

namespace lists::datatable {
class CustomDataTable;
class SFDataGridTable;
struct TableColumnBuilder;
} // namespace lists::datatable

namespace actions {

class RepeatSchedulesModel;

class RepeatableActionsDataTable final : public QWidget {
    Q_OBJECT

public:
    explicit RepeatableActionsDataTable(std::shared_ptr<meta::RecordController> controller, QWidget *parent = nullptr);
    ~RepeatableActionsDataTable() override;

    RepeatSchedulesModel &model() { return *m_model; }
    QCheckBox *copyUserFieldsBox() const { return m_copyUserFields; }
    QCheckBox *copyDocumentLinksBox() const { return m_copyDocumentLinks; }
    // The table shown: one of the two is set.
    lists::datatable::CustomDataTable *plainTable() const { return m_plain; }
    lists::datatable::SFDataGridTable *gridTable() const { return m_grid; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::vector<lists::datatable::TableColumnBuilder> columns();
    QWidget *typeCell(int row, QWidget *parent);
    QWidget *unitCell(int row, QWidget *parent);
    QWidget *numberCell(int row, bool cycles, QWidget *parent);
    QWidget *dateCell(int row, QWidget *parent);
    QWidget *deleteCell(int row, QWidget *parent);
    QWidget *newScheduleButton(QWidget *parent);
    // Runs an edit after the cell's own event: the table builds its cells anew.
    void later(std::function<void()> edit);
    void unfocus();
    void scheduleRefresh();
    void refresh();

    std::unique_ptr<RepeatSchedulesModel> m_model;
    bool m_resizable = false;
    QCheckBox *m_copyUserFields = nullptr;
    QCheckBox *m_copyDocumentLinks = nullptr;
    lists::datatable::CustomDataTable *m_plain = nullptr;
    lists::datatable::SFDataGridTable *m_grid = nullptr;
    bool m_refreshQueued = false;
};

} // namespace actions
