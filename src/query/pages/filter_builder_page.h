#pragma once

// The page on which one saved filter is created or edited: the app bar (the filter's name,
// save and cancel once something changed), the filter details and the criteria canvas (a
// user view filter) or the query filter editor (a query filter), and, once the page has a
// filter id, the task panel of the filter. The page shows the controller's load failure and
// closes when the controller asks.

#include "lists/list_page_markers.h"
#include "query/filter_editor_host.h"
#include "query/view_editor_controller.h"
#include "widgets/buttons/miravolt_tick.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace lists {
class MultipleSelectionController;
}

namespace query {

class FilterDetailsHeader;

class FilterBuilderPage final : public QWidget, public FilterEditorHost {
    Q_OBJECT

public:
    FilterBuilderPage(std::string viewContext, int filterId, std::string owner, miravolt_api::FilterType filterType,
                      QWidget *parent = nullptr);
    ~FilterBuilderPage() override;

    ViewEditorController *controller() const { return m_controller; }
    lists::MultipleSelectionController *selection() const { return m_selection.get(); }
    FilterDetailsHeader *header() const;
    // The criteria canvas or the query filter editor; null while loading or after a failure.
    QWidget *editor() const { return m_editor; }
    QWidget *tasksPanel() const { return m_tasks; }
    QLabel *title() const { return m_title; }
    // The save and cancel controls (null while nothing is changed).
    QWidget *saveControl() const { return m_save; }
    QWidget *cancelControl() const { return m_cancel; }
    QWidget *backButton() const { return m_back; }
    // The status message while loading or after a failure ("" otherwise).
    QString statusText() const;
    widgets::MiravoltTickStatus tickStatus() const { return m_tickStatus; }
    int currentFilterId() const { return m_currentFilterId; }

    // Saves the filter (the save control's tap).
    QCoro::Task<void> save();
    // Drops the edits: a new controller loads the filter again.
    void resetFilterChanges();

    // FilterEditorHost
    QCoro::Task<void> showLoadError(meta::FailurePtr failure) override;
    void closePage() override;

private:
    enum class BodyState { None, Loading, Failed, Content };

    void makeController();
    void onControllerChanged();
    void rebuildBody();
    void discardBody();
    void rebuildEditor();
    void rebuildControls();
    void rebuildTasks();
    void headerChanged();
    void setTickStatus(widgets::MiravoltTickStatus status);
    // This page's desktop tab gets `title` and, unless blank, `label`.
    void retitleOwnTab(const QString &title, const QString &label);
    // Closes this page's tab (or route) if it is still open and shown.
    void closeOwnTab(const QString &label);

    std::string m_viewContext;
    std::string m_owner;
    miravolt_api::FilterType m_filterType;
    int m_currentFilterId;
    widgets::MiravoltTickStatus m_tickStatus = widgets::MiravoltTickStatus::None;
    QPointer<ViewEditorController> m_controller;
    std::unique_ptr<lists::MultipleSelectionController> m_selection;
    lists::FilterBuilderPageMarker m_marker;
    BodyState m_bodyState = BodyState::None;
    bool m_shownEdited = false;
    bool m_bodyRebuildPending = false;
    // The controller's record set the page's selection was last given.
    int m_selectionRecordSetVersion = -1;
    bool m_closing = false;

    QHBoxLayout *m_row;
    QVBoxLayout *m_pageColumn;
    QHBoxLayout *m_appBar;
    QWidget *m_back = nullptr;
    QLabel *m_title;
    QPointer<QWidget> m_save;
    QPointer<QWidget> m_cancel;
    QPointer<QWidget> m_tasks;
    QPointer<QWidget> m_body;
    QVBoxLayout *m_bodyColumn = nullptr;
    QPointer<FilterDetailsHeader> m_header;
    QPointer<QWidget> m_editor;
    meta::Timer m_closeTimer;
};

} // namespace query
