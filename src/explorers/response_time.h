#pragma once

// The view "Response Times" of a standard defect's page: one row per asset priority, one column
// per severity, and in each cell the "Respond In" number, its unit ("UOM") and the "Score" of
// that priority and severity. Severities are added, named, moved and deleted in the first row.
// Every rule lives in ResponseTimeDataModel; these widgets only show it and hand edits back.

#include "explorers/response_time_data_model.h"

#include "meta/runtime/clock.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace form {
class BuildTextFieldCell;
class ComboBoxBase;
} // namespace form

namespace lists::datatable {
class CustomDataTable;
class DataTableView;
class SFDataGridTable;
struct TableColumnBuilder;
} // namespace lists::datatable

namespace meta {
class RecordController;
}

namespace widgets {
class ClockAnimation;
class GlyphIcon;
class IconButton;
class ProgressCircle;
} // namespace widgets

namespace explorers {

// The rotating arrow of a priority node with children: pointing right while collapsed, a quarter
// turn clockwise while expanded, each toggle turned over 300 ms.
class ExpanderIconForTree final : public QWidget {
    Q_OBJECT
public:
    static constexpr int turnMilliseconds = 300;

    ExpanderIconForTree(bool expanded, std::function<void()> onTap, QWidget *parent = nullptr);

    // Degrees, clockwise: 0 collapsed, 90 expanded (in between while turning).
    qreal angle() const;
    bool turning() const;
    // Turns to the state over 300 ms.
    void setExpanded(bool expanded);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    widgets::GlyphIcon *m_arrow;
    widgets::ClockAnimation *m_turn;
};

// The heading of a severity column: "Respond In", "UOM" and "Score", a third of the width each.
class ResponseTimeRowHeader final : public QWidget {
    Q_OBJECT
public:
    explicit ResponseTimeRowHeader(QWidget *parent = nullptr);
};

// The three cells of one priority and severity.
class ResponseTimeRow final : public QWidget {
    Q_OBJECT
public:
    ResponseTimeRow(ResponseTimeDataModel &model, std::int32_t priorityId, std::int32_t severityId,
                    QWidget *parent = nullptr);

    form::BuildTextFieldCell *respondIn() const { return m_respondIn; }
    form::BuildTextFieldCell *score() const { return m_score; }
    // Disabled while Respond In is below 1.
    form::ComboBoxBase *uom() const { return m_uom; }
    // Shows the stored response time again (the unit after a Respond In edit).
    void refresh();

private:
    form::BuildTextFieldCell *numberCell(const QString &pattern, bool tabularFigures, const QString &text,
                                         void (miravolt_api::ResponseTimeData::*set)(std::int32_t));
    void showUnit();

    ResponseTimeDataModel &m_model;
    std::int32_t m_priorityId;
    std::int32_t m_severityId;
    form::BuildTextFieldCell *m_respondIn;
    form::BuildTextFieldCell *m_score;
    QWidget *m_uomSlot;
    form::ComboBoxBase *m_uom = nullptr;
};

// The first cell of a severity column: its name input, Promote, Demote and delete.
class SeverityLabel final : public QWidget {
    Q_OBJECT
public:
    SeverityLabel(ResponseTimeDataModel &model, std::int32_t severityId, QWidget *parent = nullptr);

    std::int32_t severityId() const { return m_severityId; }
    form::BuildTextFieldCell *nameInput() const { return m_name; }
    // Hidden on the first column; null while hidden.
    widgets::IconButton *promoteButton() const { return m_promote; }
    widgets::IconButton *demoteButton() const { return m_demote; }
    widgets::IconButton *deleteButton() const { return m_delete; }
    void focusName();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void promote();
    void demote();
    void askToDelete();
    QCoro::Task<void> confirmDeletion();

    ResponseTimeDataModel &m_model;
    std::int32_t m_severityId;
    form::BuildTextFieldCell *m_name;
    QWidget *m_box;
    widgets::IconButton *m_promote = nullptr;
    widgets::IconButton *m_demote = nullptr;
    widgets::IconButton *m_delete = nullptr;
    bool m_hasFocus = false;
};

class ResponseTime final : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 44;
    static constexpr int indentPerLevel = 10;
    static constexpr int leafSpace = 20;
    static constexpr int severityMinWidth = 330;

    // The model reads and writes the record's field "DefectSeverities" through `controller`,
    // which must outlive the view; the grid follows the record after saves and refreshes.
    explicit ResponseTime(std::shared_ptr<meta::RecordController> controller,
                          ResponseTimeDataModel::Sources sources = ResponseTimeDataModel::defaultSources(),
                          QWidget *parent = nullptr);
    ~ResponseTime() override;

    ResponseTimeDataModel &model() const { return *m_model; }
    // The device setting as read when the view was made.
    bool resizable() const { return m_resizable; }
    // Shown while the code list is looked up; null otherwise.
    widgets::ProgressCircle *progress() const { return m_progress; }
    lists::datatable::SFDataGridTable *grid() const { return m_grid; }
    lists::datatable::CustomDataTable *plainTable() const { return m_plain; }
    // The table view of whichever table shows.
    lists::datatable::DataTableView *tableView() const;
    // The cell widgets the table made for the rows on screen.
    SeverityLabel *severityLabel(std::int32_t severityId) const;
    ResponseTimeRow *responseTimeRow(std::int32_t priorityId, std::int32_t severityId) const;
    QWidget *newSeverityButton() const;
    // The indent of a priority row's content at a depth (1 for a top-level node).
    static int indentAt(int depth) { return depth * indentPerLevel; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // A pull down on the table (or around it) while it shows its top reloads the record.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();
    std::vector<lists::datatable::TableColumnBuilder> columns();
    QWidget *priorityCell(std::size_t index, QWidget *parent);
    void placeHeaders();
    void addSeverity();
    void refreshRecord();

    std::shared_ptr<meta::RecordController> m_controller;
    ResponseTimeDataModel *m_model = nullptr;
    bool m_resizable;
    QVBoxLayout *m_layout = nullptr;
    widgets::ProgressCircle *m_progress = nullptr;
    lists::datatable::SFDataGridTable *m_grid = nullptr;
    lists::datatable::CustomDataTable *m_plain = nullptr;
    std::vector<QPointer<ResponseTimeRowHeader>> m_headers;
    int m_subscription = -1;
    meta::Timer m_focusTimer;
    std::optional<int> m_pullStart;
    // The node just tapped: its new arrow turns from the old state to the new one.
    std::optional<std::int32_t> m_turning;
};

// Makes the grid the content of the standard defect page's tab "Response Times" (the object
// pages' dedicated view "ResponseTime").
void installResponseTimeView();

} // namespace explorers
