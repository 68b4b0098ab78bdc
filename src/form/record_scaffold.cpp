/*
 * Frames one open record and replaces that frame when what it shows has changed. Controller
 * notices, the workstation and brand flags and the application controller all lead to update(),
 * which compares freshly read rules and the content key with those last built and calls
 * rebuildFrame() on a difference. The content lives in m_body and passes from one frame to the
 * next; a changed key deletes it, and the next frame then builds a new one through buildBody() and
 * buildContent(). Actions come from hooks shared by all scaffolds and read while a frame is built,
 * so they have to be set before the frame that needs them.
 */
#include "form/record_scaffold.h"

#include "form/page_selection.h"

#include "meta/keys/pinned_item.h"
#include "meta/log/console.h"
#include "meta/records/record_controller.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "record/record_controller.h"
#include "store/record_store.h"
#include "widgets/appbars/app_bar_hooks.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/text_button.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/observable_values.h"
#include "widgets/tabs/tab_controller.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace form {

namespace {

// A function-local static is built at first use, so hooks can be set from another file's static
// initialisation without depending on the order of those files.
RecordScaffoldHooks &hooksSlot()
{
    static RecordScaffoldHooks hooks;
    return hooks;
}

QWidget *progressIndicator(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("TabProgress"));
    auto *layout = new QVBoxLayout(box);
    auto *bar = new QProgressBar(box);
    // A minimum and maximum of 0 turn a QProgressBar into a busy indicator that moves without a
    // value.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    layout->addStretch(1);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return box;
}

} // namespace

// Hands back the previous hooks, so a caller can put them back later. Frames already built keep
// their widgets; the new hooks count from the next rebuild on.
RecordScaffoldHooks setRecordScaffoldHooks(RecordScaffoldHooks hooks)
{
    return std::exchange(hooksSlot(), std::move(hooks));
}

// The reference names the slot itself, so a later setRecordScaffoldHooks() shows through a
// reference already held.
const RecordScaffoldHooks &recordScaffoldHooks() { return hooksSlot(); }

RecordScaffold::RecordScaffold(std::shared_ptr<meta::RecordController> controller, RecordScaffoldOptions options,
                               QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("RecordScaffold"));
    // The views below find the record's controller.
    meta::provide<meta::RecordController>(this, m_controller.get());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<RecordScaffold> self(this);
    m_subscription = m_controller->subscribe([self] {
        if (self)
            self->update();
    });
    // Both flags feed rules(): workstation mode through lockedDrawer, the brand through
    // newBrandTheme.
    connect(&widgets::workstationMode(), &widgets::ObservableFlag::changed, this, &RecordScaffold::update);
    connect(&widgets::newBrandThemeActive(), &widgets::ObservableFlag::changed, this, &RecordScaffold::update);
    // Builds the first frame. m_scaffold is still null, so the early return in update() cannot
    // apply; lockedDrawer is false here, as the application controller is looked up only in
    // showEvent().
    update();
}

RecordScaffold::~RecordScaffold()
{
    // stopFollowing() may have given the subscription back already; m_following keeps it from
    // being given back twice.
    if (m_following)
        m_controller->unsubscribe(m_subscription);
}

void RecordScaffold::stopFollowing()
{
    if (!m_following)
        return;
    // The signal connections to the flags and the application controller stay in place; this flag
    // is what makes update() ignore them from now on.
    m_following = false;
    m_controller->unsubscribe(m_subscription);
}

void RecordScaffold::showEvent(QShowEvent *event)
{
    // The application controller is found once the frame sits in the window.
    if (!m_appController) {
        // Tried again at each show until one is found. As m_appController is a QPointer, it turns
        // null if that object is destroyed, and the next show searches anew. The update() lets a
        // drawer that is already locked open count at once.
        if (auto *app = meta::find<widgets::AppControllerBase>(this)) {
            m_appController = app;
            connect(app, &widgets::AppControllerBase::changed, this, &RecordScaffold::update);
            update();
        }
    }
    QWidget::showEvent(event);
}

// Takes a fresh snapshot on each call and stores nothing, so update() can compare it with what was
// built. Without a record state a default key stands in, and resultIsError stays false.
RecordScaffoldRules RecordScaffold::rules() const
{
    const meta::RecordStatePtr state = m_controller->currentState();
    RecordScaffoldRules rules;
    const miravolt_api::ObjectKey key = state ? state->recordKey().objectKey() : miravolt_api::ObjectKey();
    rules.objectType = key.objecttype();
    rules.changeSubTabWithText = meta::getSetting(&meta::changeSubTabWithText).value_or(false);
    rules.restored = m_options.restored;
    const auto &hooks = recordScaffoldHooks();
    // An empty hook counts as yes. A yes is not final: RecordScaffoldRules::actions() still leaves
    // out certain object types.
    rules.canBeFavourite = !hooks.canBeFavourite || hooks.canBeFavourite(key);
    rules.hideObjectLink = m_options.hideObjectLink;
    rules.isPreviewDialog = m_options.isPreviewDialog;
    rules.showInDialog = m_options.showInDialog;
    rules.isFromCompletionForm = m_options.isFromCompletionForm;
    rules.newBrandTheme = widgets::newBrandThemeActive().value();
    // The cast gives null for a null pointer, so before the controller is found the drawer counts
    // as not locked.
    const auto *app = qobject_cast<const widgets::AppControllerBase *>(m_appController.data());
    rules.lockedDrawer = widgets::workstationMode().value() && app && app->drawerLockedOpen();
    rules.hasRunningJob = m_controller->hasRunningJob();
    rules.resultIsError = state && state->result() && state->result()->isFailure();
    return rules;
}

// Missing items, whether a null collection or an empty optional, count as 0. The count reaches the
// key only for settings objects; see RecordScaffoldRules::contentKey().
std::string RecordScaffold::currentContentKey() const
{
    const meta::RecordStatePtr state = m_controller->currentState();
    // Asked at every notice: a record controller counts its items where they are kept, where
    // formItems() would copy each.
    std::size_t count = 0;
    if (const auto *records = dynamic_cast<const record::RecordController *>(m_controller.get())) {
        if (const record::FormItemCollection *collection = records->formItemCollection())
            count = collection->fieldItems().size();
    } else if (const auto items = m_controller->formItems()) {
        count = items->size();
    }
    return RecordScaffoldRules::contentKey(state ? state->recordKey().objectKey() : miravolt_api::ObjectKey(), count);
}

// The one entry for all changes; it may be called as often as notices come, since equal results
// end at the comparison.
void RecordScaffold::update()
{
    if (!m_following)
        return;
    const RecordScaffoldRules next = rules();
    // Compares what the frame shows, not the raw rules. On a page, for example, a switch of
    // newBrandTheme leaves appBarColour() empty both times, so the colour gives no cause to
    // rebuild.
    const auto look = std::make_tuple(next.actionSet(), next.actions(), next.appBarColour(), next.showsErrorIndicator(),
                                      next.showsBottomBar());
    const std::string key = currentContentKey();
    // m_builtFor is empty before the first build and then equals no tuple. The test of m_scaffold
    // covers a frame that is gone although nothing else changed.
    if (m_builtFor == look && key == m_contentKey && m_scaffold)
        return;
    // The test of m_body covers the case where the key is unchanged but there is no content to
    // carry over.
    if (key != m_contentKey || !m_body) {
        // A new key (a new object that received its id, a settings form that gained items)
        // gets its content built afresh, in the new frame.
        m_contentKey = key;
        // Takes the whole content with it, unsaved widget state included. The QPointer turns null
        // by this, which is how rebuildFrame() knows to give the frame a builder instead of a
        // body.
        delete m_body;
        m_content = nullptr;
        m_tabBar = nullptr;
        m_tabProgress = nullptr;
    }
    // Stored before the rebuild, so a notice that arrives during it with the same look and key
    // returns early as long as a frame exists.
    m_builtFor = look;
    rebuildFrame(next);
}

widgets::NotificationScope *RecordScaffold::buildBody(QWidget *parent)
{
    QPointer<RecordScaffold> self(this);
    widgets::NotificationScopeOptions scope;
    // The builder is kept by the scope, so it guards against a scaffold that is gone and still
    // answers a widget then.
    scope.builder = [self](QWidget *parent) -> QWidget * {
        return self ? self->buildContent(parent) : new QWidget(parent);
    };
    scope.showRecordErrors = true;
    scope.recordController = m_controller.get();
    auto *body = new widgets::NotificationScope(std::move(scope), parent);
    body->setObjectName(QStringLiteral("RecordScope"));
    return body;
}

void RecordScaffold::rebuildFrame(const RecordScaffoldRules &rules)
{
    // The content outlives the frame around it: the new frame takes it straight from the old
    // one, which goes after (a widget moved to another parent is polished again under the style
    // sheet with all in it, so the content moves once). The widget typed in keeps the focus:
    // hiding the content would hand it on down the focus chain for good.
    const QPointer<QWidget> focused = window()->focusWidget();
    // isAncestorOf() is false for m_body itself and for the bars, so only focus inside the content
    // is restored; a focused app-bar action goes with the old frame.
    const bool focusInBody = m_body && focused && m_body->isAncestorOf(focused);
    if (m_body)
        m_body->hide();
    // Kept aside because m_scaffold is overwritten below. It is null at the first build, where the
    // delete does nothing.
    QWidget *old = m_scaffold;
    m_bottomBar = nullptr;

    widgets::ViewScaffoldOptions options;
    // Made without a parent, as the frame that will hold it does not exist yet. The same goes for
    // the bottom bar below.
    options.title = m_options.title ? m_options.title(nullptr) : nullptr;
    QPointer<RecordScaffold> self(this);
    // A copy, because `rules` refers to a local of update() and the builder below may run after
    // that has returned.
    const RecordScaffoldRules chosen = rules;
    options.actions = [self, chosen](QWidget *context) -> QList<QWidget *> {
        if (!self)
            return {};
        switch (chosen.actionSet()) {
        case RecordScaffoldRules::ActionSet::Page:
            return self->pageActions(chosen, context);
        case RecordScaffoldRules::ActionSet::Dialog:
            return self->dialogActions(context);
        case RecordScaffoldRules::ActionSet::None:
            break;
        }
        return {};
    };
    if (const auto colour = rules.appBarColour())
        options.appBarColor = QColor::fromRgba(*colour);
    else
        options.appBarColor = widgets::MiravoltTheme::of(this).newAppbarBackgroundColor();
    options.error = rules.showsErrorIndicator();
    // Either a body or a builder is given: a surviving body is handed over, a null one is made by
    // bodyBuilder.
    options.body = m_body;
    if (!m_body) {
        QPointer<RecordScaffold> self(this);
        options.bodyBuilder = [self](QWidget *parent) -> QWidget * {
            if (!self)
                return new QWidget(parent);
            // Recorded here rather than after construction. The m_body->show() at the end has no
            // null check, so this builder has to have run by the time the ViewScaffold is
            // constructed.
            self->m_body = self->buildBody(parent);
            return self->m_body;
        };
    }
    if (rules.showsBottomBar()) {
        // The creator's bar takes the place of the default one as a whole, including its "Cancel"
        // and save control.
        m_bottomBar = m_options.bottomNavigationBar ? m_options.bottomNavigationBar(nullptr) : dialogBottomBar(nullptr);
        options.bottomBar = m_bottomBar;
    }
    m_scaffold = new widgets::ViewScaffold(std::move(options), this);
    layout()->addWidget(m_scaffold);
    // Shown now, not in the layout's next turn: until then the form would be out of sight.
    m_scaffold->show();
    // Must come after the new frame has taken m_body: deleted earlier, the old frame would take
    // the content with it as its child.
    delete old;
    m_body->show();
    // The QPointer is null if the widget went away meanwhile. The reason matters too: a QLineEdit
    // selects all its text when focused by Tab, and the next key would then replace what was
    // typed; this reason leaves the selection alone.
    if (focusInBody && focused && focused->isVisible())
        focused->setFocus(Qt::OtherFocusReason);
}

QWidget *RecordScaffold::buildContent(QWidget *parent)
{
    // One of the two is enough, so a creator that has a controller but no tabs yet gets the tab
    // layout with its progress indicator, not `content`.
    if (m_options.tabs || m_options.tabController)
        return buildTabLayout(parent);
    m_content = m_options.content ? m_options.content(parent) : new QWidget(parent);
    return m_content;
}

QWidget *RecordScaffold::buildTabLayout(QWidget *parent)
{
    auto *area = new QWidget(parent);
    area->setObjectName(QStringLiteral("TabLayout"));
    // The casts are needed because the two layout classes have no common pointer type for the
    // conditional. Vertical tabs put the bar beside the pages, others above them.
    QBoxLayout *layout = m_options.isVerticalTab ? static_cast<QBoxLayout *>(new QHBoxLayout(area))
                                                 : static_cast<QBoxLayout *>(new QVBoxLayout(area));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(m_options.isVerticalTab ? 0 : 10);
    // Set before the early returns below, so content() answers the area in each case.
    m_content = area;
    const bool missing = !m_options.tabController || !m_options.tabs || m_options.tabs->empty();
    // Without tabs neither bar nor stack is made, so tabStack() is null and replaceTabs() answers
    // false in this state.
    if (missing) {
        m_tabProgress = progressIndicator(area);
        layout->addWidget(m_tabProgress, 1);
        return area;
    }
    QPointer<RecordScaffold> self(this);
    widgets::BeforeTabChange onChange = [self](QString id) -> QCoro::Task<bool> {
        co_return self ? self->onTabChanged(id) : true;
    };
    auto *stack = new QStackedWidget(area);
    stack->setObjectName(QStringLiteral("TabContents"));
    try {
        // All pages are built now, in tab order, so a page's place in the stack equals its tab's
        // index in the controller. A tab without a builder gets an empty page; skipping it would
        // shift each page after it by one.
        for (const widgets::TabPage &page : *m_options.tabs)
            stack->addWidget(page.contentBuilder ? page.contentBuilder(stack) : new QWidget(stack));
    } catch (const std::exception &error) {
        meta::consolePrint(std::string("could not build the tabs: ") + error.what());
        // Deletes the pages built before the failure too, so the indicator stands alone in the
        // area.
        delete stack;
        m_tabProgress = progressIndicator(area);
        layout->addWidget(m_tabProgress, 1);
        return area;
    }
    m_tabBar = new widgets::TabBar2(*m_options.tabs, m_options.tabController, onChange, m_options.isVerticalTab, area);
    if (m_options.isVerticalTab)
        stack->setStyleSheet(QStringLiteral("QStackedWidget#TabContents { border-top: 1px solid rgba(96, 125, 139, 70); }"));
    // The contents change through the bar only (no swiping).
    widgets::TabController *controller = m_options.tabController;
    // The signal reports later changes only, so the controller's present index is applied by hand
    // first.
    stack->setCurrentIndex(controller->index());
    // With the stack as context the connection ends when the stack is deleted, even if the
    // controller lives on.
    connect(controller, &widgets::TabController::changed, stack, [stack, controller] {
        stack->setCurrentIndex(controller->index());
    });
    // The bar has to be the first item: replaceTabs() inserts its successor at position 0.
    layout->addWidget(m_tabBar);
    layout->addWidget(stack, 1);
    return area;
}

QWidget *RecordScaffold::tabStack() const
{
    // Direct children only, so a stack of the same name deeper inside a page, from a nested
    // scaffold say, is not taken for this one.
    return m_content ? m_content->findChild<QStackedWidget *>(QStringLiteral("TabContents"), Qt::FindDirectChildrenOnly)
                     : nullptr;
}

bool RecordScaffold::replaceTabs(std::vector<widgets::TabPage> tabs, const std::vector<QWidget *> &contents, int index)
{
    widgets::TabController *controller = m_options.tabController;
    auto *stack = qobject_cast<QStackedWidget *>(tabStack());
    // All checks come before the first change, so a false answer leaves the layout whole. Each
    // entry of `contents` belongs to the tab at the same position.
    if (!stack || !m_tabBar || !controller || tabs.empty() || contents.size() != tabs.size())
        return false;
    // The stack changes only where the sets differ: a page taken out of a stack while shown
    // would show the next one meanwhile.
    for (int at = stack->count() - 1; at >= 0; --at) {
        // Going backwards, a removal shifts only places already visited. With A, B, C shown and B,
        // D wanted, C goes at 2, B stays at 1 and A goes at 0, which leaves B.
        QWidget *page = stack->widget(at);
        if (std::find(contents.begin(), contents.end(), page) == contents.end()) {
            stack->removeWidget(page);
            // removeWidget() only takes the page out of the stack without destroying it, so it is
            // deleted here.
            delete page;
        }
    }
    // After each turn the places up to `at` are right. From A, B, C to C, A, B, the first turn
    // moves C to the front, and the other two turns find their page in place.
    for (int at = 0; at < static_cast<int>(contents.size()); ++at) {
        QWidget *content = contents[static_cast<std::size_t>(at)];
        if (stack->widget(at) == content)
            continue;
        // Taken out first, so that the page is not listed twice. It stood behind `at`, so its
        // removal does not shift the place it goes to.
        if (stack->indexOf(content) >= 0)
            stack->removeWidget(content);
        stack->insertWidget(at, content);
    }
    auto *layout = qobject_cast<QBoxLayout *>(m_content->layout());
    QPointer<RecordScaffold> self(this);
    widgets::BeforeTabChange onChange = [self](QString id) -> QCoro::Task<bool> {
        co_return self ? self->onTabChanged(id) : true;
    };
    // The old bar goes before the tabs and the controller change, so it does not meet a length or
    // index that belongs to the new set.
    delete m_tabBar.data();
    m_options.tabs = std::move(tabs);
    // Length before index: going from 2 tabs to 4 with index 3, the index would lie outside the
    // old length.
    controller->setLength(static_cast<int>(m_options.tabs->size()));
    // A negative index falls back to the first tab: -1 becomes 0.
    controller->setIndex(std::max(index, 0));
    m_tabBar = new widgets::TabBar2(*m_options.tabs, controller, onChange, m_options.isVerticalTab, m_content);
    layout->insertWidget(0, m_tabBar);
    // Needed even when the controller's index is the same as before, since taking pages out and
    // putting others in can have changed the stack's current page.
    stack->setCurrentIndex(controller->index());
    return true;
}

bool RecordScaffold::onTabChanged(const QString &id)
{
    const meta::RecordStatePtr state = m_controller->currentState();
    if (state) {
        auto item = std::make_shared<meta::PinnedItem>();
        item->view = id;
        item->objectKey = state->recordKey().objectKey();
        meta::setItemAsActive.dispatch(meta::PinnedItemPtr(item));
    }
    // The object type is looked up by title, not by id; the id stands in when no tab has it.
    QString title = id;
    if (m_options.tabs) {
        for (const widgets::TabPage &page : *m_options.tabs)
            if (page.id == id) {
                title = page.title;
                break;
            }
    }
    // A tab that lists none of the known types passes ObjectType_None rather than skipping the
    // call.
    if (auto *selection = meta::find<PageSelection>(this))
        selection->setCurrentPageObjectType(RecordScaffoldRules::tabObjectType(title.toStdString()));
    return true;
}

// The rules fix which actions come and in what order; the hooks supply some of the widgets. The
// list can therefore be shorter than rules.actions().
QList<QWidget *> RecordScaffold::pageActions(const RecordScaffoldRules &rules, QWidget *parent)
{
    const auto &hooks = recordScaffoldHooks();
    const meta::RecordStatePtr state = m_controller->currentState();
    const miravolt_api::ObjectKey objectKey = state ? state->recordKey().objectKey() : miravolt_api::ObjectKey();
    QList<QWidget *> actions;
    const bool workstation = widgets::workstationMode().value();
    for (const RecordScaffoldRules::Action action : rules.actions()) {
        QWidget *widget = nullptr;
        switch (action) {
        case RecordScaffoldRules::Action::FormTitle:
            if (hooks.formTitle)
                widget = hooks.formTitle(m_controller, parent);
            break;
        case RecordScaffoldRules::Action::ObjectTypeButton: {
            QPointer<RecordScaffold> self(this);
            auto *button = new QToolButton(parent);
            button->setObjectName(QStringLiteral("ObjectTypeButton"));
            button->setAutoRaise(true);
            auto *inner = new QHBoxLayout(button);
            inner->setContentsMargins(4, 4, 4, 4);
            widgets::ObjectTypeIcon::Options icon;
            // Light in workstation mode, dark otherwise.
            icon.dark = !workstation;
            auto *glyph = new widgets::ObjectTypeIcon(rules.objectType, icon, button);
            // The icon covers the button, so without this it would receive the clicks in the
            // button's place.
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(glyph);
            connect(button, &QToolButton::clicked, this, [self] {
                if (!self)
                    return;
                // Read at the click, not when the button was made, so the current record key is
                // the one opened.
                const meta::RecordStatePtr current = self->m_controller->currentState();
                if (current && recordScaffoldHooks().showObject)
                    recordScaffoldHooks().showObject(self, current->recordKey());
                else
                    meta::consolePrint("no route to show the object");
            });
            widget = button;
            break;
        }
        case RecordScaffoldRules::Action::Favourite:
            if (hooks.favouriteItem)
                widget = hooks.favouriteItem(objectKey, parent);
            break;
        case RecordScaffoldRules::Action::ObjectLink:
            if (hooks.objectLinkButton)
                widget = hooks.objectLinkButton(m_controller, parent);
            break;
        case RecordScaffoldRules::Action::SaveOrTasks:
            widget = new SaveOrOpenDrawerButton(m_controller,
                                                {.save = m_options.save,
                                                 .completionForm = m_options.isFromCompletionForm,
                                                 .changesAreRequiredToSubmit = m_options.changesAreRequiredToSubmit,
                                                 .inDialog = false},
                                                parent);
            break;
        case RecordScaffoldRules::Action::LockedDrawerGap:
            // A widget of fixed width instead of a layout spacer, because the list can hold only
            // widgets.
            widget = new QWidget(parent);
            widget->setObjectName(QStringLiteral("LockedDrawerGap"));
            widget->setFixedWidth(10);
            break;
        }
        // Null when the hook is empty or made nothing.
        if (widget)
            actions.push_back(widget);
    }
    return actions;
}

QList<QWidget *> RecordScaffold::dialogActions(QWidget *parent)
{
    QPointer<RecordScaffold> self(this);
    // White stands out on the brand blue that appBarColour() gives whenever the frame is in a
    // dialog.
    auto *close = new widgets::IconButton(widgets::materialIcon(QStringLiteral("close")), Qt::white,
                                          QStringLiteral("Close"),
                                          [self] {
                                              if (self)
                                                  self->closeDialog();
                                          },
                                          24, parent);
    close->setObjectName(QStringLiteral("CloseButton"));
    return {close};
}

QWidget *RecordScaffold::dialogBottomBar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("DialogBottomBar"));
    const QColor border = palette().color(QPalette::Mid);
    // The selector names this one widget; a bare border rule would be passed on to the buttons
    // inside.
    bar->setStyleSheet(QStringLiteral("QWidget#DialogBottomBar { border-top: 1px solid %1; }").arg(border.name()));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 5, 8, 5);
    row->addStretch(1);
    QPointer<RecordScaffold> self(this);
    auto *cancel = widgets::NewBuildButton(
        QStringLiteral("Cancel"),
        [self] {
            if (self)
                self->closeDialog();
        },
        widgets::ButtonType::secondary, bar);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    row->addWidget(cancel);
    row->addWidget(new SaveOrOpenDrawerButton(m_controller,
                                              {.save = m_options.save,
                                               .completionForm = m_options.isFromCompletionForm,
                                               .changesAreRequiredToSubmit = m_options.changesAreRequiredToSubmit,
                                               .inDialog = m_options.showInDialog},
                                              bar));
    return bar;
}

void RecordScaffold::closeDialog()
{
    // The record state is dropped before closing, while this widget and its controller surely
    // still exist. Nothing follows the close call, as closing may take the widget down.
    if (const meta::RecordStatePtr state = m_controller->currentState())
        store::clearRecordState.dispatch(state->recordKey());
    widgets::handleCloseNavigation(this);
}

QList<QWidget *> RecordScaffold::actionWidgets() const
{
    QList<QWidget *> widgets;
    if (!m_scaffold || !m_scaffold->actionArea())
        return widgets;
    // Direct children only, so the icon inside the object type button is not listed as an action.
    for (QWidget *child : m_scaffold->actionArea()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        widgets.push_back(child);
    return widgets;
}

} // namespace form

#include "moc_record_scaffold.cpp"
