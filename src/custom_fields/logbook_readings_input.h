#pragma once

// The readings field of a logbook: a box of three sub-tabs, "Log Readings" (a grid of the
// readings, one row per date, with a delete button, the date, the main reading and the titled
// readings, and "Add Reading" below), "Assets" (each asset's next action, due date, due
// reading and pending action) and "Other Readings" (the titles and units of the sixteen
// reading slots). Shows nothing until the unit list has arrived.

#include "custom_fields/logbook_readings.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace lists::datatable {
class SFDataGridTable;
struct TableColumnBuilder;
} // namespace lists::datatable

namespace meta {
class FieldState;
}

namespace widgets {
class TabBar2;
class TabController;
} // namespace widgets

class QStackedWidget;
class QVBoxLayout;

namespace custom_fields {

// The unit code list and the standard actions of a logbook as the running client reads them
// (the failure of either reaches the user as an error notification). Offline the units are
// read from the offline copy and no standard actions are asked for.
LogbookReadings::UnitListsLoader unitCodeListsLoader();
LogbookReadings::StdActionsLoader logBookStdActionsLoader();

// A grid cell that paints its text until it is clicked or takes the focus, and then makes its
// editor in its place: a grid of thousands of rows makes the cells of its rows on screen cheaply.
class EditOnFocusCell final : public QWidget {
    Q_OBJECT
public:
    using EditorFactory = std::function<QWidget *(QWidget *parent)>;
    EditOnFocusCell(QString text, QFont font, EditorFactory editor, QWidget *parent = nullptr);

    // The editor, made (and focused) on the first call.
    QWidget *activate();
    // Null until made.
    QWidget *editor() const { return m_editor; }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QString m_text;
    EditorFactory m_factory;
    QWidget *m_editor = nullptr;
};

class LogReadingsRecordTabsWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxHeight = 850;
    static constexpr int unitDropdownHeight = 29;

    // `pendingChanges`: the record's pending changes (the record controller's count).
    LogReadingsRecordTabsWidget(meta::FieldState &fieldState, int logBookId, std::function<std::size_t()> pendingChanges,
                                LogbookReadings::UnitListsLoader units, LogbookReadings::StdActionsLoader stdActions,
                                QWidget *parent = nullptr);
    ~LogReadingsRecordTabsWidget() override;

    LogbookReadings &readings() const { return *m_readings; }
    // Null until the unit list has arrived.
    widgets::TabBar2 *tabBar() const { return m_tabBar; }
    widgets::TabController *tabController() const { return m_tabController; }
    QStackedWidget *pages() const { return m_pages; }
    lists::datatable::SFDataGridTable *readingsGrid() const { return m_readingsGrid; }
    lists::datatable::SFDataGridTable *assetsGrid() const { return m_assetsGrid; }
    QWidget *otherReadingsPage() const { return m_others; }

private:
    void build();
    void rebuildReadingsGrid();
    void rebuildAssetsGrid();
    void rebuildOtherReadings();
    void onSetChanged();
    void scrollToLastReading();
    std::vector<lists::datatable::TableColumnBuilder> readingColumns();
    std::vector<lists::datatable::TableColumnBuilder> assetColumns();
    QWidget *readingCell(int row, int slot, QWidget *parent);
    QWidget *otherReadingsContent();

    meta::FieldState &m_fieldState;
    LogbookReadings *m_readings;
    QVBoxLayout *m_layout;
    widgets::TabController *m_tabController = nullptr;
    widgets::TabBar2 *m_tabBar = nullptr;
    QStackedWidget *m_pages = nullptr;
    lists::datatable::SFDataGridTable *m_readingsGrid = nullptr;
    lists::datatable::SFDataGridTable *m_assetsGrid = nullptr;
    QWidget *m_others = nullptr;
    QPointer<QWidget> m_othersContent;
    std::vector<ReadingColumn> m_shownColumns;
    bool m_shownReadOnly = false;
    int m_shownAssets = -1;
    int m_listener = -1;
    // Set while this input writes the field: the cells already show what was written.
    bool m_writing = false;
};

} // namespace custom_fields
