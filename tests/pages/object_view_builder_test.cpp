// The object view builder over a scripted controller and a recording tab factory: the tabs
// each type gets, the new-object rule, the tabs that come and go with the record, the
// preview's placeholders, the dedicated views' gates, and the "Related Items" step's sections,
// filter and timing.
#include "pages/dedicated_views.h"
#include "pages/object_view_builder.h"
#include "pages/related_items.h"

#include "meta/keys/object_key.h"
#include "meta/log/logging_client.h"
#include "meta/metadata/bad_attribute.h"
#include "meta/values/boolean_value.h"
#include "meta/values/object_value.h"
#include "record/object_state.h"
#include "support/fake_clock.h"

#include "../record/record_builders.h"
#include "scripted_controller.h"
#include "server_version.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using namespace std::chrono_literals;
using pages::BuiltTab;
using pages_testing::ScriptedController;

// What a test wants in its record: the field values and the raw source text. An absent source
// stands for a record that is not loaded yet, while the default is an empty JSON object.
struct RecordSetup {
    std::vector<meta::RecordFieldMap::Entry> fields;
    std::optional<std::string> rawSource = std::string("{}");
};

// Builds the state the scripted controller hands out. The fields go into the record's value under
// the key's storage key, and the raw source is kept beside them, so a test can set either one
// without the other.
meta::RecordStatePtr builtStateOf(const ObjectKey &key, RecordSetup setup = {})
{
    const meta::RecordKey recordKey(meta::RecordType::Object, key);
    const meta::Record record(recordKey,
                              std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(setup.fields)),
                                                                        recordKey.storageKey()),
                              meta::Revision(), {}, std::move(setup.rawSource));
    return std::make_shared<record::ObjectRecordState>(meta::RecordStateFields{.i = 2}, record);
}

// Wraps the name in a BadAttribute instead of looking it up in the metadata registry, so these
// tests can make form items without loading one.
meta::FormFieldData formItem(const std::string &name, meta::ValuePtr value)
{
    return meta::FormFieldData{meta::Field(std::make_shared<meta::BadAttribute>(name)), name, std::move(value)};
}

meta::ValuePtr flag(bool value)
{
    return std::make_shared<const meta::BooleanValue>(value);
}

// A key with an id stands for a saved object. Tests that need a new object call objectKeyFor()
// without an id instead.
ObjectKey saved(ObjectType type, int id = 3)
{
    return meta::objectKeyFor(type, {.id = id});
}

// Test fixture around one controller and one builder. A test sets the switches, calls open() and
// then build(), and reads the result through ids(), tab() and sectionTitles(). To imitate a
// changed record it replaces controller->state and calls build() again on the same builder.
class ObjectViewBuilderTest : public testing::Test {
protected:
    void open(const ObjectKey &key, RecordSetup setup = {}, bool preview = false)
    {
        // The old builder goes first because it was given a reference to the controller that the
        // next line replaces.
        builder.reset();
        controller = std::make_unique<ScriptedController>(builtStateOf(key, std::move(setup)));
        pages::ViewBuilderEnvironment environment;
        // The callbacks capture the test object and read its members at each call. A test can
        // therefore change the version or another switch after open(), and the existing builder
        // sees the new value.
        environment.apiAtLeast = [this](std::string_view wanted) { return pages_testing::serverAt(version)(wanted); };
        environment.offline = [this] { return offline; };
        environment.hasConfiguredDocuments = [this] { return documents; };
        environment.isUserContractor = [this] { return contractorUser; };
        environment.userContractorId = [this] { return userContractor; };
        environment.workstation = [this](const QWidget *) { return workstation; };
        pages::BuildView factory = [this](pages::PageRecordController &, std::string id, std::string title,
                                          pages::ViewBuilder icon, pages::ViewBuilder content) {
            // The id is noted before the next line moves it away. The list shows how often a tab
            // was really made, which the builder's own tab list cannot tell.
            made.push_back(id);
            return BuiltTab{std::move(id), std::move(title), std::move(content), std::move(icon)};
        };
        builder = std::make_unique<pages::ObjectViewBuilder>(std::move(factory), preview, *controller, environment);
        connect();
    }

    // Needed for each new builder, since a connection ends with its sender. The counter is not set
    // back by open(), so it adds up over all builders of a test.
    void connect()
    {
        QObject::connect(builder.get(), &pages::ObjectViewBuilder::changed, [this] { ++changes; });
    }

    // Builds and lets the "Related Items" step finish.
    void build()
    {
        builder->build();
        // The "Related Items" step waits on the clock even with no delay. Advancing by zero lets
        // it run, and without this the tab would still be missing after build().
        clock.advance(0ms);
    }

    // Compares with the marked ids, so a placeholder is not counted as the real tab.
    long count(const std::string &id) const
    {
        const std::vector<std::string> all = ids();
        return std::count(all.begin(), all.end(), id);
    }

    // Keeps the builder's order and marks placeholders, for example "Documents (placeholder)", so
    // one comparison checks presence, order and kind together.
    std::vector<std::string> ids() const
    {
        std::vector<std::string> out;
        for (const BuiltTab &tab : builder->tabs())
            out.push_back(tab.id + (tab.placeholder ? " (placeholder)" : ""));
        return out;
    }

    // Finds the real tab and skips a placeholder of the same id. The pointer leads into the
    // builder's tabs, so look the tab up again after build() or open() instead of keeping it.
    const BuiltTab *tab(const std::string &id) const
    {
        for (const BuiltTab &t : builder->tabs())
            if (t.id == id && !t.placeholder)
                return &t;
        return nullptr;
    }

    std::vector<std::string> sectionTitles() const
    {
        std::vector<std::string> out;
        for (const pages::RelatedSection &section : builder->relatedSections())
            out.push_back(section.title);
        return out;
    }

    // Declared before the builder and so destroyed after it, which keeps the clock alive for as
    // long as a builder may have a step waiting on it.
    testing_support::FakeClock clock;
    std::string version = "4.4.3";
    bool offline = false;
    bool documents = true;
    bool contractorUser = false;
    int userContractor = 0;
    bool workstation = true;
    // Must stay above the builder: members are destroyed in reverse order, and the builder holds a
    // reference to this controller.
    std::unique_ptr<ScriptedController> controller;
    std::unique_ptr<pages::ObjectViewBuilder> builder;
    // Grows over the whole test and is not cleared by open().
    std::vector<std::string> made;
    int changes = 0;
};

using Ids = std::vector<std::string>;

// Each row gets a fresh builder and is compared with its full tab list, so an extra, missing or
// misplaced tab fails as well.
TEST_F(ObjectViewBuilderTest, TabsPerTypeServerDocumentsAndOfflineMode)
{
    struct Row {
        const char *what;
        ObjectKey key;
        std::string version;
        bool documents;
        bool offline;
        Ids expected;
    };
    const ObjectKey newAsset = meta::objectKeyFor(ObjectType_Asset);
    // Several rows sit on either side of a version limit: an asset inspection has "Related Items"
    // on 4.3.1 but not on 4.3.0. Position matters too. "Related Items" follows "Documents" when
    // that tab exists, and comes last for the asset without documents.
    const std::vector<Row> rows{
        {"asset", saved(ObjectType_Asset), "4.4.3", true, false,
         {"Assets", "Documents", "Related Items", "Asset Location"}},
        {"asset, older server", saved(ObjectType_Asset), "4.3.9", true, false,
         {"Assets", "Asset Inspections", "Documents", "Related Items", "Asset Location"}},
        {"asset without documents", saved(ObjectType_Asset), "4.4.3", false, false,
         {"Assets", "Asset Location", "Related Items"}},
        {"request", saved(ObjectType_Request), "4.4.3", true, false, {"Documents", "Actions", "Request Location"}},
        {"asset type", saved(ObjectType_AssetType), "4.4.3", true, false,
         {"Documents", "Standard Actions", "Standard Defects", "Standard Inspections", "Security"}},
        {"asset type before security", saved(ObjectType_AssetType), "4.4.1", true, false,
         {"Documents", "Standard Actions", "Standard Defects", "Standard Inspections"}},
        {"asset type before the standard tabs", saved(ObjectType_AssetType), "4.0.1", true, false, {"Documents"}},
        {"action", saved(ObjectType_Action), "4.4.3", true, false,
         {"Documents", "Related Items", "Diary Notes", "Estimates and Costs", "Action Location"}},
        {"action offline", saved(ObjectType_Action), "4.4.3", true, true,
         {"Documents", "Related Items", "Estimates and Costs", "Action Location"}},
        {"action before the 4.0.2 tabs", saved(ObjectType_Action), "4.0.1", true, false,
         {"Documents", "Related Items", "Diary Notes", "Action Location"}},
        {"standard defect", saved(ObjectType_StandardDefect), "4.3.0", true, false, {"Response Times"}},
        {"standard defect, older server", saved(ObjectType_StandardDefect), "4.2.9", true, false, {}},
        {"standard action", saved(ObjectType_StandardAction), "4.4.3", true, false,
         {"Documents", "Estimates and Costs"}},
        {"diary entry", saved(ObjectType_DiaryEntry), "4.4.3", true, false, {"Diary Notes"}},
        {"contractor without parent form item", saved(ObjectType_Contractor), "4.4.3", true, false,
         {"Documents", "Action Categories"}},
        {"new asset online", newAsset, "4.4.3", true, false, {}},
        {"new asset offline", newAsset, "4.4.3", true, true,
         {"Assets", "Documents", "Related Items", "Asset Location"}},
        {"new asset type online", meta::objectKeyFor(ObjectType_AssetType), "4.4.3", true, false,
         {"Standard Actions", "Standard Defects", "Standard Inspections"}},
        {"new request online", meta::objectKeyFor(ObjectType_Request), "4.4.3", true, false, {}},
        {"asset inspection before requests", saved(ObjectType_AssetInspection), "4.3.0", true, false,
         {"Asset Inspections", "Documents"}},
        {"asset inspection", saved(ObjectType_AssetInspection), "4.3.1", true, false,
         {"Asset Inspections", "Documents", "Related Items"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The switches are set before open(), so the new builder finds the row's values from its
        // first call on.
        version = row.version;
        documents = row.documents;
        offline = row.offline;
        open(row.key);
        build();
        EXPECT_EQ(ids(), row.expected);
    }

    // The new asset offline lists its children by its time-stamp key.
    offline = true;
    open(newAsset);
    build();
    ASSERT_NE(tab("Assets"), nullptr);
    EXPECT_EQ(tab("Assets")->query->context(), "ChildAssets");
    EXPECT_TRUE(tab("Assets")->query->parameterObjectKey()->has_timestampvalue());
}

TEST_F(ObjectViewBuilderTest, RunningAgainKeepsEachTabOnceAndFollowsRepeatingActions)
{
    open(saved(ObjectType_Asset));
    build();
    const Ids first = ids();
    // The version number is copied, not the tab pointer, because the following runs may change the
    // list. An equal number later means the tab was not made again.
    const int related = tab("Related Items")->version;
    build();
    build();
    EXPECT_EQ(ids(), first);
    // The asset's sections stayed the same: the tab is the one made first.
    EXPECT_EQ(tab("Related Items")->version, related);
    // Three runs, but one call to the factory: a tab that is already there is kept and not built
    // anew.
    EXPECT_EQ(std::count(made.begin(), made.end(), "Assets"), 1);

    // One builder sees the field go from true to false and back. The tab has to appear, vanish and
    // return once, which shows that each run reads the controller's present state.
    open(saved(ObjectType_Action), {.fields = {{"Repeatable", flag(true)}}});
    build();
    EXPECT_NE(tab("Action Dates"), nullptr);
    controller->state = builtStateOf(saved(ObjectType_Action), {.fields = {{"Repeatable", flag(false)}}});
    build();
    EXPECT_EQ(tab("Action Dates"), nullptr);
    controller->state = builtStateOf(saved(ObjectType_Action), {.fields = {{"Repeatable", flag(true)}}});
    build();
    EXPECT_EQ(count("Action Dates"), 1);
}

TEST_F(ObjectViewBuilderTest, AnActionChecksItsSectionsOnEveryRunAndRemakesTheTabOnlyWhenTheyChange)
{
    // The record names no previous action, so "Preceding Actions" is not among the expected
    // sections. Action type 1 gives no sub-actions either, unlike type 11 further down.
    open(saved(ObjectType_Action, 1), {.fields = {{"ActionType", record_testing::integer(1)}}});
    build();
    EXPECT_EQ(sectionTitles(), (Ids{"Defects", "Requests", "Succeeding Actions"}));
    const int first = tab("Related Items")->version;
    // The first build has already raised the counter, so later checks count from this value.
    const int changesBefore = changes;

    build();
    // The sections are worked out again but come out equal, so the tab stays and no change is
    // signalled.
    EXPECT_EQ(tab("Related Items")->version, first);
    EXPECT_EQ(changes, changesBefore);

    // Made a master action: the sub-actions come first, in a new tab after "Documents".
    controller->state = builtStateOf(saved(ObjectType_Action, 1), {.fields = {{"ActionType", record_testing::integer(11)}}});
    build();
    EXPECT_EQ(sectionTitles(), (Ids{"Sub Actions", "Defects", "Requests", "Succeeding Actions"}));
    EXPECT_NE(tab("Related Items")->version, first);
    EXPECT_EQ(ids().at(1), "Related Items");
    // Replacing the tab is announced once, not once for removing the old one and again for adding
    // the new one.
    EXPECT_EQ(changes, changesBefore + 1);
}

TEST_F(ObjectViewBuilderTest, TheRelatedItemsStepRunsOnceAtATimeAndNotAfterItsBuilderIsGone)
{
    open(saved(ObjectType_Asset));
    // Calls the builder directly instead of the helper, so the clock stands still and the step
    // stays pending while the second run arrives.
    builder->build();
    builder->build();
    // The flag is set as soon as the step is waiting, before there is a tab. That is what keeps
    // the second run from starting another step.
    EXPECT_TRUE(builder->relatedItemsTabStarted());
    EXPECT_EQ(tab("Related Items"), nullptr);
    clock.advance(0ms);
    EXPECT_EQ(count("Related Items"), 1);
    // Both runs and the step together send a single signal.
    EXPECT_EQ(changes, 1);

    // Destroyed during the wait: the step ends without touching it.
    open(saved(ObjectType_Defect));
    builder->build();
    // The step is still waiting when its builder is destroyed, and advancing the clock then
    // reaches it. There is no value to compare: the test only has to get past this point.
    builder.reset();
    clock.advance(0ms);

    // A new object online never tries again.
    open(meta::objectKeyFor(ObjectType_Asset));
    build();
    build();
    // The flag stays set although no tab was made, so the second run does not start the step
    // again. When every section is filtered out, the flag is cleared instead.
    EXPECT_TRUE(builder->relatedItemsTabStarted());
    EXPECT_EQ(tab("Related Items"), nullptr);
}

// Covers the three states of the raw source: readable, broken and absent. The tab is made for the
// first one only.
TEST_F(ObjectViewBuilderTest, InspectionHistoryReadsTheInspectionsSourceAndOnlyLogsABadOne)
{
    AssetInspectionEntity entity;
    entity.set_assetid(3);
    entity.set_stdinspectionid(8);
    const meta::RecordKey key(meta::RecordType::Object, saved(ObjectType_AssetInspection, 5));
    // The entity is turned into source text by the record class itself, so the test does not
    // depend on a hand-written JSON form.
    const std::string raw = *meta::Record::empty(key).withSource(entity).rawSource();
    open(saved(ObjectType_AssetInspection, 5), {.rawSource = raw});
    build();
    const BuiltTab *history = tab("Asset Inspections");
    ASSERT_NE(history, nullptr);
    // The id stays "Asset Inspections", the same as on an asset's page, while the title differs.
    // Look the tab up by id.
    EXPECT_EQ(history->title, "Inspection History");
    EXPECT_EQ(history->query->context(), "AssetInspectionHistoryForAsset");
    // The history is asked for by the asset and the standard inspection named in the source, 3 and
    // 8, and not by the inspection's own id 5. The keys are compared in their string form.
    EXPECT_EQ(meta::objectKeyString(*history->query->parameterObjectKey()), meta::objectKeyString(saved(ObjectType_Asset, 3)));
    EXPECT_EQ(meta::objectKeyString(*history->query->parameterObjectKey2()),
              meta::objectKeyString(saved(ObjectType_StandardInspection, 8)));

    // Emptied first, so a matching entry can only come from the broken source below.
    meta::loggingClient().clear();
    open(saved(ObjectType_AssetInspection, 5), {.rawSource = std::string("not json")});
    build();
    EXPECT_EQ(tab("Asset Inspections"), nullptr);
    bool logged = false;
    // An entry may have no message, so that is checked before reading it. Calling rfind() with
    // position 0 tests for a prefix, which leaves the parser's own error text after it open.
    for (const meta::LogEntry &entry : meta::loggingClient().view())
        logged |= entry.message() &&
                  entry.message()->rfind("Failed to add related items tab. Could not read entity data, err: ", 0) == 0;
    EXPECT_TRUE(logged);

    // Not loaded yet: nothing to read, nothing logged.
    open(saved(ObjectType_AssetInspection, 5), {.rawSource = std::nullopt});
    build();
    EXPECT_EQ(tab("Asset Inspections"), nullptr);
}

TEST_F(ObjectViewBuilderTest, DedicatedTabGates)
{
    // Sub-contractors: a saved contractor without a parent only.
    struct Contractor {
        // The parent is the value of the "ParentID" form item. Zero means the contractor has no
        // parent, and an empty optional means the form has no such item.
        ObjectKey key;
        std::optional<int> parent;
        bool offline;
        bool expected;
    };
    // Only the saved contractor with parent 0 gets the tab. The new one is opened offline, where a
    // new object can get its tabs, so that its missing id is what decides.
    for (const Contractor &row : std::vector<Contractor>{{saved(ObjectType_Contractor), 0, false, true},
                                                         {saved(ObjectType_Contractor), 4, false, false},
                                                         {saved(ObjectType_Contractor), std::nullopt, false, false},
                                                         {meta::objectKeyFor(ObjectType_Contractor), 0, true, false}}) {
        offline = row.offline;
        open(row.key);
        // The items are set between open(), which makes a new controller, and build(), which reads
        // them.
        if (row.parent)
            controller->items = std::vector{formItem("ParentID", record_testing::integer(*row.parent))};
        build();
        EXPECT_EQ(tab("Sub Contractors") != nullptr, row.expected) << row.parent.value_or(-1) << " " << row.offline;
    }
    // The last row above left the switch on, and the costs rows are meant to run online.
    offline = false;

    // Costs: a contractor user sees an action's costs only when it is assigned to his firm.
    struct Costs {
        ObjectType type;
        bool contractor;
        std::optional<int> contractorId;
        std::optional<int> subContractorId;
        bool expected;
    };
    // The user belongs to contractor 7. An action assigned to 2 and 3 hides its costs, 7 in either
    // place shows them, and an action with no contractor hides them. A standard action is not
    // subject to the rule.
    for (const Costs &row : std::vector<Costs>{{ObjectType_Action, false, std::nullopt, std::nullopt, true},
                                               {ObjectType_Action, true, 2, 3, false},
                                               {ObjectType_Action, true, 7, std::nullopt, true},
                                               {ObjectType_Action, true, std::nullopt, 7, true},
                                               {ObjectType_Action, true, std::nullopt, std::nullopt, false},
                                               {ObjectType_StandardAction, true, std::nullopt, std::nullopt, true}}) {
        contractorUser = row.contractor;
        userContractor = 7;
        open(saved(row.type));
        std::vector<meta::FormFieldData> items;
        // An absent id adds no form item at all, which is a different case from an item holding
        // another contractor's key.
        if (row.contractorId)
            items.push_back(formItem("ContractorID", record_testing::keyValue(saved(ObjectType_Contractor, *row.contractorId))));
        if (row.subContractorId)
            items.push_back(
                formItem("SubContractorID", record_testing::keyValue(saved(ObjectType_Contractor, *row.subContractorId))));
        controller->items = items;
        build();
        EXPECT_EQ(tab("Estimates and Costs") != nullptr, row.expected)
            << row.contractor << " " << row.contractorId.value_or(0) << " " << row.subContractorId.value_or(0);
    }
}

TEST_F(ObjectViewBuilderTest, ContentBuildersPickTheirViewWhenTheyRun)
{
    std::vector<std::string> shown;
    const auto record = [&shown](const char *name) {
        // Registers a simple view under the given name that notes the name and the context of its
        // parent query, or "-" when it gets none. It captures the local list by reference, so the
        // registrations must not outlive this test.
        return pages::registerDedicatedView(name, [&shown, name](const pages::DedicatedViewArguments &arguments,
                                                                 QWidget *parent) {
            shown.push_back(std::string(name) + " " +
                            (arguments.parentQuery ? arguments.parentQuery->context().value_or("") : "-"));
            return new QWidget(parent);
        });
    };
    record(pages::dedicated_views::objectMap);
    record(pages::dedicated_views::estimatesAndCostsForWorkStation);
    record(pages::dedicated_views::estimatesAndCostsForMobile);

    QWidget host;
    for (const auto &[type, id] : std::vector<std::pair<ObjectType, std::string>>{{ObjectType_Asset, "Asset Location"},
                                                                                  {ObjectType_Request, "Request Location"}}) {
        open(saved(type));
        build();
        // The version changes after build(), so the outcome depends on what the content builder
        // asks when it runs. For an asset, 4.0.2 and 4.1.9 pass a parent query while 4.0.1 and
        // 4.2.0 do not. A request never passes one, which makes eight entries in all.
        for (const std::string server : {"4.0.1", "4.0.2", "4.1.9", "4.2.0"}) {
            version = server;
            // The widget is a child of the host, and deleting it at once takes it out of the host
            // again.
            delete tab(id)->content(&host);
        }
    }
    EXPECT_EQ(shown, (Ids{"ObjectMapForRecordController -", "ObjectMapForRecordController ParentAssetForAsset",
                          "ObjectMapForRecordController ParentAssetForAsset", "ObjectMapForRecordController -",
                          "ObjectMapForRecordController -", "ObjectMapForRecordController -",
                          "ObjectMapForRecordController -", "ObjectMapForRecordController -"}));

    shown.clear();
    version = "4.4.3";
    open(saved(ObjectType_Action));
    build();
    delete tab("Estimates and Costs")->content(&host);
    // The tab is not rebuilt here. The same content builder runs a second time and now picks the
    // mobile view.
    workstation = false;
    delete tab("Estimates and Costs")->content(&host);
    EXPECT_EQ(shown, (Ids{"NewEstimatesAndCostsDataTableForWorkStation -", "EstimatesAndCostsDataTableForMobile -"}));

    // The registrations are replaced with empty ones, because the views above refer to a list that
    // is gone when the test returns.
    pages::registerDedicatedView(pages::dedicated_views::objectMap, {});
    pages::registerDedicatedView(pages::dedicated_views::estimatesAndCostsForWorkStation, {});
    pages::registerDedicatedView(pages::dedicated_views::estimatesAndCostsForMobile, {});
}

TEST_F(ObjectViewBuilderTest, ThePreviewOfANewActionShowsPlaceholders)
{
    // No id makes this a new action. The preview flag passed to open() is what brings the
    // placeholders.
    const ObjectKey fresh = meta::objectKeyFor(ObjectType_Action);
    // "Estimates and Costs" is the one entry that is a real tab in the preview of a new action.
    const Ids placeholders{"Documents (placeholder)", "Related Items (placeholder)", "Diary Notes (placeholder)",
                           "Action Dates (placeholder)", "Estimates and Costs", "Action Location (placeholder)"};
    open(fresh, {}, true);
    build();
    EXPECT_EQ(ids(), placeholders);
    // The "Related Items" placeholder does not come from the waiting step, so that step has not
    // started.
    EXPECT_FALSE(builder->relatedItemsTabStarted());

    // Without configured documents the list stays the same, so the "Documents" placeholder does
    // not depend on that switch.
    documents = false;
    open(fresh, {}, true);
    build();
    EXPECT_EQ(ids(), placeholders);

    // Offline the rules may add the real tab beside its placeholder.
    documents = true;
    offline = true;
    open(fresh, {}, true);
    build();
    // Being offline adds real tabs for "Documents" and "Action Location", each directly after its
    // placeholder. The other placeholders stay alone.
    EXPECT_EQ(ids(), (Ids{"Documents (placeholder)", "Documents", "Related Items (placeholder)",
                          "Diary Notes (placeholder)", "Action Dates (placeholder)", "Estimates and Costs",
                          "Action Location (placeholder)", "Action Location"}));
}

// Inputs for a saved and fully loaded object, so a row can change one condition and leave the
// others fulfilled.
pages::RelatedItemsInputs sectionInputs(ObjectType type, std::string server = "4.4.3")
{
    pages::RelatedItemsInputs inputs;
    inputs.type = type;
    inputs.objectKey = saved(type);
    inputs.controllerLoaded = true;
    inputs.recordLoaded = true;
    inputs.apiAtLeast = pages_testing::serverAt(std::move(server));
    return inputs;
}

// Joins title and query context, for example "Actions=ActionsRelatedToAsset", so that a section
// with the right title but the wrong query fails too.
Ids titlesOf(const std::vector<pages::RelatedSection> &sections)
{
    Ids out;
    for (const pages::RelatedSection &section : sections)
        out.push_back(section.title + "=" + section.query.context().value_or(""));
    return out;
}

TEST(RelatedItemSections, PerTypeAndCondition)
{
    struct Row {
        const char *what;
        pages::RelatedItemsInputs inputs;
        Ids expected;
    };
    // Type 11 and a previous action together give the longest list, with sub-actions first and
    // both neighbours last.
    pages::RelatedItemsInputs master = sectionInputs(ObjectType_Action);
    master.actionType = 11;
    master.previousActionId = 4;
    // Differs from the master action in one flag only, and loses just "Sub Actions". The other
    // sections do not wait for the controller.
    pages::RelatedItemsInputs unloadedMaster = master;
    unloadedMaster.controllerLoaded = false;
    // A new action keeps defects and requests but has neither preceding nor succeeding actions.
    pages::RelatedItemsInputs fresh = sectionInputs(ObjectType_Action);
    fresh.isNewObject = true;
    // An id of 0 counts as no previous action, so "Preceding Actions" is left out, whereas the 4
    // used above brings it in.
    pages::RelatedItemsInputs noPrevious = sectionInputs(ObjectType_Action);
    noPrevious.previousActionId = 0;
    const std::vector<Row> rows{
        {"asset", sectionInputs(ObjectType_Asset),
         {"Actions=ActionsRelatedToAsset", "Defects=DefectsRelatedToAsset"}},
        {"defect", sectionInputs(ObjectType_Defect),
         {"Actions=ActionsRelatedToDefect", "Defect History=DefectReinspectionHistoriesForDefect"}},
        {"master action", master,
         {"Sub Actions=SubActions", "Defects=DefectsRelatedToAction", "Requests=RequestsRelatedToAction",
          "Preceding Actions=PrecedingActions", "Succeeding Actions=SucceedingActions"}},
        {"master action not loaded", unloadedMaster,
         {"Defects=DefectsRelatedToAction", "Requests=RequestsRelatedToAction", "Preceding Actions=PrecedingActions",
          "Succeeding Actions=SucceedingActions"}},
        {"new action", fresh, {"Defects=DefectsRelatedToAction", "Requests=RequestsRelatedToAction"}},
        {"previous action id 0", noPrevious,
         {"Defects=DefectsRelatedToAction", "Requests=RequestsRelatedToAction", "Succeeding Actions=SucceedingActions"}},
        {"asset inspection", sectionInputs(ObjectType_AssetInspection, "4.3.1"),
         {"Requests=RequestsRelatedToAssetInspection"}},
        {"asset inspection, older server", sectionInputs(ObjectType_AssetInspection, "4.3.0"), {}},
        {"request", sectionInputs(ObjectType_Request), {}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(titlesOf(pages::relatedItemSections(row.inputs)), row.expected) << row.what;
}

// Calls the filter directly with single sections, so the outcome does not depend on which sections
// a type would get.
TEST(RelatedItemSections, FormConfigurationFilter)
{
    auto config = std::make_shared<FormConfig>();
    config->add_excludetabs("Defect History");
    auto actionConfig = std::make_shared<FormConfigAction>();
    actionConfig->add_excludetabs("Actions");
    auto subActionsConfig = std::make_shared<FormConfig>();
    subActionsConfig->add_excludetabs("Sub Actions");

    struct Row {
        ObjectType type;
        std::string server;
        // Held as the common message base because a form may carry either of two configuration
        // types, and the filter treats them differently. Null means there is no configuration, and
        // the section is shown.
        std::shared_ptr<const google::protobuf::Message> configuration;
        std::string title;
        bool shown;
    };
    const std::vector<Row> rows{
        {ObjectType_Defect, "4.4.3", nullptr, "Defect History", true},
        {ObjectType_Defect, "4.4.3", config, "Defect History", false},
        {ObjectType_Defect, "4.4.3", config, "Actions", true},
        // An action configuration names the sub-actions by their parent; a form configuration by
        // their own title.
        {ObjectType_Action, "4.4.3", actionConfig, "Sub Actions", false},
        {ObjectType_Action, "4.4.3", actionConfig, "Defects", true},
        {ObjectType_Action, "4.4.3", config, "Sub Actions", true},
        {ObjectType_Action, "4.4.3", subActionsConfig, "Sub Actions", false},
        // Other types and older servers keep every section.
        {ObjectType_Asset, "4.4.3", config, "Defect History", true},
        {ObjectType_Action, "4.2.8", actionConfig, "Sub Actions", true},
    };
    for (const Row &row : rows) {
        pages::RelatedItemsInputs inputs = sectionInputs(row.type, row.server);
        inputs.formConfiguration = row.configuration;
        // The query and the object type are fillers that stay the same in every row. The row
        // varies the title and the inputs.
        const pages::RelatedSection section{row.title, query::ContextQuery::forContext("Any"), ObjectType_Action};
        EXPECT_EQ(pages::isSectionConfigured(inputs, section), row.shown) << row.title << " " << row.server;
    }
}

TEST_F(ObjectViewBuilderTest, TheFilterHidesSectionsFromTheLatestServerOnly)
{
    auto config = std::make_shared<FormConfig>();
    config->add_excludetabs("Defect History");
    // Puts the configuration into the record's "FormConfiguration" field, so the filter is reached
    // through the builder and not by setting the inputs by hand.
    const auto configured = [](std::shared_ptr<FormConfig> value) {
        return RecordSetup{.fields = {{"FormConfiguration", meta::ObjectValue::of<FormConfig>(value)}}};
    };
    open(saved(ObjectType_Defect), configured(config));
    build();
    EXPECT_EQ(sectionTitles(), (Ids{"Actions"}));

    // The same configuration one version lower hides nothing, so both of the defect's sections
    // come back.
    version = "4.4.2";
    open(saved(ObjectType_Defect), configured(config));
    build();
    EXPECT_EQ(sectionTitles(), (Ids{"Actions", "Defect History"}));

    // Every section excluded: no tab, and a later run tries again.
    version = "4.4.3";
    // "Defect History" is already excluded, so this removes the defect's last remaining section.
    config->add_excludetabs("Actions");
    open(saved(ObjectType_Defect), configured(config));
    build();
    EXPECT_EQ(tab("Related Items"), nullptr);
    EXPECT_FALSE(builder->relatedItemsTabStarted());
}

} // namespace
