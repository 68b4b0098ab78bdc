#pragma once

// What commands need of screens and of stores built in libraries above them: the message
// dialog, the object and command routes, the close navigation and the tabs, the command form
// page, the hierarchy store, the favourites, the object and copy-down selectors and the filter
// builder route. A command that builds a page or a dialog hands its description and its callbacks
// to a member; the screen libraries build the widget (src/app installs them). Each default
// prints what it was asked and shows nothing: a dialog completes as dismissed, a route as
// closed. Tests install recorders with ScopedCommandDependencies.

#include "commands/record_command.h"

#include "meta/keys/record_key.h"
#include "meta/results/failure.h"

#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QObject;
class QWidget;

namespace miravolt_api {
class CopyDownFieldDefinition;
class FindQuery;
class JobKey;
class ObjectHeader;
enum FilterType : int;
enum ObjectType : int;
}

namespace google::protobuf {
class Message;
}

namespace query {
class ContextQuery;
}

namespace record {
class RecordController;
}

namespace commands {

class CommandForRecordModelPage;
class CommandHierarchyStore;
class FavouritesAccess;
struct ManageSubActionDialogRequest;
struct ReplaceAssetDialogRequest;
struct RetireAssetDialogRequest;
struct SplitAssetDialogRequest;
struct CyclicActionDialogRequest;
struct CyclicActionDetailsDialogRequest;
class RollbackTransactionsDialogState;

// The two ticks of the master-action question of an action completion.
struct MasterActionTicks {
    bool copyUserFields = false;
    bool copyDocumentLinks = false;
};

// The message dialog: the message (Markdown) and one button per action, in order; a button
// closes the dialog, then runs its action. Without actions the dialog shows "Ok".
struct MessageDialogRequest {
    std::string message;
    std::vector<std::pair<std::string, std::function<void()>>> actions;
    bool barrierDismissible = true;
    // Opened from the stash view: the content is 40 % of the window wide.
    bool isFromStash = false;
};

// An object page to open.
struct ObjectRouteRequest {
    // Empty: the page finds its title.
    std::string title;
    meta::RecordKey key;
    bool replace = false;
    bool isNewAction = false;
    // The opening defect asked for the default standard action's e-mail.
    bool shouldSendEmailWhenActionIsCreatedFromNewDefect = false;
    // What a new, unsaved object starts from (its entity message); null for a saved object.
    std::shared_ptr<const google::protobuf::Message> newItem;
    // The page's view to show ("Asset Location"); empty for the default one.
    std::string view;
};

// The page of a command route, built in the page's parent.
using CommandPageWidget = std::function<QWidget *(QWidget *context)>;

// A command form page shown in a dialog.
struct CommandPageDialog {
    // A tap outside closes the dialog.
    bool barrierDismissible = true;
    // The parts of the screen's width and height the dialog takes; 0: the page's own size.
    double widthFraction = 0;
    double heightFraction = 0;
    // On the window's root navigator, not the nearest one.
    bool rootNavigator = false;
};

// A list of texts to choose one from, in the object selector titled `title`, each shown with
// the icon of `iconType`.
struct ListChoiceRequest {
    std::string title;
    std::vector<std::string> items;
    miravolt_api::ObjectType iconType{};
};

// The add-document panel (AddDocumentPanel) of a New Document run: it lets the user pick the
// file or take the photo, the folder and the caption, fills the command, calls `send`, closes
// its page on success and shows the error dialog on failure.
struct AddDocumentPanelRequest {
    FormState form;
    SendFunction send;
    // None: pick a file; "Camera": take a photo.
    std::optional<std::string> source;
    // The owner's "DocumentLocation": the folder offered first; none without one.
    std::optional<std::string> defaultDocumentLocation;
};

// The filter builder page of a saved filter to open.
struct FilterBuilderRequest {
    std::int32_t filterId = 0;
    // The view context name; empty for the filter's own.
    std::string viewContextName;
    miravolt_api::FilterType filterType{};
};

// The hierarchy browser opened to pick a node: the hierarchy's root, the node shown as
// selected at first, the title.
struct HierarchyBrowserRequest {
    miravolt_api::ObjectKey root;
    miravolt_api::ObjectKey selected;
    std::string title;
    // The browser's options (all off by default): nodes cannot be picked, the view action
    // first, the organisation's root offered, deleted nodes and the selected node hidden.
    bool readOnly = false;
    bool showViewAction = false;
    bool shouldShowOrganizationRoot = false;
    bool shouldHideDeletedNode = false;
    bool shouldHideSelectedNode = false;
};

// The completion dialog of a defect or a request: the completion date and notes, prefilled
// from `date` (milliseconds since the epoch) and `notes`. "Ok" calls `done` with what the user
// entered (no date when the dialog offers none); cancelling calls nothing.
struct CompletionDialogRequest {
    // "Defect" or "Request".
    std::string objectName;
    std::string notes;
    std::optional<std::int64_t> date;
    // Offers the date input.
    bool showDate = true;
    std::function<void(std::optional<std::int64_t> date, std::string notes)> done;
};

struct CommandDependencies {
    // Completes when the dialog has closed (after the chosen action has run).
    std::function<QCoro::Task<void>(QObject *context, MessageDialogRequest request)> displayOptions;
    // Routes.showObject.
    std::function<QCoro::Task<void>(QObject *context, ObjectRouteRequest request)> showObject;
    // Routes.showCommand: the route "/command_" + the key's type parameter, titled `title`,
    // the key's text as its label. Completes as the route does (a navigator's page when it has
    // closed again, a tab once it is handed over).
    std::function<QCoro::Task<void>(QObject *context, meta::RecordKey key, CommandPageWidget page, std::string title)>
        showCommand;
    // Closes the current page or dialog around `context` (handleCloseNavigation).
    std::function<void(QObject *context)> closeNavigation;
    // Closes the route `context` lies in when its navigator can pop (Navigator.pop), and
    // answers what later close steps act on: that navigator; null without one.
    std::function<QObject *(QObject *context)> popRoute;
    // Closes the current tab of the page navigation above `context` (workstation mode).
    std::function<void(QObject *context)> closeCurrentTab;
    // The desktop layout's tabbed mode is on.
    std::function<bool()> workstationMode;
    // The screen of a command form page, built in `parent`, `inDialog` when a dialog holds it.
    std::function<QWidget *(QWidget *parent, std::shared_ptr<const CommandForRecordModelPage> page, bool inDialog)>
        commandFormPage;
    // Shows a command form page in a dialog over `context`; completes when the dialog has
    // closed.
    std::function<QCoro::Task<void>(QObject *context, std::shared_ptr<const CommandForRecordModelPage> page,
                                    CommandPageDialog dialog)>
        showCommandPageInDialog;
    // The new-asset form (NewAssetForm) of a New Asset run: fills the command from the form,
    // sends it with `send` (or creates the asset locally offline), clears the command record
    // and opens the new asset itself. Completes when the form has closed.
    std::function<QCoro::Task<void>(QObject *context, FormState form, SendFunction send, CommandPageDialog dialog)>
        newAssetForm;
    // The add-document panel, built in `parent` (the command route's page).
    std::function<QWidget *(QWidget *parent, AddDocumentPanelRequest request)> addDocumentPanel;
    // The new-diary form (NewDiaryForm) of `action` in a dialog over `context`: it builds the
    // Diary, sends the command with `send`, refreshes the action's diaries and closes.
    // Completes when the dialog has closed.
    std::function<QCoro::Task<void>(QObject *context, miravolt_api::ObjectKey action, FormState form, SendFunction send,
                                    CommandPageDialog dialog)>
        newDiaryForm;
    // Routes.showRestoredCommand: runs the stored command of `key` again (found by the key's
    // type parameter); completes when its prepare step has.
    std::function<QCoro::Task<void>(QObject *context, meta::RecordKey key)> showRestoredCommand;
    // The error dialog (showError) for `context`.
    std::function<void(QObject *context, meta::FailurePtr error)> showError;
    // The semantic labels of the open tabs of the page navigation above `context`.
    std::function<std::vector<std::string>(QObject *context)> openTabLabels;
    // Routes.showMapView: the map view page of `mapViewId`.
    std::function<QCoro::Task<void>(QObject *context, std::int32_t mapViewId)> showMapView;
    // The hierarchy browser (showHierarchyBrowser); completes with the header the user
    // picked, none when the browser was closed without a choice.
    std::function<QCoro::Task<std::optional<miravolt_api::ObjectHeader>>(QObject *context,
                                                                         HierarchyBrowserRequest request)>
        showHierarchyBrowser;
    // The layout is the desktop layout (isDesktop).
    std::function<bool()> isDesktop;
    // The Manage Sub Actions dialog (or, outside the desktop layout, its page route);
    // completes when the dialog has closed (the route once it is open).
    std::function<QCoro::Task<void>(QObject *context, ManageSubActionDialogRequest request)> manageSubActionDialog;
    // The asset lifecycle dialogs ("Split Asset", "Replace Asset", "Retire Asset") on the nearest
    // navigator; each completes when it has closed.
    std::function<QCoro::Task<void>(QObject *context, SplitAssetDialogRequest request)> splitAssetDialog;
    std::function<QCoro::Task<void>(QObject *context, ReplaceAssetDialogRequest request)> replaceAssetDialog;
    std::function<QCoro::Task<void>(QObject *context, RetireAssetDialogRequest request)> retireAssetDialog;
    std::shared_ptr<CommandHierarchyStore> hierarchyStore;
    std::shared_ptr<FavouritesAccess> favourites;
    // The object list selector with search over `query`, titled `title` (not closed by a tap
    // outside): the chosen key, whose string value lists the ids ("[5, 9]") when several were
    // chosen; none when the user cancelled.
    std::function<QCoro::Task<std::optional<miravolt_api::ObjectKey>>(QObject *context, const query::ContextQuery &query,
                                                                      std::string title)>
        selectObjectWithSearch;
    // The logbook chooser over `query` (a dialog titled `title` with "Cancel" and "Ok" around a
    // list with its own selection): the first key selected, which closes it; none when the
    // user cancelled.
    std::function<QCoro::Task<std::optional<miravolt_api::ObjectKey>>(QObject *context, const query::ContextQuery &query,
                                                                      std::string title)>
        selectLogBook;
    // The copy-down tick list over `definitions` (in their order) in the object selector titled
    // `title`: the ticked definitions in the order they were ticked once the user confirms;
    // none when the user cancelled.
    std::function<QCoro::Task<std::optional<std::vector<miravolt_api::CopyDownFieldDefinition>>>(
        QObject *context, std::string title, std::vector<miravolt_api::CopyDownFieldDefinition> definitions)>
        selectCopyDownFields;
    // Opens the filter builder page (the route "/filter_builder") of a filter, from the window
    // of `context` (null: the application's window).
    std::function<void(QObject *context, FilterBuilderRequest request)> showFilterBuilder;
    // The button bar given no buttons, for a command form page whose bar stays empty.
    std::function<QWidget *(std::shared_ptr<record::RecordController> controller, QWidget *parent)> emptyButtonBar;
    // The selector of a ListChoiceRequest (single choice): the chosen item's position; none
    // when the user cancelled.
    std::function<QCoro::Task<std::optional<std::size_t>>(QObject *context, ListChoiceRequest request)> selectFromList;
    // The completion dialog on the nearest navigator (a tap outside closes it); completes when
    // it has closed.
    std::function<QCoro::Task<void>(QObject *context, CompletionDialogRequest request)> showCompletionDialog;
    // A modal alert titled `title` with `text` and the buttons "No" and "Yes": true for "Yes",
    // false for "No", none when closed otherwise.
    std::function<QCoro::Task<std::optional<bool>>(QObject *context, std::string title, std::string text)>
        confirmationDialog;
    // The master-action question of an action completion (two ticks, "No" and "Yes"): the
    // ticks for "Yes", none for "No" or a tap outside.
    std::function<QCoro::Task<std::optional<MasterActionTicks>>(QObject *context)> masterActionDialog;
    // The form that completes several actions at once, in a dialog a tap outside does not
    // close; completes when it has closed.
    std::function<QCoro::Task<void>(QObject *context, FormState form, SendFunction send)> bulkActionCompletionForm;
    // The cyclic actions dialog of an asset (or, outside the desktop layout, its page route);
    // completes when the dialog has closed (the route once it is open).
    std::function<QCoro::Task<void>(QObject *context, CyclicActionDialogRequest request)> cyclicActionDialog;
    // The cyclic action details dialog, modal and not closed by a tap outside; completes when
    // it has closed.
    std::function<QCoro::Task<void>(QObject *context, CyclicActionDetailsDialogRequest request)>
        cyclicActionDetailsDialog;
    // The rollback dialog of a valuation transaction on the nearest navigator (a tap outside
    // closes it), driving `state`; completes when it has closed.
    std::function<QCoro::Task<void>(QObject *context, std::shared_ptr<RollbackTransactionsDialogState> state)>
        rollbackTransactionsDialog;
    // The find query a shown list or map last used, remembered under `key` by the application
    // controller above `context` (AppController.findQueryByObjectKey); none when none is.
    std::function<std::optional<miravolt_api::FindQuery>(QObject *context, const miravolt_api::ObjectKey &key)>
        rememberedFindQuery;
    // Whether any list or map has remembered a find query there.
    std::function<bool(QObject *context)> anyRememberedFindQuery;
    // Gives the nearest notification scope above `context` the job key, so that its error
    // dialog offers "View Error"; nothing without a scope.
    std::function<void(QObject *context, const miravolt_api::JobKey &job)> setJobKeyValue;

    // The issue dialog of a work order: the work-order form (WorkOrderForm) over the command's
    // form and send step, in a dialog the size of the window that a tap outside does not close;
    // completes when it has closed.
    std::function<QCoro::Task<void>(QObject *context, FormState form, SendFunction send)> workOrderForm;
    // The "Organisation Assignment History" dialog listing `query` on the nearest navigator;
    // completes when it has closed.
    std::function<QCoro::Task<void>(QObject *context, query::ContextQuery query)> assignmentHistoryDialog;
    // A busy sign for a tap at `context` whose command waits on the server before it shows
    // anything (the views show a busy pointer); it ends when the answer is let go.
    std::function<std::shared_ptr<void>(QObject *context)> showBusy;

    static const CommandDependencies &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(CommandDependencies dependencies);
};

// Installs a set for its lifetime and puts the previous one back (tests).
class ScopedCommandDependencies {
public:
    explicit ScopedCommandDependencies(CommandDependencies dependencies);
    ~ScopedCommandDependencies();
    ScopedCommandDependencies(const ScopedCommandDependencies &) = delete;
    ScopedCommandDependencies &operator=(const ScopedCommandDependencies &) = delete;

private:
    std::unique_ptr<CommandDependencies> m_previous;
};

} // namespace commands
