/*
 * Builds the one shared command that reads the log book id from an asset's record and opens that
 * log book's object page. The id travels as an Int32Value from createAtOnce to prepareCommand,
 * which leaves the send function unused.
 */
#include "commands/logbook_commands.h"

#include "commands/record_command_spec.h"

#include "meta/keys/object_key.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <variant>

namespace commands {

RecordCommandPtr openLogBookCommand()
{
    using google::protobuf::Int32Value;
    // A function-local static, built once on the first call.
    static const RecordCommandPtr command = makeRecordCommand(RecordCommandSpec<Int32Value, google::protobuf::Empty>{
        .caption = "Open Log Book",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "open_logbook",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &caller) -> Int32Value {
            const meta::LooseValue value = caller.record["LogBookID"];
            Int32Value id;
            // A field without an int64 leaves the id at 0, the protobuf default; the enablement
            // predicate below turns down 0, negative and absent ids alike.
            if (const auto *number = std::get_if<std::int64_t>(&value))
                id.set_value(static_cast<std::int32_t>(*number));
            return id;
        },
        .prepareCommand = [](QObject *context, FormState form, SendFunction) -> QCoro::Task<void> {
            const std::int32_t id = commandOf<Int32Value>(form).value();
            QCoro::Task<void> showing = logbook_detail::showObjectPage(
                context, meta::objectKeyFor(miravolt_api::ObjectType_LogBook, {.id = id}));
            co_await std::move(showing);
        },
        .icon = {.imageAsset = "images/icons/logbook.png"},
        .commandEnabled =
            logbook_detail::logBookEnabled([](std::optional<std::int64_t> id) { return id.value_or(0) > 0; }),
    });
    return command;
}

} // namespace commands
