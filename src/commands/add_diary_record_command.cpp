/*
 * Builds the command that adds a diary note to an action. It starts from an empty message, and its
 * prepare step opens the new-diary form, which receives the action's key, the form state and the
 * send function. The send step passes the finished message to the diary service and reduces the
 * answer to plain success or the error.
 */
#include "commands/add_diary_record_command.h"

#include "commands/command_dependencies.h"
#include "commands/record_command_spec.h"

#include "api/action_diary_service_client.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/action_diaries.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>

namespace commands {

namespace {

using google::protobuf::Empty;
using miravolt_api::AddDiaryCommand;
using miravolt_api::AddDiaryResult;

QCoro::Task<void> showDiaryForm(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guard(context);
    // Read before the call below: that call moves `form`, and C++ does not fix the order in which
    // arguments are evaluated.
    const miravolt_api::ObjectKey action = form.recordKey().objectKey();
    QCoro::Task<void> shown = CommandDependencies::current().newDiaryForm(
        guard.data(), action, std::move(form), std::move(send),
        CommandPageDialog{.barrierDismissible = false, .widthFraction = 1, .heightFraction = 1});
    co_await std::move(shown);
}

// The new note's id is not kept: the form refreshes the action's diaries itself.
QCoro::Task<meta::Result<Empty>> addDiary(FormState, AddDiaryCommand command)
{
    // The lambda holds its own copy of the command, so it does not depend on this function's
    // parameter.
    QCoro::Task<meta::Result<AddDiaryResult>> calling =
        api::currentApiClient().call([command](const api::Api &api) { return api.diaries().addDiary(command); });
    const meta::Result<AddDiaryResult> result = co_await std::move(calling);
    if (result.isFailure())
        co_return meta::Result<Empty>(result.error());
    co_return meta::Result<Empty>::empty();
}

} // namespace

RecordCommandPtr newAddDiaryCommand()
{
    // Built on the first call; later calls return the same pointer.
    static const RecordCommandPtr command = makeRecordCommand(RecordCommandSpec<AddDiaryCommand, Empty>{
        .caption = "New Diary",
        .objectTypes = {miravolt_api::ObjectType_Action},
        .id = "new_diary",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> AddDiaryCommand {
            return AddDiaryCommand();
        },
        .prepareCommand = showDiaryForm,
        .sendCommand = addDiary,
        .icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xF044, .fontFamily = "FontAwesomeRegular"},
                                     .size = 15}},
        .isCommandAvailableOnRecordTab = [](miravolt_api::ObjectType type) {
            // The test here is for DiaryEntry, although objectTypes names Action, so asking with
            // Action gives false.
            return type == miravolt_api::ObjectType_DiaryEntry;
        },
    });
    return command;
}

} // namespace commands
