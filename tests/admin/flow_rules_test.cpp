// The integration flows without a display: the list's entries by feature flag, a parameter's
// hidden and changed tests and its input, the enable button's look, the two requests, and the
// form model's load, edit, update and enable over services the tests answer by hand.
#include "admin/flow_rules.h"

#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "shell/models/routes.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <gtest/gtest.h>

#include <deque>

namespace flow_rules_test {

using testing_support::runTask;
using testing_support::startTask;
using Json = nlohmann::ordered_json;
using LoadResult = meta::Result<api::AzureFlow>;
using UpdateResult = meta::Result<api::EmptyResponse>;

// Keeps the order of the entries, so comparing the result checks their sequence as well as their
// texts.
std::vector<QString> captions(const std::vector<admin::FlowEntry> &entries)
{
    std::vector<QString> out;
    for (const admin::FlowEntry &entry : entries)
        out.push_back(entry.caption);
    return out;
}

// Runs a table of feature sets through flowEntries, then checks the openers and the
// records-management mark on the full list.
TEST(FlowRules, TheEntriesFollowTheFlagsThatArePresentAndTrue)
{
    using F = miravolt_api::AvailableFeatures;
    // Sets all nine flags to the same value. With false they are still present in the message,
    // which differs from a message where they were never set.
    const auto allOf = [](bool value) {
        F features;
        for (auto setter : {&F::set_civicaflow, &F::set_tindlevaletech1, &F::set_corrabinoraclefusionintegrationflows,
                            &F::set_dunmarrowf1integrationflows, &F::set_ockridgeintegrationtech1,
                            &F::set_tarrowmerenswtech1, &F::set_brinemoortech1, &F::set_quillancivicacrm,
                            &F::set_trimdocuments})
            (features.*setter)(value);
        return features;
    };
    F onlyTrim;
    onlyTrim.set_trimdocuments(true);
    // These flags are set to true but have no entry in the list, so the result must stay empty.
    F unrelated;
    unrelated.set_documents(true);
    unrelated.set_offline(true);
    // Brinemoor is set before Civica, yet Civica is expected first: the order comes from the list
    // and not from the order of setting.
    F mixed = allOf(false);
    mixed.set_brinemoortech1(true);
    mixed.set_civicaflow(true);

    // A null `features` stands for having no feature message at all. The pointers refer to locals
    // of this test, which outlive the table.
    struct Case {
        const char *name;
        const F *features;
        std::vector<QString> captions;
    };
    const F none, all = allOf(true), allFalse = allOf(false);
    const std::vector<Case> cases{
        {"no features", nullptr, {}},
        {"no flags", &none, {}},
        {"other flags only", &unrelated, {}},
        {"only the records-management flag", &onlyTrim, {"HP Record Manager Connection"}},
        {"every flag present but false", &allFalse, {}},
        {"two flags true among false ones", &mixed, {"Connect Fenmarsh Civica Flow", "Connect Brinemoor Tech 1"}},
        {"all nine",
         &all,
         {"Connect Fenmarsh Civica Flow", "Connect Tindlevale Tech 1", "Connect Corrabin Oracle Fusion Integration",
          "Connect Dunmarrow F1 Integration", "Connect Ockridge Tech 1", "Connect Tarrowmere NSW Tech 1",
          "Connect Brinemoor Tech 1", "Connect Quillan Civica Flow", "HP Record Manager Connection"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(captions(admin::flowEntries(c.features)), c.captions) << c.name;

    // Compares a few openers by address. Entries 0 and 7 are both Civica flows, so a mix-up
    // between their two dialogs would show here.
    const std::vector<admin::FlowEntry> entries = admin::flowEntries(&all);
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries[0].open, &shell::Routes::showConnectCivicaFlowDialog);
    EXPECT_EQ(entries[7].open, &shell::Routes::showConnectQuillanCivicaFlowDialog);
    EXPECT_EQ(entries[8].open, &shell::Routes::showManageTRIMCredentialsPage);
    // Entry 8 alone carries the mark for which the list page draws a picture instead of a glyph.
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].recordsManagement, i == 8) << i;
    EXPECT_TRUE(admin::currentFlowEntries().empty()) << "no API session";
}

admin::FlowConfigFieldModel field(Json value, std::optional<Json> metadata = std::nullopt,
                                  std::optional<std::string> description = std::string("A field"))
{
    return admin::flowFieldFor(api::Parameter{std::move(value), std::move(description), std::move(metadata)},
                               "https://api.new.test");
}

// Covers which metadata hides a parameter, when an address is replaced, and where the label comes
// from.
TEST(FlowRules, HiddenParametersAndTheAddressReplacement)
{
    EXPECT_FALSE(field("x").isHidden());
    EXPECT_FALSE(field("x", Json::object()).isHidden());
    // The boolean true hides a parameter, and so does the text "true" in each letter case tried
    // here.
    for (const Json &exempt : {Json(true), Json("TRUE"), Json("true"), Json("True")})
        EXPECT_TRUE(field("x", Json{{"exemptFromForm", exempt}}).isHidden()) << exempt.dump();
    // Values that merely look true, such as 1 or "yes", leave the parameter on the form.
    for (const Json &exempt : {Json(false), Json("false"), Json("yes"), Json(1), Json(nullptr)})
        EXPECT_FALSE(field("x", Json{{"exemptFromForm", exempt}}).isHidden()) << exempt.dump();

    // The stored address stays as the old value and the current one becomes the new value, so the
    // field counts as changed without any edit by the user.
    const admin::FlowConfigFieldModel address =
        field("https://api.old.test", Json{{"exemptFromForm", "TRUE"}, {"fieldType", "APIAddressGetter"}});
    EXPECT_EQ(address.oldValue, "https://api.old.test");
    EXPECT_EQ(address.newValue, "https://api.new.test");
    EXPECT_TRUE(address.hasChanged());
    // When the stored address is already the current one, the replacement makes no difference and
    // nothing counts as changed.
    EXPECT_FALSE(field("https://api.new.test", Json{{"exemptFromForm", true}, {"fieldType", "APIAddressGetter"}})
                     .hasChanged());
    const admin::FlowConfigFieldModel shownAddress = field("https://api.old.test", Json{{"fieldType", "APIAddressGetter"}});
    EXPECT_EQ(shownAddress.newValue, "https://api.old.test") << "only a hidden address parameter is replaced";

    EXPECT_EQ(admin::flowFieldLabel("Name", field("x", std::nullopt, "Described")), "Described");
    EXPECT_EQ(admin::flowFieldLabel("Name", field("x", std::nullopt, std::nullopt)), "Name");
}

// The token field type decides first, even over a null value; after that the JSON type of the
// value picks the input. An unknown field type such as "Other" has no effect.
TEST(FlowRules, TheInputFollowsTheFieldTypeThenTheValue)
{
    using K = admin::FlowInputKind;
    struct Case {
        Json value;
        std::optional<Json> metadata;
        K kind;
        QString text;
    };
    // Null, arrays and objects have no editor of their own, so they come out read-only as compact
    // JSON. An empty string is still editable text.
    const std::vector<Case> cases{
        {"secret-token", Json{{"fieldType", "ApiTokenGetter"}}, K::Token, "secret-token"},
        {nullptr, Json{{"fieldType", "ApiTokenGetter"}}, K::Token, "null"},
        {true, std::nullopt, K::Boolean, "true"},
        {"text", Json{{"fieldType", "Other"}}, K::Text, "text"},
        {"", std::nullopt, K::Text, ""},
        {42, std::nullopt, K::Number, "42"},
        {2.5, std::nullopt, K::Number, "2.5"},
        {nullptr, std::nullopt, K::ReadOnly, "null"},
        {Json::array({1, "a"}), std::nullopt, K::ReadOnly, "[1,\"a\"]"},
        {Json{{"a", 1}}, std::nullopt, K::ReadOnly, "{\"a\":1}"},
    };
    for (const Case &c : cases) {
        const admin::FlowConfigFieldModel f = field(c.value, c.metadata);
        EXPECT_EQ(admin::flowInputKind(f), c.kind) << c.value.dump();
        // The text is compared for the other kinds; the two token rows are checked for their kind
        // alone.
        if (c.kind != K::Token) {
            EXPECT_EQ(admin::flowFieldText(f), c.text) << c.value.dump();
        }
    }

    EXPECT_EQ(admin::flowNumberFromText("17"), Json(17));
    // The JSON library treats 17 and 17.0 as equal, so the comparison above would also accept a
    // floating-point result. This line makes sure that an integer stays one.
    EXPECT_TRUE(admin::flowNumberFromText("17")->is_number_integer());
    // Surrounding spaces are dropped before the text is read.
    EXPECT_EQ(admin::flowNumberFromText(" -2.25 "), Json(-2.25));
    // None of these gives a number. "1,5" shows that a comma is no decimal separator, and JSON has
    // no way to write infinity or NaN.
    for (const QString text : {"", "abc", "1,5", "inf", "nan"})
        EXPECT_FALSE(admin::flowNumberFromText(text)) << text.toStdString();
}

// Without a loaded flow the button has the same glyph and tool tip as for a disabled flow, but a
// grey colour and no press.
TEST(FlowRules, TheEnableButtonLook)
{
    using C = admin::EnableButtonLook::Colour;
    struct Case {
        std::optional<bool> enabled;
        char32_t glyph;
        C colour;
        QString toolTip;
        bool pressable;
    };
    for (const Case &c : std::vector<Case>{{std::nullopt, 0xe039, C::Tertiary, "Enable Flow", false},
                                           {false, 0xe039, C::Green, "Enable Flow", true},
                                           {true, 0xef71, C::Red, "Disable Flow", true}}) {
        const admin::EnableButtonLook look = admin::enableButtonLook(c.enabled);
        EXPECT_EQ(look.materialCodePoint, c.glyph);
        EXPECT_EQ(look.colour, c.colour);
        EXPECT_EQ(look.toolTip, c.toolTip);
        EXPECT_EQ(look.enabled, c.pressable);
    }
}

// The two arguments let a test make an answer it can tell from the default one. The stored address
// differs from the one the fake services report, so a load of this flow brings a change of its
// own. Text must stay at index 0, where a test reads it.
api::AzureFlow demoFlow(bool enabled = false, std::string text = "old text")
{
    api::AzureFlow flow;
    flow.isEnabled = enabled;
    flow.flowId = "flow-1";
    flow.parameters = {
        {"Text", {text, "A text", Json{{"group", "g"}}}},
        {"Flag", {true, "A flag", std::nullopt}},
        {"Count", {3, std::nullopt, std::nullopt}},
        {"Hidden", {"keep me", "Hidden text", Json{{"exemptFromForm", "TRUE"}}}},
        {"Address",
         {"https://api.old.test", "Address", Json{{"exemptFromForm", true}, {"fieldType", "APIAddressGetter"}}}},
    };
    return flow;
}

// Checks both requests without sending them: method, address and encoded body.
TEST(FlowRules, TheRequests)
{
    const admin::GetAzureFlowRequest get("org-1", "prod-1");
    EXPECT_EQ(get.endpoint().method, "GET");
    // The two ids travel in the query, so the body checked below is an empty object.
    EXPECT_EQ(get.createUri(QUrl("https://services.test")).toString(),
              "https://services.test/api/azureservices/get-azure-flow?OrganisationId=org-1&ProductId=prod-1");
    EXPECT_EQ(get.endpoint().encoder(get.body()).text(), "{}");

    const admin::UpdateAzureFlow update("org-1", demoFlow());
    EXPECT_EQ(update.endpoint().method, "POST");
    EXPECT_EQ(update.createUri(QUrl("https://services.test")).toString(),
              "https://services.test/api/azureservices/update-azure-flow");
    EXPECT_EQ(update.endpoint().encoder(update.body()).contentType(), QStringLiteral("application/json"));
    // The ordered JSON type keeps insertion order, so begin() is the key that was written first.
    EXPECT_EQ(update.body().begin().key(), "OrganisationId");
    EXPECT_EQ(update.body()["Flow"], demoFlow().toJson());
}

// Stands in for the server and the error display. The service lambdas capture this object, so each
// test declares it before the model, and it outlives the model.
struct FakeFlowWorld {
    // Answers are used from the front, one for each load. When the queue is empty, a load answers
    // the default demoFlow().
    std::deque<LoadResult> loadAnswers;
    // Each load takes the first gate, if any, and waits for it.
    std::deque<meta::Completion<>> loadGates;
    std::vector<std::pair<QString, QString>> loads;
    UpdateResult updateAnswer = UpdateResult::empty();
    std::vector<api::AzureFlow> updates;
    std::vector<meta::FailurePtr> errors;

    admin::FlowServices services()
    {
        admin::FlowServices services;
        services.load = [this](QString organisationId, QString productId) -> QCoro::Task<LoadResult> {
            loads.emplace_back(organisationId, productId);
            // The answer is taken before the gate is awaited, so a held load keeps the one queued
            // when it began, even if a later load overtakes it.
            LoadResult answer = loadAnswers.empty() ? LoadResult::success(demoFlow()) : loadAnswers.front();
            if (!loadAnswers.empty())
                loadAnswers.pop_front();
            if (!loadGates.empty()) {
                // Copied into the coroutine before it leaves the queue. Copies share their state,
                // so completing the test's own object releases this wait.
                const meta::Completion<> gate = loadGates.front();
                loadGates.pop_front();
                co_await gate;
            }
            co_return answer;
        };
        services.update = [this](QString, api::AzureFlow flow) -> QCoro::Task<UpdateResult> {
            // Recorded before the answer is looked at, so refused updates are counted too.
            updates.push_back(flow);
            // A stored flow is what the next load answers.
            if (!updateAnswer.isFailure())
                loadAnswers.push_back(LoadResult::success(flow));
            co_return updateAnswer;
        };
        services.organisationId = [] { return QStringLiteral("org-1"); };
        services.resourceServer = [] { return std::string("https://api.new.test"); };
        // Collects failures so that tests can check them without a dialog.
        services.showError = [this](meta::FailurePtr error) { errors.push_back(std::move(error)); };
        return services;
    }
};

std::vector<std::string> names(const admin::FlowConfigFormModel::Fields &fields)
{
    std::vector<std::string> out;
    for (const auto &[name, _] : fields)
        out.push_back(name);
    return out;
}

// An unknown name throws, which ends the test with a failure naming the field. Callers read the
// result at once and do not hold it across a load.
const admin::FlowConfigFieldModel &fieldNamed(const admin::FlowConfigFormModel &model, const std::string &name)
{
    for (const auto &[fieldName, f] : model.fields())
        if (fieldName == name)
            return f;
    throw std::runtime_error("no field " + name);
}

// Loads once with success and once with a failure, and checks what the second leaves behind.
TEST(FlowFormModel, ALoadKeepsTheOrderAndAFailureKeepsThePreviousFields)
{
    FakeFlowWorld world;
    admin::FlowConfigFormModel model("prod-1", world.services());
    std::vector<bool> busy;
    // Notes busy() at each signal. The expected {true, false} therefore also means that a load
    // emits exactly twice, once at its start and once at its end.
    QObject::connect(&model, &admin::FlowConfigFormModel::changed, [&] { busy.push_back(model.busy()); });
    // No flow is loaded yet, so the optional is empty. After the load it is compared with false,
    // which an empty optional would not equal.
    EXPECT_FALSE(model.enabled());
    runTask(model.init());
    EXPECT_EQ(world.loads, (std::vector<std::pair<QString, QString>>{{"org-1", "prod-1"}}));
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(names(model.fields()), (std::vector<std::string>{"Text", "Flag", "Count", "Hidden", "Address"}));
    EXPECT_EQ(model.flowId(), "flow-1");
    EXPECT_EQ(model.enabled(), false);
    EXPECT_TRUE(model.hasChanges()) << "the hidden address parameter takes the current address";
    EXPECT_FALSE(fieldNamed(model, "Text").hasChanged());

    world.loadAnswers.push_back(LoadResult(meta::Err(meta::ErrStatusCode::not_found, "server away")));
    runTask(model.init());
    ASSERT_EQ(world.errors.size(), 1u);
    const auto *err = dynamic_cast<const meta::Err *>(world.errors[0].get());
    ASSERT_TRUE(err);
    // The load failed with not_found, but the model reports invalid_argument; the message is what
    // carries over.
    EXPECT_EQ(err->status(), meta::ErrStatusCode::invalid_argument);
    EXPECT_EQ(err->message(), "server away");
    EXPECT_EQ(names(model.fields()).size(), 5u) << "the previous fields stay";
    EXPECT_EQ(model.enabled(), false);
    EXPECT_FALSE(model.busy());
}

// Edits two fields, updates, and compares the whole request body with the expected one.
TEST(FlowFormModel, AnUpdateSendsEveryParameterAndReloads)
{
    FakeFlowWorld world;
    admin::FlowConfigFormModel model("prod-1", world.services());
    runTask(model.init());
    model.setValue("Text", "new text");
    EXPECT_TRUE(fieldNamed(model, "Text").hasChanged());
    // hasChanged compares with the loaded value, so going back to "old text" undoes the change.
    model.setValue("Text", "old text");
    EXPECT_FALSE(fieldNamed(model, "Text").hasChanged()) << "edited back";
    model.setValue("Text", "new text");
    model.setValue("Count", 4);

    runTask(model.updateForm());
    ASSERT_EQ(world.updates.size(), 1u);
    const Json sent = world.updates[0].toJson();
    // Compared as dumped text, so the order of the keys counts as well. A missing description or
    // metadata leaves no key, as Count shows, and TemplateId is the product id the model was built
    // with.
    const Json expected{
        {"IsEnabled", false},
        {"FlowId", "flow-1"},
        {"Parameters",
         {{"Text", {{"value", "new text"}, {"description", "A text"}, {"metadata", {{"group", "g"}}}}},
          {"Flag", {{"value", true}, {"description", "A flag"}}},
          {"Count", {{"value", 4}}},
          {"Hidden", {{"value", "keep me"}, {"description", "Hidden text"}, {"metadata", {{"exemptFromForm", "TRUE"}}}}},
          {"Address",
           {{"value", "https://api.new.test"},
            {"description", "Address"},
            {"metadata", {{"exemptFromForm", true}, {"fieldType", "APIAddressGetter"}}}}}}},
        {"TemplateName", ""},
        {"TemplateId", "prod-1"},
        {"FlowName", ""},
    };
    EXPECT_EQ(sent.dump(), expected.dump());
    EXPECT_EQ(world.loads.size(), 2u) << "a success loads again";
    // The fake server answers the reload with the flow just sent, whose address is already the
    // current one. That removes the difference which the first load had.
    EXPECT_FALSE(model.hasChanges()) << "the stored values, the address included";
    EXPECT_EQ(fieldNamed(model, "Text").oldValue, "new text");
    EXPECT_FALSE(model.busy());
}

// The refusal must lose neither the edit nor the new enabled state, and each must still be in the
// flow that was sent.
TEST(FlowFormModel, AFailedUpdateKeepsTheEditsAndTheToggledState)
{
    FakeFlowWorld world;
    admin::FlowConfigFormModel model("prod-1", world.services());
    runTask(model.init());
    model.setValue("Text", "pending");
    world.updateAnswer = UpdateResult(meta::Err(meta::ErrStatusCode::unhandled, "refused"));
    model.toggleEnabledStatus();
    EXPECT_EQ(model.enabled(), true) << "the new state shows at once";
    // The toggle's update is not awaited directly, so the test waits for busy() to drop.
    testing_support::waitFor([&] { return !model.busy(); });
    ASSERT_EQ(world.updates.size(), 1u);
    EXPECT_TRUE(world.updates[0].isEnabled);
    ASSERT_EQ(world.errors.size(), 1u);
    EXPECT_EQ(world.errors[0]->message(), "refused");
    // The single load is the one from init: a reload after the refusal would have overwritten the
    // pending edit.
    EXPECT_EQ(world.loads.size(), 1u);
    EXPECT_EQ(model.enabled(), true);
    EXPECT_EQ(fieldNamed(model, "Text").newValue, "pending");
    EXPECT_TRUE(model.hasChanges());
}

// First checks that toggle and update do nothing without a loaded flow, then that one toggle sends
// the state and the edit together.
TEST(FlowFormModel, EnablingSendsThePendingEditAndTheReloadShowsBoth)
{
    FakeFlowWorld world;
    admin::FlowConfigFormModel model("prod-1", world.services());
    model.toggleEnabledStatus();
    EXPECT_TRUE(world.updates.empty()) << "nothing to toggle before a load";
    runTask(model.updateForm());
    EXPECT_TRUE(world.updates.empty()) << "nothing to update before a load";

    runTask(model.init());
    model.setValue("Text", "pending");
    model.toggleEnabledStatus();
    testing_support::waitFor([&] { return !model.busy(); });
    ASSERT_EQ(world.updates.size(), 1u);
    EXPECT_TRUE(world.updates[0].isEnabled);
    EXPECT_EQ(world.updates[0].parameters[0].second.value, "pending");
    EXPECT_EQ(model.enabled(), true);
    // The edit is now the old value, so it came back with the reload and is not merely still
    // pending.
    EXPECT_EQ(fieldNamed(model, "Text").oldValue, "pending");
    EXPECT_FALSE(model.hasChanges());
}

// Two loads overlap and the one that ends last decides the fields. The update's reload starts
// first but is held back, so its older answer replaces what the pull brought.
TEST(FlowFormModel, APressDuringAnUpdateIsIgnoredAndAPullDuringItRunsASecondLoadThatMayWin)
{
    FakeFlowWorld world;
    admin::FlowConfigFormModel model("prod-1", world.services());
    runTask(model.init());
    model.setValue("Text", "edited");

    // The update's reload waits at a gate; a pull meanwhile loads an older answer and ends first.
    meta::Completion<> reloadGate;
    // Queued after the first init, so that load ran without waiting and the gate is left for the
    // update's reload.
    world.loadGates.push_back(reloadGate);
    // Runs until the reload waits at the gate. By then the update is recorded, and the reload has
    // taken the answer with "edited" out of the queue.
    auto update = startTask(model.updateForm());
    EXPECT_TRUE(model.busy());
    EXPECT_TRUE(model.updating());
    // Done at once, because a press during a running update returns without sending anything.
    auto secondPress = startTask(model.updateForm());
    EXPECT_TRUE(secondPress.isDone());
    model.toggleEnabledStatus();
    EXPECT_EQ(world.updates.size(), 1u) << "one update for two presses and a toggle";
    EXPECT_EQ(model.enabled(), false);

    // The queue is empty at this point, so this answer goes to the pull. It differs from the
    // edited flow in both text and enabled state, which shows later whose answer is on the form.
    world.loadAnswers.push_back(LoadResult::success(demoFlow(true, "from the pull")));
    runTask(model.init());
    EXPECT_EQ(fieldNamed(model, "Text").oldValue, "from the pull");
    EXPECT_EQ(model.enabled(), true);
    // The pull's end must not clear the busy state while the update is still waiting for its
    // reload.
    EXPECT_TRUE(model.busy()) << "the update still runs";
    // Lets the held reload finish, which puts "edited" and the disabled state over the pull's
    // values.
    reloadGate.complete();
    testing_support::waitFor([&] { return update.isDone(); });
    EXPECT_FALSE(model.busy());
    // One load from init, one from the update and one from the pull.
    EXPECT_EQ(world.loads.size(), 3u);
    EXPECT_EQ(fieldNamed(model, "Text").oldValue, "edited") << "the reload ended last";
    EXPECT_EQ(model.enabled(), false);
}

} // namespace flow_rules_test
