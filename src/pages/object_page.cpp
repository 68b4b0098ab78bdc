#include "pages/object_page.h"

#include "pages/initial_source.h"
#include "pages/object_titles.h"
#include "pages/object_view_builder.h"
#include "pages/page_record_controller.h"
#include "form/save_record_button.h"

#include "api/session/version_gates.h"
#include "api/signin/session_roles.h"
#include "lists/list_page_markers.h"
#include "lists/multiple_selection_controller.h"
#include "meta/metadata/form_meta_data.h"
#include "meta/metadata/miravolt_form_meta.h"
#include "meta/metadata/object_type_names.h"
#include "meta/settings/settings_store.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "meta/settings/system_preference.h"
#include "record/current_object.h"
#include "record/object_record_service.h"
#include "record/object_state.h"
#include "shell/start_up.h"
#include "store/record_store.h"
#include "widgets/appbars/app_bar_hooks.h"
#include "widgets/dialogs/unsaved_changes.h"
#include "widgets/notifications/notification_scope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pages {

namespace {

lists::ObjectPageMarker objectPageMarker;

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

} // namespace

ObjectPage::ObjectPage(ObjectPageArguments arguments, QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments)), m_isNewAction(m_arguments.isNewAction),
      m_selection(std::make_unique<lists::MultipleSelectionController>())
{
    setObjectName(QStringLiteral("objectPage"));
    widgets::markObjectPage(this);
    meta::provide(this, &objectPageMarker);
    meta::provide(this, m_selection.get());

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

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    // The record's notification scope, as the record scaffold has: a refused save and the
    // other errors of this record show their message here.
    widgets::NotificationScopeOptions scope;
    scope.builder = [content](QWidget *) { return content; };
    scope.showRecordErrors = true;
    if (auto *adapter = dynamic_cast<RecordControllerAdapter *>(m_controller.get()))
        scope.recordController = adapter->recordController().get();
    auto *scoped = new widgets::NotificationScope(std::move(scope), this);
    scoped->setObjectName(QStringLiteral("RecordScope"));
    row->addWidget(scoped, 1);

    // The scaffold's bar: the title, then the link button unless the record is a resource,
    // a financial tool or the e-mail merge editor.
    m_bar = new QWidget(content);
    m_bar->setObjectName(QStringLiteral("recordScaffoldBar"));
    auto *bar = new QHBoxLayout(m_bar);
    const int margin = appBarMargin();
    bar->setContentsMargins(margin, margin, margin, margin);
    if (m_arguments.breadcrumbTitle)
        m_title = new QLabel(*m_arguments.breadcrumbTitle, m_bar);
    else
        m_title = new ObjectTitle(*m_controller, m_arguments.showInDialog, m_bar);
    bar->addWidget(m_title, 1);
    const miravolt_api::ObjectType type = m_arguments.recordKey.objectKey().objecttype();
    const bool financialTool = type >= miravolt_api::ObjectType_ExpiryDateCalculator && type <= miravolt_api::ObjectType_PostTransactions;
    if (!isResource(m_arguments.recordKey) && !financialTool && type != miravolt_api::ObjectType_EmailMergeEditor)
        bar->addWidget(new ObjectLinkActionBarButton(m_arguments.recordKey.objectKey(), m_bar));
    if (!m_arguments.isPreviewDialog) {
        // The control follows the controller's states; the page's views (this control among
        // them) go before the controller, so a controller the page owns alone is lent to it.
        std::shared_ptr<meta::RecordController> shared;
        if (auto *adapter = dynamic_cast<RecordControllerAdapter *>(m_controller.get()))
            shared = adapter->recordController();
        else
            shared = std::shared_ptr<meta::RecordController>(std::shared_ptr<void>(), m_controller.get());
        m_saveControl = new form::SaveRecordButton(
            std::move(shared),
            [self](std::shared_ptr<meta::RecordController>) {
                if (self)
                    shell::runDetached(self->saveFromBar());
            },
            false, true, m_bar);
        m_saveControl->setObjectName(QStringLiteral("saveRecordButton"));
        bar->addWidget(m_saveControl);
    }
    m_contentLayout->addWidget(m_bar);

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
    m_controller->unsubscribe(m_controllerSubscription);
    m_controller->dispose();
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
    QPointer<ObjectPage> self(this);
    arguments.requestRebuild = [self] {
        if (self)
            self->rebuild();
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

QWidget *ObjectPage::buildTabLabel(const TabEntry &entry)
{
    auto *label = new FormTitle(QString::fromStdString(entry.title), *m_controller);
    label->setToolTip(QString::fromStdString(entry.title));
    if (entry.content != TabContent::Builder)
        return label;
    const BuiltTab &tab = m_builderTabs.at(static_cast<std::size_t>(entry.sourceIndex));
    if (!tab.icon)
        return label;
    // The builder's icon before the title; the title shows as its tooltip.
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (QWidget *icon = tab.icon(box)) {
        icon->setToolTip(QString::fromStdString(entry.title));
        row->addWidget(icon);
    }
    label->setParent(box);
    row->addWidget(label);
    return box;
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
    // The keys of the tabs shown now, read before the builder's list is taken anew.
    std::vector<std::string> before;
    for (const TabEntry &tab : m_tabs)
        before.push_back(contentKey(tab));
    if (const auto &fixed = ObjectPageDependencies::current().builderTabs)
        m_builderTabs = fixed(*m_controller);
    else if (m_viewBuilder)
        m_builderTabs = m_viewBuilder->tabs();
    std::vector<TabEntry> next = assembleTabs(tabInputs());
    std::vector<std::string> after;
    for (const TabEntry &tab : next)
        after.push_back(contentKey(tab));
    const bool firstBuild = !m_body;
    m_tabs = std::move(next);
    if (!firstBuild && before == after)
        return;
    showTabs();
}

void ObjectPage::showTabs()
{
    const bool wasTabs = m_tabWidget != nullptr;
    if (m_tabs.size() <= 1) {
        if (m_body && !wasTabs)
            return;
        delete m_body;
        m_tabWidget = nullptr;
        m_tabPages.clear();
        m_body = buildForm(std::nullopt, this);
        m_contentLayout->addWidget(m_body, 1);
        return;
    }
    if (!wasTabs) {
        delete m_body;
        m_tabWidget = new QTabWidget(this);
        m_tabWidget->setObjectName(QStringLiteral("objectPageTabs"));
        m_tabWidget->setDocumentMode(true);
        if (m_arguments.isVerticalTab)
            m_tabWidget->setTabPosition(QTabWidget::West);
        m_body = m_tabWidget;
        m_contentLayout->addWidget(m_body, 1);
    }
    // Pages of tabs that stay are kept alive with their state; the others go.
    const QString currentId = wasTabs ? m_tabWidget->tabBar()->tabData(m_tabWidget->currentIndex()).toString() : QString();
    std::map<std::string, QPointer<QWidget>> kept;
    m_tabWidget->blockSignals(true);
    while (m_tabWidget->count() > 0)
        m_tabWidget->removeTab(0);
    for (const TabEntry &entry : m_tabs) {
        const std::string key = contentKey(entry);
        QWidget *page = nullptr;
        if (auto found = m_tabPages.find(key); found != m_tabPages.end() && found->second) {
            page = found->second;
            m_tabPages.erase(found);
        } else {
            page = buildTabContent(entry, m_tabWidget);
        }
        kept[key] = page;
        const int index = m_tabWidget->addTab(page, QString());
        m_tabWidget->tabBar()->setTabData(index, QString::fromStdString(entry.id));
        m_tabWidget->tabBar()->setTabButton(index, QTabBar::LeftSide, buildTabLabel(entry));
        m_tabWidget->setTabToolTip(index, QString::fromStdString(entry.title));
    }
    for (auto &[key, page] : m_tabPages)
        delete page.data();
    m_tabPages = std::move(kept);
    m_tabWidget->blockSignals(false);

    int index = -1;
    if (wasTabs) {
        for (std::size_t i = 0; i < m_tabs.size(); ++i)
            if (QString::fromStdString(m_tabs[i].id) == currentId)
                index = static_cast<int>(i);
    } else {
        std::vector<std::string> ids;
        for (const TabEntry &tab : m_tabs)
            ids.push_back(tab.id);
        const record::CurrentObject &tracker = record::currentObjectPage();
        const CurrentObjectKeys keys{tracker.current(),
                                     tracker.lastByType(m_arguments.recordKey.objectKey().objecttype())};
        index = selectedTabIndex(keys, m_arguments.view, ids).value_or(-1);
    }
    m_tabWidget->setCurrentIndex(std::max(index, 0));
}

void ObjectPage::followCurrentObject()
{
    if (!m_tabWidget)
        return;
    std::vector<std::string> ids;
    for (const TabEntry &tab : m_tabs)
        ids.push_back(tab.id);
    const record::CurrentObject &tracker = record::currentObjectPage();
    const CurrentObjectKeys keys{tracker.current(), tracker.lastByType(m_arguments.recordKey.objectKey().objecttype())};
    if (const std::optional<int> index = selectedTabIndex(keys, m_arguments.view, ids))
        m_tabWidget->setCurrentIndex(*index);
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
    if (m_viewBuilder)
        m_viewBuilder->build();
    rebuild();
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
