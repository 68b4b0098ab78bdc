/*
 * Keeps the one set of callbacks and stores through which commands reach dialogs, navigation,
 * hierarchies and favourites. withDefaults completes a set with fallbacks that mostly print the
 * request to the console and return at once with an empty answer, so commands can run without a
 * user interface. install() replaces the set, current() reads it, and ScopedCommandDependencies
 * swaps a set in for its own lifetime and then restores the former one. The set is a static
 * without a lock, so installing must not overlap with use on another thread.
 */
#include "commands/command_dependencies.h"

#include "commands/asset_lifecycle_dialogs.h"
#include "commands/command_for_record_model_page.h"
#include "commands/command_hierarchy_store.h"
#include "commands/favourites_access.h"
#include "commands/cyclic_action_commands.h"
#include "commands/sub_action_commands.h"
#include "commands/list_editor_access.h"

#include "meta/keys/object_key.h"
#include "meta/log/console.h"

#include "wire/forms/text_form.h"

#include "query/context_query.h"

#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/profile.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

namespace commands {

namespace {

// Serves as the hierarchy store until one is installed. It holds no state: look-ups come back
// empty and the tasks finish at once after printing what was asked of them, so callers can await
// them without a special case.
class PrintingHierarchyStore final : public CommandHierarchyStore {
public:
    std::vector<std::pair<record::HierarchyStoreKey, CachedHierarchy>> hierarchies() const override { return {}; }
    std::optional<CachedHierarchy> getHierarchy(const miravolt_api::ObjectKey &) const override { return std::nullopt; }
    std::optional<CachedHierarchy> getHierarchyByKey(const record::HierarchyStoreKey &) const override
    {
        return std::nullopt;
    }
    std::optional<meta::RecordKey> getRootKeyFromRecordKey(const meta::RecordKey &) const override { return std::nullopt; }
    // The callback parameter is left unnamed and is not called, so code that relies on it hears
    // nothing from this store.
    QCoro::Task<void> refresh(miravolt_api::ObjectKey root, miravolt_api::ObjectKey branch, bool clear,
                              std::function<void(const miravolt_api::ObjectKey &)>) override
    {
        // With clear set the line ends in "(clear)", the only trace the flag leaves here.
        meta::consolePrint("hierarchy refresh " + meta::objectKeyString(root) + " " + meta::objectKeyString(branch) +
                           (clear ? " (clear)" : ""));
        co_return;
    }
    QCoro::Task<void> loadHierarchyNode(LoadHierarchyParameters parameters) override
    {
        meta::consolePrint("hierarchy load " + meta::objectKeyString(parameters.nodeKey));
        co_return;
    }
    QCoro::Task<void> moveHierarchyNode(MoveHierarchyParameters parameters) override
    {
        meta::consolePrint("hierarchy move " + meta::objectKeyString(parameters.objectKey) + " under " +
                           meta::objectKeyString(parameters.newParentKey));
        co_return;
    }
    QCoro::Task<void> dropHierarchyNodeChild(miravolt_api::ObjectKey child, miravolt_api::ObjectKey parent) override
    {
        meta::consolePrint("hierarchy drop " + meta::objectKeyString(child) + " from " + meta::objectKeyString(parent));
        co_return;
    }
    void updateHierarchyByKey(const record::HierarchyStoreKey &, HierarchyPtr, meta::FailurePtr) override {}
    void trigger() override {}
    QCoro::Task<void> removeDeletedFilter(int filterId) override
    {
        meta::consolePrint("hierarchy remove filter " + std::to_string(filterId));
        co_return;
    }
};

// Holds no favourites: adding one prints it and reports success but keeps nothing, so favourites()
// is still empty after an add.
class PrintingFavourites final : public FavouritesAccess {
public:
    std::vector<miravolt_api::UserHistoryItem> favourites() const override { return {}; }
    QCoro::Task<void> load() override { co_return; }
    QCoro::Task<meta::Result<>> addFavourite(miravolt_api::UserHistoryItem item) override
    {
        meta::consolePrint("addFavourite " + wire::textForm(item));
        co_return meta::Result<>::empty();
    }
    QCoro::Task<meta::Result<>> removeFavourite(miravolt_api::UserHistoryItem item) override
    {
        meta::consolePrint("removeFavourite " + wire::textForm(item));
        co_return meta::Result<>::empty();
    }
};

// Fills each empty entry with a fallback and leaves the set ones alone, so a caller may supply
// just the entries it needs. A new entry in CommandDependencies needs its fallback here as well,
// or it stays empty when nobody sets it.
CommandDependencies withDefaults(CommandDependencies d)
{
    // Prints the message and ends without running any of the request's actions. For the special
    // type warning that means its proceed flag stays false and the change is undone.
    if (!d.displayOptions)
        d.displayOptions = [](QObject *, MessageDialogRequest request) -> QCoro::Task<void> {
            meta::consolePrint("displayOptions \"" + request.message + "\"");
            co_return;
        };
    if (!d.showObject)
        d.showObject = [](QObject *, ObjectRouteRequest request) -> QCoro::Task<void> {
            meta::consolePrint("showObject " + request.key.toString() + " \"" + request.title + "\"");
            co_return;
        };
    if (!d.showCommand)
        d.showCommand = [](QObject *, meta::RecordKey key, CommandPageWidget, std::string title) -> QCoro::Task<void> {
            meta::consolePrint("showCommand /command_" + key.typeParameter() + " \"" + title + "\"");
            co_return;
        };
    if (!d.closeNavigation)
        d.closeNavigation = [](QObject *) { meta::consolePrint("closeNavigation"); };
    // No route is popped, so the context comes back as it was given, and a caller that goes on
    // with the result still has one.
    if (!d.popRoute)
        d.popRoute = [](QObject *context) {
            meta::consolePrint("popRoute");
            return context;
        };
    if (!d.closeCurrentTab)
        d.closeCurrentTab = [](QObject *) { meta::consolePrint("closeCurrentTab"); };
    if (!d.workstationMode)
        d.workstationMode = [] { return false; };
    // No page is built; callers get a null widget and must allow for it, as with addDocumentPanel
    // below.
    if (!d.commandFormPage)
        d.commandFormPage = [](QWidget *, std::shared_ptr<const CommandForRecordModelPage> page, bool) -> QWidget * {
            meta::consolePrint("commandFormPage \"" + page->title() + "\"");
            return nullptr;
        };
    // The page's onSubmit is not called. The note of a changed organisation unit therefore stays
    // unwritten, and that command goes on to its e-mail question.
    if (!d.showCommandPageInDialog)
        d.showCommandPageInDialog = [](QObject *, std::shared_ptr<const CommandForRecordModelPage> page,
                                       CommandPageDialog) -> QCoro::Task<void> {
            meta::consolePrint("showCommandPageInDialog \"" + page->title() + "\"");
            co_return;
        };
    // The send function is left unnamed and unused, so this fallback sends nothing; the same goes
    // for the diary, bulk completion and work order forms below.
    if (!d.newAssetForm)
        d.newAssetForm = [](QObject *, FormState form, SendFunction, CommandPageDialog) -> QCoro::Task<void> {
            meta::consolePrint("newAssetForm " + form.recordKey().toString());
            co_return;
        };
    if (!d.addDocumentPanel)
        d.addDocumentPanel = [](QWidget *, AddDocumentPanelRequest request) -> QWidget * {
            meta::consolePrint("addDocumentPanel " + request.form.recordKey().toString());
            return nullptr;
        };
    if (!d.newDiaryForm)
        d.newDiaryForm = [](QObject *, miravolt_api::ObjectKey action, FormState, SendFunction,
                            CommandPageDialog) -> QCoro::Task<void> {
            meta::consolePrint("newDiaryForm " + meta::objectKeyString(action));
            co_return;
        };
    if (!d.showRestoredCommand)
        d.showRestoredCommand = [](QObject *, meta::RecordKey key) -> QCoro::Task<void> {
            meta::consolePrint("showRestoredCommand " + key.toString());
            co_return;
        };
    // A null error and an error without a message both print an empty text after the name; the
    // tests keep either from being dereferenced.
    if (!d.showError)
        d.showError = [](QObject *, meta::FailurePtr error) {
            meta::consolePrint("showError " + (error && error->message() ? *error->message() : std::string()));
        };
    if (!d.openTabLabels)
        d.openTabLabels = [](QObject *) { return std::vector<std::string>{}; };
    if (!d.showMapView)
        d.showMapView = [](QObject *, std::int32_t mapViewId) -> QCoro::Task<void> {
            meta::consolePrint("showMapView " + std::to_string(mapViewId));
            co_return;
        };
    // nullopt stands for nothing chosen; the selectors further down answer in the same way.
    if (!d.showHierarchyBrowser)
        d.showHierarchyBrowser = [](QObject *, HierarchyBrowserRequest request)
            -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
            meta::consolePrint("showHierarchyBrowser \"" + request.title + "\"");
            co_return std::nullopt;
        };
    // Together with workstationMode above, the fallbacks describe a desktop that is not in
    // workstation mode.
    if (!d.isDesktop)
        d.isDesktop = [] { return true; };
    if (!d.manageSubActionDialog)
        d.manageSubActionDialog = [](QObject *, ManageSubActionDialogRequest request) -> QCoro::Task<void> {
            meta::consolePrint("manageSubActionDialog " + std::to_string(request.masterActionId));
            co_return;
        };
    if (!d.splitAssetDialog)
        d.splitAssetDialog = [](QObject *, SplitAssetDialogRequest) -> QCoro::Task<void> {
            meta::consolePrint("splitAssetDialog");
            co_return;
        };
    if (!d.replaceAssetDialog)
        d.replaceAssetDialog = [](QObject *, ReplaceAssetDialogRequest request) -> QCoro::Task<void> {
            meta::consolePrint("replaceAssetDialog \"" + request.existingAssetName.toStdString() + "\"");
            co_return;
        };
    if (!d.retireAssetDialog)
        d.retireAssetDialog = [](QObject *, RetireAssetDialogRequest) -> QCoro::Task<void> {
            meta::consolePrint("retireAssetDialog");
            co_return;
        };
    // Held by shared pointer, so copies of the set, such as the one ScopedCommandDependencies
    // keeps, use the same store object.
    if (!d.hierarchyStore)
        d.hierarchyStore = std::make_shared<PrintingHierarchyStore>();
    if (!d.favourites)
        d.favourites = std::make_shared<PrintingFavourites>();
    if (!d.selectObjectWithSearch)
        d.selectObjectWithSearch = [](QObject *, const query::ContextQuery &,
                                      std::string title) -> QCoro::Task<std::optional<miravolt_api::ObjectKey>> {
            meta::consolePrint("selectObjectWithSearch \"" + title + "\"");
            co_return std::nullopt;
        };
    if (!d.selectLogBook)
        d.selectLogBook = [](QObject *, const query::ContextQuery &,
                             std::string title) -> QCoro::Task<std::optional<miravolt_api::ObjectKey>> {
            meta::consolePrint("selectLogBook \"" + title + "\"");
            co_return std::nullopt;
        };
    // nullopt differs from an empty vector: no selection was made, as against a selection of no
    // fields.
    if (!d.selectCopyDownFields)
        d.selectCopyDownFields = [](QObject *, std::string title, std::vector<miravolt_api::CopyDownFieldDefinition>)
            -> QCoro::Task<std::optional<std::vector<miravolt_api::CopyDownFieldDefinition>>> {
            meta::consolePrint("selectCopyDownFields \"" + title + "\"");
            co_return std::nullopt;
        };
    if (!d.showFilterBuilder)
        d.showFilterBuilder = [](QObject *, FilterBuilderRequest request) {
            meta::consolePrint("showFilterBuilder " + std::to_string(request.filterId));
        };
    if (!d.selectFromList)
        d.selectFromList = [](QObject *, ListChoiceRequest request) -> QCoro::Task<std::optional<std::size_t>> {
            meta::consolePrint("selectFromList \"" + request.title + "\"");
            co_return std::nullopt;
        };
    if (!d.showCompletionDialog)
        d.showCompletionDialog = [](QObject *, CompletionDialogRequest request) -> QCoro::Task<void> {
            meta::consolePrint("showCompletionDialog \"" + request.objectName + "\"");
            co_return;
        };
    // Three outcomes are possible: yes, no and no answer. The fallback gives no answer, which a
    // caller can tell from a no.
    if (!d.confirmationDialog)
        d.confirmationDialog = [](QObject *, std::string title, std::string) -> QCoro::Task<std::optional<bool>> {
            meta::consolePrint("confirmationDialog \"" + title + "\"");
            co_return std::nullopt;
        };
    if (!d.masterActionDialog)
        d.masterActionDialog = [](QObject *) -> QCoro::Task<std::optional<MasterActionTicks>> {
            meta::consolePrint("masterActionDialog");
            co_return std::nullopt;
        };
    if (!d.cyclicActionDialog)
        d.cyclicActionDialog = [](QObject *, CyclicActionDialogRequest request) -> QCoro::Task<void> {
            meta::consolePrint("cyclicActionDialog " + meta::objectKeyString(request.assetKey));
            co_return;
        };
    if (!d.cyclicActionDetailsDialog)
        d.cyclicActionDetailsDialog = [](QObject *, CyclicActionDetailsDialogRequest request) -> QCoro::Task<void> {
            meta::consolePrint("cyclicActionDetailsDialog " + std::to_string(request.count));
            co_return;
        };
    if (!d.bulkActionCompletionForm)
        d.bulkActionCompletionForm = [](QObject *, FormState form, SendFunction) -> QCoro::Task<void> {
            meta::consolePrint("bulkActionCompletionForm " + form.recordKey().toString());
            co_return;
        };
    if (!d.rollbackTransactionsDialog)
        d.rollbackTransactionsDialog = [](QObject *, std::shared_ptr<RollbackTransactionsDialogState>) -> QCoro::Task<void> {
            meta::consolePrint("rollbackTransactionsDialog");
            co_return;
        };
    // Agrees with anyRememberedFindQuery below: no query for any key, and false for whether there
    // is one. Replace the two together, or they may contradict each other.
    if (!d.rememberedFindQuery)
        d.rememberedFindQuery = [](QObject *, const miravolt_api::ObjectKey &) -> std::optional<miravolt_api::FindQuery> {
            return std::nullopt;
        };
    if (!d.anyRememberedFindQuery)
        d.anyRememberedFindQuery = [](QObject *) { return false; };
    if (!d.setJobKeyValue)
        d.setJobKeyValue = [](QObject *, const miravolt_api::JobKey &job) {
            meta::consolePrint("setJobKeyValue " + job.job_id());
        };
    if (!d.workOrderForm)
        d.workOrderForm = [](QObject *, FormState form, SendFunction) -> QCoro::Task<void> {
            meta::consolePrint("workOrderForm " + form.recordKey().toString());
            co_return;
        };
    // A query without a context prints as an empty text after the name.
    if (!d.assignmentHistoryDialog)
        d.assignmentHistoryDialog = [](QObject *, query::ContextQuery query) -> QCoro::Task<void> {
            meta::consolePrint("assignmentHistoryDialog " + query.context().value_or(""));
            co_return;
        };
    // The handle is empty, so there is nothing to release when the caller lets go of it.
    if (!d.showBusy)
        d.showBusy = [](QObject *) { return std::shared_ptr<void>(); };
    return d;
}

CommandDependencies &installedCommandDependencies()
{
    // Built on first use, so the fallbacks are in place even if install() is never called, and
    // whatever the order in which statics of other files are initialised.
    static CommandDependencies dependencies = withDefaults({});
    return dependencies;
}

} // namespace

// The reference names the one shared set, so a later install changes what it shows. Code that
// keeps it across a wait may find other entries afterwards.
const CommandDependencies &CommandDependencies::current()
{
    return installedCommandDependencies();
}

// Replaces the whole set and does not merge it with the previous one: an entry left empty goes
// back to its fallback. For example, installing only showError and then only isDesktop leaves
// showError printing to the console again.
void CommandDependencies::install(CommandDependencies dependencies)
{
    installedCommandDependencies() = withDefaults(std::move(dependencies));
}

// The current set is copied before the body installs the new one, or there would be nothing to go
// back to. Objects must be destroyed in the reverse order of their creation, as nested scopes do:
// if A is made before B but destroyed first, B later puts A's set back although A is gone.
ScopedCommandDependencies::ScopedCommandDependencies(CommandDependencies dependencies)
    : m_previous(std::make_unique<CommandDependencies>(installedCommandDependencies()))
{
    CommandDependencies::install(std::move(dependencies));
}

ScopedCommandDependencies::~ScopedCommandDependencies()
{
    // Assigned directly and not through install(), as the saved set already had its fallbacks
    // filled in when it was stored.
    installedCommandDependencies() = std::move(*m_previous);
}

} // namespace commands

#include "moc_list_editor_access.cpp"
