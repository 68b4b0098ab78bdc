// The saved-filter commands against the fixture server: who is offered them, the question
// before a deletion and what a deletion tidies, the filter builder an edit, a copy, a move and a
// new query open, and the three list-field dialogs (their titles, the save and what follows).
#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/filter_view_commands.h"
#include "commands/view_fields_commands.h"

#include "api/helpers/info_notification.h"
#include "api/signin/session_store.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/view_editor_controller.h"
#include "query/view_manager_dependencies.h"
#include "record/controller_seams.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/profile.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace filter_view_commands_test {

// Stands in for the page's selection. Commands can reach a filter in two ways, through this source
// on the page and through the parameters caller() fills from it, so a test sets this one member
// and both follow.
class PageSelection final : public record::SelectionSource {
public:
    miravolt_api::ObjectType initializeObjectType() const override { return miravolt_api::ObjectType_Filter; }
    std::string stringContainingSelectedObjectIDs() const override { return {}; }
    std::optional<miravolt_api::Filter> currentFilter() const override { return filter; }
    std::optional<miravolt_api::Filter> filter;
};

// Defaults to a user view in the Assets context without a name; tests overwrite the type or the
// name where a case depends on it.
miravolt_api::Filter view(std::int32_t id, std::string owner, std::string context = "Assets")
{
    miravolt_api::Filter filter;
    filter.set_filterid(id);
    filter.set_owner(std::move(owner));
    filter.set_context(std::move(context));
    filter.set_filtertype(miravolt_api::FilterType_UserView);
    return filter;
}

// A session on the fixture server whose summary names the user "DREYES", an administrator or not.
api::SessionModel signedInAs(bool administrator, const std::string &version = "4.4.3", bool featuresInDevelopment = false)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    // A connected session supplies the fields a test doesn't care about. The models are taken
    // apart with fields(), changed and built again, first the API session and then the session
    // around it.
    const api::SessionModel base =
        testing_support::connectedSessionModel(server.baseUrl(), server.apiToken(), {.apiVersion = version});
    api::MiravoltApiSession::Fields apiFields = base.apiSession()->fields();
    // A copy, because the summary is shared with the base session and the changes are for the new
    // one alone.
    auto summary = std::make_shared<miravolt_api::SessionSummary>(*apiFields.summary);
    summary->set_applicationusername("DREYES");
    summary->set_isadmin(administrator);
    apiFields.summary = summary;
    api::SessionModel::Fields fields = base.fields();
    fields.apiSession = api::MiravoltApiSession(apiFields);
    fields.enableFeaturesInDevelopment = featuresInDevelopment;
    return api::SessionModel(std::move(fields));
}

// Fixture whose fakes for dialogs, tabs, trees and notifications append to one list, events, so
// that a test can check the order of steps across them as well as the steps.
class FilterViewCommandsTest : public ::testing::Test {
protected:
    FilterViewCommandsTest()
        : m_dependencies(commands::CommandDependencies{
              .displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
                  asked.push_back(request.message);
                  dismissible = request.barrierDismissible;
                  // Each button's caption is recorded, but just the action whose caption equals
                  // answer runs. An answer that matches no button would act like a dismissed
                  // dialog.
                  for (auto &[caption, action] : request.actions) {
                      captions.push_back(caption);
                      if (caption == answer)
                          action();
                  }
                  co_return;
              },
              .openTabLabels = [this](QObject *) { return tabs; },
              .showHierarchyBrowser = [this](QObject *, commands::HierarchyBrowserRequest request)
                  -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
                  events.push_back("browser " + request.title);
                  // The browser answers with whatever the test put in picked; empty stands for
                  // closing it without a choice.
                  co_return picked;
              },
              .showFilterBuilder = [this](QObject *, commands::FilterBuilderRequest request) {
                  events.push_back("reopen " + std::to_string(request.filterId) + " " + request.viewContextName + " " +
                                   std::to_string(int(request.filterType)));
              },
          })
    {
        // Commands find the selection through the page object, so the page has to be the context
        // handed to them.
        meta::provide<record::SelectionSource>(&page, &selection);
        query::ViewManagerDependencies views;
        views.removeDeletedFilter = [this](int id) { events.push_back("removeDeletedFilter " + std::to_string(id)); };
        views.removeTabsByLabel = [this](const QString &label) { events.push_back("removeTabs " + label.toStdString()); };
        views.forgetPinned = [this](const meta::RecordKey &key) { events.push_back("forgetPinned " + key.toString()); };
        views.reloadViewManagerHierarchy = [this](miravolt_api::FilterType type) {
            events.push_back("reload " + std::to_string(int(type)));
        };
        views.toggleRefresh = [this] { events.push_back("toggleRefresh"); };
        views.clearUserHierarchy = [this] {
            events.push_back("clearUserHierarchy");
            meta::Completion<> done;
            done.complete();
            return done;
        };
        // Records context, filter id and object key, with -1 for a missing id, and the title when
        // there is one, as in: builder Assets 12 Filter(12) titled Pumps in poor condition.
        views.showFilterBuilderPage = [this](const query::FilterBuilderRoute &route) {
            events.push_back("builder " + route.context + " " + std::to_string(route.filterId.value_or(-1)) + " " +
                             meta::objectKeyString(route.objectKey.value_or(miravolt_api::ObjectKey())) +
                             (route.title ? " titled " + *route.title : std::string()));
        };
        // Read before install replaces it; the other way round the destructor would put the fakes
        // back.
        m_previousViews = query::ViewManagerDependencies::current();
        query::ViewManagerDependencies::install(std::move(views));
        m_previousSender = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &notification) {
            events.push_back(std::string("unknown error") + (notification.alwaysShow ? " always" : ""));
        });
        m_previousInfo = api::setInfoNotificationPoster([this](const api::InfoNotification &notification) {
            events.push_back((notification.isError ? "error info " : "info ") + notification.message.toStdString());
        });
        m_previousFieldHooks = commands::installViewFieldsHooks({
            .showDialog = [this](QObject *, commands::ViewFieldsDialogRequest request) -> QCoro::Task<void> {
                events.push_back("dialog " + request.title + " | " + request.text);
                shownEditor = request.editor;
                if (pressOk) {
                    // Pressing OK runs the request's accept task to its end; its result tells
                    // whether the dialog closes. What accept itself records therefore stands
                    // before closes or stays open in events, and what comes later stands after.
                    QCoro::Task<bool> accepting = request.accept();
                    events.push_back(co_await std::move(accepting) ? "closes" : "stays open");
                }
            },
            .showList = [this](QObject *, std::string title, std::int32_t filterId, std::string filterContext) {
                events.push_back("list " + title + " " + std::to_string(filterId) + " " + filterContext);
            },
        });
    }
    // The hooks capture this fixture, so they are taken out here, before the members they write to
    // are destroyed.
    ~FilterViewCommandsTest() override
    {
        query::ViewManagerDependencies::install(m_previousViews);
        meta::setNotificationPoster(std::move(m_previousSender));
        api::setInfoNotificationPoster(std::move(m_previousInfo));
        commands::installViewFieldsHooks(std::move(m_previousFieldHooks));
    }

    // Copies the filter as it is now, so a test calls this again after each change to the
    // selection. The record key stays Filter 12 even when the selected filter has another id.
    record::CallerParameters caller()
    {
        record::CallerParameters parameters = command_testing::callerOf(
            meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = 12})));
        parameters.filter = selection.filter;
        parameters.context = &page;
        return parameters;
    }

    void run(const commands::RecordCommandPtr &command, miravolt_api::ObjectType type = miravolt_api::ObjectType_Filter)
    {
        record::CallerParameters parameters = caller();
        // The key is replaced by one of the given type without an id, so an id seen in a request
        // or event comes from the filter.
        parameters.recordKey = meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(type, {}));
        testing_support::runTask(command->run(&page, parameters, nullptr));
    }

    command_testing::FakeCommandStore store;
    command_testing::RecordedErrors recordErrors;
    QObject page;
    PageSelection selection;
    std::vector<std::string> asked;
    std::vector<std::string> captions;
    std::vector<std::string> events;
    std::vector<std::string> tabs;
    std::string answer = "Yes";
    std::optional<miravolt_api::ObjectHeader> picked;
    bool dismissible = false;
    bool pressOk = true;
    // A QPointer, so it turns null if the controller is deleted, and a test can tell that the
    // editor is still alive.
    QPointer<query::ViewEditorController> shownEditor;

private:
    commands::ScopedCommandDependencies m_dependencies;
    query::ViewManagerDependencies m_previousViews;
    meta::NotificationPoster m_previousSender;
    api::InfoNotificationPoster m_previousInfo;
    commands::ViewFieldsHooks m_previousFieldHooks;
};

TEST_F(FilterViewCommandsTest, DeleteIgnoresTheOwnersLetterCaseAndEditDoesNot)
{
    // deletable and editable are apart because they differ for one row: the owner's name in other
    // letters may delete but not edit. The older server allows neither, even to the owner.
    struct Case {
        std::string what;
        std::string owner;
        bool administrator;
        std::string version;
        bool deletable;
        bool editable;
    } cases[] = {
        {"the owner", "DREYES", false, "4.4.3", true, true},
        {"the owner in other letters", "dreyes", false, "4.4.3", true, false},
        {"another user", "jane", false, "4.4.3", false, false},
        {"an administrator", "jane", true, "4.4.3", true, true},
        {"an older server", "DREYES", false, "4.3.3", false, false},
    };
    for (const Case &c : cases) {
        testing_support::ScopedSession session(signedInAs(c.administrator, c.version));
        selection.filter = view(12, c.owner);
        EXPECT_EQ(commands::deleteFilterViewCommand()->availableOption(caller()), c.deletable) << c.what;
        // Editing is asked about with an asset's key, the other commands with the filter's own.
        record::CallerParameters asset = caller();
        asset.recordKey = meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {}));
        EXPECT_EQ(commands::editFilterViewCommand()->availableOption(asset), c.editable) << c.what;
    }
    // An administrator, so a refusal below can't be put down to the user's rights and comes from
    // the filter itself.
    testing_support::ScopedSession administrator(signedInAs(true));
    selection.filter = view(0, "DREYES");
    EXPECT_FALSE(commands::deleteFilterViewCommand()->availableOption(caller())) << "an unsaved filter";
    // The context decides here: owner and id are the same as in the cases that are allowed.
    selection.filter = view(12, "DREYES", "BatchValuation1");
    EXPECT_FALSE(commands::deleteFilterViewCommand()->availableOption(caller())) << "a financial tool's filter";
    EXPECT_FALSE(commands::copyFilterViewCommand()->availableOption(caller())) << "a financial tool's filter";
    EXPECT_FALSE(commands::moveFilterViewCommand()->availableOption(caller())) << "a financial tool's filter";
    EXPECT_FALSE(commands::createQueryFilterCommand()->availableOption(caller())) << "a financial tool's filter";
    record::CallerParameters asset = caller();
    asset.recordKey = meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {}));
    EXPECT_TRUE(commands::editFilterViewCommand()->availableOption(asset)) << "a financial tool's filter is edited";
    selection.filter = view(12, "jane");
    EXPECT_TRUE(commands::copyFilterViewCommand()->availableOption(caller())) << "an administrator's copy";
    EXPECT_TRUE(commands::moveFilterViewCommand()->availableOption(caller())) << "an administrator's move";
    selection.filter = std::nullopt;
    EXPECT_FALSE(commands::deleteFilterViewCommand()->availableOption(caller())) << "no filter";
}

TEST_F(FilterViewCommandsTest, AConfirmedDeletionTidiesTheTreesTheTabsAndThePin)
{
    testing_support::ScopedSession session(signedInAs(false));
    testing_support::FixtureServer::shared().reset();
    selection.filter = view(12, "DREYES");
    // Equals the filter's key as a string, so the tabs are closed by that label.
    tabs = {"Filter(12)"};
    run(commands::deleteFilterViewCommand());

    EXPECT_EQ(asked, (std::vector<std::string>{"Are you sure you want to delete the view?"}));
    EXPECT_EQ(captions, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_TRUE(dismissible);
    const QJsonArray calls = testing_support::FixtureServer::shared().journal("ViewService/DeleteFilter");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toObject()["request"].toObject()["FilterID"].toInt(), 12);
    // The order is part of the check: the deleted filter is removed first, then its tabs close,
    // then its pin is forgotten.
    EXPECT_EQ(events, (std::vector<std::string>{"removeDeletedFilter 12", "removeTabs Filter(12)",
                                                "forgetPinned " + meta::RecordKey(meta::RecordType::Object,
                                                                                  meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = 12}))
                                                                      .toString()}));

    // Without a tab labelled with the key, the tabs labelled with the id close.
    events.clear();
    // With no labels at all the command falls back to the bare id, 12.
    tabs.clear();
    run(commands::deleteFilterViewCommand());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1], "removeTabs 12");
}

TEST_F(FilterViewCommandsTest, NoSendsNothingAndAFailedDeletionIsAlwaysShown)
{
    testing_support::ScopedSession session(signedInAs(false));
    testing_support::FixtureServer::shared().reset();
    selection.filter = view(12, "DREYES");
    // The question is still asked, but the action of Yes doesn't run, so neither a request nor any
    // tidying follows.
    answer = "No";
    run(commands::deleteFilterViewCommand());
    EXPECT_EQ(testing_support::FixtureServer::shared().journal("ViewService/DeleteFilter").size(), 0);
    EXPECT_TRUE(events.empty());

    answer = "Yes";
    // The fixture has no filter 999. The single event also shows that no tidying step runs after a
    // failed deletion; the word always in it stands for the notification's alwaysShow flag.
    selection.filter = view(999, "DREYES");
    run(commands::deleteFilterViewCommand());
    EXPECT_EQ(events, (std::vector<std::string>{"unknown error always"}));
}

TEST_F(FilterViewCommandsTest, EditOpensTheBuilderOnAFilterWithAContext)
{
    testing_support::ScopedSession session(signedInAs(true));
    // view() sets no name, so the route carries no title and the event ends after the key.
    selection.filter = view(12, "DREYES");
    run(commands::editFilterViewCommand(), miravolt_api::ObjectType_Asset);
    EXPECT_EQ(events, (std::vector<std::string>{"builder Assets 12 Filter(12)"})) << "an unnamed view: the builder's title";

    // The builder's tab names the view edited.
    events.clear();
    selection.filter->set_filtername("Pumps in poor condition");
    run(commands::editFilterViewCommand(), miravolt_api::ObjectType_Asset);
    EXPECT_EQ(events, (std::vector<std::string>{"builder Assets 12 Filter(12) titled Pumps in poor condition"}));

    events.clear();
    // Without a context there is nothing to open the builder on, so the command ends with no event
    // and no error.
    selection.filter = view(12, "DREYES", "");
    run(commands::editFilterViewCommand(), miravolt_api::ObjectType_Asset);
    EXPECT_TRUE(events.empty());
}

// A destination as the browser returns it. The object type is User even for the group and the
// other node, so what tells them apart is the path, such as /Groups/4.
miravolt_api::ObjectHeader node(std::string path)
{
    miravolt_api::ObjectHeader header;
    header.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_User);
    header.mutable_objectkey()->set_stringvalue(std::move(path));
    return header;
}

TEST_F(FilterViewCommandsTest, ACopySendsTheDestinationAndReopensTheBuilderOnTheCopy)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    // path is the node picked in the browser; sentKeys are the request's field names in sorted
    // order, and show which kind of destination was sent.
    struct Case {
        std::string what;
        bool administrator;
        std::optional<std::string> path;
        QStringList sentKeys;
    } cases[] = {
        {"a user's own copy", false, std::nullopt, {"ObjectKey", "Username"}},
        {"to a user", true, "/Users/7", {"ObjectKey", "UserID"}},
        {"to a group", true, "/Groups/4", {"GroupID", "ObjectKey"}},
        {"to a node of neither", true, "/Others/5", {"ObjectKey"}},
    };
    for (const Case &c : cases) {
        testing_support::ScopedSession session(signedInAs(c.administrator));
        server.reset();
        events.clear();
        selection.filter = view(12, "DREYES");
        picked = c.path ? std::optional(node(*c.path)) : std::nullopt;
        run(commands::copyFilterViewCommand());
        const QJsonArray calls = server.journal("ViewService/CopyFilterCommand");
        ASSERT_EQ(calls.size(), 1) << c.what;
        // Comparing the full set of names also catches a field that should be absent, such as
        // Username in a copy to a group.
        QStringList keys = calls[0].toObject()["request"].toObject().keys();
        keys.sort();
        EXPECT_EQ(keys, c.sentKeys) << c.what;
        // The tree is cleared first, then an administrator picks a destination. In the rest 0 is
        // the type of a user view and 31 the id of the new copy, not of the filter 12 it was made
        // from.
        std::vector<std::string> expected = {"clearUserHierarchy"};
        if (c.administrator)
            expected.push_back("browser Copy To");
        expected.insert(expected.end(), {"reload 0", "toggleRefresh", "reopen 31 Assets 0"});
        EXPECT_EQ(events, expected) << c.what;
    }

    // No pick, or a node without an id, sends nothing.
    testing_support::ScopedSession administrator(signedInAs(true));
    // The second node's path, /Users/, ends before an id and is treated like no pick at all.
    for (const std::optional<miravolt_api::ObjectHeader> &choice : {std::optional<miravolt_api::ObjectHeader>(), std::optional(node("/Users/"))}) {
        server.reset();
        picked = choice;
        run(commands::copyFilterViewCommand());
        EXPECT_EQ(server.journal("ViewService/CopyFilterCommand").size(), 0);
    }
}

// The same command is called Assign for a query and Move for a view; the caption, the browser's
// title and the type reloaded follow the filter's type.
TEST_F(FilterViewCommandsTest, AMoveAssignsAQueryAndReopensItsOwnFilter)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::ScopedSession session(signedInAs(true));
    server.reset();
    selection.filter = view(12, "jane");
    selection.filter->set_filtertype(miravolt_api::QueryBuilderFilter);
    EXPECT_EQ(commands::moveFilterViewCommand()->getCaption(caller()), "Assign");
    picked = node("/Users/7");
    run(commands::moveFilterViewCommand());
    const QJsonArray calls = server.journal("ViewService/MoveFilterCommand");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toObject()["request"].toObject()["UserID"].toInt(), 7);
    // A move keeps the filter's id, so 12 is reopened, where a copy reopens 31. The 1 is the type
    // of a query.
    EXPECT_EQ(events, (std::vector<std::string>{"clearUserHierarchy", "browser Assign to", "reload 1", "toggleRefresh",
                                                "reopen 12 Assets 1"}));

    selection.filter = view(12, "jane");
    EXPECT_EQ(commands::moveFilterViewCommand()->getCaption(caller()), "Move");
    events.clear();
    // The tree is already cleared when the browser opens, so that event remains; nothing is
    // reloaded or reopened.
    picked = std::nullopt;
    run(commands::moveFilterViewCommand());
    EXPECT_EQ(events, (std::vector<std::string>{"clearUserHierarchy", "browser Move To"}));
}

TEST_F(FilterViewCommandsTest, CreateQueryReopensTheNewFilterAsAQuery)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::ScopedSession session(signedInAs(false));
    server.reset();
    // Owned in other letters by the signed-in user, who is no administrator: creating a query is
    // still offered.
    selection.filter = view(12, "dreyes");
    EXPECT_TRUE(commands::createQueryFilterCommand()->availableOption(caller()));
    EXPECT_FALSE(commands::moveFilterViewCommand()->availableOption(caller())) << "moves are the administrators'";
    run(commands::createQueryFilterCommand());
    const QJsonArray calls = server.journal("ViewService/CopyFilterCommand");
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject request = calls[0].toObject()["request"].toObject();
    EXPECT_TRUE(request["CreateQueryFromView"].toBool());
    // The name comes from the session's summary in capitals, not from the filter's owner in small
    // letters.
    EXPECT_EQ(request["Username"].toString(), "DREYES");
    EXPECT_EQ(request["FilterType"].toString(), "QueryBuilderFilter");
    // No browser and no clearing, unlike a copy; the new filter 31 opens as type 1, a query,
    // though it was made from a view.
    EXPECT_EQ(events, (std::vector<std::string>{"reload 1", "toggleRefresh", "reopen 31 Assets 1"}));
}

TEST_F(FilterViewCommandsTest, TheFieldDialogsAreTheAdministratorsAndTheFilterOnesAlsoItsExactOwners)
{
    // contextFields is the answer expected from both commands that set fields for a context,
    // filterFields from the one for a single filter. The members after them have defaults, so a
    // row names just what departs from a plain user view on 4.4.3.
    struct Case {
        std::string what;
        std::string owner;
        bool administrator;
        bool contextFields;
        bool filterFields;
        std::string context = "Assets";
        miravolt_api::FilterType type = miravolt_api::FilterType_UserView;
        std::string version = "4.4.3";
        bool inDevelopment = false;
    } cases[] = {
        {"an administrator", "jane", true, true, true},
        {"the owner", "DREYES", false, false, true},
        {"the owner in other letters", "dreyes", false, false, false},
        {"another user", "jane", false, false, false},
        {"cyclic actions", "DREYES", true, false, false, "Cyclic Actions"},
        {"a query", "DREYES", true, false, false, "Assets", miravolt_api::QueryBuilderFilter},
        {"a financial tool's filter", "DREYES", true, false, false, "BatchValuation1"},
        {"an older server", "DREYES", true, false, false, "Assets", miravolt_api::FilterType_UserView, "4.3.6"},
        {"features in development", "DREYES", true, false, false, "Assets", miravolt_api::FilterType_UserView, "4.4.3", true},
    };
    // The last five rows sign in an administrator who is also the owner, so each refusal there
    // comes from the one thing changed: context, type, version or the development flag.
    for (const Case &c : cases) {
        testing_support::ScopedSession session(signedInAs(c.administrator, c.version, c.inDevelopment));
        selection.filter = view(12, c.owner, c.context);
        selection.filter->set_filtertype(c.type);
        EXPECT_EQ(commands::setViewFieldsCommand()->availableOption(caller()), c.contextFields) << c.what;
        EXPECT_EQ(commands::setGlobalViewFieldsCommand()->availableOption(caller()), c.contextFields) << c.what;
        EXPECT_EQ(commands::setFilterViewFieldsCommand()->availableOption(caller()), c.filterFields) << c.what;
    }
    testing_support::ScopedSession administrator(signedInAs(true));
    selection.filter = view(12, "jane");
    // The caller's key is a filter's both here and below, so Asset follows from the Assets
    // context; without a filter the caption says Filter.
    EXPECT_EQ(commands::setViewFieldsCommand()->getCaption(caller()), "Set Asset View Fields");
    EXPECT_EQ(commands::setGlobalViewFieldsCommand()->getCaption(caller()), "Set Global - Form List Fields");
    EXPECT_EQ(commands::setFilterViewFieldsCommand()->getCaption(caller()), "Set View Fields");
    selection.filter = std::nullopt;
    EXPECT_EQ(commands::setViewFieldsCommand()->getCaption(caller()), "Set Filter View Fields");
    EXPECT_FALSE(commands::setFilterViewFieldsCommand()->availableOption(caller())) << "no filter";
}

// The dialogs are run through their prepare step, as the caller's filter and the page's may
// differ: without a page filter none opens.
void prepareFields(const commands::RecordCommandPtr &command, QObject *context)
{
    // The form carries a filter's key and an empty message but no filter, so the command has to
    // take the filter from the page behind context.
    const commands::FormState form(meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = 12})),
                                   std::make_shared<const google::protobuf::Empty>());
    testing_support::runTask(command->prepareCommand(context, form, nullptr));
}

TEST_F(FilterViewCommandsTest, WithoutAPageFilterNoFieldDialogOpens)
{
    testing_support::ScopedSession session(signedInAs(true));
    selection.filter = std::nullopt;
    prepareFields(commands::setViewFieldsCommand(), &page);
    prepareFields(commands::setGlobalViewFieldsCommand(), &page);
    prepareFields(commands::setFilterViewFieldsCommand(), &page);
    EXPECT_EQ(events, (std::vector<std::string>{"error info Please select a filter", "error info Please select a filter  ",
                                                "error info Invalid Filter"}));
}

TEST_F(FilterViewCommandsTest, OkSavesTheChosenFieldsAndTheFilterOnesReopenItsList)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::ScopedSession session(signedInAs(true));
    query::ViewEditorController builder("Assets", 0, miravolt_api::FilterType_UserView);
    // Attached to the page, so the dialogs edit this controller and the one chosen field below is
    // what gets saved.
    meta::provide<query::ViewEditorController>(&page, &builder);
    miravolt_api::ViewField field;
    field.set_qview("Assets");
    field.set_fieldid(101);
    field.set_label("Code");
    builder.selectedViewFields = {field};
    selection.filter = view(12, "jane");
    selection.filter->set_filtername("Pumps in poor condition");
    struct Case {
        commands::RecordCommandPtr command;
        std::vector<std::string> events;
        // The owner of the saved fields and the global flag.
        QString owner;
        bool global;
    } cases[] = {
        {commands::setViewFieldsCommand(),
         {"dialog View Fields - Assets | Set View Fields", "closes", "info ViewFields Saved!"},
         "Context",
         false},
        {commands::setGlobalViewFieldsCommand(),
         {"dialog Set Global Fields - Assets | Set Global - Form List Fields", "closes", "info ViewFields Saved!"},
         "Context",
         true},
        {commands::setFilterViewFieldsCommand(),
         {"dialog View Fields - Assets - Pumps in poor condition | ", "removeTabs Filter(12)",
          "list Pumps in poor condition 12 Assets", "closes", "info ViewFields Saved!"},
         "FilterID",
         false},
    };
    // The first two commands end with closing and a message; the third closes the filter's tabs
    // and opens its list while OK is still being handled, so those come before closes. tabs is
    // empty here, yet the label is the key's form, not the bare id.
    for (const Case &c : cases) {
        server.reset();
        events.clear();
        prepareFields(c.command, &page);
        EXPECT_EQ(events, c.events) << c.events.front();
        EXPECT_EQ(shownEditor.data(), &builder) << "the dialog edits the builder's fields";
        const QJsonArray calls = server.journal("ViewService/UpdateListViewFields");
        ASSERT_EQ(calls.size(), 1) << c.events.front();
        const QJsonObject request = calls[0].toObject()["request"].toObject();
        // Just the presence of the field is checked: Context for the two context commands,
        // FilterID for the filter's own.
        EXPECT_TRUE(request.contains(c.owner)) << c.events.front();
        // A missing flag reads as false, so the two commands that aren't global pass with or
        // without it.
        EXPECT_EQ(request["isGlobalCommand"].toBool(), c.global) << c.events.front();
        EXPECT_EQ(request["SelectedViewFields"].toArray().size(), 1) << c.events.front();
    }

    // A failed save keeps the dialog open; the filter's tabs still close and its list opens.
    events.clear();
    selection.filter = view(999, "jane");
    selection.filter->set_filtername("Gone");
    prepareFields(commands::setFilterViewFieldsCommand(), &page);
    // Tabs and list come before the error, so they don't depend on the save's outcome; no message
    // of success follows.
    EXPECT_EQ(events, (std::vector<std::string>{"dialog View Fields - Assets - Gone | ", "removeTabs Filter(999)",
                                                "list Gone 999 Assets", "unknown error", "stays open"}));
}

TEST_F(FilterViewCommandsTest, APageWithoutABuilderGetsAControllerOfItsFilterForTheDialog)
{
    testing_support::ScopedSession session(signedInAs(true));
    selection.filter = view(12, "jane");
    // OK is left unpressed, so nothing is saved and the dialog's opening is the one event.
    pressOk = false;
    prepareFields(commands::setViewFieldsCommand(), &page);
    ASSERT_EQ(events, (std::vector<std::string>{"dialog View Fields - Assets | Set View Fields"}));
    // No builder was provided, so the command made the controller itself; it has to be alive still
    // after the dialog's task has ended.
    ASSERT_TRUE(shownEditor);
    EXPECT_EQ(shownEditor->viewContext, "Assets");
    EXPECT_EQ(shownEditor->filter.filterid(), 12);
}

} // namespace filter_view_commands_test
