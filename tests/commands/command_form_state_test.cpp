// The command form state: its operations, the decode that re-types a stored form for its
// command, the stash JSON a command survives, and the secrets a stash row leaves out.
#include "command_test_support.h"
#include "wire/json_text.h"

#include "support/secret_messages.h"

#include "wire/forms/message_equality.h"

#include "miravolt_software/api_v4/trim_service.pb.h"

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/empty.pb.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace command_form_state_test {

using namespace command_testing;
using commands::FormState;
using record::CommandRecordState;

meta::RecordKey formKey()
{
    return commandKeyOf(assetCallerKey());
}

// A state written to the stash and read back, as after a restart.
CommandRecordState::Ptr throughStash(const CommandRecordState &state)
{
    // The state goes through JSON text, not just the JSON value, so what comes back was rebuilt
    // from characters and shares no message instance with the state given in.
    return CommandRecordState::cast(CommandRecordState::fromJson(wire::parseJsonText(state.toJson().dump())));
}

TEST(CommandFormStateTest, OperationsKeepTheKeyAndReplaceWhatTheyName)
{
    const FormState form = formOf(formKey(), "first");
    EXPECT_TRUE(form.restored());
    EXPECT_FALSE(FormState::fresh(formKey()).restored()) << "an Empty command is not restored";

    const FormState done = form.withResult(meta::StateResult::success(std::make_shared<const NumberResult>(numberResult(3))));
    // Both sides are pointers, so this asks for the very same message instance: withResult()
    // carries the command over without copying it.
    EXPECT_EQ(done.command(), form.command());
    ASSERT_TRUE(done.result() && done.result()->isSuccess());
    // clearResult() hands back another form and leaves done as it was. The update below therefore
    // starts from a form that still has its result, which is what makes the check on next.result()
    // mean something.
    EXPECT_FALSE(done.clearResult().result());
    const FormState next = done.update(std::make_shared<const TextCommand>(textCommand("second")));
    EXPECT_EQ(commands::commandOf<TextCommand>(next).value(), "second");
    EXPECT_FALSE(next.result()) << "a new command drops the result";
    EXPECT_EQ(next.recordKey(), formKey());

    const CommandRecordState::Ptr state = done.toRecordState();
    // The state made from a form starts as a plain row: number 0, not stashed, no title, op or
    // last edit. The result that done carries is not lifted to the state's own result().
    EXPECT_EQ(state->i(), 0);
    EXPECT_EQ(state->status(), meta::StashItemStatus::NotStashed);
    EXPECT_EQ(state->recordKey(), formKey());
    EXPECT_FALSE(state->title());
    EXPECT_FALSE(state->op());
    EXPECT_FALSE(state->result());
    EXPECT_FALSE(state->lastEdit());
    EXPECT_EQ(state->record().command(), form.command());
}

TEST(CommandFormStateTest, DecodeRetypesTheStoredMapTheFailureAndTheValue)
{
    const commands::RecordCommandPtr command = commands::makeRecordCommand(testSpec());
    // A state read from the stash holds its command as the stored map only.
    const CommandRecordState::Ptr stored = throughStash(*formOf(formKey(), "kept").toRecordState());
    // Were the typed command still there, the decode below could hand it back unread and the test
    // would show nothing about the stored map.
    ASSERT_FALSE(stored->record().command());
    ASSERT_TRUE(stored->record().restored());
    const FormState decoded = command->decode(stored->record());
    EXPECT_EQ(commands::commandOf<TextCommand>(decoded).value(), "kept");
    EXPECT_FALSE(decoded.result());

    // A failure stays the very failure; a success's value is read into the result type.
    const meta::FailurePtr refused = serverFailure();
    const FormState failed = command->decode(formOf(formKey(), "x").withResult(meta::StateResult(refused)));
    // The error is compared as a pointer, so a failure must pass through decode() without being
    // rebuilt, unlike the success value below.
    EXPECT_EQ(failed.result()->error(), refused);
    const auto given = std::make_shared<const NumberResult>(numberResult(9));
    const FormState succeeded = command->decode(formOf(formKey(), "x").withResult(meta::StateResult::success(given)));
    // The cast gives null when the value is of another message type, so the ASSERT has to come
    // before the value is read.
    const auto *value = dynamic_cast<const NumberResult *>(succeeded.result()->value()->get());
    ASSERT_TRUE(value) << "the value is of the result prototype's type";
    EXPECT_NE(value, given.get()) << "a new instance of the prototype";
    EXPECT_EQ(value->value(), 9);

    // A map that does not read into the command type fails.
    const FormState unreadable = FormState::fromJson(
        {{"recordKey", formKey().toJson()}, {"viewModel", {{"1", {{"2", "not a text"}}}}}});
    // Field 1 holds an object here, which does not fit TextCommand. Building the form from that
    // map works, as it stands outside this check; the mismatch comes out when decode() reads the
    // map into the command type.
    EXPECT_THROW(command->decode(unreadable), std::invalid_argument);
}

TEST(CommandFormStateTest, ACommandOfEveryKindOfFieldSurvivesTheStashAndTheDecode)
{
    // int64, an enum, bytes, NaN, nested and repeated messages in one message.
    google::protobuf::FieldDescriptorProto original;
    original.set_name("reading");
    original.set_number(7);
    original.set_label(google::protobuf::FieldDescriptorProto::LABEL_REPEATED);
    original.set_type(google::protobuf::FieldDescriptorProto::TYPE_BYTES);
    // Two entries, so that both ends of each choice are met: entry 0 has the plain name part, the
    // smallest int64, the largest uint64 and NaN; entry 1 has the extension, the neighbours of
    // those integers and minus infinity.
    for (int i = 0; i < 2; ++i) {
        google::protobuf::UninterpretedOption *option = original.mutable_options()->add_uninterpreted_option();
        option->add_name()->set_name_part("part" + std::to_string(i));
        option->mutable_name(0)->set_is_extension(i == 1);
        // These integers need all 64 bits. A route through double, which is exact only up to 2^53,
        // would merge the minimum with the minimum plus 1, and the comparison at the end would
        // fail.
        option->set_negative_int_value(std::numeric_limits<std::int64_t>::min() + i);
        option->set_positive_int_value(std::numeric_limits<std::uint64_t>::max() - i);
        option->set_double_value(i == 0 ? std::nan("") : -std::numeric_limits<double>::infinity());
        // The length is given because the bytes begin with a zero, at which a plain C string would
        // end. The 9 counts three control bytes, the blank and the five letters; 0xff also makes
        // the value invalid as UTF-8.
        option->set_string_value(std::string("\0\xff\x01 bytes", 9));
    }
    commands::RecordCommandSpec<google::protobuf::FieldDescriptorProto, google::protobuf::Empty> spec;
    spec.caption = "Every Field";
    spec.objectTypes = {miravolt_api::ObjectType_Asset};
    spec.id = "every_field";
    // The spec's factory plays no part in the outcome: the test calls decode() and not run(), so
    // the fields compared below come from the stored form.
    spec.createCommand = [](meta::RecordKey, record::CallerParameters) -> QCoro::Task<google::protobuf::FieldDescriptorProto> {
        co_return google::protobuf::FieldDescriptorProto();
    };
    const commands::RecordCommandPtr command = commands::makeRecordCommand(std::move(spec));
    const FormState form(commandKeyOf(assetCallerKey(), "every_field"),
                         std::make_shared<const google::protobuf::FieldDescriptorProto>(original));

    const FormState decoded = command->decode(throughStash(*form.toRecordState())->record());
    const auto &restored = commands::commandOf<google::protobuf::FieldDescriptorProto>(decoded);
    EXPECT_TRUE(wire::messagesEqual(restored, original)) << restored.DebugString();
    // NaN is unequal to itself under ==, so its survival is checked on its own here, beside the
    // whole-message comparison.
    EXPECT_TRUE(std::isnan(restored.options().uninterpreted_option(0).double_value()));
}

TEST(CommandFormStateTest, AStashRowHoldsNoSecret)
{
    miravolt_api::SendTrimCredentialsQuery credentials;
    credentials.set_username("records-clerk");
    credentials.set_password("hunter2");
    const auto result = std::make_shared<const miravolt_api::GetJobStateResponse>(testing_support::jobStatesWithTokens());
    const FormState form = FormState(formKey(), std::make_shared<const miravolt_api::SendTrimCredentialsQuery>(credentials))
                               .withResult(meta::StateResult::success(result));

    // The searches run over the text of the whole row, so a secret would be found wherever it sat,
    // in the command's map or in the result's.
    const std::string row = form.toRecordState()->toJson().dump();
    for (const char *secret : {"hunter2", "tok-1", "tok-2", "tok-3"})
        EXPECT_EQ(row.find(secret), std::string::npos) << secret;
    // Without these two checks a row that dropped the whole command or the whole result would pass
    // as well.
    EXPECT_NE(row.find("records-clerk"), std::string::npos) << "the rest is kept";
    EXPECT_NE(row.find("Pumps"), std::string::npos);
    // The command in memory keeps its secret for the send.
    EXPECT_EQ(dynamic_cast<const miravolt_api::SendTrimCredentialsQuery &>(*form.command()).password(), "hunter2");
    EXPECT_EQ(form.toString().find("hunter2"), std::string::npos) << "the console form masks it";
}

} // namespace command_form_state_test
