#pragma once

// The valuation edit rules of a field state: an existing asset's expiry date, date created
// and function take effect on a date that the user picks, and that date is recorded in the
// record's map of key-parameter changes ("KeyParameterChanges").

#include "meta/records/field_state.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QDateTime>
#include <QCoroTask>

#include <google/protobuf/timestamp.pb.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace meta {

// The dialogs the rules show, shown in the caller's place on screen (the implementation
// holds that place), and the pause before a confirmed change is applied. A dialog closed
// without a choice answers none or false.
class ValuationDialogs {
public:
    virtual ~ValuationDialogs() = default;
    // A message with action buttons: the action picked.
    virtual QCoro::Task<std::optional<std::string>> showOptions(std::string message,
                                                                 std::vector<std::string> actions) = 0;
    // The transaction date dialog: the date picked.
    virtual QCoro::Task<std::optional<google::protobuf::Timestamp>>
    pickTransactionDate(std::string title, std::string prompt, QDateTime proposed) = 0;
    // A Yes/No confirmation: true for Yes.
    virtual QCoro::Task<bool> confirm(std::string message) = 0;
    virtual QCoro::Task<> pause(std::chrono::milliseconds delay) = 0;
};

namespace valuation {

inline constexpr const char *kKeyParameterChanges = "KeyParameterChanges";
inline constexpr const char *kExpiryKey = "KEY_PARAMETER_Expiry";
inline constexpr const char *kFunctionKey = "FunctionID";

// The record has a pending change of "KeyParameterChanges".
bool keyParameterChanges(const FieldState &state);
// The stored "ValuationAsset"; when unset, that of its pending update; else false.
bool isValuationAsset(const FieldState &state);
// The asset's last transaction date: from API 4.3.7 that of the asset message the record was
// read from, before it the stored field; none when the asset has none.
std::optional<google::protobuf::Timestamp> lastTransactionDate(const Record &record);
// The pending key-parameter map with `name` taking effect on `date` (an earlier date of the
// name replaced), applied to the record as one update.
void recordKeyParameterDate(FieldState &state, const std::string &name, const google::protobuf::Timestamp &date);
// The earliest local date-time a transaction may take effect: the latest pending
// key-parameter date, else the last transaction date, but never before today.
QDateTime veryLastTransaction(const FieldState &state);
// Years from `from` to `to` (one decimal place); none when `to` is absent.
std::optional<double> calculateAge(const QDateTime &from, const std::optional<QDateTime> &to);

// May the change of this field go ahead; for a valuation asset also records the picked
// effective date in the key-parameter map.
QCoro::Task<bool> confirmTransactionChange(FieldState &state, ValuationDialogs &dialogs, bool quiet);
// The valuation asset's expiry edit.
QCoro::Task<> changeExpiry(FieldState &state, ValuationDialogs &dialogs, std::optional<QDateTime> date);
// The date created (or a non-valuation expiry) edit.
QCoro::Task<> onChangedDateInput(FieldState &state, ValuationDialogs &dialogs, QDateTime date);
// changeExpiry with the field's current date moved by the standard life.
QCoro::Task<> handleExpiry(FieldState &state, ValuationDialogs &dialogs);
// The function edit.
QCoro::Task<> onChangedFunctionIDInput(FieldState &state, ValuationDialogs &dialogs,
                                       miravolt_api::ObjectKey key);

} // namespace valuation
} // namespace meta
