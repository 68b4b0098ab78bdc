#pragma once

// The screen of one object record: it owns the record's controller for its whole life, shows
// the record form through the scaffold (plain, or in tabs when the record has more than its
// general tab), keeps its tabs in step with the record and the current object, provides one
// multiple selection to the views below it, and decides on a desktop-tab close what becomes
// of unsaved edits.

#include "pages/object_page_dependencies.h"
#include "pages/tab_set.h"

#include "shell/models/page_navigation_controller.h"
#include "form/record_scaffold.h"
#include "widgets/tabs/tab_bar.h"
#include "widgets/tabs/tab_controller.h"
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
class PageSelection;
class SaveRecordButton;
class SharedFieldFilter;
}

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
    // Makes the title view shown instead of the object title (before breadcrumbTitle).
    std::function<QWidget *(QWidget *parent)> titleView;
    std::vector<std::string> filteredFormFieldsMap;
    // A filter the opener changes while the page lives; the page's forms follow it (in place
    // of filteredFormFieldsMap).
    std::shared_ptr<form::SharedFieldFilter> sharedFieldFilter;
    meta::MessagePtr formConfig;
    bool isPreviewDialog = false;
    bool showInDialog = false;
    std::function<void(PageRecordController &)> onSubmit;
    std::optional<bool> reOpenPageOnUpdate;
    std::vector<ObjectTabBuilderData> objectTabBuilderData;
    bool isVerticalTab = false;
    // The resource the resource library's tabs show first.
    std::optional<miravolt_api::ObjectKey> resourceLibraryFor;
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
    // The page's leave procedure, awaited: onWillPop.
    QCoro::Task<bool> leaveByOwnRules() override { return onWillPop(); }
    // Once its tab has closed: its tab pages one by one, then the task drawer, then the frame.
    QWidget *nextPartToTakeApart() override;
    lists::MultipleSelectionController &selection() { return *m_selection; }

    const std::vector<TabEntry> &tabs() const { return m_tabs; }
    // The record frame showing the record (its tab view with two or more tabs).
    form::RecordScaffold *scaffold() const { return m_scaffold; }
    // The index of the frame's tabs; null while the page shows the plain frame.
    widgets::TabController *tabController() const { return m_tabController; }
    // The content of tab `index` once it has been built; null otherwise.
    QWidget *tabContent(int index) const;
    // The title in the frame's bar.
    QWidget *titleWidget() const;
    // The task drawer beside the content; null when the page has none.
    QWidget *sidePanel() const { return m_sidePanel; }
    // The frame's save control; null while the frame shows none (a preview, or nothing to
    // save outside a dialog).
    form::SaveRecordButton *saveControl() const;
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
    // What builds the form of the form tab `entry` when its tab is first shown.
    std::function<QWidget *(QWidget *parent)> formTabBuilder(const TabEntry &entry);
    // The content of a tab of the tab view: its kept page, else a new one.
    QWidget *tabPageFor(const TabEntry &entry, const std::string &key, QWidget *parent);
    widgets::TabPage tabPageOf(const TabEntry &entry);
    form::RecordScaffold *makeScaffold(QWidget *parent, std::optional<std::vector<widgets::TabPage>> tabs,
                                       widgets::TabController *tabController);
    void replaceFrame(QWidget *frame);
    void showTabs();
    void followCurrentObject();
    void onControllerChanged();
    // The page's desktop tab takes the record's name.
    void retitleTab(const meta::RecordState &state);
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
    // Set when the record was saved: its name may have changed.
    bool m_retitleTab = false;
    std::unique_ptr<lists::MultipleSelectionController> m_selection;
    PageUiContext *m_uiContext = nullptr;
    std::unique_ptr<PageRecordController> m_controller;
    std::unique_ptr<ObjectViewBuilder> m_viewBuilder;
    int m_controllerSubscription = 0;
    std::vector<BuiltTab> m_builderTabs;
    std::vector<TabEntry> m_tabs;
    // The controller as the record frame holds it (not owning for a controller the page
    // owns alone).
    std::shared_ptr<meta::RecordController> m_sharedController;
    std::unique_ptr<form::PageSelection> m_pageSelection;
    QVBoxLayout *m_contentLayout = nullptr;
    // The plain frame, or the tab controller holder around the frame's tab view.
    QPointer<QWidget> m_frame;
    QPointer<form::RecordScaffold> m_scaffold;
    QPointer<widgets::TabController> m_tabController;
    // The ids of the tabs the tab view shows.
    std::vector<std::string> m_shownTabIds;
    // The content keys of the tabs as last assembled (the valuation tab's depends on the mode).
    std::vector<std::string> m_assembledKeys;
    QWidget *m_sidePanel = nullptr;
    std::map<std::string, QPointer<QWidget>> m_tabPages;
    // The content key of the tab the tab view shows first as it is made: the one tab page
    // built at once.
    std::string m_firstShownKey;
    bool m_saving = false;
    // The tab has closed and the page is being taken apart: it follows nothing any more.
    bool m_takingApart = false;
    std::vector<QPointer<QWidget>> m_partsLeft;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace pages
