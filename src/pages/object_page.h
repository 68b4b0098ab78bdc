#pragma once

// The screen of one object record: it owns the record's controller for its whole life, shows
// the record form through the scaffold (plain, or in tabs when the record has more than its
// general tab), keeps its tabs in step with the record and the current object, provides one
// multiple selection to the views below it, and decides on a desktop-tab close what becomes
// of unsaved edits.

#include "pages/object_page_dependencies.h"
#include "pages/tab_set.h"

#include "shell/models/page_navigation_controller.h"
#include "widgets/observable_values.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace form {
class SaveRecordButton;
}

class QTabWidget;
class QVBoxLayout;

namespace lists {
class MultipleSelectionController;
}

namespace pages {

class ObjectViewBuilder;
class PageUiContext;

// One tab the opener gives; when any are given they are the page's only tabs.
struct ObjectTabBuilderData {
    std::string id;
    std::string title;
    std::function<QWidget *(QWidget *parent)> icon;
    std::function<QWidget *(QWidget *parent)> content;
};

struct ObjectPageArguments {
    meta::RecordKey recordKey;
    std::optional<std::string> view;
    meta::MessagePtr initialSource;
    bool isNewAction = false;
    bool shouldSendEmailWhenActionIsCreatedFromNewDefect = false;
    // Shown instead of the object title.
    std::optional<QString> breadcrumbTitle;
    std::vector<std::string> filteredFormFieldsMap;
    meta::MessagePtr formConfig;
    bool isPreviewDialog = false;
    bool showInDialog = false;
    std::function<void(PageRecordController &)> onSubmit;
    std::optional<bool> reOpenPageOnUpdate;
    std::vector<ObjectTabBuilderData> objectTabBuilderData;
    bool isVerticalTab = false;
};

class ObjectPage final : public QWidget, public shell::TabClosedPage {
    Q_OBJECT
public:
    explicit ObjectPage(ObjectPageArguments arguments, QWidget *parent = nullptr);
    ~ObjectPage() override;

    const ObjectPageArguments &arguments() const { return m_arguments; }
    PageRecordController &controller() { return *m_controller; }
    // Flipped by the page navigation when the close button of the page's desktop tab is
    // clicked; the page then runs its leave procedure.
    widgets::ObservableFlag &tabCloseRequest() { return m_tabCloseRequest; }
    // The desktop tab's close button: flips `tabCloseRequest`.
    void invertTabClosed() override { m_tabCloseRequest.set(!m_tabCloseRequest.value()); }
    // The record's unsaved field changes.
    bool hasUnsavedChanges() const override;
    lists::MultipleSelectionController &selection() { return *m_selection; }

    const std::vector<TabEntry> &tabs() const { return m_tabs; }
    // The tab view; null while the page shows the plain scaffold.
    QTabWidget *tabWidget() const { return m_tabWidget; }
    QWidget *titleWidget() const { return m_title; }
    // The task drawer beside the content; null when the page has none.
    QWidget *sidePanel() const { return m_sidePanel; }
    // The save control in the page's bar; null on a preview.
    form::SaveRecordButton *saveControl() const { return m_saveControl; }
    // The scaffold's bar margin (zero for resources).
    int appBarMargin() const;

    bool isNewAction() const { return m_isNewAction; }
    void clearIsNewAction() { m_isNewAction = false; }

    // True when the page may go; false when a question took over (the page closes itself when
    // an answer lets it go). Does nothing while a save started here runs.
    QCoro::Task<bool> onWillPop();
    bool saving() const { return m_saving; }

    // Assembles the tab list again and redraws.
    void rebuild();
    // The page's object view builder; null while a fixed tab list replaces it.
    ObjectViewBuilder *viewBuilder() const { return m_viewBuilder.get(); }

private:
    TabSetInputs tabInputs() const;
    // Tabs of one key keep their page across assemblies.
    std::string contentKey(const TabEntry &entry) const;
    QWidget *buildForm(const std::optional<std::string> &tabId, QWidget *parent);
    QWidget *buildTabContent(const TabEntry &entry, QWidget *parent);
    QWidget *buildTabLabel(const TabEntry &entry);
    void showTabs();
    void followCurrentObject();
    void onControllerChanged();
    void onTabCloseRequested();
    QCoro::Task<void> handleChanges(bool listed);
    void close();
    QCoro::Task<void> runEmailOffers();
    // Saves the record, then `onSubmit` when it was saved; the page stays open. None when a
    // save runs already or the page went meanwhile.
    QCoro::Task<std::optional<SaveOutcome>> save();
    // The save control's save.
    QCoro::Task<void> saveFromBar();

    ObjectPageArguments m_arguments;
    bool m_isNewAction;
    widgets::ObservableFlag m_tabCloseRequest;
    std::unique_ptr<lists::MultipleSelectionController> m_selection;
    PageUiContext *m_uiContext = nullptr;
    std::unique_ptr<PageRecordController> m_controller;
    std::unique_ptr<ObjectViewBuilder> m_viewBuilder;
    int m_controllerSubscription = 0;
    std::vector<BuiltTab> m_builderTabs;
    std::vector<TabEntry> m_tabs;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_bar = nullptr;
    QWidget *m_title = nullptr;
    QWidget *m_body = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    QWidget *m_sidePanel = nullptr;
    form::SaveRecordButton *m_saveControl = nullptr;
    std::map<std::string, QPointer<QWidget>> m_tabPages;
    bool m_saving = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace pages
