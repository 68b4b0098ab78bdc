/*
 * Shows one filter for editing around a ViewEditorController that is replaced, not reset, whenever
 * the edits are dropped or saved. The controller's changed signal leads to onControllerChanged,
 * which compares the controller with what the page last showed and redraws just the parts that
 * differ. The body waits for the end of the frame, while the save and cancel controls follow at
 * once. Saving is a coroutine: it sends a request built beforehand, then takes over the returned
 * id, makes a fresh controller for it, and either opens the filter's list or closes the page after
 * a delay. Page, controller and details header can disappear while something is pending, so they
 * are held through QPointer and checked again afterwards.
 */
#include "query/pages/filter_builder_page.h"

#include "lists/list_dependencies.h"
#include "lists/multiple_selection_controller.h"
#include "meta/runtime/async.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/filter_builder_rules.h"
#include "query/pages/criteria_canvas.h"
#include "query/pages/filter_details_header.h"
#include "query/pages/query_filter_editor_view.h"
#include "query/view_manager_dependencies.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/display/display_panels.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/observable_values.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace query {

namespace {

using namespace std::chrono_literals;

// The close of a saved query filter's page waits this long.
constexpr meta::Duration closeDelay = std::chrono::duration_cast<meta::Duration>(2s);

bool newBrandTheme()
{
    // A setting without a stored value counts as false, which gives the tick and the cancel icon
    // instead of the labelled buttons.
    return meta::getSetting(&meta::changeToNewBrandTheme).value_or(false);
}

// The save tick as a button.
class TickButton final : public QToolButton {
public:
    TickButton(widgets::MiravoltTickStatus status, QWidget *parent) : QToolButton(parent)
    {
        setAutoRaise(true);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        m_tick = new widgets::MiravoltTick(status, QColor(0x21, 0x53, 0x89), 24, this);
        // The tick covers the button's middle. Without this attribute it would receive the mouse
        // presses itself and the button would not report a click there.
        m_tick->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_tick);
        setMinimumSize(36, 36);
    }
    widgets::MiravoltTick *tick() const { return m_tick; }

private:
    widgets::MiravoltTick *m_tick;
};

} // namespace

// Builds the fixed frame: a row with the page column, which takes the spare width, and room at its
// end for the task panel. The column starts with the app bar and later receives the body. Both
// layouts are created without a parent and are owned by the page's widgets once addLayout has
// taken them in.
FilterBuilderPage::FilterBuilderPage(std::string viewContext, int filterId, std::string owner,
                                     miravolt_api::FilterType filterType, QWidget *parent)
    : QWidget(parent), m_viewContext(std::move(viewContext)), m_owner(std::move(owner)), m_filterType(filterType),
      m_currentFilterId(filterId), m_pageColumn(new QVBoxLayout), m_appBar(new QHBoxLayout), m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("filterBuilderPage"));
    meta::provide(this, &m_marker);
    // The page and its task panel sit in a notification scope: what the page and the commands
    // of its panel post (a run's progress, a save's outcome, a failed call) shows over it.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scope = new widgets::NotificationScope({.builder = [](QWidget *parent) { return new QWidget(parent); }}, this);
    outer->addWidget(scope);
    m_row = new QHBoxLayout(scope->content());
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->addLayout(m_pageColumn, 1);
    m_pageColumn->addLayout(m_appBar);
    // The mode is read once, here. In workstation mode the page lives in a tab, so no back button
    // is made and m_back stays null.
    if (!widgets::workstationMode().value()) {
        auto *back = new QToolButton(this);
        back->setObjectName(QStringLiteral("backButton"));
        back->setArrowType(Qt::LeftArrow);
        back->setAutoRaise(true);
        connect(back, &QToolButton::clicked, this, [this] { widgets::handleCloseNavigation(this); });
        m_appBar->addWidget(back);
        m_back = back;
    }
    m_title->setObjectName(QStringLiteral("filterTitle"));
    QFont font = m_title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    m_appBar->addWidget(m_title, 1);
    // This has to come last: it writes to m_title and can add controls to m_appBar and the task
    // panel to m_row.
    makeController();
}

// Cuts the connection before the members go, so that a changed signal sent during the rest of the
// teardown cannot run onControllerChanged on a half-destroyed page.
FilterBuilderPage::~FilterBuilderPage()
{
    if (m_controller)
        m_controller->disconnect(this);
}

// Defined here because the class declaration sees FilterDetailsHeader just as a forward
// declaration, and QPointer needs the complete type to cast its stored pointer.
FilterDetailsHeader *FilterBuilderPage::header() const
{
    return m_header.data();
}

// Follows m_bodyState, not the controller, so the text matches the body on screen and changes when
// the body is rebuilt after the frame.
QString FilterBuilderPage::statusText() const
{
    switch (m_bodyState) {
    case BodyState::Loading: return QStringLiteral("Loading filter...");
    case BodyState::Failed: return QStringLiteral("Error loading filter...");
    default: return {};
    }
}

// Starts the page over for m_currentFilterId, so a caller that wants another filter must set that
// id first. The body is dropped before the selection and the controller it was drawn from are
// replaced. The final calls bring title, controls, body and task panel in line with the new
// controller.
void FilterBuilderPage::makeController()
{
    // Everything drawn from the old controller goes with it.
    discardBody();
    m_bodyState = BodyState::None;
    if (m_controller) {
        m_controller->disconnect(this);
        m_controller->deleteLater();
    }
    m_selection = lists::MultipleSelectionController::forType(miravolt_api::ObjectType_Filter);
    // The new selection has been given no records yet. With -1 remembered, a controller version of
    // 0 or more counts as new and onControllerChanged fills the selection.
    m_selectionRecordSetVersion = -1;
    meta::provide(this, m_selection.get());
    m_controller = new ViewEditorController(m_viewContext, m_currentFilterId, m_filterType, this, this);
    meta::provide(this, m_controller.data());
    connect(m_controller, &ViewEditorController::changed, this, &FilterBuilderPage::onControllerChanged);
    // Set to the opposite of the real state on purpose: onControllerChanged then sees a difference
    // and runs rebuildControls, which removes controls left over from the previous controller.
    m_shownEdited = !m_controller->isFilterEdited();
    onControllerChanged();
    rebuildTasks();
}

void FilterBuilderPage::resetFilterChanges()
{
    makeController();
}

// Runs on the changed signal and once directly from makeController. Apart from the title, each
// part acts only on a difference from what was last shown, so repeated signals do not rebuild
// widgets.
void FilterBuilderPage::onControllerChanged()
{
    if (!m_controller)
        return;
    m_title->setText(QString::fromStdString(m_controller->filter.filtername()));
    // The page's selection holds the rows of the last run, so the task panel's commands on a
    // query's result (the export) see them.
    if (m_selection && m_controller->recordSetVersion() != m_selectionRecordSetVersion) {
        m_selectionRecordSetVersion = m_controller->recordSetVersion();
        const std::optional<miravolt_api::RecordSet> &records = m_controller->recordSet();
        // The selection gets its own copy of the records, so it does not depend on the
        // controller's set staying in place. Without a record set it gets null, which drops the
        // rows of an earlier run.
        m_selection->setRecordSet(records ? std::make_shared<const miravolt_api::RecordSet>(*records) : nullptr);
    }
    if (m_controller->isFilterEdited() != m_shownEdited) {
        m_shownEdited = m_controller->isFilterEdited();
        rebuildControls();
    }
    // Loading is tested first, so a load in progress shows as loading even if the failure flag is
    // set.
    const BodyState state = m_controller->isFilterLoading()    ? BodyState::Loading
                            : m_controller->isFilterLoadFailed ? BodyState::Failed
                                                               : BodyState::Content;
    // One pending rebuild is enough, because the callback reads the state again when it runs.
    if (state == m_bodyState || m_bodyRebuildPending)
        return;
    // Drawn after the frame, so the whole loaded filter is in place: the controller announces
    // the end of the load before it applies the filter.
    m_bodyRebuildPending = true;
    meta::afterFrame(this, [this] {
        m_bodyRebuildPending = false;
        if (!m_controller)
            return;
        // The state may have moved on since the callback was queued. If Loading queued it and the
        // filter has arrived by now, the page goes straight to Content without drawing the loading
        // message.
        const BodyState now = m_controller->isFilterLoading()    ? BodyState::Loading
                              : m_controller->isFilterLoadFailed ? BodyState::Failed
                                                                 : BodyState::Content;
        if (now != m_bodyState) {
            m_bodyState = now;
            rebuildBody();
        }
    });
}

// Hides the widgets at once and leaves their deletion to the event loop, since the call can come
// from a handler that is still running. The header is a child of the body and goes with it, so its
// pointer is just cleared.
void FilterBuilderPage::discardBody()
{
    for (QPointer<QWidget> *shown : {&m_body, &m_editor}) {
        if (*shown) {
            (*shown)->hide();
            (*shown)->deleteLater();
        }
        *shown = nullptr;
    }
    m_header = nullptr;
}

// Expects m_bodyState to be set already. Loading and Failed get a message in place of the whole
// body; Content gets a scroll area holding the header with the editor below it.
void FilterBuilderPage::rebuildBody()
{
    discardBody();
    if (m_bodyState != BodyState::Content) {
        m_body = widgets::statusMessage(statusText(), {}, this);
        m_pageColumn->addWidget(m_body, 1);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    m_bodyColumn = new QVBoxLayout(content);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_header = new FilterDetailsHeader(m_controller, m_owner, [this] { headerChanged(); }, m_selection.get(), content);
    m_bodyColumn->addWidget(m_header);
    scroll->setWidget(content);
    m_body = scroll;
    m_pageColumn->addWidget(m_body, 1);
    // Needs m_bodyColumn and m_header from above: the first receives the editor, the second
    // supplies its parent.
    rebuildEditor();
}

void FilterBuilderPage::rebuildEditor()
{
    // discardBody leaves m_bodyColumn as it was, so the state check is what keeps a column of a
    // discarded body from being used here.
    if (m_bodyState != BodyState::Content || !m_bodyColumn || !m_controller)
        return;
    if (m_editor) {
        m_editor->hide();
        m_editor->deleteLater();
    }
    m_editor = nullptr;
    QWidget *parent = m_header ? m_header->parentWidget() : nullptr;
    if (m_controller->filter.filtertype() == miravolt_api::QueryBuilderFilter)
        m_editor = new QueryFilterEditorView(m_controller, parent);
    else
        m_editor = new MainEditorView(m_controller, ViewFieldType::DEFAULT, parent);
    m_bodyColumn->addWidget(m_editor, 1);
}

// Called by the header in the middle of a change: the controller's setter has already run, but the
// header writes the new id into controller->filter after this returns.
void FilterBuilderPage::headerChanged()
{
    if (!m_controller)
        return;
    m_controller->viewSelectionPending = true;
    m_controller->setFilterEdited(true);
    // The canvas of a user view filter is drawn anew; the query editor's field lists follow
    // the attribute sets and the category themselves.
    if (m_controller->filter.filtertype() != miravolt_api::QueryBuilderFilter)
        rebuildEditor();
}

void FilterBuilderPage::rebuildControls()
{
    // Cancel leads back here through resetFilterChanges while its own click is still being
    // handled, so the buttons are hidden now and deleted later.
    for (QPointer<QWidget> *control : {&m_save, &m_cancel}) {
        if (*control) {
            (*control)->hide();
            (*control)->deleteLater();
        }
        *control = nullptr;
    }
    if (!m_controller || !m_controller->isFilterEdited())
        return;
    const auto onSave = [this] { shell::runDetached(save()); };
    const auto onCancel = [this] { resetFilterChanges(); };
    if (newBrandTheme()) {
        m_save = new widgets::PrimaryButton(QStringLiteral("Save"), onSave, this);
        m_cancel = new widgets::SecondaryButton(QStringLiteral("Cancel"), onCancel, this);
    } else {
        // Starts with the stored status, so a tick made while a save is running shows as busy.
        auto *tick = new TickButton(m_tickStatus, this);
        connect(tick, &QToolButton::clicked, this, onSave);
        m_save = tick;
        m_cancel = new widgets::IconButton(widgets::materialIcon(QStringLiteral("cancel")), QColor(),
                                           QStringLiteral("Cancel"), onCancel, 24, this);
    }
    // Both themes use the same object names, so a lookup by name works with either pair of
    // controls.
    m_save->setObjectName(QStringLiteral("saveFilter"));
    m_cancel->setObjectName(QStringLiteral("cancelFilter"));
    m_appBar->addWidget(m_save);
    m_appBar->addWidget(m_cancel);
}

// Id 0 has no panel. A new filter gets one when save has set its id and makeController comes
// through here again; an existing panel is kept across controllers.
void FilterBuilderPage::rebuildTasks()
{
    if (m_tasks || m_currentFilterId == 0)
        return;
    m_tasks = lists::ListDependencies::current().taskPanel(this, m_currentFilterId);
    if (m_tasks)
        m_row->addWidget(m_tasks);
}

// The status is stored even when no tick is on screen, because save uses it as its busy guard.
// TickButton has no Q_OBJECT macro, so the cast goes to QToolButton and the tick is found as its
// child.
void FilterBuilderPage::setTickStatus(widgets::MiravoltTickStatus status)
{
    m_tickStatus = status;
    if (auto *tick = qobject_cast<QToolButton *>(m_save.data()))
        if (auto *shown = tick->findChild<widgets::MiravoltTick *>())
            shown->setStatus(status);
}

QCoro::Task<void> FilterBuilderPage::save()
{
    // The Busy check turns a second click during a running save into a no-op, so one edit is not
    // sent twice.
    if (!m_controller || m_tickStatus == widgets::MiravoltTickStatus::Busy)
        co_return;
    const QPointer<FilterBuilderPage> self(this);
    const QPointer<ViewEditorController> controller(m_controller);
    setTickStatus(widgets::MiravoltTickStatus::Busy);
    const miravolt_api::CriterionFilter request = buildSaveRequest(*controller);
    const int id = co_await saveEditedCriterion(request);
    // The page may have been closed during the wait. Nothing below may touch a member before this
    // check.
    if (!self)
        co_return;
    // Cancelling during the save replaces the controller, and the old one may be deleted by now.
    // The name then comes from the request that was sent.
    const QString name = QString::fromStdString(controller ? controller->filter.filtername()
                                                           : request.filter().filtername());
    // A failed save keeps the tab's label; only a saved filter's id names the tab.
    retitleOwnTab(name, id > 0 ? QString::number(id) : QString());
    const SaveOutcome outcome = saveOutcome(id, m_filterType == miravolt_api::FilterType_UserView, m_viewContext);
    // Reset before the failure exit, otherwise the Busy guard would block another try. After a
    // failure the edits and the controls stay.
    setTickStatus(widgets::MiravoltTickStatus::None);
    if (outcome == SaveOutcome::Failed)
        co_return;
    if (controller) {
        controller->updateFilter({.filterId = id});
        controller->setFilterEdited(false);
    }
    // Must come before resetFilterChanges, which loads whatever filter m_currentFilterId names.
    m_currentFilterId = id;
    resetFilterChanges();
    ViewManagerDependencies::current().removeTabsByLabel(savedFilterTabLabel(id));
    if (outcome == SaveOutcome::OpenList) {
        shell::Routes::ListOptions options;
        options.filterContext = m_viewContext;
        shell::runDetached(shell::Routes::showList(this, name, savedFilterListQuery(id), std::move(options)));
        co_return;
    }
    const QString label = QString::number(id);
    // The label is copied into the callback because this coroutine's locals are gone when the
    // timer fires. For id 57 the tab was labelled "57" above, and closeOwnTab("57") looks for that
    // same label two seconds later.
    m_closeTimer = meta::runAfter(closeDelay, this, [this, label] { closeOwnTab(label); });
}

void FilterBuilderPage::retitleOwnTab(const QString &title, const QString &label)
{
    if (!widgets::workstationMode().value())
        return;
    auto *tabs = meta::find<shell::PageNavigationController>(this);
    if (!tabs)
        return;
    const int index = tabs->indexOfPage(this);
    if (index >= 0)
        tabs->updateTabTitle(index, title, label);
}

void FilterBuilderPage::closeOwnTab(const QString &label)
{
    if (widgets::workstationMode().value()) {
        auto *tabs = meta::find<shell::PageNavigationController>(this);
        if (!tabs)
            return;
        // The index is tested for being negative before it is cast to an unsigned type; -1 would
        // otherwise become a huge position in openTabs.
        const int index = tabs->indexOfPage(this);
        // Gone, relabelled or no longer in front: the page stays.
        if (index < 0 || tabs->openTabs()[std::size_t(index)].semanticLabel != label || index != tabs->focusedIndex())
            return;
        widgets::handleCloseNavigation(this);
        return;
    }
    if (widgets::isCurrentDialogShowing(this))
        widgets::handleCloseNavigation(this);
}

// Ends when the dialog's own task ends, so a caller can await the message before it calls
// closePage.
QCoro::Task<void> FilterBuilderPage::showLoadError(meta::FailurePtr failure)
{
    const QPointer<FilterBuilderPage> self(this);
    QCoro::Task<void> shown = widgets::displayCommonDialog(this, QStringLiteral("An error has occurred"),
                                                           std::move(failure), widgets::DialogType::danger,
                                                           {.barrierDismissible = false});
    co_await std::move(shown);
}

// Closes without the delay and without the checks that closeOwnTab makes on the tab.
void FilterBuilderPage::closePage()
{
    widgets::handleCloseNavigation(this);
}

} // namespace query

#include "moc_filter_builder_page.cpp"
