// The changes a new object's form starts with: per-type defaults, the guards, the choice of
// the New_Form_Load extension and what an unreadable hook answer leaves.
#include "record/object_record_service.h"

#include "meta/log/console.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/records/change.h"
#include "meta/settings/session_value.h"
#include "record/extension_configurations.h"
#include "record/header_collection.h"
#include "record/hook_caller.h"
#include "support/fake_clock.h"

#include "record_builders.h"
#include "record_test_support.h"

#include "miravolt_software/api_v4/extension.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

using namespace record_testing;
using namespace miravolt_api;
using record::ObjectRecordService;
using testing_support::runTask;

// "Name=<change>" for each entry, in order.
std::vector<std::string> describe(const meta::ChangeMap &changes)
{
    // The map's own order is kept, so the expected lists also fix the order in which the defaults
    // are set.
    std::vector<std::string> out;
    for (const auto &[name, change] : changes.entries())
        out.push_back(name + "=" + change->toString());
    return out;
}

// Builds one candidate for a new object's form. The url doubles as a label in the tests that check
// which candidate was chosen.
ExtensionConfiguration newFormLoad(ObjectType type, int assetType = 0, std::string code = "", bool copyDown = false,
                                   std::string url = "https://hooks.example.org/new")
{
    ExtensionConfiguration out;
    out.set_hooktype(New_Form_Load);
    out.set_objecttype(type);
    out.set_hookurl(std::move(url));
    // For 0 the field stays unset, which is what makes a candidate untyped; a typed one in the
    // same list changes how all of them are matched.
    if (assetType)
        *out.mutable_assettype() = key(ObjectType_AssetType, assetType);
    out.set_codevalue(std::move(code));
    out.set_copydown(copyDown);
    return out;
}

// Sets up the state shared by the whole process that the service reads: the metadata registry, the
// header collection, the extension configurations and the hook caller. Each test gets its own
// fixture object, so all of it is installed before and taken back after each test. Hook calls are
// recorded instead of sent.
class NewObjectDefaultsTest : public RecordServiceTest {
protected:
    NewObjectDefaultsTest()
    {
        // The registry is loaded once and kept for all tests of the process. It still has to be
        // set every time, because the destructor unsets it.
        static const std::shared_ptr<const meta::MetadataRegistry> registry = runTask(meta::MetadataRegistry::load());
        meta::MetadataRegistry::setApplication(registry);
        record::headerCollection().clear();
        // The answer is read when the hook is called, so a test can change hookAnswer between two
        // calls. The lambda holds a pointer to this fixture and must not outlive it.
        record::installHookCaller([this](QString address, QJsonObject body) -> QCoro::Task<QString> {
            hookCalls.push_back({address, body});
            co_return hookAnswer;
        });
    }
    ~NewObjectDefaultsTest() override
    {
        // The installed caller points into this object, so it has to go before the object does.
        record::installHookCaller({});
        record::extensionConfigurations().setResult({});
        record::headerCollection().clear();
        // The inspector and inspection type last entered are kept here; left in place they would
        // replace the expected defaults of a later test.
        meta::resetSessionValues();
        meta::MetadataRegistry::setApplication(nullptr);
    }

    void configure(std::vector<ExtensionConfiguration> configurations)
    {
        GetExtensionConfigurationsResult result;
        // The vector was passed by value, so its elements can be moved out without touching the
        // caller's.
        for (auto &c : configurations)
            *result.mutable_getextensionconfigurations()->add_extensions() = std::move(c);
        // The result is put in place directly, so no test has to answer a request for the
        // configurations.
        record::extensionConfigurations().setResult(std::move(result));
    }

    // A new object of `type` (its key carries the creation time) with these stored fields.
    meta::Record fresh(ObjectType type, std::vector<meta::RecordFieldMap::Entry> fields = {{"Name", text("")}})
    {
        return loadedRecord(meta::objectKeyFor(type), std::move(fields));
    }

    meta::ChangeMap applyNew(const meta::Record &record)
    {
        // The key passed is the record's own, so the guards on new and existing objects see the
        // same object as the defaults do.
        return runTask(ObjectRecordService::applyNew(record.recordKey(), record));
    }

    // Prepares the answer to a header request. It must be called before the service runs, and once
    // for each header, in the order in which the service will ask for them.
    void replyHeader(ObjectType type, int id, std::string code, std::optional<ObjectKey> parent = std::nullopt)
    {
        FindObjectHeadersResult result;
        ObjectHeader *header = result.add_headers();
        *header = record_testing::header(type, id, "H" + std::to_string(id));
        header->set_codevalue(std::move(code));
        // Without a parent the field stays unset, rather than holding an empty key.
        if (parent)
            *header->mutable_parentkey() = *parent;
        reply(result);
    }

    struct HookCall {
        QString address;
        QJsonObject body;
    };
    std::vector<HookCall> hookCalls;
    // By default the hook answers with a readable object that changes nothing, so the defaults
    // come through as they were set.
    QString hookAnswer = QStringLiteral(R"({"Changes":[],"Updated":{}})");
    // The time is fixed because an inspection date is part of the defaults: 09:30 is 34200 seconds
    // after the midnight of that day, which gives the 1710063000 expected below.
    testing_support::FakeClock clock{QDateTime(QDate(2024, 3, 10), QTime(9, 30), Qt::UTC)};
};

TEST_F(NewObjectDefaultsTest, DefaultsPerTypeServerAndMode)
{
    // The profile flag comes last with a default, so that just the one case without a profile has
    // to name it.
    struct Case {
        std::string name;
        ObjectType type;
        std::string version;
        bool offline;
        std::vector<meta::RecordFieldMap::Entry> fields;
        std::vector<std::string> expected;
        bool withProfile = true;
    };
    // For a request the server version decides: from 4.4.3 the name is split into first and last,
    // and on 4.4.2 it goes into one field. Without a profile the same fields are still set, to
    // null. Offline descriptions are trimmed first, so "  Pump  " becomes "Pump", while three
    // blanks become nothing and take the "New Defect" text. Online, the asset's description is
    // left alone.
    const std::vector<Case> cases = {
        {"request on 4.4.3", ObjectType_Request, "4.4.3", false, {{"FirstName", text("")}},
         {"FirstName=Update(ChangeType.value,StringValue(Ann))", "LastName=Update(ChangeType.value,StringValue(Lee))",
          "ReceivedBy=Update(ChangeType.value,StringValue(Ann Lee))"}},
        {"request without profile", ObjectType_Request, "4.4.3", false, {{"FirstName", text("")}},
         {"FirstName=Update(ChangeType.value,StringValue(null))", "LastName=Update(ChangeType.value,StringValue(null))",
          "ReceivedBy=Update(ChangeType.value,StringValue(null))"},
         false},
        {"request on 4.4.2", ObjectType_Request, "4.4.2", false, {{"FirstName", text("")}},
         {"RequestorName=Update(ChangeType.value,StringValue(Ann Lee))",
          "ReceivedBy=Update(ChangeType.value,StringValue(Ann Lee))"}},
        {"contractor", ObjectType_Contractor, "4.4.3", false, {}, {"Inactive=Update(ChangeType.value,BooleanValue(false))"}},
        {"asset offline, blanks", ObjectType_Asset, "4.4.3", true, {{"AssetDescription", text("  Pump  ")}},
         {"AssetDescription=Update(ChangeType.value,StringValue(Pump))"}},
        {"asset offline, none", ObjectType_Asset, "4.4.3", true, {},
         {"AssetDescription=Update(ChangeType.value,StringValue(New Asset))"}},
        {"asset online", ObjectType_Asset, "4.4.3", false, {{"AssetDescription", text("  Pump  ")}}, {}},
        {"action offline", ObjectType_Action, "4.4.3", true, {},
         {"ActionDescription=Update(ChangeType.value,StringValue(New Action))"}},
        {"defect offline", ObjectType_Defect, "4.4.3", true, {{"DefectDescription", text("   ")}},
         {"DefectDescription=Update(ChangeType.value,StringValue(New Defect))"}},
        {"asset inspection", ObjectType_AssetInspection, "4.4.3", false, {},
         {"Inspection.InspectionDate=Update(ChangeType.value,DateTimeValue(seconds: 1710063000) = 2024-03-10 09:30)",
          "Inspection.Inspector=Update(ChangeType.value,StringValue(DREYES))",
          "Inspection.InspectorOrganisation=Update(ChangeType.value,StringValue(Harbourside))",
          "Inspection.InspectionType=Update(ChangeType.value,IntegerValue(null))"}},
        {"user", ObjectType_User, "4.4.3", false, {},
         {"Username=Update(ChangeType.value,StringValue(New User))",
          "MiravoltUser=Update(ChangeType.value,BooleanValue(true))"}},
        {"group", ObjectType_Group, "4.4.3", false, {}, {"GroupName=Update(ChangeType.value,StringValue(New Group))"}},
        {"batch indexation", ObjectType_BatchIndexation, "4.4.3", false, {},
         {"ProcessOutstandingDepreciationFirst=Update(ChangeType.value,BooleanValue(true))",
          "ValuedBy=Update(ChangeType.value,StringValue(DREYES))"}},
        {"map view", ObjectType_MapView, "4.4.3", false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Connection and offline mode are set anew for each case, since both would otherwise carry
        // over from the one before.
        connect(c.version, "DREYES", c.withProfile);
        offline = c.offline;
        EXPECT_EQ(describe(applyNew(fresh(c.type, c.fields))), c.expected);
    }
    // No extension is configured in this test, so nothing may reach the hook, whatever the type.
    EXPECT_TRUE(hookCalls.empty());
}

TEST_F(NewObjectDefaultsTest, TheInspectorIsTheLastOneEntered)
{
    connect("4.4.3", "DREYES");
    // Both values have to be set before the defaults are made. Without them, as in the table
    // above, the inspector is the user's name and the type is null.
    meta::lastEnteredInspector().setValue("Kim");
    meta::lastEnteredInspectionType().setValue(4);
    const meta::ChangeMap changes = applyNew(fresh(ObjectType_AssetInspection));
    EXPECT_EQ(changes["Inspection.Inspector"]->toString(), "Update(ChangeType.value,StringValue(Kim))");
    EXPECT_EQ(changes["Inspection.InspectionType"]->toString(), "Update(ChangeType.value,IntegerValue(4))");
}

TEST_F(NewObjectDefaultsTest, GuardsOfExistingObjectsPendingChangesAndTheHook)
{
    // Both types have an extension, so where the hook is not called below, it is a guard that held
    // it back and not a lack of configuration.
    configure({newFormLoad(ObjectType_Asset), newFormLoad(ObjectType_ExpiryDateCalculator)});
    // An existing asset gets nothing, and its extension is not asked.
    EXPECT_TRUE(applyNew(loadedRecord(key(ObjectType_Asset, 3), {{"AssetDescription", text("Pump")}})).empty());
    // Pending changes: nothing, no hook.
    const meta::Record edited = fresh(ObjectType_Asset).updated({{"Name", meta::makeUpdate(text("x"))}});
    EXPECT_TRUE(applyNew(edited).empty());
    EXPECT_TRUE(hookCalls.empty());
    // An expiry-date calculator gets its defaults whatever its key.
    const meta::ChangeMap calculator = applyNew(loadedRecord(key(ObjectType_ExpiryDateCalculator, 0), {{"Name", text("")}}));
    // The key has the plain id 0 instead of a creation time, which for an asset would not pass as
    // new. Only the names are compared, in order.
    EXPECT_EQ(calculator.names(), (std::vector<std::string>{"TransactionDate", "ConditionDate",
                                                            "ExpiryDateRecalculationMethods", "FilterObjectKey"}));
    // The one call belongs to the calculator; its exemption covers the hook as well as the
    // defaults.
    ASSERT_EQ(hookCalls.size(), 1u);

    // The hook is asked from 4.4.3 and online only.
    hookCalls.clear();
    connect("4.4.2");
    applyNew(fresh(ObjectType_Asset));
    connect("4.4.3");
    offline = true;
    applyNew(fresh(ObjectType_Asset));
    // This covers both calls above, the one to the older server and the one made offline.
    EXPECT_TRUE(hookCalls.empty());
    offline = false;
    applyNew(fresh(ObjectType_Asset));
    // Checked with ASSERT because the next line reads the first element.
    ASSERT_EQ(hookCalls.size(), 1u);
    EXPECT_EQ(hookCalls[0].address, QStringLiteral("https://hooks.example.org/new"));
}

TEST_F(NewObjectDefaultsTest, WithoutTypedCandidatesTheFirstOneApplies)
{
    // Right object type but wrong hook type: placed first in the list, it would win if the hook
    // type were not looked at.
    ExtensionConfiguration other = newFormLoad(ObjectType_Asset);
    other.set_hooktype(Server_Extension);
    // The first two entries fail on hook type and on object type. Two remain, and the earlier one
    // in the list is taken.
    configure({other, newFormLoad(ObjectType_Action, 0, "", false, "a"), newFormLoad(ObjectType_Asset, 0, "", false, "first"),
               newFormLoad(ObjectType_Asset, 0, "", false, "second")});
    const auto found = runTask(ObjectRecordService::getConfiguredExtension(fresh(ObjectType_Asset)));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->hookurl(), "first");
    // No candidate names an asset type, so there is no need to load the object's type, and no
    // request goes out.
    EXPECT_TRUE(paths().empty());
    configure({newFormLoad(ObjectType_Action)});
    EXPECT_FALSE(runTask(ObjectRecordService::getConfiguredExtension(fresh(ObjectType_Asset))));
}

TEST_F(NewObjectDefaultsTest, TheCandidateOfTheAssetTypeWinsAndCopyDownReachesBelow)
{
    // T5 applies to its own type alone, while T7 has copy-down set and also reaches types whose
    // code lies below 1.4. The untyped candidate comes first, so it would be taken if list order
    // still decided.
    configure({newFormLoad(ObjectType_Asset, 0, "", false, "untyped"), newFormLoad(ObjectType_Asset, 5, "1.2", false, "T5"),
               newFormLoad(ObjectType_Asset, 7, "1.4", true, "T7 and below")});
    struct Case {
        int typeId;
        std::string headerCode;
        std::string expected; // "" for none
    };
    // Type 9 has code 1.4.3, which continues 1.4 after a dot and so lies below type 7. The code
    // 1.45 of type 8 goes on without a dot and is a sibling.
    const std::vector<Case> cases = {
        {5, "1.2", "T5"},
        {9, "1.4.3", "T7 and below"},
        {7, "1.4", "T7 and below"},
        {8, "1.45", ""}, // a code that only starts with the same characters is not below
        {6, "2", ""},    // the untyped candidate never matches once another names a type
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typeId);
        // Each round starts without the headers of the one before and reads the header prepared
        // for it.
        record::headerCollection().clear();
        replyHeader(ObjectType_AssetType, c.typeId, c.headerCode);
        const auto found = runTask(ObjectRecordService::getConfiguredExtension(
            fresh(ObjectType_Asset, {{"TypeID", keyValue(key(ObjectType_AssetType, c.typeId))}})));
        // No match is written as an empty text, so that one comparison serves both outcomes.
        EXPECT_EQ(found ? found->hookurl() : "", c.expected);
    }
}

// The inspection itself names no asset type. It is found in two steps: the record's
// StdInspectionID leads to a standard inspection, and that header's parent key is the asset type.
TEST_F(NewObjectDefaultsTest, AnAssetInspectionUsesTheAssetTypeOfItsStandardInspection)
{
    // The candidate for type 4 comes first and must be passed over, which shows that the type
    // really was looked up.
    configure({newFormLoad(ObjectType_AssetInspection, 4, "1"), newFormLoad(ObjectType_AssetInspection, 5, "2", false, "T5")});
    // The two answers are given in the order of the steps, first the standard inspection with its
    // parent, then the asset type.
    replyHeader(ObjectType_StandardInspection, 11, "", key(ObjectType_AssetType, 5));
    replyHeader(ObjectType_AssetType, 5, "2");
    const auto found = runTask(ObjectRecordService::getConfiguredExtension(
        fresh(ObjectType_AssetInspection, {{"StdInspectionID", keyValue(key(ObjectType_StandardInspection, 11))}})));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->hookurl(), "T5");
    // The second request asks for the id taken from the parent key of the first answer.
    EXPECT_EQ(request<GetObjectHeadersQuery>(1).objectkeys(0).int32value(), 5);
}

TEST_F(NewObjectDefaultsTest, AnUnreadableAnswerKeepsTheDefaults)
{
    configure({newFormLoad(ObjectType_Request)});
    // The record stores ReceivedBy and RequestorName but no FirstName; the checks on the sent body
    // below depend on that.
    const meta::Record request = fresh(ObjectType_Request, {{"ReceivedBy", text("")}, {"RequestorName", text("")}});
    const std::vector<std::string> defaults = {"FirstName=Update(ChangeType.value,StringValue(Ann))",
                                               "LastName=Update(ChangeType.value,StringValue(Lee))",
                                               "ReceivedBy=Update(ChangeType.value,StringValue(Ann Lee))"};
    // The 194 nested arrays sit inside two objects, so the whole text is 196 levels deep and goes
    // past the limit named in the console message.
    const std::string deep = R"({"Changes":["ReceivedBy"],"Updated":{"ReceivedBy":)" + std::string(194, '[') +
                             std::string(194, ']') + "}}";
    // The answers fail at different points: no text, text that is not JSON, a field the object
    // does not have, a change without its new value, an unknown key and too deep a nesting. All
    // must end the same way, with the defaults whole and none of the answer applied.
    for (const std::string &answer : {std::string(), std::string("not JSON"),
                                      std::string(R"({"Changes":["ReceivedBy"],"Updated":{"NoSuchField":1}})"),
                                      std::string(R"({"Changes":["ReceivedBy"]})"), std::string(R"({"NoSuchKey":true})"), deep}) {
        // The trace is cut short because the deep answer runs to hundreds of brackets.
        SCOPED_TRACE(answer.substr(0, 60));
        hookAnswer = QString::fromStdString(answer);
        // A new capture for each answer, so the line count below starts from zero.
        meta::ConsoleCapture console;
        EXPECT_EQ(describe(applyNew(request)), defaults);
        // One line break means one logged line: each bad answer is reported, and reported once.
        EXPECT_EQ(std::count(console.text().begin(), console.text().end(), '\n'), 1) << console.text();
        EXPECT_TRUE(console.contains("New_Form_Load")) << console.text();
        if (answer == deep) {
            EXPECT_TRUE(console.contains("more than 194 levels")) << console.text();
        }
    }
    // One call for each answer: a bad answer does not stop the hook from being asked the next
    // time, and it is not asked twice.
    ASSERT_EQ(hookCalls.size(), 6u);
    // What the hook was sent: exactly these four keys.
    EXPECT_EQ(hookCalls[0].body.keys(), (QStringList{"current", "id", "original", "username"}));
    // The new object's key carries a creation time, but the hook gets 0 as its id.
    EXPECT_EQ(hookCalls[0].body.value("id").toInt(), 0);
    EXPECT_EQ(hookCalls[0].body.value("username").toString(), QStringLiteral("ann@example.org"));
    // The current state already has the default applied, while the original below keeps the stored
    // empty text, so the hook can see what the defaults changed.
    EXPECT_EQ(hookCalls[0].body.value("current").toObject().value("ReceivedBy").toString(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(hookCalls[0].body.value("original").toObject().value("ReceivedBy").toString(), QString());
    // FirstName has a default but is not a field of this record, so it is left out of the body
    // although it is among the changes.
    EXPECT_FALSE(hookCalls[0].body.value("current").toObject().contains("FirstName"));
}

} // namespace
