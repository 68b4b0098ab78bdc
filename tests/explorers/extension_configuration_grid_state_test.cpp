// The extension store's load and clearing, and the extension grids' rows and edits over a
// fake field and fake services.
#include "explorers/extension_configuration_grid_state.h"
#include "explorers/extension_store.h"

#include "api/session/miravolt_api_session.h"
#include "api/session/selected_environment.h"
#include "api/signin/session_actions.h"
#include "meta/results/err.h"
#include "record/extension_configurations.h"

#include "support/fake_clock.h"
#include "support/run_task.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

namespace explorers {
namespace {

using namespace miravolt_api;
using State = BuildExtensionConfigurationDataTableState;

// A text that does not parse fails the calling test but does not stop it: ASSERT_TRUE needs a
// function returning void, so EXPECT_TRUE is used and the message is returned as it stands.
GetExtensionConfigurations parse(const std::string &text)
{
    GetExtensionConfigurations message;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message));
    return message;
}

// `path` and `id` are what an entry stores as its FieldName and FieldID, while `caption` is what
// the lists show and sort by.
ViewField viewField(ObjectType type, const std::string &path, const std::string &caption, int id)
{
    ViewField field;
    field.mutable_objectattribute()->set_objecttype(type);
    field.mutable_objectattribute()->set_path(path);
    field.mutable_objectattribute()->set_caption(caption);
    field.set_fieldid(id);
    return field;
}

// The field and the services the grid talks to.
struct Harness {
    // Null until a test sets it, which stands for a field without a value. A write swaps the
    // pointer and leaves the earlier message untouched.
    std::shared_ptr<const GetExtensionConfigurations> value;
    int writes = 0;
    std::vector<std::string> contexts;
    std::vector<meta::FailurePtr> unexpected;
    std::string emptyContext; // answers no fields for this context
    std::vector<std::string> hookNames{"SendToErp", "Audit"};

    // The lambdas hold `this`, so a Harness must outlive the State built on it; the tests declare
    // it first. With no subscribe, the field tells the state nothing of a write, so a test calls
    // reread() before it looks at new rows through the state, or reads harness.value directly.
    State::Binding binding()
    {
        return {.current = [this] { return value; },
            .write =
                [this](State::MessagePtr written) {
                    value = std::move(written);
                    ++writes;
                },
            .subscribe = {}};
    }
    State::Sources sources()
    {
        State::Sources sources;
        // Nothing is awaited in here and a QCoro task starts at once, so the answer is ready when
        // the call returns. That is why tests can check `contexts` and the fields right after
        // building a State, without running the event loop.
        sources.viewFields = [this](std::string context) -> QCoro::Task<meta::Result<ViewContext>> {
            contexts.push_back(context);
            ViewContext answer;
            if (context != emptyContext) {
                const ObjectType type = context == "Assets" ? ObjectType_Asset
                    : context == "Actions"                  ? ObjectType_Action
                                                            : ObjectType_None;
                *answer.add_viewfields() = viewField(type, "Name", "name", 3);
                *answer.add_viewfields() = viewField(type, "Code", "Code", 2);
                *answer.add_viewfields() = viewField(ObjectType_Defect, "Other", "A other type", 9);
            }
            co_return meta::Success{answer};
        };
        // The names are read when the source is called, so a test that wants other names changes
        // `hookNames` before it builds the State.
        sources.hookNames = [this]() -> QCoro::Task<meta::Result<ServerExtensionHookNameList>> {
            ServerExtensionHookNameList list;
            for (const auto &name : hookNames)
                list.add_serverextensionhookname(name);
            co_return meta::Success{list};
        };
        sources.unexpected = [this](meta::FailurePtr failure) { unexpected.push_back(std::move(failure)); };
        return sources;
    }
};

// The positions matter: 0 and 3 are client entries, 1 is the server entry, and 2 has no hook type
// at all, so the option unknownIsClient decides whether it shows.
const char *const mixed = R"(
  Extensions { HookName: "a" HookType: Lookup_Function ObjectType: ObjectType_Asset }
  Extensions { HookName: "s" HookType: Server_Extension }
  Extensions { HookName: "u" }
  Extensions { HookName: "b" HookType: New_Form_Load ObjectType: ObjectType_Request })";

TEST(ExtensionGridRows, ServerRowsAreServerExtensionsAndUnknownEntriesFollowTheVersionGate)
{
    for (const bool unknownIsClient : {true, false}) {
        // Built anew for each pass, because the edit below changes the value.
        Harness harness;
        harness.value = std::make_shared<const GetExtensionConfigurations>(parse(mixed));
        State state(harness.binding(), harness.sources(), {.unknownIsClient = unknownIsClient});
        EXPECT_EQ(state.serverRows(), std::vector<int>{1});
        // Rows are positions in the whole message, not in the grid. With the unknown entry hidden,
        // "b" is the second client row but keeps the number 3, and edits such as setHookUrl() take
        // that number.
        EXPECT_EQ(state.clientRows(), unknownIsClient ? std::vector<int>({0, 2, 3}) : std::vector<int>({0, 3}));
        // An edit writes the whole copy back, the hidden entry unchanged.
        state.setHookUrl(0, QStringLiteral("https://hooks.example/a"));
        ASSERT_EQ(harness.value->extensions_size(), 4);
        EXPECT_EQ(harness.value->extensions(2).hookname(), "u");
        // Presence is checked, not the value: hooktype() on an unset field returns the default,
        // which would not reveal that the edit had filled the type in.
        EXPECT_FALSE(harness.value->extensions(2).has_hooktype());
        EXPECT_EQ(harness.value->extensions(0).hookurl(), "https://hooks.example/a");
    }
}

TEST(ExtensionGridRows, WithoutAValueNoRowsShowAndANewExtensionStillWorks)
{
    Harness harness;
    // The harness value is still null here, so createNewExtension() has to make the message itself
    // before it can add the entry.
    State state(harness.binding(), harness.sources(), {});
    EXPECT_FALSE(state.hasValue());
    EXPECT_TRUE(state.clientRows().empty());
    state.createNewExtension(false);
    ASSERT_TRUE(harness.value);
    state.reread();
    EXPECT_EQ(state.clientRows().size(), 1u);
}

TEST(ExtensionGridEdits, ANewExtensionIsAnAssetLookupFunctionKeyedByTheClock)
{
    // The new entry's key text is built from the time, so the clock is set to a known second. The
    // value 1700000000 then appears twice in the expected "(1700000000,1700000000)".
    testing_support::FakeClock clock(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    Harness harness;
    harness.value = std::make_shared<const GetExtensionConfigurations>();
    State state(harness.binding(), harness.sources(), {});
    state.createNewExtension(false);
    // There is no reread between the two calls. The second must build on the value the first has
    // just written; otherwise the client entry would be lost and the row lookups below would find
    // nothing.
    state.createNewExtension(true);
    state.reread();
    EXPECT_EQ(harness.writes, 2);
    const ExtensionConfiguration &client = state.entry(state.clientRows().at(0));
    EXPECT_EQ(client.hooktype(), Lookup_Function);
    EXPECT_EQ(client.objecttype(), ObjectType_Asset);
    EXPECT_EQ(client.extensionkey().objecttype(), ObjectType_ExtensionConfiguration);
    EXPECT_EQ(client.extensionkey().stringvalue(), "(1700000000,1700000000)");
    EXPECT_TRUE(client.hookname().empty() && client.hookurl().empty() && client.hookdescription().empty());
    // The caption is the hierarchy's name, a separator and the hook name. A new entry has no name
    // yet, so the text ends after the separator.
    EXPECT_EQ(state.applyToFor(state.clientRows().at(0)).caption, QStringLiteral("Asset Type - "));
    EXPECT_EQ(state.applyToFor(state.clientRows().at(0)).hierarchyType, ObjectType_AssetType);
    // The asset fields, sorted by lower-cased caption, only the asset's own.
    const auto fields = state.fieldsFor(state.clientRows().at(0));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].objectattribute().caption(), "Code");
    EXPECT_EQ(fields[1].objectattribute().caption(), "name");
    EXPECT_EQ(state.entry(state.serverRows().at(0)).hooktype(), Server_Extension);
    EXPECT_EQ(state.serverHookNames(), (std::vector<std::string>{"SendToErp", "Audit"}));
}

TEST(ExtensionGridEdits, ObjectTypeFieldAndApplyToFollowTheirRules)
{
    Harness harness;
    harness.value = std::make_shared<const GetExtensionConfigurations>(parse(R"(
      Extensions { HookName: "x" HookType: Lookup_Function ObjectType: ObjectType_Asset
                   FieldName: "Code" FieldID: 2 AssetType { objectType: ObjectType_AssetType int32Value: 7 } })"));
    State state(harness.binding(), harness.sources(), {});
    // The entry holds only the name "Code" and the id 2; currentField() has to find the loaded
    // view field that goes with them. The check is an ASSERT because the result is dereferenced
    // next.
    ASSERT_TRUE(state.currentField(0));
    EXPECT_EQ(state.currentField(0)->objectattribute().caption(), "Code");
    EXPECT_EQ(state.applyToFor(0).value.int32value(), 7);

    // The field belonged to the asset, so changing the type resets its name and id. The asset type
    // 7 stays in the entry for now, although Apply To already offers action categories.
    state.setObjectType(0, ObjectType_Action);
    state.reread();
    EXPECT_EQ(state.entry(0).fieldname(), "");
    EXPECT_EQ(state.entry(0).fieldid(), 0);
    EXPECT_EQ(state.entry(0).assettype().int32value(), 7);
    EXPECT_EQ(state.applyToFor(0).hierarchyType, ObjectType_ActionCategory);
    EXPECT_EQ(state.applyToFor(0).caption, QStringLiteral("Action Category - x"));

    ObjectKey category;
    category.set_objecttype(ObjectType_ActionCategory);
    category.set_int32value(4);
    // Choosing a category also drops the asset type left over from before, so the entry does not
    // keep both keys.
    state.chooseApplyTo(0, category);
    state.reread();
    EXPECT_EQ(state.entry(0).actioncategory().int32value(), 4);
    EXPECT_FALSE(state.entry(0).has_assettype());
    // A key whose number is 0 means no choice: the category is removed from the entry, not stored
    // as 0.
    category.set_int32value(0);
    state.chooseApplyTo(0, category);
    state.reread();
    EXPECT_FALSE(state.entry(0).has_actioncategory());

    state.setField(0, viewField(ObjectType_Action, "Name", "name", 3));
    // The stored name is the field's path "Name", not its caption "name". The harness value is
    // read directly, so no reread is needed.
    EXPECT_EQ(harness.value->extensions(0).fieldname(), "Name");
    EXPECT_EQ(harness.value->extensions(0).fieldid(), 3);

    // New_Form_Load: asset types for Asset inspection, nothing for Request; no Field drop-down.
    struct Case {
        HookType hook;
        ObjectType type;
        // ObjectType_None means that Apply To has no hierarchy to offer for this pair.
        ObjectType hierarchy;
        bool fields;
    };
    // The cases run one after another on the same entry, so each starts from what the previous one
    // left. The last two share the object type and the loaded asset fields and differ only in the
    // hook type, which shows that the hook type alone takes the Field list away from a record
    // task.
    for (const Case &c : {Case{New_Form_Load, ObjectType_AssetInspection, ObjectType_AssetType, false},
             Case{New_Form_Load, ObjectType_Request, ObjectType_None, false},
             Case{New_Form_Load, ObjectType_Defect, ObjectType_None, false},
             Case{Record_Task, ObjectType_Asset, ObjectType_AssetType, false},
             Case{Validation_Function, ObjectType_Asset, ObjectType_AssetType, true}}) {
        state.setHookType(0, c.hook);
        // Follows setHookType() without a reread, so this edit must keep the hook type just
        // written; one reread then serves both.
        state.setObjectType(0, c.type);
        state.reread();
        EXPECT_EQ(state.applyToFor(0).hierarchyType, c.hierarchy) << c.hook << " " << c.type;
        EXPECT_EQ(!state.fieldsFor(0).empty(), c.fields) << c.hook << " " << c.type;
    }
}

TEST(ExtensionGridEdits, DeletingRemovesOnlyTheFirstEqualEntry)
{
    Harness harness;
    harness.value = std::make_shared<const GetExtensionConfigurations>(parse(R"(
      Extensions { HookName: "twin" HookType: Lookup_Function }
      Extensions { HookName: "other" HookType: Lookup_Function }
      Extensions { HookName: "twin" HookType: Lookup_Function })"));
    State state(harness.binding(), harness.sources(), {});
    // Entries are matched by content, not by position. Position 2 is asked for, but the equal
    // entry at 0 goes, leaving "other", "twin"; removal by position would have left "twin",
    // "other".
    state.deleteEntry(2);
    ASSERT_EQ(harness.value->extensions_size(), 2);
    EXPECT_EQ(harness.value->extensions(0).hookname(), "other");
    EXPECT_EQ(harness.value->extensions(1).hookname(), "twin");
}

TEST(ExtensionGridLoading, ViewFieldsLoadInOrderAndAnEmptyAnswerStopsTheRest)
{
    Harness harness;
    // The third context asked for is the one that answers without fields, so two good answers come
    // before it.
    harness.emptyContext = "Requests";
    harness.hookNames.clear();
    harness.value = std::make_shared<const GetExtensionConfigurations>(parse(R"(
      Extensions { HookType: Lookup_Function ObjectType: ObjectType_Action })"));
    State state(harness.binding(), harness.sources(), {});
    // The list ends at the context with the empty answer. That answer is reported once as a
    // failure, while the fields loaded earlier stay usable, as the two action fields below show.
    EXPECT_EQ(harness.contexts, (std::vector<std::string>{"Assets", "Actions", "Requests"}));
    ASSERT_EQ(harness.unexpected.size(), 1u);
    EXPECT_EQ(harness.unexpected[0]->message().value_or(""), "failed to retrieve view fields");
    EXPECT_EQ(state.fieldsFor(0).size(), 2u);
    EXPECT_TRUE(state.serverHookNames().empty());
}

TEST(ExtensionGridTexts, HookTypesInSentenceCaseAndObjectTypesFromTheirNames)
{
    EXPECT_EQ(hookTypeDisplayName(Server_Extension), QStringLiteral("Server extension"));
    EXPECT_EQ(hookTypeDisplayName(Lookup_Function), QStringLiteral("Lookup function"));
    EXPECT_EQ(hookTypeDisplayName(New_Form_Load), QStringLiteral("New form load"));
    // Both spellings are accepted: the display text with a space, and the full enum name whatever
    // its case. Text that matches neither gives ObjectType_None, not an error.
    EXPECT_EQ(objectTypeFromName(QStringLiteral("Asset inspection")), ObjectType_AssetInspection);
    EXPECT_EQ(objectTypeFromName(QStringLiteral("objecttype_action")), ObjectType_Action);
    EXPECT_EQ(objectTypeFromName(QStringLiteral("nothing")), ObjectType_None);
}

// Filling the inner message also sets its presence, which the store tests use to tell a loaded
// result from a cleared one.
GetExtensionConfigurationsResult resultNamed(const std::string &name)
{
    GetExtensionConfigurationsResult result;
    result.mutable_getextensionconfigurations()->add_extensions()->set_hookname(name);
    return result;
}

TEST(ExtensionStoreTest, ALoadReplacesTheResultAFailureKeepsItAndLeavingTheSessionClearsIt)
{
    ExtensionStore store;
    int notified = 0;
    // Connected before the first load, so the count covers the successful load as well as the
    // failed one.
    QObject::connect(&store, &meta::StoreBase::changed, [&] { ++notified; });
    // One answer for each load, taken from the front. A further load in this test needs another
    // entry here, since front() on an empty vector is undefined.
    std::vector<meta::Result<GetExtensionConfigurationsResult>> answers{
        meta::Success{resultNamed("first")},
        meta::FailurePtr(std::make_shared<const meta::Err>(meta::ErrStatusCode::cancelled, "gone"))};
    store.setLoader([&](const api::MiravoltApiSession *) -> QCoro::Task<meta::Result<GetExtensionConfigurationsResult>> {
        auto answer = answers.front();
        answers.erase(answers.begin());
        co_return answer;
    });
    testing_support::runTask(store.loadGetExtensionConfigurations());
    EXPECT_EQ(store.result().getextensionconfigurations().extensions(0).hookname(), "first");
    testing_support::runTask(store.loadGetExtensionConfigurations());
    EXPECT_EQ(store.result().getextensionconfigurations().extensions(0).hookname(), "first");
    // The record code reads the hooks through its own accessor, which must show the same result as
    // the store, both after loads and after the clearing below.
    EXPECT_EQ(record::extensionConfigurations().result().getextensionconfigurations().extensions(0).hookname(),
              "first");
    testing_support::processPendingEvents();
    // Loads are silent: neither the new result nor the failure emits changed(), even once the
    // pending events have run.
    EXPECT_EQ(notified, 0);

    api::disconnectFromEnvironment.dispatch();
    testing_support::processPendingEvents();
    EXPECT_FALSE(store.result().has_getextensionconfigurations());
    EXPECT_FALSE(record::extensionConfigurations().result().has_getextensionconfigurations());
}

// Sessions made here differ only in their token; addresses and device are the same. The token is
// therefore all that separates the loaded session from the other one in the test below.
api::MiravoltApiSession sessionWithToken(const QString &token)
{
    const api::SessionInfo info(QUrl(QStringLiteral("https://services.example")),
                                QUrl(QStringLiteral("https://sign-in.example")), QStringLiteral("device"));
    return api::MiravoltApiSession({.sessionInfo = info, .accessToken = token});
}

// The authorization-code sign-in loads the hooks before its session is selected: that
// selection keeps them; selecting any other session (a password sign-in, another database)
// clears them, so records of the new organisation never reach the old one's hooks.
TEST(ExtensionStoreTest, SelectingAnotherSessionThanTheLoadedOneClearsTheHooks)
{
    ExtensionStore store;
    store.setLoader([](const api::MiravoltApiSession *) -> QCoro::Task<meta::Result<GetExtensionConfigurationsResult>> {
        co_return meta::Success{resultNamed("hook")};
    });
    const api::MiravoltApiSession loaded = sessionWithToken(QStringLiteral("new-token"));
    // The session is passed by pointer and has to live until the load ends; runTask() waits for
    // that.
    testing_support::runTask(store.loadGetExtensionConfigurations(&loaded));
    const api::SessionInfo info = loaded.sessionInfo();
    api::selectEnvironment.dispatch(api::SelectedEnvironment{loaded, api::MiravoltServicesSession(info)});
    testing_support::processPendingEvents();
    EXPECT_TRUE(store.result().has_getextensionconfigurations()) << "the session it was loaded for";

    const api::MiravoltApiSession other = sessionWithToken(QStringLiteral("other-token"));
    // The services session is built from the same `info` as before, so only the API session's
    // token has changed, and that must be enough to clear the hooks.
    api::selectEnvironment.dispatch(api::SelectedEnvironment{other, api::MiravoltServicesSession(info)});
    testing_support::processPendingEvents();
    EXPECT_FALSE(store.result().has_getextensionconfigurations());
    EXPECT_FALSE(record::extensionConfigurations().result().has_getextensionconfigurations());
}

} // namespace
} // namespace explorers
