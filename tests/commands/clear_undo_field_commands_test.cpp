// Clear and Undo of a record field's menu: when they are offered, and which related fields and
// key-parameter dates go with the field they act on.
#include "field_menu_test_support.h"

#include "commands/field_command_dependencies.h"
#include "commands/field_menu_commands.h"

#include "meta/records/valuation_rules.h"
#include "meta/values/hash_map_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/string_value.h"

#include <gtest/gtest.h>

#include <deque>

namespace clear_undo_field_commands_test {

using namespace field_menu_testing;
using meta::ChangeType;
using miravolt_api::ValueType;

// Answers the Yes/No questions from a script and logs every question asked.
class ScriptedDialogs final : public meta::ValuationDialogs {
public:
    // Taken from the front, one for each confirmation.
    std::deque<bool> answers;
    std::vector<std::string> asked;

    // Logs the message and picks nothing, as if the choice had been dismissed.
    QCoro::Task<std::optional<std::string>> showOptions(std::string message, std::vector<std::string>) override
    {
        asked.push_back(message);
        co_return std::nullopt;
    }
    // Only the title is logged, and no date is returned.
    QCoro::Task<std::optional<google::protobuf::Timestamp>> pickTransactionDate(
        std::string title, std::string, QDateTime) override
    {
        asked.push_back(title);
        co_return std::nullopt;
    }
    // An exhausted script answers No. With `{ true }` the first question gets Yes and a second one
    // gets No, while both are still logged.
    QCoro::Task<bool> confirm(std::string message) override
    {
        asked.push_back(message);
        const bool answer = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        co_return answer;
    }
    // Finishes at once, so a command that pauses does not slow the tests down.
    QCoro::Task<> pause(std::chrono::milliseconds) override { co_return; }
};

// Installs scripted dialogs for the lifetime of the object. The order of the two members matters:
// the initialiser of `installed` reads `dialogs` through `this`, so `dialogs` has to be
// constructed first. The factory keeps its own shared pointer to the same object, so the test can
// set answers and read questions from outside.
struct ScopedDialogs {
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    commands::ScopedFieldCommandDependencies installed { [this] {
        commands::FieldCommandDependencies d;
        d.valuationDialogs = [dialogs = dialogs](QObject *) { return dialogs; };
        return d;
    }() };
};

// Each row opens a field from its spec and asks only whether Clear is offered; nothing is run. The
// rows vary one condition at a time: a value is present, the field is editable, the data type
// allows it, the value may be null, and the path is not excluded.
TEST(ClearFieldCommandTest, WhereClearIsOffered)
{
    ScopedApiVersion api(true);
    struct Row {
        std::string name;
        FieldSpec spec;
        bool offered;
    };
    // Builds a record with one typed value, for the rows whose data type is not text.
    const auto stored = [](const std::string &path, ValueType type, const meta::LooseValue &payload) {
        return meta::RecordFieldMap { { path, valueOf(type, payload) } };
    };
    // Pairs of rows isolate a rule. Priority 2 is refused as it stands and offered once `nullable`
    // is set. The last four rows hold a text value just like "Pump" in the first row, which is
    // offered, so it is their path alone that rules them out. The hash map row has a value too,
    // and fails on its data type.
    const std::vector<Row> rows {
        { "a text", { .path = "AssetDescription", .stored = { { "AssetDescription", text("Pump") } } }, true },
        { "an unset text", { .path = "AssetDescription" }, false },
        { "a read-only text",
            { .path = "AssetDescription", .stored = { { "AssetDescription", text("Pump") } }, .readOnly = true },
            false },
        { "a boolean",
            { .path = "Depreciate",
                .dataType = "Boolean",
                .stored = stored("Depreciate", ValueType::ValueType_Boolean, true) },
            false },
        { "a number",
            { .path = "Quantity",
                .dataType = "Number",
                .stored = stored("Quantity", ValueType::ValueType_Number, 2.0) },
            true },
        { "a non-nullable enumeration",
            { .path = "Priority",
                .dataType = "Enumeration",
                .stored = stored("Priority", ValueType::ValueType_Enumeration, std::int64_t(2)) },
            false },
        { "a nullable enumeration",
            { .path = "Priority",
                .dataType = "Enumeration",
                .stored = stored("Priority", ValueType::ValueType_Enumeration, std::int64_t(2)),
                .nullable = true },
            true },
        { "a value type outside the list",
            { .path = "KeyParameterChanges",
                .dataType = "HashMap",
                .stored = { { "KeyParameterChanges",
                    std::make_shared<const meta::HashMapValue>(meta::HashMapPayload { { "TypeID", nullptr } }) } } },
            false },
        { "a text whose path names the recent-item count",
            { .path = "MaxUserRecentItemCount", .stored = { { "MaxUserRecentItemCount", text("4") } } }, false },
        { "the map projection", { .path = "DefaultMapProjection", .stored = { { "DefaultMapProjection", text("x") } } },
            false },
        { "the offline zoom level",
            { .path = "MinimumZoomLevelForOffline", .stored = { { "MinimumZoomLevelForOffline", text("x") } } },
            false },
        { "a report definition", { .path = "ReportDefinitionID", .stored = { { "ReportDefinitionID", text("x") } } },
            false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        OpenField field(row.spec);
        EXPECT_EQ(commands::canClearField(field.state), row.offered);
    }
}

// All three fields share the data type and the same value, a key to asset 5. As LocationID can be
// cleared, the refusal of ParentID and AssetID depends on the path and not on the type or on a
// missing value.
TEST(ClearFieldCommandTest, HierarchyParentAndAssetFieldsAreNotCleared)
{
    ScopedApiVersion api(true);
    auto parent = std::make_shared<miravolt_api::ObjectKey>(keyOf(miravolt_api::ObjectType_Asset, 5));
    const meta::ValuePtr value = std::make_shared<const meta::HierarchyValue>(parent);
    for (const std::string path : { "ParentID", "AssetID" }) {
        SCOPED_TRACE(path);
        OpenField field({ .path = path, .dataType = "Hierarchy", .stored = { { path, value } } });
        EXPECT_FALSE(commands::canClearField(field.state));
    }
    OpenField other({ .path = "LocationID", .dataType = "Hierarchy", .stored = { { "LocationID", value } } });
    EXPECT_TRUE(commands::canClearField(other.state));
}

// Runs the real command and then reads the record's pending changes. In this table a field with
// related fields is cleared together with them and leaves no dirty mark, whereas a field that is
// cleared alone leaves one.
TEST(ClearFieldCommandTest, ClearTakesTheRelatedFieldsOfTheFirstMatchingRow)
{
    struct Row {
        std::string name;
        FieldSpec spec;
        bool newer;
        std::vector<std::string> cleared;
        std::vector<std::string> untouched;
        // The field alone is changed through performUpdate, which marks it.
        bool marked;
    };
    // Stored in every row's record, whether or not the row expects them to go. An untouched field
    // is therefore one the command left alone, not one that was absent.
    const std::vector<meta::RecordFieldMap::Entry> related { { "UOM", text("m") }, { "SubContractorID", text("s") },
        { "AttributeSet", text("a") }, { "RepCost", text("9") } };
    // Adds the field under test to a copy of the related values. The object type is a parameter
    // because the same path can have different related fields on different types.
    const auto spec = [&related](std::string path, miravolt_api::ObjectType type = miravolt_api::ObjectType_Action) {
        std::vector<meta::RecordFieldMap::Entry> stored = related;
        stored.emplace_back(path, text("x"));
        return FieldSpec { .path = path, .type = type, .stored = meta::RecordFieldMap(stored) };
    };
    // ContractorID takes SubContractorID along on an action but not on a user. ModRate takes
    // RepCost along on the newer server, while with `newer` false it is cleared alone and is
    // marked as an ordinary field is.
    const std::vector<Row> rows {
        { "an estimated quantity", spec("EstQuantity"), true, { "EstQuantity", "UOM" }, { "SubContractorID" }, false },
        { "an actual quantity", spec("ActualQuantity"), true, { "ActualQuantity", "UOM" }, {}, false },
        { "an action's contractor", spec("ContractorID"), true, { "ContractorID", "SubContractorID" }, { "UOM" },
            false },
        { "a user's contractor", spec("ContractorID", miravolt_api::ObjectType_User), true, { "ContractorID" },
            { "SubContractorID" }, true },
        { "an attribute", spec("AttributeID"), true, { "AttributeID", "AttributeSet" }, {}, false },
        { "the modify rate", spec("ModRate", miravolt_api::ObjectType_Asset), true, { "ModRate", "RepCost" }, {},
            false },
        { "the modify rate on an old server", spec("ModRate", miravolt_api::ObjectType_Asset), false, { "ModRate" },
            { "RepCost" }, true },
        { "any other field", spec("AssetDescription", miravolt_api::ObjectType_Asset), true, { "AssetDescription" },
            { "UOM" }, true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the field is opened and dropped at the end of each pass, so one row's version
        // does not reach the next.
        ScopedApiVersion api(row.newer);
        OpenField field(row.spec);
        ASSERT_TRUE(commands::newClearFieldCommand().run(nullptr, field.state).isSuccess());
        for (const std::string &name : row.cleared)
            EXPECT_EQ(field.changeOf(name), ChangeType::cleared) << name;
        // No entry at all is expected, which is stricter than checking that the field was not
        // cleared: an update of an untouched field would fail as well.
        for (const std::string &name : row.untouched)
            EXPECT_EQ(field.changeOf(name), std::nullopt) << name;
        EXPECT_EQ(!field.controller->dirtyMarks.empty(), row.marked);
    }
}

// The stored value is plain text and the spec names no hierarchy data type, so it is the foreign
// table and column that lead to a hierarchy key here.
TEST(ClearFieldCommandTest, AFieldOfTheHierarchyTableGetsAnEmptyHierarchyKey)
{
    ScopedApiVersion api(true);
    OpenField field({ .path = "HierarchyID",
        .stored = { { "HierarchyID", text("x") } },
        .foreignTable = "tblHierarchy",
        .foreignColumn = "HierarchyID" });
    ASSERT_TRUE(commands::newClearFieldCommand().run(nullptr, field.state).isSuccess());
    const meta::ChangePtr change = field.record().changes()["HierarchyID"];
    ASSERT_TRUE(change);
    ASSERT_EQ(change->type(), ChangeType::value) << "an update, not a Cleared";
    // Dereferenced without a check of its own, relying on the assertion above that the change is a
    // value update.
    const auto *update = dynamic_cast<const meta::Update *>(change.get());
    const auto *hierarchy = dynamic_cast<const meta::HierarchyValue *>(update->value().get());
    ASSERT_TRUE(hierarchy);
    // Kept in a local variable because `std::get_if` returns a pointer into it. Calling it on a
    // temporary would leave `message` dangling.
    const meta::LooseValue payload = hierarchy->loosePayload();
    const auto *message = std::get_if<meta::WireMessage>(&payload);
    ASSERT_TRUE(message && *message);
    const auto &key = dynamic_cast<const miravolt_api::ObjectKey &>(**message);
    EXPECT_EQ(key.objecttype(), miravolt_api::ObjectType_Hierarchy);
    // Presence is checked apart from the content, since an unset protobuf string also reads back
    // as its default. The key has to carry a string value and not merely lack a number.
    EXPECT_TRUE(key.has_stringvalue());
    EXPECT_EQ(key.stringvalue(), "");
}

// The answer decides over two of the five fields. YearCreated, AssetAge and AssetExpectedLife are
// cleared either way, while AssetRemainingLife and Expiry are cleared on Yes and get no change at
// all on No.
TEST(ClearFieldCommandTest, ClearingTheYearCreatedAsksWhetherTheExpiryGoesToo)
{
    ScopedApiVersion api(true);
    for (const bool yes : { true, false }) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        // Created anew in each pass, so the log starts empty and the comparison with exactly one
        // question holds for both answers.
        ScopedDialogs dialogs;
        dialogs.dialogs->answers = { yes };
        std::vector<meta::RecordFieldMap::Entry> stored;
        // All five fields hold a value beforehand, so a field without a change after No was spared
        // and not simply empty.
        for (const char *name : { "YearCreated", "AssetAge", "AssetExpectedLife", "AssetRemainingLife", "Expiry" })
            stored.emplace_back(name, text("x"));
        OpenField field({ .path = "YearCreated", .stored = meta::RecordFieldMap(stored) });
        ASSERT_TRUE(commands::newClearFieldCommand().run(nullptr, field.state).isSuccess());
        EXPECT_EQ(dialogs.dialogs->asked,
            std::vector<std::string> {
                "Would you like to update the expiry date based on the standard life as well?" });
        for (const char *name : { "YearCreated", "AssetAge", "AssetExpectedLife" })
            EXPECT_EQ(field.changeOf(name), ChangeType::cleared) << name;
        for (const char *name : { "AssetRemainingLife", "Expiry" })
            EXPECT_EQ(field.changeOf(name), yes ? std::optional(ChangeType::cleared) : std::nullopt) << name;
    }
}

// An asset holding `field` with a pending change of `field` and of each related field, and
// the key-parameter dates `keys`.
FieldSpec pendingSpec(const std::string &path, const std::vector<std::string> &related,
    const std::vector<std::string> &keys, miravolt_api::ObjectKey recordKey = keyOf(miravolt_api::ObjectType_Asset, 3))
{
    // The type is read from the key, so the two cannot disagree. Callers that give no key get
    // asset 3.
    FieldSpec spec { .path = path, .type = miravolt_api::ObjectType(recordKey.objecttype()), .recordKey = recordKey };
    // The stored key-parameter map is empty. Once its pending change is dropped, the record falls
    // back to this empty map, and no entries are left to read.
    std::vector<meta::RecordFieldMap::Entry> stored { { path, text("stored") },
        { meta::valuation::kKeyParameterChanges, std::make_shared<const meta::HashMapValue>() } };
    spec.changes.set(path, meta::makeUpdate(text("new")));
    // A path may also occur among `related`, as ContractorID does in the large undo test. It is
    // then added twice with the same text and the same update, so it makes no difference which of
    // the two counts.
    for (const std::string &name : related) {
        stored.emplace_back(name, text("stored"));
        spec.changes.set(name, meta::makeUpdate(text("new")));
    }
    spec.stored = meta::RecordFieldMap(stored);
    // Without keys the map gets no pending change at all, rather than a change to an empty map.
    if (!keys.empty()) {
        meta::HashMapPayload map;
        // The values stay null, since these tests look only at which names remain in the map.
        for (const std::string &key : keys)
            map.emplace(key, nullptr);
        spec.changes.set(
            meta::valuation::kKeyParameterChanges, meta::makeUpdate(std::make_shared<const meta::HashMapValue>(map)));
    }
    return spec;
}

// Every row starts with pending changes on all the listed fields and on three key-parameter
// entries. After one undo the test checks each of them, so a command that discards too much fails
// just as one that discards too little.
TEST(UndoFieldCommandTest, UndoDiscardsTheRelatedChangesOfTheFirstMatchingRowInOneUpdate)
{
    const std::vector<std::string> everything { "UOM", "SubContractorID", "ContractorID", "AssetAge",
        "AssetExpectedLife", "AssetRemainingLife", "Expiry", "Depreciate", "TransactionDateWriteBack", "ResVal",
        "ValuationAsset", "ValueByChildren", "NewAssignRequest", "NewAssignAction", "sendEmail", "RepCost" };
    const auto action = keyOf(miravolt_api::ObjectType_Action, 8);
    const auto request = keyOf(miravolt_api::ObjectType_Request, 4);
    const auto defect = keyOf(miravolt_api::ObjectType_Defect, 2);
    const auto user = keyOf(miravolt_api::ObjectType_User, 1);
    struct Row {
        std::string path;
        miravolt_api::ObjectKey key;
        bool newer;
        std::vector<std::string> discarded;
        // The key-parameter entries left; none: the map's change is dropped.
        std::optional<std::vector<std::string>> keysLeft;
    };
    // YearCreated on the newer server and Expiry remove the KEY_PARAMETER_Expiry entry, while
    // FunctionID and TypeID remove the entry of their own name. The other rows leave all three in
    // place.
    const std::vector<std::string> allKeys { "TypeID", "FunctionID", "KEY_PARAMETER_Expiry" };
    // Several paths appear twice to show what else the rule depends on. CategoryID discards both
    // contractors on an action and nothing more on a defect. OrganisationUnitID drops
    // NewAssignRequest on a request but NewAssignAction on an action, with sendEmail in both
    // cases. YearCreated has related fields only on the newer server.
    const std::vector<Row> rows {
        { "EstQuantity", action, true, { "UOM" }, allKeys },
        { "ActualQuantity", action, true, { "UOM" }, allKeys },
        { "ContractorID", action, true, { "SubContractorID" }, allKeys },
        { "ContractorID", user, true, {}, allKeys },
        { "CategoryID", action, true, { "ContractorID", "SubContractorID" }, allKeys },
        { "CategoryID", defect, true, {}, allKeys },
        { "YearCreated", keyOf(miravolt_api::ObjectType_Asset, 3), false, {}, allKeys },
        { "YearCreated", keyOf(miravolt_api::ObjectType_Asset, 3), true,
            { "AssetAge", "AssetExpectedLife", "AssetRemainingLife", "Expiry" },
            std::vector<std::string> { "FunctionID", "TypeID" } },
        { "ValuationAsset", keyOf(miravolt_api::ObjectType_Asset, 3), true,
            { "Depreciate", "TransactionDateWriteBack" }, allKeys },
        { "ModResidual", keyOf(miravolt_api::ObjectType_Asset, 3), true, { "ResVal" }, allKeys },
        { "Expiry", keyOf(miravolt_api::ObjectType_Asset, 3), true, { "AssetExpectedLife", "AssetRemainingLife" },
            std::vector<std::string> { "FunctionID", "TypeID" } },
        { "FunctionID", keyOf(miravolt_api::ObjectType_Asset, 3), true, {},
            std::vector<std::string> { "KEY_PARAMETER_Expiry", "TypeID" } },
        { "TypeID", keyOf(miravolt_api::ObjectType_Asset, 3), true,
            { "ValuationAsset", "Depreciate", "ValueByChildren" },
            std::vector<std::string> { "FunctionID", "KEY_PARAMETER_Expiry" } },
        { "OrganisationUnitID", request, true, { "NewAssignRequest", "sendEmail" }, allKeys },
        { "OrganisationUnitID", action, true, { "NewAssignAction", "sendEmail" }, allKeys },
        { "ModRate", keyOf(miravolt_api::ObjectType_Asset, 3), true, { "RepCost" }, allKeys },
        { "AssetDescription", keyOf(miravolt_api::ObjectType_Asset, 3), true, {}, allKeys },
    };
    for (const Row &row : rows) {
        // The path alone would not identify a failing row, because some paths are repeated with
        // another object type or server version.
        SCOPED_TRACE(
            row.path + " of " + miravolt_api::ObjectType_Name(row.key.objecttype()) + (row.newer ? "" : " (old)"));
        ScopedApiVersion api(row.newer);
        OpenField field(pendingSpec(row.path, everything, allKeys, row.key));
        ASSERT_TRUE(commands::newUndoFieldCommand().commandAvailable(field.state));
        ASSERT_TRUE(commands::newUndoFieldCommand().run(nullptr, field.state).isSuccess());
        // All discards have to travel together. For YearCreated on the newer server that means its
        // own change, four related ones and the shortened key-parameter map in a single dispatch,
        // so no half-undone record is ever passed on.
        EXPECT_EQ(field.feed.dispatched.size(), 1U) << "one update";
        EXPECT_EQ(field.changeOf(row.path), std::nullopt);
        for (const std::string &name : everything) {
            // The path's own change was checked above. It has to be skipped because ContractorID,
            // ValuationAsset and Expiry are also in the list but not among their own row's
            // discarded names, so the loop would expect them to be still pending.
            if (name == row.path)
                continue;
            const bool discarded = std::find(row.discarded.begin(), row.discarded.end(), name) != row.discarded.end();
            // A field that is not discarded must keep its update as a value change. Having been
            // turned into a Cleared would fail too.
            EXPECT_EQ(field.changeOf(name), discarded ? std::nullopt : std::optional(ChangeType::value)) << name;
        }
        const meta::ValuePtr map = field.record().currentValue(meta::valuation::kKeyParameterChanges);
        // A missing map becomes an empty payload, for which `std::get_if` gives null and `left`
        // stays empty. The local copy also keeps the pointer to the entries valid during the loop.
        const meta::LooseValue payload = map ? map->loosePayload() : meta::LooseValue();
        std::vector<std::string> left;
        if (const auto *entries = std::get_if<meta::HashMapPayload>(&payload))
            for (const auto &[key, value] : *entries)
                left.push_back(key);
        // Both lists are sorted, so neither the map's iteration order nor the order written in the
        // table affects the comparison.
        std::sort(left.begin(), left.end());
        std::vector<std::string> expected = row.keysLeft.value_or(std::vector<std::string> {});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected);
        EXPECT_TRUE(field.controller->dirtyMarks.empty()) << "discarding marks nothing";
    }
}

// TypeID is the only entry in the map here. Removing it would leave an empty map, and the whole
// change is dropped instead, whereas in the test above two entries remain and the map stays
// pending.
TEST(UndoFieldCommandTest, UndoingTheOnlyTypeChangeDropsTheKeyParameterMap)
{
    ScopedApiVersion api(true);
    OpenField field(pendingSpec("TypeID", { "ValuationAsset", "Depreciate", "ValueByChildren" }, { "TypeID" }));
    ASSERT_TRUE(commands::newUndoFieldCommand().run(nullptr, field.state).isSuccess());
    EXPECT_EQ(field.changeOf(meta::valuation::kKeyParameterChanges), std::nullopt) << "no longer pending";
    for (const char *name : { "TypeID", "ValuationAsset", "Depreciate", "ValueByChildren" })
        EXPECT_EQ(field.changeOf(name), std::nullopt) << name;
}

TEST(UndoFieldCommandTest, WhereUndoIsOffered)
{
    ScopedApiVersion api(true);
    struct Row {
        std::string name;
        FieldSpec spec;
        bool offered;
    };
    // Differs from the first row of the table only in the read-only flag, so the pending change by
    // itself is not enough for Undo.
    FieldSpec readOnly = pendingSpec("AssetDescription", {}, {});
    readOnly.readOnly = true;
    // Keeps the stored value but loses every change, which shows that Undo depends on a pending
    // change and not on a value.
    FieldSpec unchanged = pendingSpec("AssetDescription", {}, {});
    unchanged.changes = {};
    // Three paths are refused although they have a pending change like the first row.
    // ReportDataResultDataX is offered, which shows that the whole path is compared: a test for
    // the beginning of the name would refuse it too.
    const std::vector<Row> rows {
        { "a changed field", pendingSpec("AssetDescription", {}, {}), true },
        { "a field without a pending change", unchanged, false },
        { "a read-only field", readOnly, false },
        { "the inspections due dates", pendingSpec("AssetInspectionsDueDates", {}, {}), false },
        { "the logbook readings", pendingSpec("LogbookReadingsRecordSet", {}, {}), false },
        { "the report data", pendingSpec("ReportDataResultData", {}, {}), false },
        { "a path that only holds the report data's name", pendingSpec("ReportDataResultDataX", {}, {}), true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        OpenField field(row.spec);
        EXPECT_EQ(commands::newUndoFieldCommand().commandAvailable(field.state), row.offered);
    }
}

} // namespace clear_undo_field_commands_test
