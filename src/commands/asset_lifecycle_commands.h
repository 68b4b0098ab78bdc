#pragma once

// The lifecycle commands of an asset, online only: "Split" divides a valuation asset's
// measurement between it and a new asset, "Replace" reuses it under a new type or replaces it by
// another asset, "Retire" disposes of it. Their dialogs are CommandDependencies members
// (asset_lifecycle_dialogs.h holds what they show); the rules each command reads of its caller
// are below.

#include "commands/record_command.h"

#include <google/protobuf/timestamp.pb.h>

#include <QPointer>
#include <QString>

#include <optional>
#include <string>

namespace commands {

RecordCommandPtr splitAssetRecordCommand();
RecordCommandPtr replaceAssetRecordCommand();
RecordCommandPtr newRetireAssetCommand();

namespace asset_lifecycle {

// The caller's record field `name` as a number (a double, an integer or a decimal); none
// when it holds none.
std::optional<double> numberField(const meta::Record &record, const std::string &name);
// The caller's record field `name` as a time stamp; none when it holds none.
std::optional<google::protobuf::Timestamp> timeField(const meta::Record &record, const std::string &name);
// The caller may change the asset's valuation: "Permission" 11 or an application administrator,
// "ValuationAsset" true, and the session's asset valuation permission 11.
bool mayChangeValuation(const CallerParameters &caller);
// The signed-in user's name in the API session's summary; empty without one.
QString sessionUserName();
// What follows "Split" and "Replace": the send; a failure is shown as an unknown error (on top
// of the record error the send posts); a success clears the command record and, when the
// answer names an asset other than 0, opens its page titled with the name of its header
// (fetched first), else `fallbackTitle`.
QCoro::Task<void> sendThenOpen(QPointer<QObject> context, FormState sent, SendFunction send, std::string fallbackTitle);

} // namespace asset_lifecycle

} // namespace commands
