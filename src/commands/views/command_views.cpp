/*
 * Connects the commands to the screens by filling the hook sets the commands call:
 * CommandDependencies, CreationDependencies and the shell's CommandRoutes. Most hooks take a plain
 * QObject as context, find the nearest widget with contextWidget, translate the request into the
 * options of a screen and wait for that screen to end. A hook that answers a choice answers none
 * when there is no widget or the user cancels. installCommandViews also installs the creation and
 * financial tools views, while installCommandRoutes is a separate call that lets the shell find
 * commands by id.
 */
#include "commands/views/command_views.h"
#include "commands/views/financial_tools_views.h"

#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/creation_dependencies.h"
#include "commands/record_command_registry.h"
#include "commands/views/command_form_page_view.h"
#include "custom_fields/selectable_list.h"

#include "lists/copy_down_field_name_list.h"
#include "lists/list_item_tile.h"
#include "lists/logbook_chooser.h"
#include "lists/object_list_page.h"
#include "lists/object_list_selector.h"
#include "lists/object_selector.h"
#include "lists/object_view_list_with_search.h"
#include "lists/selector_rules.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "query/context_query.h"
#include "shell/models/app_controller.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/models/routes.h"
#include "shell/views/device_scaffold.h"
#include "widgets/dialogs/dialog_launchers.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/navigation/page_navigation.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/observable_values.h"
#include "widgets/widget_hooks.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>

#include "meta/values/date_format.h"
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <numeric>
#include <stdexcept>

namespace commands {

// Walks from the context itself up its parents and answers the first widget; null for a null
// context or a chain without one.
QWidget *contextWidget(QObject *context)
{
    for (QObject *at = context; at; at = at->parent())
        if (auto *widget = qobject_cast<QWidget *>(at))
            return widget;
    return nullptr;
}

void setScopeJobKey(QObject *context, const miravolt_api::JobKey &job)
{
    QWidget *widget = contextWidget(context);
    try {
        // Without a widget there is no scope to look for, so the key is not set anywhere here.
        if (widget)
            widgets::NotificationScope::of(widget).setJobKeyValue(job);
    } catch (const std::logic_error &) {
        // No scope above the page: the job monitor still follows the job.
    }
}

namespace {

// The application controller above `context`, else the run's.
shell::AppController &appControllerFor(QObject *context)
{
    // A null context skips the lookup and falls back to the shared instance.
    shell::AppController *found = context ? meta::find<shell::AppController>(context) : nullptr;
    return found ? *found : shell::AppController::instance();
}

// One key chosen in the object list selector over `query`; none when cancelled.
QCoro::Task<std::optional<miravolt_api::ObjectKey>> selectFromList(QObject *context, const query::ContextQuery &query,
                                                                   std::string title)
{
    QWidget *widget = contextWidget(context);
    // No widget to show the selector on counts as a cancelled choice.
    if (!widget)
        co_return std::nullopt;
    QCoro::Task<lists::SelectionResult<miravolt_api::ObjectKey>> selecting =
        lists::showObjectListSelectorWithSearch(widget, query, QString::fromStdString(title));
    const lists::SelectionResult<miravolt_api::ObjectKey> result = co_await std::move(selecting);
    if (const auto *made = lists::selectionMade(result))
        co_return made->value;
    co_return std::nullopt;
}

} // namespace

void installCommandViews()
{
    // Starts from the installed set, so hooks not assigned below keep their present value.
    CommandDependencies dependencies = CommandDependencies::current();
    dependencies.displayOptions = [](QObject *context, MessageDialogRequest request) -> QCoro::Task<void> {
        widgets::MessageDialogOptions options;
        options.barrierDismissible = request.barrierDismissible;
        options.isFromStash = request.isFromStash;
        // Bound by reference into this coroutine's own request, so each action is moved out
        // instead of copied.
        for (auto &[caption, action] : request.actions)
            options.actions.emplace_back(QString::fromStdString(caption), std::move(action));
        const QPointer<QWidget> widget = contextWidget(context);
        if (!widget)
            co_return;
        QCoro::Task<void> shown = widgets::displayOptions(widget, QString::fromStdString(request.message), std::move(options));
        co_await std::move(shown);
    };
    dependencies.showObject = [](QObject *context, ObjectRouteRequest request) -> QCoro::Task<void> {
        shell::Routes::ObjectOptions options;
        options.replace = request.replace;
        options.isNewAction = request.isNewAction;
        options.shouldSendEmailWhenActionIsCreatedFromNewDefect = request.shouldSendEmailWhenActionIsCreatedFromNewDefect;
        options.newItem = request.newItem;
        // An empty view leaves the option unset instead of setting it to an empty string; the
        // title below is treated alike.
        if (!request.view.empty())
            options.view = QString::fromStdString(request.view);
        std::optional<QString> title;
        if (!request.title.empty())
            title = QString::fromStdString(request.title);
        QCoro::Task<void> shown = shell::Routes::showObject(contextWidget(context), title, request.key, std::move(options));
        co_await std::move(shown);
    };
    dependencies.showCommand = [](QObject *context, meta::RecordKey key, CommandPageWidget page,
                                  std::string title) -> QCoro::Task<void> {
        // The builder takes over the page function, so it can still build the page after this
        // parameter has been moved from.
        shell::PageBuilder builder = [page = std::move(page)](QWidget *parent) { return page(parent); };
        QCoro::Task<void> shown = shell::Routes::showCommand(contextWidget(context), std::move(key), std::move(builder),
                                                             QString::fromStdString(title));
        co_await std::move(shown);
    };
    dependencies.closeNavigation = [](QObject *context) {
        if (QWidget *widget = contextWidget(context))
            widgets::handleCloseNavigation(widget);
    };
    // Answers the object to go on from after the pop. That is the navigator, as the context may
    // belong to the route that goes away; without a navigator the context itself is answered.
    dependencies.popRoute = [](QObject *context) -> QObject * {
        QWidget *widget = contextWidget(context);
        widgets::Navigator *navigator = widget ? widgets::Navigator::nearest(widget) : nullptr;
        if (!navigator)
            return context;
        // Pops only when the widget is in the top route. Otherwise a route opened above it would
        // be closed in its place.
        if (navigator->canPop() && navigator->isInTopRoute(widget))
            navigator->pop();
        return navigator;
    };
    dependencies.closeCurrentTab = [](QObject *context) {
        // A context outside any page navigation has no tab to close, so nothing happens.
        if (auto *tabs = context ? meta::find<widgets::PageNavigation>(context) : nullptr)
            tabs->closeCurrentTab();
    };
    // Asked at each call and not stored at installation, so a change of mode is seen.
    dependencies.workstationMode = [] { return widgets::workstationMode().value(); };
    dependencies.isDesktop = [] { return shell::DeviceScaffold::isDesktop(); };
    dependencies.commandFormPage = buildCommandFormPage;
    dependencies.showCommandPageInDialog = [](QObject *context, std::shared_ptr<const CommandForRecordModelPage> page,
                                              CommandPageDialog dialog) -> QCoro::Task<void> {
        QWidget *widget = contextWidget(context);
        if (!widget)
            co_return;
        // The root navigator is used on request; if there is none, the one around the widget takes
        // its place.
        widgets::Navigator *navigator = dialog.rootNavigator ? widgets::Navigator::rootOf(widget) : widgets::Navigator::of(widget);
        if (!navigator)
            navigator = widgets::Navigator::of(widget);
        // Built with the navigator as parent and with inDialog set, which selects the dialog look
        // of the page.
        QWidget *shown = buildCommandFormPage(navigator, std::move(page), true);
        // A dialog sized by the screen takes its part of the window.
        if (dialog.widthFraction > 0 || dialog.heightFraction > 0) {
            // The fractions apply to the window that holds the context. In a window of 1200 by
            // 800, a width fraction of 0.5 and a height fraction of 0 give a minimum of 600 by 0,
            // and 0 sets no minimum in that direction.
            const QSize screen = widget->window()->size();
            shown->setMinimumSize(int(screen.width() * dialog.widthFraction), int(screen.height() * dialog.heightFraction));
        }
        // push answers a completion, and waiting for it makes the hook last until the dialog has
        // closed.
        meta::Completion<> closed = navigator->push(shown, {.dialog = true, .barrierDismissible = dialog.barrierDismissible});
        co_await closed;
    };
    // The form state, send function and dialog settings are ignored: the user sees a message and
    // no command is sent.
    dependencies.newAssetForm = [](QObject *context, FormState, SendFunction, CommandPageDialog) -> QCoro::Task<void> {
        // Stands in for the new-asset form where the actions' form is not installed.
        const QPointer<QWidget> widget = contextWidget(context);
        if (!widget)
            co_return;
        QCoro::Task<void> shown =
            widgets::displayOptions(widget, QStringLiteral("The new asset form is not available yet."), {});
        co_await std::move(shown);
    };
    // The request is ignored; the label belongs to the given parent, as the real panel would have
    // to.
    dependencies.addDocumentPanel = [](QWidget *parent, AddDocumentPanelRequest) -> QWidget * {
        // Stands in for the add-document panel until it is built.
        auto *page = new QLabel(QStringLiteral("The add-document panel is not available yet."), parent);
        page->setAlignment(Qt::AlignCenter);
        page->setObjectName(QStringLiteral("AddDocumentPanelStandIn"));
        return page;
    };
    // As with the asset form, only a message is shown and the send function is never called.
    dependencies.newDiaryForm = [](QObject *context, miravolt_api::ObjectKey, FormState, SendFunction,
                                   CommandPageDialog) -> QCoro::Task<void> {
        // Stands in for the new-diary form until it is built.
        const QPointer<QWidget> widget = contextWidget(context);
        if (!widget)
            co_return;
        QCoro::Task<void> shown =
            widgets::displayOptions(widget, QStringLiteral("The diary form is not available yet."), {});
        co_await std::move(shown);
    };
    // Answers a real widget with nothing in it. A page without a bar of its own would show
    // "Cancel" and its submit button in a dialog.
    dependencies.emptyButtonBar = [](std::shared_ptr<record::RecordController>, QWidget *parent) -> QWidget * {
        auto *bar = new QWidget(parent);
        bar->setObjectName(QStringLiteral("emptyButtonBar"));
        return bar;
    };
    // The busy cursor lasts as long as the returned pointer, so the caller must keep it: dropping
    // the result restores the cursor at once. Qt stacks override cursors, so nested calls each
    // undo their own.
    dependencies.showBusy = [](QObject *) -> std::shared_ptr<void> {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        // A shared_ptr made with a deleter runs it even for a null pointer, when the last copy
        // goes. The pointer itself tests as false, so it must not be checked for success.
        return std::shared_ptr<void>(nullptr, [](void *) { QGuiApplication::restoreOverrideCursor(); });
    };
    // Lets the user pick one of the request's texts and answers its index, not the text.
    dependencies.selectFromList = [](QObject *context, ListChoiceRequest request) -> QCoro::Task<std::optional<std::size_t>> {
        QWidget *widget = contextWidget(context);
        if (!widget)
            co_return std::nullopt;
        lists::ObjectSelectorOptions options;
        options.title = QString::fromStdString(request.title);
        // The selector's options and the row callback below must share this one notifier, since it
        // carries the tapped row to the selector.
        auto *complete = new lists::CompleteSelectionNotifier;
        options.completeSelectionNotifier = complete;
        // Takes its own copy of the items, as the list asks for their texts after this lambda has
        // returned. The selector's select function stays unnamed because the notifier delivers the
        // choice.
        options.buildList = [items = request.items, type = request.iconType,
                             complete](std::function<void(QVariant)>, QWidget *parent) -> QWidget * {
            // The controller lives as long as the list: the list lets go of it first.
            auto *controller = new lists::SelectionController<std::size_t>();
            // The rows are the indices 0 to size - 1, so equal texts stay distinct: "A", "B", "A"
            // become 0, 1, 2, and tapping the last answers 2.
            std::vector<std::size_t> rows(items.size());
            std::iota(rows.begin(), rows.end(), std::size_t(0));
            auto *list = new custom_fields::SelectableList<std::size_t>(
                std::move(rows), *controller,
                [items](const std::size_t &row) { return QString::fromStdString(items.at(row)); }, type, false, parent);
            list->setObjectName(QStringLiteral("listChoice"));
            // destroyed is emitted by the QObject base destructor, after the list's own destructor
            // has run, so the controller is still there while the list cleans up.
            QObject::connect(list, &QObject::destroyed, [controller] { delete controller; });
            // Selecting a row ends the selector with it (the notifier delivers a row the selector
            // does not hold yet, so the row is not also handed to `select`).
            controller->subscribe([controller, complete](const auto &) {
                // Clearing the selection also notifies, and front() on an empty selection would be
                // undefined.
                if (controller->selection().empty())
                    return;
                // The index travels as an int in a QVariant and is read back with toInt below; the
                // types on both sides must agree.
                complete->set(QVariant(int(controller->selection().front())));
            });
            return list;
        };
        QCoro::Task<lists::SelectorResult> showing = lists::showObjectSelector(widget, std::move(options));
        const lists::SelectorResult result = co_await std::move(showing);
        // Validity is tested rather than the number, so row 0 counts as a choice while an invalid
        // variant counts as none.
        if (const auto *made = lists::selectionMade(result); made && made->value.isValid())
            co_return std::size_t(made->value.toInt());
        co_return std::nullopt;
    };
    dependencies.showCompletionDialog = [](QObject *context, CompletionDialogRequest request) -> QCoro::Task<void> {
        const QPointer<QWidget> widget = contextWidget(context);
        if (!widget)
            co_return;
        widgets::CompletionDialogArgs args;
        args.objectTypeWord = QString::fromStdString(request.objectName);
        args.notes = QString::fromStdString(request.notes);
        // The date is in milliseconds since the epoch, read as UTC: 1000 is one second after it.
        // Without a date the dialog's argument stays unset.
        if (request.date)
            args.completionDate = meta::dateTimeToTimestamp(QDateTime::fromMSecsSinceEpoch(*request.date, Qt::UTC));
        // Converts back the other way: the dialog's timestamp becomes milliseconds again, a
        // missing date stays none, and the notes lose their surrounding white space.
        args.onComplete = [done = std::move(request.done)](std::optional<google::protobuf::Timestamp> date, QString notes) {
            if (!done)
                return;
            std::optional<std::int64_t> millis;
            if (date)
                millis = meta::timestampToDateTime(*date).toMSecsSinceEpoch();
            done(millis, notes.trimmed().toStdString());
        };
        QCoro::Task<void> shown = widgets::showCompletionDialog(widget, std::move(args));
        co_await std::move(shown);
    };
    dependencies.confirmationDialog = [](QObject *context, std::string title,
                                         std::string text) -> QCoro::Task<std::optional<bool>> {
        const QPointer<QWidget> widget = contextWidget(context);
        if (!widget)
            co_return std::nullopt;
        // Starts as none, and only the two buttons change it, so closing the dialog in another way
        // is told apart from "No". It is shared because the button actions may outlive this
        // coroutine's frame.
        auto answer = std::make_shared<std::optional<bool>>();
        widgets::MessageDialogOptions options;
        options.actions.emplace_back(QStringLiteral("No"), [answer] { *answer = false; });
        options.actions.emplace_back(QStringLiteral("Yes"), [answer] { *answer = true; });
        // Puts the title between Markdown bold marks, then an empty line and the text. Passing
        // both strings to one arg call fills the places in a single pass, so a "%2" inside the
        // title is not replaced.
        QCoro::Task<void> shown = widgets::displayOptions(
            widget, QStringLiteral("**%1**\n\n%2").arg(QString::fromStdString(title), QString::fromStdString(text)),
            std::move(options));
        co_await std::move(shown);
        // Read only after the dialog has ended, when a button's action has had its chance to set
        // it.
        co_return *answer;
    };
    dependencies.showRestoredCommand = [](QObject *context, meta::RecordKey key) -> QCoro::Task<void> {
        QCoro::Task<void> running = shell::Routes::showRestoredCommand(contextWidget(context), std::move(key));
        co_await std::move(running);
    };
    dependencies.showError = [](QObject *context, meta::FailurePtr error) {
        widgets::presentError(contextWidget(context), error);
    };
    dependencies.openTabLabels = [](QObject *context) {
        std::vector<std::string> labels;
        auto *navigation = context ? meta::find<widgets::PageNavigation>(context) : nullptr;
        // Only the shell's own controller can list its tabs. With another kind of navigation, or
        // none, the cast gives null and the list stays empty.
        if (auto *tabs = dynamic_cast<shell::PageNavigationController *>(navigation))
            for (const shell::Tab &tab : tabs->openTabs())
                labels.push_back(tab.semanticLabel.toStdString());
        return labels;
    };
    dependencies.showMapView = [](QObject *context, std::int32_t mapViewId) -> QCoro::Task<void> {
        QCoro::Task<void> shown = shell::Routes::showMapView(contextWidget(context), mapViewId);
        co_await std::move(shown);
    };
    // The helper above has the hook's signature and is used as it is.
    dependencies.selectObjectWithSearch = selectFromList;
    dependencies.selectLogBook = [](QObject *context, const query::ContextQuery &query,
                                    std::string title) -> QCoro::Task<std::optional<miravolt_api::ObjectKey>> {
        QWidget *widget = contextWidget(context);
        // As in the other choosers, a missing widget gives the same answer as a cancelled choice.
        if (!widget)
            co_return std::nullopt;
        QCoro::Task<std::optional<miravolt_api::ObjectKey>> choosing =
            lists::showLogBookChooser(widget, query, QString::fromStdString(title));
        co_return co_await std::move(choosing);
    };
    dependencies.selectCopyDownFields = [](QObject *context, std::string title,
                                           std::vector<miravolt_api::CopyDownFieldDefinition> definitions)
        -> QCoro::Task<std::optional<std::vector<miravolt_api::CopyDownFieldDefinition>>> {
        QWidget *widget = contextWidget(context);
        if (!widget)
            co_return std::nullopt;
        QCoro::Task<std::optional<std::vector<miravolt_api::CopyDownFieldDefinition>>> selecting =
            lists::showCopyDownFieldNames(widget, QString::fromStdString(title), std::move(definitions));
        // The chooser's answer is passed on unchanged, so none and an empty list remain different
        // results.
        co_return co_await std::move(selecting);
    };
    dependencies.showFilterBuilder = [](QObject *context, FilterBuilderRequest request) {
        QWidget *widget = contextWidget(context);
        // This page can be opened without a widget in the context: the active window is tried
        // next, then the first top-level widget, and only if the application has neither does
        // nothing open.
        if (!widget)
            widget = QApplication::activeWindow();
        // The list is tested first because front() needs an element.
        if (!widget && !QApplication::topLevelWidgets().isEmpty())
            widget = QApplication::topLevelWidgets().front();
        if (!widget)
            return;
        shell::Routes::FilterBuilderOptions options;
        options.filterId = request.filterId;
        options.filterType = request.filterType;
        // The same id goes into the key and into filterId, so that both name one filter.
        options.objectKey = meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = request.filterId});
        // The hook returns nothing, so the task is dropped and the page goes on by itself.
        static_cast<void>(shell::Routes::showFilterBuilderPage(widget, QString::fromStdString(request.viewContextName),
                                                               std::move(options)));
    };
    // The lambda answers by value, so the caller does not hold a reference into the controller's
    // store.
    dependencies.rememberedFindQuery = [](QObject *context, const miravolt_api::ObjectKey &key) {
        return appControllerFor(context).getFindQueryByObjectKey(key);
    };
    dependencies.anyRememberedFindQuery = [](QObject *context) {
        return !appControllerFor(context).findQueryByObjectKey().empty();
    };
    dependencies.setJobKeyValue = setScopeJobKey;
    // Installs the whole set in one step, once all the hooks are assigned. The two calls after it
    // fill sets of their own.
    CommandDependencies::install(std::move(dependencies));
    installCreationViews();
    installFinancialToolsViews();
}

void installCreationViews()
{
    // As above, starts from the present set, so other creation hooks are kept.
    CreationDependencies creation = CreationDependencies::current();
    creation.selectObject = [](QObject *context, ObjectSelectorRequest request)
        -> QCoro::Task<std::optional<miravolt_api::ObjectKey>> {
        QWidget *widget = contextWidget(context);
        if (!widget)
            co_return std::nullopt;
        lists::ObjectListSelectorOptions options;
        // An empty title falls back to the selector name of the request's title type.
        options.title = request.title.empty() ? lists::objectTypeToSelectorName(request.titleType)
                                              : QString::fromStdString(request.title);
        // The optional extra tile is a pair of label and key. Both are copied into the builder,
        // which then needs nothing from the request when the selector calls it.
        if (request.adhocTile) {
            const QString label = QString::fromStdString(request.adhocTile->first);
            const miravolt_api::ObjectKey key = request.adhocTile->second;
            options.adhocTileBuilder = [label, key](lists::SelectionController<miravolt_api::ObjectKey> *controller,
                                                    QWidget *parent) -> QWidget * {
                return new lists::AdhocTile(label, key, controller, false, parent);
            };
        }
        options.onRowSelected = request.onRowSelected;
        // The query is moved out here, so the request must not be used for it afterwards.
        const lists::SelectionResult<miravolt_api::ObjectKey> result =
            co_await lists::showObjectListSelector(widget, std::move(request.query), std::move(options));
        if (const auto *made = lists::selectionMade(result))
            co_return made->value;
        co_return std::nullopt;
    };
    creation.objectListPage = [](QWidget *parent, const ObjectListPageRequest &request) -> QWidget * {
        lists::ObjectListPageOptions options;
        options.refresh = request.refresh;
        // The page belongs to the given parent; the refresh setting is the only option taken from
        // the request.
        return new lists::ObjectListPage(request.query, request.title, options, parent);
    };
    CreationDependencies::install(std::move(creation));
}

void installCommandRoutes()
{
    // Each route finds its command at the time of the call, by the id in the key's type parameter,
    // so a command registered after this installation is found too.
    shell::CommandRoutes::install({
        .exists = [](const std::string &id) { return findCommand(id) != nullptr; },
        .runRestored = [](QWidget *context, meta::RecordKey key) -> QCoro::Task<void> {
            // An id without a command ends the route quietly. The command pointer stays in this
            // coroutine's frame until the run has finished.
            if (const RecordCommandPtr command = findCommand(key.typeParameter())) {
                QCoro::Task<void> running = command->runRestored(context, key);
                co_await std::move(running);
            }
        },
        .runFromStash = [](QWidget *, meta::RecordKey key) -> QCoro::Task<std::optional<bool>> {
            const RecordCommandPtr command = findCommand(key.typeParameter());
            // An unknown command answers false and not none, so the caller can tell it from a
            // command that gave no answer.
            if (!command)
                co_return std::optional<bool>(false);
            QCoro::Task<std::optional<bool>> sending = command->runRestoredCommandFromStashList(key);
            const std::optional<bool> sent = co_await std::move(sending);
            co_return sent;
        },
        .openObjectForm = [](QWidget *context, meta::RecordKey key) -> QCoro::Task<void> {
            // The same lookup as for a restored run, but it opens the command's object form; an
            // unknown id again does nothing.
            if (const RecordCommandPtr command = findCommand(key.typeParameter())) {
                QCoro::Task<void> opening = command->openCommandObjectForm(context, key);
                co_await std::move(opening);
            }
        },
    });
}

} // namespace commands
