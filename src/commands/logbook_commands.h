#pragma once

// The four commands of an asset's logbook: create one for an asset without it, assign an
// existing one, open it, and take it off the asset. The asset's "LogBookID" tells which apply:
// -1 without a logbook, the logbook's id with one.

#include "commands/record_command.h"

#include "meta/results/failure.h"

#include <cstdint>
#include <optional>

namespace miravolt_api {
class AssignLogBookCommand;
class ObjectKey;
}

namespace commands {

RecordCommandPtr newLogBookCommand();
RecordCommandPtr selectLogBookCommand();
RecordCommandPtr openLogBookCommand();
RecordCommandPtr clearLogBookCommand();

// Assigns the logbook to the asset; a failure is posted as an unknown error that is always
// shown, so that a lost connection does not pass for an assignment.
QCoro::Task<void> updateLogbook(miravolt_api::AssignLogBookCommand command);

namespace logbook_detail {

// What a member asks of the caller's "LogBookID" (its current value; none when missing).
using LogBookIdTest = bool (*)(std::optional<std::int64_t> logBookId);
CallerTest logBookEnabled(LogBookIdTest test);
// Posts `error` as an unknown error shown whatever its kind.
void postAlwaysShown(meta::FailurePtr error);
// Opens the object page of `key` (title empty: the page finds its own).
QCoro::Task<void> showObjectPage(QObject *context, miravolt_api::ObjectKey key);

} // namespace logbook_detail

} // namespace commands
