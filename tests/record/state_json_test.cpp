/*
 * Turns object and command record states into JSON and back, and pins the exact stored form as
 * well as the values that return. Key lists are compared in order and nested messages as dumped
 * text, so a renamed or moved member fails like a lost one. Unreadable input is made by altering
 * one member of good JSON and has to be refused with std::invalid_argument. Object titles come
 * from a process-wide function that the fixture replaces for each test and then restores. The last
 * test fixes the toString forms.
 */
#include "record/command_state.h"
#include "record/object_state.h"
#include "record/object_state_title.h"

#include "record_state_fixture.h"
#include "support/fake_clock.h"

#include "meta/results/err.h"
#include "meta/results/grpc_service_error.h"
#include "meta/results/http_service_error.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>
#include <gtest/gtest.h>

using namespace record;
using namespace record_test;
using meta::StashItemStatus;
using Json = nlohmann::ordered_json;

namespace {

// Relies on ordered_json keeping insertion order; the default nlohmann json sorts its keys, and
// the order checks would then mean nothing.
std::vector<std::string> keysOf(const Json &json)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : json.items())
        keys.push_back(key);
    return keys;
}

// The short message "x" is what the text and command tests look for later, as in "err=x".
meta::FailurePtr preconditionFailed()
{
    return std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, "x");
}

// Every member set: an operation, a failure, a conflict, a lock and dirty changes.
ObjectRecordState::Ptr richJsonState()
{
    // The edit stays a pending change on the record, and dirtyChanges below reuses that same
    // update, so the two agree.
    const meta::Record record = assetRecord().updated({{"AssetDescription", meta::makeUpdate(text("Pump 2"))}});
    auto lock = std::make_shared<miravolt_api::Lock>();
    lock->add_status("Completed");
    return std::make_shared<const ObjectRecordState>(
        meta::RecordStateFields{.i = 4,
                                .status = StashItemStatus::ChangeConflict,
                                .lastEdit = stamp(1700000000, 5),
                                .op = meta::OpState{meta::StashItemOperationStatus::Submitting, "save"},
                                .result = meta::StateResult(preconditionFailed()),
                                .resultReceivedAt = stamp(1700000100)},
        record,
        ObjectRecordState::ObjectFields{
            .conflictingRevision = meta::Revision("bob", stamp(1690000000)),
            .conflictingRecord = assetRecord(1690000000),
            .recordLock = lock,
            .dirtyChanges = DirtyChanges{{"AssetDescription", {meta::makeNoChange(), record.changes()["AssetDescription"]}}}});
}

class StateJsonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The setter returns the function it replaces. With description "Pump" and number "3" this
        // one gives "Pump 3".
        previousTitle = setObjectStateTitle([](const ObjectRecordState &state) -> std::optional<std::string> {
            return std::get<std::string>(state.record()["AssetDescription"]) + " " +
                   std::get<std::string>(state.record()["AssetNumber"]);
        });
    }
    // The title function outlives the fixture, so leaving it in place would change the titles seen
    // by later tests in the same process.
    void TearDown() override { setObjectStateTitle(previousTitle); }

    testing_support::FakeClock clock;
    ObjectStateTitle previousTitle;
};

TEST_F(StateJsonTest, ObjectStateKeysAndForms)
{
    const Json plain = std::make_shared<const ObjectRecordState>(meta::RecordStateFields{.i = 3}, assetRecord())->toJson();
    EXPECT_EQ(keysOf(plain), (std::vector<std::string>{"i", "status", "lastEdit", "op", "result", "resultReceivedAt",
                                                        "record", "conflictingRevision", "conflictingRecord",
                                                        "recordLock", "dirtyChanges", "title"}));
    // Unset members are written as null, not left out, so the full key list above holds even for a
    // state with just i set.
    for (const char *key : {"lastEdit", "op", "result", "resultReceivedAt", "conflictingRevision", "conflictingRecord",
                            "recordLock", "dirtyChanges"})
        EXPECT_TRUE(plain[key].is_null()) << key;
    EXPECT_EQ(plain["status"], "NotStashed");
    EXPECT_EQ(plain["title"], "Pump 3") << "the computed title while loaded";

    const Json rich = richJsonState()->toJson();
    // Message fields are keyed by their protobuf field numbers: 1 is the seconds and 2 the nanos
    // of a Timestamp. The 64-bit seconds are written as text, the 32-bit nanos as a number, so
    // stamp(1700000000, 5) gives "1700000000" and 5.
    EXPECT_EQ(rich["lastEdit"].dump(), R"({"1":"1700000000","2":5})");
    EXPECT_EQ(rich["recordLock"].dump(), R"({"1":["Completed"]})");
    EXPECT_EQ(rich["op"].dump(), R"({"status":"Submitting","name":"save"})");
    EXPECT_EQ(rich["result"]["errorType"], "Err");
    // The pair held in memory, no change first and the update second, is written as an object with
    // named members.
    EXPECT_EQ(keysOf(rich["dirtyChanges"]["AssetDescription"]), (std::vector<std::string>{"original", "update"}));

    // A state that is not loaded gets no computed title, although the title function is installed.
    EXPECT_TRUE(ObjectRecordState::notLoaded(assetRecordKey())->toJson()["title"].is_null());
}

TEST_F(StateJsonTest, ObjectStateRoundTrip)
{
    const auto rich = richJsonState();
    const auto read = ObjectRecordState::fromJson(rich->toJson());
    // Equal dumps cannot show a member that toJson itself leaves out or writes wrongly both times,
    // so the values are also checked on the read state below.
    EXPECT_EQ(read->toJson().dump(), rich->toJson().dump());
    EXPECT_EQ(read->i(), 4);
    EXPECT_EQ(read->status(), StashItemStatus::ChangeConflict);
    EXPECT_EQ(*read->op(), *rich->op());
    EXPECT_EQ(read->op()->name, "save");
    EXPECT_EQ(read->conflictingRevision(), rich->conflictingRevision());
    EXPECT_EQ(read->recordLock()->status(0), "Completed");
    ASSERT_TRUE(read->dirtyChanges().has_value());
    EXPECT_EQ(read->dirtyChanges()->front().first, "AssetDescription");
    // The stored title was computed with the pending edit: description "Pump 2", a space, then
    // number "3".
    EXPECT_EQ(read->storedTitle(), "Pump 2 3");

    Json json = rich->toJson();
    // Works on a copy, so each case has one fault and does not inherit the change made by the case
    // before.
    const auto failing = [&](const char *why, auto change) {
        Json broken = json;
        change(broken);
        EXPECT_THROW(ObjectRecordState::fromJson(broken), std::invalid_argument) << why;
    };
    failing("no i", [](Json &j) { j.erase("i"); });
    // Numbers are not coerced: the text "4" is refused here, and 4.5 below is refused rather than
    // cut to 4.
    failing("a text i", [](Json &j) { j["i"] = "4"; });
    failing("a fractional i", [](Json &j) { j["i"] = 4.5; });
    failing("status Stashed", [](Json &j) { j["status"] = "Stashed"; });
    failing("no record", [](Json &j) { j.erase("record"); });
}

TEST_F(StateJsonTest, FailuresComeBackFromTheStash)
{
    const auto base = std::make_shared<const ObjectRecordState>(meta::RecordStateFields{.i = 1}, assetRecord());
    const std::vector<meta::FailurePtr> failures{
        preconditionFailed(),
        std::make_shared<const meta::GrpcServiceError>(5, "gone", "api.example"),
        std::make_shared<const meta::HttpServiceError>("svc.example", "GET", "/apps", 404, "missing", "no apps"),
    };
    // Each kind of failure goes through a state's own JSON, because the reader has to pick the
    // right class again from what was stored.
    for (const auto &failure : failures) {
        const auto stored = ObjectRecordState::cast(base->businessRuleViolation(failure));
        const auto read = ObjectRecordState::fromJson(stored->toJson());
        ASSERT_TRUE(read->result().has_value()) << failure->toString();
        const meta::FailurePtr &back = read->result()->error();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->errorType(), failure->errorType());
        EXPECT_EQ(back->errorCode(), failure->errorCode());
        EXPECT_EQ(back->message(), failure->message());
    }
    const auto grpc = ObjectRecordState::fromJson(ObjectRecordState::cast(base->businessRuleViolation(failures[1]))->toJson());
    // The cast to a reference throws std::bad_cast if the failure came back as another class, so
    // this checks the type as well as the code.
    EXPECT_EQ(dynamic_cast<const meta::GrpcServiceError &>(*grpc->result()->error()).code(), 5);

    Json bare = base->toJson();
    // Puts the failure's own JSON where a state normally writes its result; the reader has to
    // accept both forms.
    bare["result"] = preconditionFailed()->toJson();
    EXPECT_EQ(ObjectRecordState::fromJson(bare)->result()->error()->errorCode(), "ErrStatusCode.failed_precondition")
        << "a bare failure object";

    // After a reload, a state that succeeded cannot be told from one with no result yet; failures
    // alone survive.
    const auto success = base->withResultValue(std::make_shared<const google::protobuf::Empty>());
    EXPECT_FALSE(ObjectRecordState::fromJson(success->toJson())->result().has_value()) << "a success reads as none";
}

TEST_F(StateJsonTest, CommandStateJson)
{
    const meta::RecordKey key(meta::RecordType::Command, assetKey(12), std::nullopt, std::nullopt, "delete_object");
    auto message = std::make_shared<google::protobuf::StringValue>();
    message->set_value("why");
    // Built with i = 2; pendingConnectivity makes a new state with i = 3, the pending status and
    // the failure as its result, while the last edit stays at 1700000000.
    const auto state = CommandRecordState::cast(
        std::make_shared<const CommandRecordState>(2, key, StashItemStatus::NotStashed, CommandRecordFormState(key, message),
                                                   stamp(1700000000))
            ->pendingConnectivity(preconditionFailed()));
    state->setTitle("Delete Pump");
    const Json json = state->toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"title", "i", "recordKey", "status", "lastEdit", "op", "result",
                                                       "resultReceivedAt", "record"}));
    // The form's message sits under viewModel, again keyed by field number: value is field 1 of
    // StringValue.
    EXPECT_EQ(json["record"]["viewModel"].dump(), R"({"1":"why"})");
    // The failure belongs to the outer state's result, so the form state inside has none to write.
    EXPECT_FALSE(json["record"].contains("result"));

    const auto read = CommandRecordState::fromJson(json);
    EXPECT_EQ(read->i(), 3);
    EXPECT_EQ(read->recordKey(), key);
    EXPECT_EQ(read->status(), StashItemStatus::PendingNetworkConnectivity);
    EXPECT_EQ(read->storedTitle(), "Delete Pump");
    EXPECT_EQ(read->result()->error()->message(), "x");
    EXPECT_EQ(read->lastEdit()->seconds(), 1700000000);
    EXPECT_EQ(read->toJson().dump(), json.dump()) << "the stored command message is written back";

    // An answer given to the outer state does not reach the form inside it. The form writes a
    // result only when built with one, as withValue is next.
    const auto answered = CommandRecordState::cast(state->withResultValue(message));
    EXPECT_EQ(answered->record().toJson().contains("result"), false) << "the form state keeps its own result";
    const CommandRecordFormState withValue(key, message, meta::StateResult::success(message));
    EXPECT_EQ(withValue.toJson()["result"].dump(), R"({"1":"why"})");

    Json broken = json;
    broken.erase("record");
    EXPECT_THROW(CommandRecordState::fromJson(broken), std::invalid_argument);
}

TEST_F(StateJsonTest, TextForms)
{
    const auto object = std::make_shared<const ObjectRecordState>(meta::RecordStateFields{.i = 3}, assetRecord());
    // The order is key, i, revision, status, operation, number of changes and error; a missing
    // operation prints as null.
    EXPECT_EQ(object->toString(), "ObjectRecordState(" + assetRecordKey().toString() + ", 3, " +
                                      assetRecord().revision().toString() +
                                      ", StashItemStatus.NotStashed, null, changes=0 err=null)");
    const auto succeeded = object->withResultValue(std::make_shared<const google::protobuf::Empty>());
    EXPECT_NE(succeeded->toString().find("err=null)"), std::string::npos) << "a success shows as null";
    const auto failed = object->businessRuleViolation(preconditionFailed());
    EXPECT_NE(failed->toString().find("err=x)"), std::string::npos) << failed->toString();

    const meta::RecordKey key(meta::RecordType::Command, assetKey(12), std::nullopt, std::nullopt, "delete_object");
    // A command that is not loaded starts at i = 0 and prints "no last edit" where a time would
    // stand.
    EXPECT_EQ(CommandRecordState::notLoaded(key)->toString(),
              "CommandRecordState(" + key.toString() + ", 0, StashItemStatus.NotStashed, no last edit, err=null)");
    EXPECT_EQ(meta::OpState({meta::StashItemOperationStatus::Submitting, "a"}).toString(),
              "OpState(StashItemOperationStatus.Submitting, a)");
}

} // namespace
