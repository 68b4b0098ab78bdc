#include "pages/object_page.h"

#include "pages/deferred_tab_page.h"
#include "pages/initial_source.h"
#include "pages/object_titles.h"
#include "pages/object_view_builder.h"
#include "pages/page_record_controller.h"
#include "pages/tab_icons.h"

#include "form/page_selection.h"
#include "form/record_form.h"
#include "form/record_scaffold.h"
#include "form/record_will_pop.h"
#include "record/object_summary.h"
#include "record/saved_objects.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include "form/save_record_button.h"

#include "api/session/version_gates.h"
#include "api/signin/session_roles.h"
#include "lists/list_page_markers.h"
#include "lists/multiple_selection_controller.h"
#include "lists/multiple_selection_source.h"
#include "meta/metadata/form_meta_data.h"
#include "meta/metadata/miravolt_form_meta.h"
#include "meta/metadata/object_type_names.h"
#include "meta/settings/settings_store.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "meta/runtime/provider_boundary.h"
#include "meta/settings/system_preference.h"
#include "record/current_object.h"
#include "record/object_record_service.h"
#include "record/object_state.h"
#include "shell/start_up.h"
#include "store/record_store.h"
#include "widgets/appbars/app_bar_hooks.h"
#include "widgets/dialogs/unsaved_changes.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/scaffold/progress_tracker.h"
#include "record/record_model.h"

#include "widgets/tabs/tab_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pages {

namespace {

lists::ObjectPageMarker objectPageMarker;

// How many rows of a closed page's form go in one turn (forty take a few milliseconds).
constexpr int formRowsPerTurn = 40;

bool isResource(const meta::RecordKey &key)
{
    return key.objectKey().objecttype() == miravolt_api::ObjectType_Resource;
}

std::vector<std::string> lockStatuses(const meta::RecordStatePtr &state)
{
    std::vector<std::string> statuses;
    if (state)
        if (const std::shared_ptr<const miravolt_api::Lock> lock = state->lock())
            statuses.assign(lock->status().begin(), lock->status().end());
    return statuses;
}

bool hasChanges(const meta::RecordStatePtr &state)
{
    return state && !state->objectRecord().changes().empty();
}

std::string topItemName(const meta::FormMetaData &top)
{
    if (const auto *list = dynamic_cast<const meta::FieldListData *>(&top))
        return list->name;
    if (const auto *groups = dynamic_cast<const meta::GroupListData *>(&top))
        return groups->name;
    if (const auto *subgroups = dynamic_cast<const meta::SubGroupListData *>(&top))
        return subgroups->name;
    return {};
}

// The session's asset valuation permission; none without an API session.
miravolt_api::Permission sessionValuationPermission()
{
    const std::optional<meta::FieldSessionInfo> session = meta::currentFieldSession();
    return session ? session->assetValuationPermission : miravolt_api::Permission_NotSet;
}

// The page's selection as the record frame and the task drawer read it: the frame passes on
// the object type the selected tab lists.
class ObjectPageSelection final : public form::PageSelection {
public:
    explicit ObjectPageSelection(lists::MultipleSelectionController *selection) : m_selection(selection), m_source(selection)
    {
        connect(selection, &lists::MultipleSelectionController::changed, this, [this] { Q_EMIT selectionChanged(); });
    }

    miravolt_api::ObjectType initializeObjectType() const override { return m_selection->initializeObjectType(); }
    std::string stringContainingSelectedObjectIDs() const override
    {
        return m_selection->stringContainingSelectedObjectIDs();
    }
    miravolt_api::ObjectType currentPageObjectType() const override { return m_selection->currentPageObjectType(); }
    bool hasSelectedKeys() const override { return !m_selection->selectedObjectKeys().empty(); }
    std::optional<miravolt_api::Filter> currentFilter() const override { return m_selection->filter(); }
    void setCurrentPageObjectType(miravolt_api::ObjectType type) override
    {
        m_selection->setCurrentPageObjectType(type);
        Q_EMIT currentPageObjectTypeChanged();
    }
    // The keys ticked in the related-objects tab shown, which the tab's commands act on; after
    // such a command the ticks go and the tab's list reloads.
    std::vector<miravolt_api::ObjectKey> selectedObjectKeys() const override { return m_source.selectedObjectKeys(); }
    void clearSelection() override { m_source.clearSelection(); }
    void refreshList() override { m_source.refreshList(); }

private:
    lists::MultipleSelectionController *m_selection;
    lists::MultipleSelectionSource m_source;
};

} // namespace

ObjectPage::ObjectPage(ObjectPageArguments arguments, QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments)), m_isNewAction(m_arguments.isNewAction),
      m_selection(std::make_unique<lists::MultipleSelectionController>())
{
    setObjectName(QStringLiteral("objectPage"));
    widgets::markObjectPage(this);
    meta::provide(this, &objectPageMarker);
    meta::provide(this, m_selection.get());
    m_pageSelection = std::make_unique<ObjectPageSelection>(m_selection.get());
    meta::provide<form::PageSelection>(this, m_pageSelection.get());
    meta::provide<record::SelectionSource>(this, m_pageSelection.get());

    connect(&m_tabCloseRequest, &widgets::ObservableFlag::changed, this, &ObjectPage::onTabCloseRequested);

    const meta::MessagePtr given = m_arguments.initialSource;
    InitialSourceLoader initialSource = [given](meta::RecordKey key) -> QCoro::Task<meta::MessagePtr> {
        const meta::RecordStatePtr active = store::recordStore().get(key);
        co_return initialSourceFor(key, active, given);
    };
    QPointer<ObjectPage> self(this);
    const auto onCleared = [self] {
        if (self)
            ObjectPageDependencies::current().closePage(self);
    };
    m_uiContext = new PageUiContext(this);
    m_controller = ObjectPageDependencies::current().makeController(m_uiContext, m_arguments.recordKey,
                                                                    std::move(initialSource), onCleared);

    // The record frame holds the controller; one the page owns alone is lent to it (the page's
    // views go before the controller).
    if (auto *adapter = dynamic_cast<RecordControllerAdapter *>(m_controller.get()))
        m_sharedController = adapter->recordController();
    else
        m_sharedController = std::shared_ptr<meta::RecordController>(std::shared_ptr<void>(), m_controller.get());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *content = new QWidget;
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    // The content stands inside the status view of the record model's progress.
    meta::ProgressTrackerModel *progress = nullptr;
    if (m_sharedController) {
        if (auto *model = dynamic_cast<record::RecordModel *>(m_sharedController->model()))
            progress = &model->progressModel();
    }
    row->addWidget(new widgets::ProgressTracker(
                       progress,
                       [content](QWidget *parent) {
                           content->setParent(parent);
                           return content;
                       },
                       {}, this),
                   1);

    if (!m_arguments.isPreviewDialog && !m_arguments.showInDialog && !isResource(m_arguments.recordKey)) {
        m_sidePanel = ObjectPageDependencies::current().taskDrawer(*m_controller, this);
        m_sidePanel->setObjectName(QStringLiteral("recordTaskDrawer"));
        row->addWidget(m_sidePanel);
    }

    if (!ObjectPageDependencies::current().builderTabs) {
        BuildView buildView = [](PageRecordController &, std::string id, std::string title, ViewBuilder icon,
                                 ViewBuilder content) {
            BuiltTab tab;
            tab.id = std::move(id);
            tab.title = std::move(title);
            tab.icon = std::move(icon);
            tab.content = std::move(content);
            return tab;
        };
        m_viewBuilder =
            std::make_unique<ObjectViewBuilder>(std::move(buildView), m_arguments.isPreviewDialog, *m_controller);
        connect(m_viewBuilder.get(), &ObjectViewBuilder::changed, this, &ObjectPage::rebuild);
        m_viewBuilder->build();
    }

    rebuild();
    m_controllerSubscription = m_controller->subscribe([self] {
        if (self)
            self->onControllerChanged();
    });
    connect(&record::currentObjectPage(), &record::CurrentObject::changed, this, &ObjectPage::followCurrentObject);
    // A saved record may have a new name: the page's desktop tab takes it once the record is
    // loaded again.
    connect(&record::savedObjects(), &record::SavedObjects::saved, this, [this](const miravolt_api::ObjectKey &key) {
        if (!m_controller->disposed() && google::protobuf::util::MessageDifferencer::Equals(key, m_controller->objectKey()))
            m_retitleTab = true;
    });
    meta::afterFrame(this, [this] { shell::runDetached(runEmailOffers()); });
    connect(m_selection.get(), &lists::MultipleSelectionController::changed, this, [this] {
        for (const TabEntry &tab : m_tabs)
            if (tab.content == TabContent::Valuation)
                rebuild();
    });
}

ObjectPage::~ObjectPage()
{
    *m_alive = false;
    // The views below read the controller; they go before it.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    disconnect(&m_tabCloseRequest, nullptr, this, nullptr);
    m_viewBuilder.reset();
    if (!m_takingApart)
        m_controller->unsubscribe(m_controllerSubscription);
    m_controller->dispose();
}

QWidget *ObjectPage::nextPartToTakeApart()
{
    if (!m_takingApart) {
        m_takingApart = true;
        // The closed page follows neither its record nor anything else while it goes; its
        // views below still read the controller until they have gone, the controller goes last.
        m_controller->unsubscribe(m_controllerSubscription);
        disconnect(&record::currentObjectPage(), nullptr, this, nullptr);
        disconnect(&record::savedObjects(), nullptr, this, nullptr);
        disconnect(&m_tabCloseRequest, nullptr, this, nullptr);
        disconnect(m_selection.get(), nullptr, this, nullptr);
        if (m_viewBuilder)
            disconnect(m_viewBuilder.get(), nullptr, this, nullptr);
        // Nor does its frame: a record unloaded while the parts go (a deleted object's, which
        // the store drops) would build the whole frame again in one turn.
        for (form::RecordScaffold *scaffold : findChildren<form::RecordScaffold *>())
            scaffold->stopFollowing();
        for (const auto &[key, page] : m_tabPages)
            m_partsLeft.push_back(page);
        m_partsLeft.push_back(m_sidePanel);
        m_partsLeft.push_back(m_frame);
        m_sidePanel = nullptr;
    }
    while (!m_partsLeft.empty()) {
        QPointer<QWidget> part = m_partsLeft.front();
        if (!part) {
            m_partsLeft.erase(m_partsLeft.begin());
            continue;
        }
        // A form in the part gives up its rows a slice a turn before the part goes: a form's
        // hundreds of rows destroyed with it took a turn of their own over 30 ms. The slice
        // goes now; a stand-in, gone on the next turn, stands for it.
        QList<form::RecordForm *> forms = part->findChildren<form::RecordForm *>();
        if (auto *form = qobject_cast<form::RecordForm *>(part.data()))
            forms.append(form);
        for (form::RecordForm *form : forms)
            if (form->takeApartNextRows(formRowsPerTurn))
                return new QWidget(this);
        m_partsLeft.erase(m_partsLeft.begin());
        return part;
    }
    return nullptr;
}

int ObjectPage::appBarMargin() const
{
    return isResource(m_arguments.recordKey) ? 0 : 8;
}

TabSetInputs ObjectPage::tabInputs() const
{
    TabSetInputs inputs;
    const meta::RecordKey &key = m_arguments.recordKey;
    inputs.type = key.objectKey().objecttype();
    inputs.apiAtLeast = [](std::string_view version) { return api::equalOrNewerThanApiVersion(version); };
    try {
        const meta::MiravoltFormMeta &form = record::ObjectRecordService::formMetadata(inputs.type);
        inputs.primaryId = form.formId();
        inputs.primaryTitle = topItemName(form.top());
    } catch (const std::exception &) {
        inputs.primaryId = meta::objectTypeName(inputs.type, {.snakeCase = true});
        inputs.primaryTitle = meta::objectTypeName(inputs.type);
    }
    inputs.previewDialog = m_arguments.isPreviewDialog;
    const meta::RecordStatePtr state = m_controller->currentState();
    if (state)
        inputs.record = tabRecordValues(state->objectRecord(), lockStatuses(state));
    inputs.showCompletionDetailsTab = meta::getSetting(&meta::SystemPreference::showCompletionDetailsTab).value_or(false);
    inputs.applicationAdmin = api::isApplicationAdmin();
    inputs.sessionValuationPermission = sessionValuationPermission();
    if (m_arguments.formConfig) {
        if (const std::optional<std::vector<std::string>> excluded = excludedTabsOf(*m_arguments.formConfig)) {
            inputs.hasPreviewFormConfig = true;
            inputs.previewExcludedTabs = *excluded;
        }
    }
    for (const BuiltTab &tab : m_builderTabs)
        inputs.builderTabs.push_back({tab.id, tab.title});
    for (const ObjectTabBuilderData &tab : m_arguments.objectTabBuilderData)
        inputs.openerTabs.push_back({tab.id, tab.title});
    return inputs;
}

QWidget *ObjectPage::buildForm(const std::optional<std::string> &tabId, QWidget *parent)
{
    RecordFormArguments arguments;
    arguments.tabId = tabId;
    arguments.isPreviewDialog = m_arguments.isPreviewDialog;
    arguments.formConfig = m_arguments.formConfig;
    arguments.filteredFormFieldsMap = m_arguments.filteredFormFieldsMap;
    arguments.sharedFieldFilter = m_arguments.sharedFieldFilter;
    QPointer<ObjectPage> self(this);
    // The form asks from inside itself; the tabs are assembled once it has returned.
    arguments.requestRebuild = [self] {
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    self->rebuild();
            },
            Qt::QueuedConnection);
    };
    QWidget *form = ObjectPageDependencies::current().recordForm(*m_controller, arguments, parent);
    form->setProperty("tabId", QString::fromStdString(tabId.value_or(std::string())));
    return form;
}

QWidget *ObjectPage::buildTabContent(const TabEntry &entry, QWidget *parent)
{
    switch (entry.content) {
    case TabContent::PrimaryForm:
        return buildForm(std::nullopt, parent);
    case TabContent::FormTab:
        return buildForm(entry.formTabId, parent);
    case TabContent::Valuation:
        if (m_selection->openInNewMode())
            return ObjectPageDependencies::current().valuationTransactions(*m_controller, parent);
        return buildForm(entry.formTabId, parent);
    case TabContent::Builder:
        return m_builderTabs.at(static_cast<std::size_t>(entry.sourceIndex)).content(parent);
    case TabContent::Opener:
        return m_arguments.objectTabBuilderData.at(static_cast<std::size_t>(entry.sourceIndex)).content(parent);
    }
    return new QWidget(parent);
}

DeferredTabPage::Builder ObjectPage::formTabBuilder(const TabEntry &entry)
{
    // The form is named now: the tabs may have been assembled again by the time it shows.
    QPointer<ObjectPage> self(this);
    std::optional<std::string> formTabId;
    if (entry.content != TabContent::PrimaryForm)
        formTabId = entry.formTabId;
    return [self, formTabId](QWidget *parent) -> QWidget * {
        return self ? self->buildForm(formTabId, parent) : new QWidget(parent);
    };
}

std::string ObjectPage::contentKey(const TabEntry &entry) const
{
    // The valuation tab's content changes with the expanded mode, so its page is made anew.
    const bool list = entry.content == TabContent::Valuation && m_selection->openInNewMode();
    if (entry.content == TabContent::Builder)
        return entry.id + "#" + std::to_string(m_builderTabs.at(static_cast<std::size_t>(entry.sourceIndex)).version);
    return entry.id + (list ? "#list" : "");
}

void ObjectPage::rebuild()
{
    if (m_takingApart)
        return;
    // The keys of the tabs as they were assembled: read now, a key that follows the expanded
    // mode would already name the new content.
    const std::vector<std::string> before = m_assembledKeys;
    if (const auto &fixed = ObjectPageDependencies::current().builderTabs)
        m_builderTabs = fixed(*m_controller);
    else if (m_viewBuilder)
        m_builderTabs = m_viewBuilder->tabs();
    std::vector<TabEntry> next = assembleTabs(tabInputs());
    std::vector<std::string> after;
    for (const TabEntry &tab : next)
        after.push_back(contentKey(tab));
    const bool firstBuild = !m_frame;
    m_tabs = std::move(next);
    m_assembledKeys = after;
    if (!firstBuild && before == after)
        return;
    showTabs();
}

form::RecordScaffold *ObjectPage::makeScaffold(QWidget *parent, std::optional<std::vector<widgets::TabPage>> tabs,
                                              widgets::TabController *tabController)
{
    QPointer<ObjectPage> self(this);
    form::RecordScaffoldOptions options;
    options.title = [self](QWidget *parent) -> QWidget * {
        if (!self)
            return new QWidget(parent);
        QWidget *title = nullptr;
        if (self->m_arguments.titleView)
            title = self->m_arguments.titleView(parent);
        else if (self->m_arguments.breadcrumbTitle)
            title = new QLabel(*self->m_arguments.breadcrumbTitle, parent);
        else
            title = new ObjectTitle(*self->m_controller, self->m_arguments.showInDialog, parent);
        title->setObjectName(QStringLiteral("objectPageTitle"));
        // The bar's text colour (dark on the workstation's light bar); a dialog's title is white.
        if (!self->m_arguments.showInDialog) {
            QPalette palette = title->palette();
            palette.setColor(QPalette::WindowText, widgets::MiravoltTheme::of(self).newAppbarTextColor());
            title->setPalette(palette);
        }
        return title;
    };
    if (!tabs) {
        options.content = [self](QWidget *parent) -> QWidget * {
            return self ? self->buildForm(std::nullopt, parent) : new QWidget(parent);
        };
    }
    options.tabs = std::move(tabs);
    options.tabController = tabController;
    options.isVerticalTab = m_arguments.isVerticalTab;
    if (!m_arguments.isPreviewDialog) {
        options.save = [self](std::shared_ptr<meta::RecordController>) {
            if (self)
                shell::runDetached(self->saveFromBar());
        };
    }
    // A resource has no object link.
    options.hideObjectLink = isResource(m_arguments.recordKey);
    options.isPreviewDialog = m_arguments.isPreviewDialog;
    options.showInDialog = m_arguments.showInDialog;
    options.appBarMargin = appBarMargin();
    auto *scaffold = new form::RecordScaffold(m_sharedController, std::move(options), parent);
    m_scaffold = scaffold;
    return scaffold;
}

widgets::TabPage ObjectPage::tabPageOf(const TabEntry &entry)
{
    widgets::TabPage page;
    page.id = QString::fromStdString(entry.id);
    page.title = QString::fromStdString(entry.title);
    const QString title = page.title;
    QPointer<ObjectPage> self(this);
    page.titleWidget = [self, title](QWidget *parent) -> QWidget * {
        if (!self)
            return new QWidget(parent);
        auto *label = new FormTitle(title, *self->m_controller, parent);
        label->setToolTip(title);
        return label;
    };
    ViewBuilder icon;
    if (entry.content == TabContent::Builder)
        icon = m_builderTabs.at(static_cast<std::size_t>(entry.sourceIndex)).icon;
    else if (entry.content == TabContent::Opener)
        icon = m_arguments.objectTabBuilderData.at(static_cast<std::size_t>(entry.sourceIndex)).icon;
    else
        icon = fixedTabIcon(entry.icon);
    if (icon) {
        // The icon shows the title as its tooltip.
        page.icon = [icon, title](QWidget *parent) -> QWidget * {
            QWidget *made = icon(parent);
            if (made)
                made->setToolTip(title);
            return made;
        };
    }
    const std::string key = contentKey(entry);
    page.contentBuilder = [self, entry, key](QWidget *parent) -> QWidget * {
        return self ? self->tabPageFor(entry, key, parent) : new QWidget(parent);
    };
    return page;
}

QWidget *ObjectPage::tabPageFor(const TabEntry &entry, const std::string &key, QWidget *parent)
{
    if (auto found = m_tabPages.find(key); found != m_tabPages.end() && found->second) {
        QWidget *kept = found->second;
        if (kept->parentWidget() != parent)
            kept->setParent(parent);
        return kept;
    }
    // A form tab (the valuation, the inspection) is built when it is first shown, unless the
    // tab view shows it first. Every other tab is built now: a list in a tab offers its section
    // in the task drawer whichever tab shows.
    const bool form = entry.content == TabContent::FormTab ||
                      (entry.content == TabContent::Valuation && !m_selection->openInNewMode());
    QWidget *page = nullptr;
    if (!form || key == m_firstShownKey) {
        page = buildTabContent(entry, parent);
    } else {
        page = new DeferredTabPage(formTabBuilder(entry), parent);
    }
    m_tabPages[key] = page;
    return page;
}

void ObjectPage::replaceFrame(QWidget *frame)
{
    QWidget *old = m_frame.data();
    m_frame = frame;
    m_contentLayout->addWidget(frame, 1);
    if (!old)
        return;
    // Pages of tabs that stay and that the new frame has not taken yet are kept alive with their
    // state, out of the frame that goes.
    for (auto &[key, page] : m_tabPages)
        if (page && old->isAncestorOf(page)) {
            page->hide();
            page->setParent(this);
        }
    delete old;
}

void ObjectPage::showTabs()
{
    const bool wasTabs = m_tabController != nullptr;
    if (m_tabs.size() <= 1) {
        if (m_frame && !wasTabs)
            return;
        // The tab pages go with the tab view.
        m_tabPages.clear();
        m_shownTabIds.clear();
        QWidget *place = m_contentLayout->parentWidget();
        QWidget *scaffold = nullptr;
        {
            const meta::ProviderBoundary outOfThePage(place);
            scaffold = makeScaffold(place, std::nullopt, nullptr);
        }
        replaceFrame(scaffold);
        return;
    }
    std::string currentId;
    if (wasTabs) {
        const auto index = static_cast<std::size_t>(std::max(m_tabController->index(), 0));
        if (index < m_shownTabIds.size())
            currentId = m_shownTabIds[index];
    }
    // Pages of tabs that stay are kept alive with their state, the others go with the tab view.
    // The new tab view is made before the old one goes: a kept page moves straight into its new
    // place (a widget moved to another parent is polished again under the style sheet with all
    // in it). The view is made in its place, but its content must not find the page's providers
    // while it is being built: the search for them stops at the place meanwhile.
    std::map<std::string, QPointer<QWidget>> kept;
    for (const TabEntry &entry : m_tabs) {
        const std::string key = contentKey(entry);
        if (auto found = m_tabPages.find(key); found != m_tabPages.end() && found->second)
            kept[key] = found->second;
    }
    m_tabPages = std::move(kept);

    std::vector<std::string> ids;
    std::vector<widgets::TabPage> pages;
    for (const TabEntry &entry : m_tabs) {
        ids.push_back(entry.id);
        pages.push_back(tabPageOf(entry));
    }
    int index = -1;
    if (wasTabs) {
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == currentId)
                index = static_cast<int>(i);
    } else {
        const record::CurrentObject &tracker = record::currentObjectPage();
        const CurrentObjectKeys keys{tracker.current(),
                                     tracker.lastByType(m_arguments.recordKey.objectKey().objecttype())};
        index = selectedTabIndex(keys, m_arguments.view, ids).value_or(-1);
    }
    m_firstShownKey = contentKey(m_tabs[std::size_t(std::clamp(index, 0, int(m_tabs.size()) - 1))]);
    // A tab view that shows already takes the new set in place: its kept pages stay where they
    // are, and only the new ones move in, made out of the page as a new view's are.
    if (QWidget *stack = wasTabs && m_scaffold ? m_scaffold->tabStack() : nullptr) {
        auto *nursery = new QWidget;
        std::vector<QWidget *> contents;
        for (const TabEntry &entry : m_tabs) {
            const std::string key = contentKey(entry);
            const auto found = m_tabPages.find(key);
            if (found != m_tabPages.end() && found->second && found->second->parentWidget() == stack)
                contents.push_back(found->second);
            else
                contents.push_back(tabPageFor(entry, key, nursery));
        }
        const bool replaced = m_scaffold->replaceTabs(pages, contents, index);
        delete nursery;
        if (replaced) {
            m_shownTabIds = std::move(ids);
            return;
        }
    }
    QPointer<ObjectPage> self(this);
    QWidget *place = m_contentLayout->parentWidget();
    std::optional<meta::ProviderBoundary> outOfThePage(std::in_place, place);
    auto *holder = new widgets::WithTabController(
        static_cast<int>(pages.size()), index,
        [self, pages](QWidget *parent, widgets::TabController *controller) -> QWidget * {
            if (!self)
                return new QWidget(parent);
            self->m_tabController = controller;
            // A tab's page is built as its tab becomes current, shown or not.
            QObject::connect(controller, &widgets::TabController::changed, self, [self] {
                if (self && self->m_tabController && self->m_scaffold)
                    if (auto *stack = qobject_cast<QStackedWidget *>(self->m_scaffold->tabStack()))
                        if (auto *deferred = dynamic_cast<DeferredTabPage *>(stack->widget(self->m_tabController->index())))
                            deferred->build();
            });
            return self->makeScaffold(parent, pages, controller);
        },
        place);
    outOfThePage.reset();
    holder->setObjectName(QStringLiteral("objectPageTabs"));
    m_shownTabIds = std::move(ids);
    replaceFrame(holder);
}

void ObjectPage::followCurrentObject()
{
    if (!m_tabController)
        return;
    const record::CurrentObject &tracker = record::currentObjectPage();
    const CurrentObjectKeys keys{tracker.current(), tracker.lastByType(m_arguments.recordKey.objectKey().objecttype())};
    if (const std::optional<int> index = selectedTabIndex(keys, m_arguments.view, m_shownTabIds))
        m_tabController->setIndex(*index);
}

QWidget *ObjectPage::tabContent(int index) const
{
    if (!m_tabController || !m_scaffold)
        return nullptr;
    auto *stack = m_scaffold->findChild<QStackedWidget *>(QStringLiteral("TabContents"));
    QWidget *content = stack ? stack->widget(index) : nullptr;
    if (auto *deferred = dynamic_cast<DeferredTabPage *>(content))
        return deferred->content();
    return content;
}

QWidget *ObjectPage::titleWidget() const
{
    return m_scaffold ? m_scaffold->findChild<QWidget *>(QStringLiteral("objectPageTitle")) : nullptr;
}

form::SaveRecordButton *ObjectPage::saveControl() const
{
    if (!m_scaffold)
        return nullptr;
    for (auto *choice : m_scaffold->findChildren<form::SaveOrOpenDrawerButton *>())
        if (choice->saveButton())
            return choice->saveButton();
    return nullptr;
}

void ObjectPage::onControllerChanged()
{
    if (!m_controller->loaded())
        return;
    const meta::RecordStatePtr state = m_controller->currentState();
    if (!state || state->op())
        return;
    if (const record::ObjectRecordState::Ptr object = record::ObjectRecordState::cast(state); object && object->dirtyChanges())
        return;
    if (m_retitleTab)
        retitleTab(*state);
    if (m_viewBuilder)
        m_viewBuilder->build();
    rebuild();
}

void ObjectPage::retitleTab(const meta::RecordState &state)
{
    m_retitleTab = false;
    // A page shown under another page's title (a view of the settings) leaves that page's tab
    // as it is.
    if (m_arguments.titleView || m_arguments.breadcrumbTitle)
        return;
    auto *tabs = meta::find<shell::PageNavigationController>(this);
    const int index = tabs ? tabs->indexOfPage(this) : -1;
    if (index < 0 || state.kind() != meta::RecordState::Kind::Object)
        return;
    const std::optional<record::ObjectSummary> summary = record::ObjectSummary::fromRecordState(state.objectRecord());
    if (!summary || summary->title.empty())
        return;
    const QString title = QString::fromStdString(summary->title);
    if (tabs->openTabs()[std::size_t(index)].title != title)
        tabs->updateTabTitle(index, title, QString());
}

void ObjectPage::onTabCloseRequested()
{
    shell::runDetached([](QPointer<ObjectPage> page) -> QCoro::Task<void> {
        if (page)
            co_await page->onWillPop();
    }(QPointer<ObjectPage>(this)));
}

bool ObjectPage::hasUnsavedChanges() const
{
    return !m_controller->disposed() && hasChanges(m_controller->currentState());
}

QCoro::Task<std::optional<SaveOutcome>> ObjectPage::save()
{
    if (m_saving)
        co_return std::nullopt;
    QPointer<ObjectPage> self(this);
    m_saving = true;
    const auto submit = ObjectPageDependencies::current().submit;
    const SaveOutcome outcome = co_await submit(this, *m_controller, m_arguments.reOpenPageOnUpdate);
    if (!self)
        co_return std::nullopt;
    m_saving = false;
    if (outcome.saved && m_arguments.onSubmit)
        m_arguments.onSubmit(*m_controller);
    co_return outcome;
}

QCoro::Task<void> ObjectPage::saveFromBar()
{
    QCoro::Task<std::optional<SaveOutcome>> saving = save();
    co_await std::move(saving);
}

QCoro::Task<void> ObjectPage::runEmailOffers()
{
    QPointer<ObjectPage> self(this);
    const auto forNewAction = ObjectPageDependencies::current().offerEmailForNewAction;
    co_await forNewAction(this, *m_controller, m_isNewAction);
    if (!self || m_controller->disposed())
        co_return;
    const auto fromNewDefect = ObjectPageDependencies::current().offerEmailForActionFromNewDefect;
    co_await fromNewDefect(this, *m_controller, m_arguments.shouldSendEmailWhenActionIsCreatedFromNewDefect);
}

void ObjectPage::close()
{
    // The page's rules have settled the record: the form's own guards must not ask again.
    for (form::RecordWillPop *guard : findChildren<form::RecordWillPop *>())
        guard->markClosing();
    ObjectPageDependencies::current().closePage(this);
}

QCoro::Task<bool> ObjectPage::onWillPop()
{
    if (m_controller->disposed())
        co_return true;
    if (m_saving)
        co_return false;
    const meta::RecordStatePtr state = m_controller->currentState();
    const meta::RecordKey key = state ? state->recordKey() : m_arguments.recordKey;
    LeaveInputs inputs;
    inputs.type = key.objectKey().objecttype();
    inputs.hasChanges = hasChanges(state);
    inputs.newKey = key.objectKey().has_timestampvalue();
    inputs.offline = ObjectPageDependencies::current().offline();
    inputs.loaded = m_controller->loaded();
    switch (decideLeave(inputs)) {
    case LeaveStep::Leave:
        co_return true;
    case LeaveStep::AskOffline: {
        const auto leave = ObjectPageDependencies::current().offlineLeave;
        co_await leave(this, *m_controller);
        co_return false;
    }
    case LeaveStep::Ask:
        co_await handleChanges(isListedLeaveType(inputs.type));
        co_return false;
    case LeaveStep::StoreQuietAndClose:
        if (state)
            store::setRecordState.dispatch(quietLeaveState(state));
        [[fallthrough]];
    case LeaveStep::Close:
        store::unloadRecordState.dispatch(key);
        close();
        co_return true;
    }
    co_return true;
}

QCoro::Task<void> ObjectPage::handleChanges(bool)
{
    QPointer<ObjectPage> self(this);
    const meta::RecordStatePtr state = m_controller->currentState();
    if (!state)
        co_return;
    const miravolt_api::ObjectType type = m_arguments.recordKey.objectKey().objecttype();
    const auto ask = ObjectPageDependencies::current().ask;
    const LeaveQuestion question = leaveQuestionFor(type);
    const std::optional<LeaveAnswer> answer = co_await ask(this, question);
    if (!self || !answer || *answer == LeaveAnswer::Cancel)
        co_return;
    const meta::RecordKey key = state->recordKey();
    switch (*answer) {
    case LeaveAnswer::Cancel:
        co_return;
    case LeaveAnswer::Ok:
        close();
        co_return;
    case LeaveAnswer::Discard:
    case LeaveAnswer::Stash:
        switch (storeActionFor(type, *answer)) {
        case LeaveStoreAction::StoreAndUnload: {
            const widgets::LeaveChoice choice =
                *answer == LeaveAnswer::Discard ? widgets::LeaveChoice::Discard : widgets::LeaveChoice::Stash;
            store::setRecordState.dispatch(widgets::stateForLeaveChoice(state, choice));
            store::unloadRecordState.dispatch(key);
            break;
        }
        case LeaveStoreAction::UnloadAndClear:
            store::unloadRecordState.dispatch(key);
            store::clearRecordState.dispatch(key);
            break;
        case LeaveStoreAction::None:
            break;
        }
        close();
        co_return;
    case LeaveAnswer::Save: {
        // The page stays open while the save runs: a failure keeps the edits on screen (the
        // save path has stashed the failed state); only a saved record lets the page go.
        QCoro::Task<std::optional<SaveOutcome>> saving = save();
        const std::optional<SaveOutcome> outcome = co_await std::move(saving);
        if (!self || !outcome || !outcome->saved || outcome->reopened)
            co_return;
        store::unloadRecordState.dispatch(key);
        close();
        co_return;
    }
    }
}

} // namespace pages

#include "moc_object_page.cpp"
