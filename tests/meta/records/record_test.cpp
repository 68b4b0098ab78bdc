/*
 * Follows a record from pending changes through commit and JSON to the pair of messages that
 * describe an edit. A Record holds its stored fields apart from its ChangeMap; updated() and
 * commit() return new records and leave the one they are called on as it was. JSON carries the
 * fields and the changes, so a record read back can still be committed. ChangeSet turns the same
 * two parts into an original and an updated AssetEntity. There, a field the message lacks is
 * skipped with a console line, while another kind of error goes to the record error sender, which
 * the fixture replaces for each test.
 */
#include "meta/records/change_set.h"
#include "meta/records/record.h"
#include "meta/records/record_error_sender.h"
#include "wire/json_text.h"

#include "meta_tests_paths.h"

#include "meta/log/console.h"
#include "meta/values/date_time_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/string_value.h"
#include "miravolt_software/api_v4/asset.pb.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace meta;
using miravolt_api::ObjectKey;

namespace {

ObjectKey assetKey(int id)
{
    ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    key.set_int32value(id);
    return key;
}

ValuePtr recordText(std::string value) { return std::make_shared<const StringValue>(std::move(value)); }

// Returns the exception text so that tests can compare it whole. The fallback text makes a step
// that throws nothing fail that comparison with a readable result.
std::string raised(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "(nothing raised)";
}

// Status "Existing", an empty Name and a nested record "Costs" holding Amount.
Record assetRecord()
{
    // The nested record has a key of its own, "costs", so that the tests can see whether commit
    // and JSON keep it.
    const auto costs = std::make_shared<const RecordValue>(RecordFieldMap{{"Amount", recordText("5")}}, "costs");
    const RecordFieldMap fields{{"Status", recordText("Existing")}, {"Name", recordText("")}, {"Notes", recordText("n")},
                                {"Costs", costs}};
    return Record(RecordKey(RecordType::Object, assetKey(7)), std::make_shared<const RecordValue>(fields, "k"),
                  Revision());
}

TEST(RecordTest, UpdatedDropsChangesThatChangeNothing)
{
    const Record record = assetRecord();
    // The stored Status is already "Existing", so an update to the same value leaves no change
    // behind.
    EXPECT_TRUE(record.updated({{"Status", makeUpdate(recordText("Existing"))}}).changes().empty());
    const Record changed = record.updated({{"Status", makeUpdate(recordText("Disposed"))}});
    EXPECT_EQ(changed.changes().size(), 1u);
    EXPECT_TRUE(changed.hasChange("Status"));
    // A no-change entry withdraws the pending one: "Disposed" is dropped from the result, while
    // changed itself still holds it.
    EXPECT_FALSE(changed.updated({{"Status", makeNoChange()}}).hasChange("Status"));

    // Status goes from "Disposed" to "Sold" after Notes was added, yet it stays first in the
    // order. Indexing the record then returns the pending value, not the stored "Existing".
    const Record two = changed.updated({{"Notes", makeUpdate(recordText("x"))}}).updated({{"Status", makeUpdate(recordText("Sold"))}});
    EXPECT_EQ(two.changes().names(), (std::vector<std::string>{"Status", "Notes"})) << "a merged name keeps its place";
    EXPECT_EQ(std::get<std::string>(two["Status"]), "Sold");
}

TEST(RecordTest, UpdatedRefusesUnknownFieldsAndDiffsOnPlainValues)
{
    const Record record = assetRecord().updated({{"Notes", makeUpdate(recordText("x"))}});
    EXPECT_EQ(raised([&] { record.updated({{"Nope", makeUpdate(recordText("x"))}}); }),
              "update failed: Nope is not a part of this record");
    // A diff describes changes inside a nested record, so it is refused for the plain text in
    // Status and accepted for Costs below.
    EXPECT_EQ(raised([&] { record.updated({{"Status", std::make_shared<const Diff>(ChangeMap{})}}); }),
              "update failed: Status has a class of value (class=ValueClass.value) for which a ChangeType.diff "
              "cannot be calculated.");
    // The refused updates leave the earlier change to Notes in place.
    EXPECT_EQ(record.changes().size(), 1u);
    EXPECT_NO_THROW(record.updated({{"Costs", std::make_shared<const Diff>(ChangeMap{})}}));
}

TEST(RecordTest, ClearedIsKeptOnlyOnSetFields)
{
    const Record record = assetRecord();
    // Name is stored as an empty string, which counts as not set, so clearing it is no change.
    // Notes holds "n" and can be cleared.
    EXPECT_FALSE(record.updated({{"Name", makeCleared()}}).hasChange("Name"));
    const Record cleared = record.updated({{"Notes", makeCleared()}});
    EXPECT_TRUE(cleared.hasChange("Notes"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(cleared["Notes"]));
    // After clearing, the current value is null while the original one can still be read, since
    // the stored fields are untouched until commit.
    EXPECT_EQ(cleared.currentValue("Notes"), nullptr);
    ASSERT_NE(cleared.originalValue("Notes"), nullptr);
    EXPECT_EQ(std::get<std::string>(cleared.originalValue("Notes")->loosePayload()), "n");
}

TEST(RecordTest, CommitFoldsChangesIn)
{
    const Record record = assetRecord();
    const RecordKey otherKey(RecordType::Object, assetKey(8));
    // With nothing pending, the key passed in is not adopted: the record keeps asset 7 although 8
    // is given. The commit of pending changes further down does take the new key.
    const Record same = record.commit(Revision("ann", nullptr), otherKey);
    EXPECT_EQ(same.recordKey(), record.recordKey());
    EXPECT_EQ(same.record(), record.record());

    const Record pending = record.updated({{"Status", makeUpdate(recordText("Sold"))}, {"Notes", makeCleared()}});
    const Record committed = pending.commit();
    EXPECT_TRUE(committed.changes().empty());
    // commit() without arguments leaves a default revision on the result.
    EXPECT_EQ(committed.revision(), Revision());
    EXPECT_EQ(std::get<std::string>(committed["Status"]), "Sold");
    // A cleared field stays in the map as an unset value instead of disappearing, so its name can
    // still be looked up.
    ASSERT_NE(committed.fields()["Notes"], nullptr);
    EXPECT_TRUE(committed.fields()["Notes"]->isUnset());
    EXPECT_EQ(committed.record()->key(), "k");
    EXPECT_EQ(pending.commit(Revision("bob", nullptr), otherKey).recordKey(), otherKey);

    // Committing a diff rebuilds the nested record: Amount goes from "5" to "9", and the key
    // "costs" is carried over.
    const auto diff = std::make_shared<const Diff>(ChangeMap{{"Amount", makeUpdate(recordText("9"))}});
    const Record nested = record.updated({{"Costs", diff}}).commit();
    const auto costs = std::dynamic_pointer_cast<const RecordValue>(nested.fields()["Costs"]);
    ASSERT_NE(costs, nullptr);
    EXPECT_EQ(std::get<std::string>((*costs->value())["Amount"]->loosePayload()), "9");
    EXPECT_EQ(costs->key(), "costs");

    // The constructor takes the change map as it is, while updated() would filter out a no-change
    // entry. Such an entry must not reach commit, which throws on it.
    const Record withNoChange(record.recordKey(), record.record(), Revision(), ChangeMap{{"Status", makeNoChange()}});
    EXPECT_EQ(raised([&] { withNoChange.commit(); }), "unreachable");
}

TEST(ChangeJsonTest, ReadsKindsAndKeepsDiffs)
{
    // An unlisted number such as 7 reads as no change, and 0 reads as cleared. Type 1 needs more
    // than the type, so on its own it throws.
    EXPECT_EQ(Change::fromJson({{"type", 7}})->type(), ChangeType::none);
    EXPECT_EQ(Change::fromJson({{"type", 0}})->type(), ChangeType::cleared);
    EXPECT_THROW(Change::fromJson({{"type", 1}}), std::invalid_argument);

    const Diff diff(ChangeMap{{"Amount", makeUpdate(recordText("9"))}, {"Other", makeCleared()}});
    const ChangePtr back = Change::fromJson(diff.toJson());
    // read points into the object owned by back, so back has to outlive the checks below.
    const auto *read = dynamic_cast<const Diff *>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->changes().names(), (std::vector<std::string>{"Amount", "Other"}));
    EXPECT_EQ(*read->changes()["Amount"], *makeUpdate(recordText("9")));
    EXPECT_EQ(read->toString(), "Diff(ChangeType.diff,{Amount: Update(ChangeType.value,StringValue(9)),Other: "
                                "Cleared(ChangeType.cleared)})");

    // An update to a nested record value reads back as a record value.
    const auto costs = std::make_shared<const RecordValue>(RecordFieldMap{{"Amount", recordText("5")}}, "costs");
    const ChangePtr update = Change::fromJson(Update(costs).toJson());
    EXPECT_EQ(*update, Update(costs));
    EXPECT_NE(std::dynamic_pointer_cast<const RecordValue>(static_cast<const Update &>(*update).value()), nullptr);
}

TEST(RecordJsonTest, RoundTripsAndMatchesTheGoldenFile)
{
    auto editDate = std::make_shared<google::protobuf::Timestamp>();
    // A fixed time keeps the JSON identical from run to run, which the comparison with the golden
    // file depends on.
    editDate->set_seconds(1700000000);
    const auto diff = std::make_shared<const Diff>(ChangeMap{{"Amount", makeUpdate(recordText("9"))}});
    miravolt_api::AssetEntity source;
    source.set_status("Existing");
    const auto costs = std::make_shared<const RecordValue>(RecordFieldMap{{"Amount", recordText("5")}}, "costs");
    const RecordFieldMap fields{{"Status", recordText("Existing")}, {"Notes", recordText("n")}, {"Costs", costs}};
    // The three changes cover an update, a clear and a diff, so each of these forms has to survive
    // the round trip.
    const Record record = Record(RecordKey(RecordType::Object, assetKey(7)),
                                 std::make_shared<const RecordValue>(fields, "k"), Revision("ann", editDate),
                                 ChangeMap{{"Status", makeUpdate(recordText("Sold"))}, {"Notes", makeCleared()}, {"Costs", diff}})
                              .withSource(source);

    const nlohmann::ordered_json json = record.toJson();
    // The directory macro must expand to a string literal, because it is joined to the file name
    // at compile time.
    QFile golden(QStringLiteral(MIRAVOLT_RECORDS_TEST_DIR "/record_golden.json"));
    // Stops the test here if the file cannot be opened; otherwise the parser would be handed empty
    // text.
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(json, wire::parseJsonText(golden.readAll().toStdString())) << json.dump(2);

    const Record back = Record::fromJson(json);
    EXPECT_EQ(back.recordKey(), record.recordKey());
    EXPECT_EQ(back.revision(), record.revision());
    EXPECT_EQ(back.fields(), record.fields());
    EXPECT_EQ(back.changes().names(), record.changes().names());
    EXPECT_EQ(back.rawSource(), record.rawSource());
    EXPECT_EQ(back.toJson(), json);
    // The nested record reads back as one, so its diff still commits.
    const auto backCosts = std::dynamic_pointer_cast<const RecordValue>(back.fields()["Costs"]);
    ASSERT_NE(backCosts, nullptr);
    EXPECT_EQ(backCosts->key(), "costs");
    const auto committed = std::dynamic_pointer_cast<const RecordValue>(back.commit().fields()["Costs"]);
    ASSERT_NE(committed, nullptr);
    EXPECT_EQ(std::get<std::string>((*committed->value())["Amount"]->loosePayload()), "9");

    nlohmann::ordered_json broken = json;
    broken["changes"]["Status"].erase("value");
    EXPECT_THROW(Record::fromJson(broken), std::invalid_argument);
    // Starts again from the complete document, so that the second failure is due to the absent
    // revision alone.
    broken = json;
    broken.erase("revision");
    EXPECT_THROW(Record::fromJson(broken), std::invalid_argument);
}

// Installs a sender that collects reported errors in sent instead of passing them on. The former
// sender has to be put back after each test, because the lambda captures this and would otherwise
// outlive the fixture.
class ChangeSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = setRecordErrorSender([this](const RecordKey &key, const FailurePtr &error) {
            sent.emplace_back(key, error);
        });
    }
    void TearDown() override { setRecordErrorSender(previous); }

    // Uses asset 7, the same key the tests hand to ChangeSet::of.
    static Record asset(RecordFieldMap fields)
    {
        return Record(RecordKey(RecordType::Object, assetKey(7)), std::make_shared<const RecordValue>(fields, ""),
                      Revision());
    }

    RecordErrorSender previous;
    // Reports in order of arrival; empty means that no error reached the sender.
    std::vector<std::pair<RecordKey, FailurePtr>> sent;
};

TEST_F(ChangeSetTest, WritesStoredAndNewValuesAndSkipsMissingFields)
{
    // One field for each outcome: Nope does not exist in AssetEntity, Status gets a new value and
    // Editor is cleared.
    const Record record = asset({{"Status", recordText("Existing")}, {"Nope", recordText("a")}, {"Editor", recordText("p")}})
                              .updated({{"Nope", makeUpdate(recordText("b"))},
                                        {"Status", makeUpdate(recordText("Sold"))},
                                        {"Editor", makeCleared()}});
    const auto set = ChangeSet::of<miravolt_api::AssetEntity>(assetKey(7), record);
    // The names follow the order of the update, not that of the stored fields.
    EXPECT_EQ(set.changes(), (std::vector<std::string>{"Nope", "Status", "Editor"}));

    // The capture has to exist before updated() is called, since that call writes the console line
    // about Nope.
    ConsoleCapture console;
    const auto &updated = set.updated();
    ASSERT_TRUE(updated.isSuccess());
    EXPECT_TRUE(console.contains("change_set: field Nope could not be set in AssetEntity, err: "));
    const auto &asset = dynamic_cast<const miravolt_api::AssetEntity &>(**updated.value());
    EXPECT_EQ(asset.status(), "Sold");
    // The cleared Editor is absent from the updated message, while the original still has "p"; the
    // two differ just where the record was changed.
    EXPECT_FALSE(asset.has_editor());
    EXPECT_EQ(set.updated().value()->get(), updated.value()->get()) << "built once";

    const auto &original = dynamic_cast<const miravolt_api::AssetEntity &>(**set.original().value());
    EXPECT_EQ(original.status(), "Existing");
    EXPECT_EQ(original.editor(), "p");
    EXPECT_TRUE(sent.empty());
    // The skipped field is not sent as a change; the deliberately cleared one is.
    EXPECT_EQ(set.skipped(), (std::vector<std::string>{"Nope"}));
    EXPECT_EQ(set.sentChanges(), (std::vector<std::string>{"Status", "Editor"}));
}

TEST_F(ChangeSetTest, AnyOtherErrorIsSentAndFailsTheMessage)
{
    // AssetID exists but is numeric, so writing "x" is not a missing field and cannot be skipped.
    const Record record = asset({{"Status", recordText("Existing")}, {"AssetID", recordText("")}})
                              .updated({{"Status", makeUpdate(recordText("Sold"))}, {"AssetID", makeUpdate(recordText("x"))}});
    const auto set = ChangeSet::of<miravolt_api::AssetEntity>(assetKey(7), record);
    // One bad value fails the whole message, although Status alone could have been written.
    EXPECT_TRUE(set.updated().isFailure());
    // Must stop the test when nothing was sent, as the lines below read sent[0].
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, RecordKey(RecordType::Object, assetKey(7), std::nullopt, std::nullopt, ""));
    EXPECT_NE(sent[0].second->message().value_or("").find("could not be set in AssetEntity"), std::string::npos);
}

} // namespace
