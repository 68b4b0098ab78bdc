/*
 * Applies edits of an asset's dates and function, asking the user first where the asset's status
 * and kind call for it. An edit handler compares the new value with the current and stored ones,
 * awaits confirmTransactionChange where needed, and then writes through the field state. The
 * pending key-parameter map links the steps: confirmation adds an effective date to it, returning
 * to the stored value removes that date, and the next proposed date is taken from it. The
 * coroutines hold the state and dialogs by reference, so both must outlive the awaited task.
 */
#include "meta/records/valuation_rules.h"

#include "meta/runtime/clock.h"
#include "meta/log/console.h"
#include "meta/json/message_json.h"
#include "meta/metadata/form_attribute.h"
#include "meta/values/api_decimal.h"
#include "meta/values/api_version_gate.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_format.h"
#include "meta/values/date_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/hash_map_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/string_value.h"
#include "miravolt_software/api_v4/asset.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <cmath>
#include <cstdio>

namespace meta::valuation {
namespace {

using google::protobuf::Timestamp;
using namespace std::chrono_literals;

// Gives none for a null value, a payload that is no message, and a message of another type, so
// callers need no type check of their own.
std::optional<Timestamp> timestampOf(const ValuePtr &value)
{
    if (!value) return std::nullopt;
    const LooseValue payload = value->loosePayload();
    if (const auto *message = std::get_if<WireMessage>(&payload))
        if (const auto *stamp = dynamic_cast<const Timestamp *>(message->get())) return *stamp;
    return std::nullopt;
}

std::optional<QDateTime> localOf(const std::optional<Timestamp> &stamp)
{
    if (!stamp) return std::nullopt;
    return timestampToDateTime(*stamp).toLocalTime();
}

ValuePtr dateValue(const std::optional<QDateTime> &date)
{
    // An absent date still becomes a value object, a DateValue built without a stamp, so the
    // update made from it never carries a null pointer.
    if (!date) return std::make_shared<const DateValue>();
    return std::make_shared<const DateValue>(std::make_shared<const Timestamp>(dateTimeToTimestamp(*date)));
}

ValuePtr decimalValue(double years)
{
    const auto decimal = ApiDecimal::fromDouble(years);
    return std::make_shared<const DecimalValue>(
        decimal ? std::make_shared<const miravolt_api::Decimal>(*decimal) : nullptr);
}

// The current key-parameter map; empty when there is none.
HashMapPayload currentKeyParameters(const Record &record)
{
    const ValuePtr value = record.currentValue(kKeyParameterChanges);
    if (!value) return {};
    const LooseValue payload = value->loosePayload();
    if (const auto *map = std::get_if<HashMapPayload>(&payload)) return *map;
    return {};
}

HashMapPayload pendingKeyParameters(const Record &record)
{
    // Without a pending change the map starts empty, so dates already stored with the record are
    // not carried into a new change. currentKeyParameters, in contrast, returns whatever the
    // record currently holds.
    return record.hasChange(kKeyParameterChanges) ? currentKeyParameters(record) : HashMapPayload();
}

ChangePtr keyParametersChange(HashMapPayload map)
{
    // Once its last entry is erased the map is passed on as no change, not as an update holding an
    // empty map.
    if (map.empty()) return makeNoChange();
    return makeUpdate(std::make_shared<const HashMapValue>(std::move(map)));
}

bool isTruthy(const ValuePtr &value)
{
    if (!value) return false;
    const LooseValue payload = value->loosePayload();
    const auto *flag = std::get_if<bool>(&payload);
    return flag && *flag;
}

// Local midnight, so a moment earlier on the current day still counts as today or later.
QDateTime today() { return QDateTime(clock().now().toLocalTime().date(), QTime(0, 0)); }

std::optional<miravolt_api::ObjectKey> keyOf(const ValuePtr &value)
{
    if (!value) return std::nullopt;
    const LooseValue payload = value->loosePayload();
    if (const auto *message = std::get_if<WireMessage>(&payload))
        if (const auto *key = dynamic_cast<const miravolt_api::ObjectKey *>(message->get())) return *key;
    return std::nullopt;
}

bool sameKey(const std::optional<miravolt_api::ObjectKey> &a, const miravolt_api::ObjectKey &b)
{
    // An absent key matches nothing, not even a key with no fields set.
    return a && google::protobuf::util::MessageDifferencer::Equals(*a, b);
}

std::string caption(const FieldState &state)
{
    const auto attribute = state.field().formAttribute();
    return attribute ? attribute->caption() : state.field().name();
}

// From this API version on the last transaction date and the standard life are read from
// the asset message the record was read from, not from its fields.
constexpr const char *kAssetSourceVersion = "4.3.7";

// The record's raw source read back as an AssetEntity; none without a raw source or when it
// does not read as one.
std::optional<miravolt_api::AssetEntity> sourceAsset(const Record &record)
{
    if (!record.rawSource()) return std::nullopt;
    miravolt_api::AssetEntity asset;
    try {
        mergeMessageFromJsonText(*record.rawSource(), asset);
    } catch (const std::invalid_argument &) {
        // An unreadable source counts as no source; other exception types pass through to the
        // caller.
        return std::nullopt;
    }
    return asset;
}


// The standard life in whole years; none when the asset has none. The asset message's
// StandLife counts when it is 0 or more (an unset one reads as 0).
std::optional<std::int64_t> standardLife(const Record &record)
{
    // From that version on a missing or unreadable source means no standard life, with no fallback
    // to the record's field.
    if (apiVersionAtLeast(kAssetSourceVersion)) {
        const auto asset = sourceAsset(record);
        if (!asset || asset->standlife().value() < 0) return std::nullopt;
        return asset->standlife().value();
    }
    const LooseValue life = record["StandLife"];
    if (const auto *whole = std::get_if<std::int64_t>(&life)) return *whole;
    // The fraction is cut off, not rounded: 7.9 gives 7.
    if (const auto *real = std::get_if<double>(&life)) return std::int64_t(*real);
    return std::nullopt;
}

} // namespace

std::optional<Timestamp> lastTransactionDate(const Record &record)
{
    if (!apiVersionAtLeast(kAssetSourceVersion)) return timestampOf(record.currentValue("LastTranDate"));
    const auto asset = sourceAsset(record);
    if (!asset || !asset->has_lasttrandate()) return std::nullopt;
    return asset->lasttrandate();
}

void recordKeyParameterDate(FieldState &state, const std::string &name, const Timestamp &date)
{
    // Works on a copy of the whole pending map and writes it back whole, so dates already recorded
    // under other names survive.
    HashMapPayload map = pendingKeyParameters(state.record());
    auto stamp = std::make_shared<miravolt_api::TimestampValue>();
    *stamp->mutable_value() = date;
    map[name] = stamp;
    state.performUpdates(
        ChangeMap{{std::string(kKeyParameterChanges), makeUpdate(std::make_shared<const HashMapValue>(std::move(map)))}});
}

bool keyParameterChanges(const FieldState &state) { return state.record().hasChange(kKeyParameterChanges); }

bool isValuationAsset(const FieldState &state)
{
    const Record &record = state.record();
    // A stored false is a value too, so it wins over a pending true.
    if (const ValuePtr stored = record.originalValue("ValuationAsset")) return isTruthy(stored);
    return isTruthy(record.currentValue("ValuationAsset"));
}

QDateTime veryLastTransaction(const FieldState &state)
{
    const Record &record = state.record();
    std::optional<QDateTime> candidate;
    if (keyParameterChanges(state)) {
        std::optional<Timestamp> latest;
        for (const auto &[name, stamp] : pendingKeyParameters(record)) {
            if (!stamp) continue;
            const Timestamp &value = stamp->value();
            // Seconds decide first and nanos break a tie: 100 s and 5 ns beats both 100 s and 0
            // ns, and 99 s and 900 ns.
            if (!latest || value.seconds() > latest->seconds() ||
                (value.seconds() == latest->seconds() && value.nanos() > latest->nanos()))
                latest = value;
        }
        // While key parameters are pending, the last transaction date is not consulted, even when
        // the map yields no date; the result is then today.
        candidate = localOf(latest);
        if (candidate) consolePrint("Max TimestampValue: " + candidate->toString(Qt::ISODate).toStdString());
    } else {
        candidate = localOf(lastTransactionDate(record));
    }
    const QDateTime start = today();
    // With today being 10 March, a candidate of 9 March 23:00 gives 10 March 00:00, while 10 March
    // 09:00 is returned with its time.
    return candidate && *candidate >= start ? *candidate : start;
}

std::optional<double> calculateAge(const QDateTime &from, const std::optional<QDateTime> &to)
{
    if (!to) return std::nullopt;
    const QDate a = from.date(), b = to->date();
    // Times of day are ignored and a month counts as 30 days. From 15 January 2020 to 30 July
    // 2025: 5 + (6 + 15/30)/12 = 5.54, which becomes 5.5. A `to` before `from` gives a negative
    // age.
    const double years = double(b.year() - a.year()) +
                         (double(b.month() - a.month()) + double(b.day() - a.day()) / 30.0) / 12.0;
    // Rounds by printing one decimal place and reading it back. Both calls follow the same C
    // locale, so its decimal sign does not matter.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", years);
    return std::strtod(text, nullptr);
}

// True lets the caller write its own field; false means it must write nothing. The effective date
// is applied to the record before true is returned, so it precedes the caller's update.
QCoro::Task<bool> confirmTransactionChange(FieldState &state, ValuationDialogs &dialogs, bool quiet)
{
    const LooseValue status = state.record()["Status"];
    const auto *statusText = std::get_if<std::string>(&status);
    // Only a record whose status is the text "Existing" raises questions; a missing or non-text
    // status passes without a dialog.
    if (!statusText || *statusText != "Existing") co_return true;
    const std::string warning =
        "Changing the " + caption(state) + " on an Asset could have a significant impact on corporate reporting.";
    if (isValuationAsset(state)) {
        // A pending write-back blocks the change whatever the user answers; the dialog only
        // informs.
        if (state.record().hasChange("TransactionDateWriteBack")) {
            std::vector<std::string> actions{std::string("OK")};
            co_await dialogs.showOptions(std::string("Please complete last transaction before write off asset."),
                                         std::move(actions));
            co_return false;
        }
        const std::string question("What date do you want the change to take effect:");
        // For a valuation asset `quiet` merely drops the warning and the date is still asked. For
        // other assets it skips the dialog altogether.
        const std::string prompt = quiet ? question : warning + "\n" + question;
        const auto picked = co_await dialogs.pickTransactionDate(std::string("Date For Type Transaction"), prompt,
                                                                 veryLastTransaction(state));
        if (!picked) co_return false;
        const std::string &path = state.field().name();
        // A state for YearCreated can arrive here through handleExpiry, when what really changes
        // is Expiry. Both paths therefore share one key, and the later date replaces the earlier.
        if (path == "Expiry" || path == "YearCreated") recordKeyParameterDate(state, kExpiryKey, *picked);
        else if (path == "FunctionID") recordKeyParameterDate(state, kFunctionKey, *picked);
        else state.performUpdates(ChangeMap{{std::string(kKeyParameterChanges),
                                             makeUpdate(std::make_shared<const HashMapValue>(pendingKeyParameters(state.record())))}});
        co_return true;
    }
    if (quiet) co_return true;
    co_return co_await dialogs.confirm(warning + "\nAre you sure you want to continue?");
}

QCoro::Task<> changeExpiry(FieldState &state, ValuationDialogs &dialogs, std::optional<QDateTime> date)
{
    const Record &record = state.record();
    const auto current = localOf(timestampOf(record.currentValue("Expiry")));
    // Stops before any dialog or update when nothing changes, including when both dates are
    // absent.
    if (current == date || (current && date && *current == *date)) co_return;
    const auto stored = timestampOf(record.originalValue("Expiry"));
    // Compares whole seconds only, so a difference in nanos alone still counts as the stored date.
    const bool sameAsStored = (!stored && !date) ||
                              (stored && date && stored->seconds() == dateTimeToTimestamp(*date).seconds());
    if (sameAsStored) {
        // Going back to the stored expiry needs no effective date. Its entry is removed together
        // with the date change in one update, without a dialog, and entries of other names stay.
        HashMapPayload map = currentKeyParameters(record);
        map.erase(kExpiryKey);
        state.performUpdates(ChangeMap{{std::string("Expiry"), makeUpdate(dateValue(date))},
                                       {std::string(kKeyParameterChanges), keyParametersChange(map)}});
        co_return;
    }
    if (!co_await confirmTransactionChange(state, dialogs, true)) co_return;
    co_await dialogs.pause(100ms);
    // The record is fetched again because the confirmation may itself have applied an update, and
    // more can change during the dialog and the pause.
    const auto created = localOf(timestampOf(state.record().currentValue("YearCreated")));
    // Created 1 January 2020, now 1 January 2024 and expiring 1 January 2030 gives an expected
    // life of 10.0 and a remaining life of 6.0. When the expiry is cleared, both ages are none and
    // the two life fields get no change.
    const auto expected = created ? calculateAge(*created, date) : std::nullopt;
    const auto remaining = calculateAge(clock().now().toLocalTime(), date);
    state.performUpdates(ChangeMap{
        {std::string("Expiry"), makeUpdate(dateValue(date))},
        {std::string("AssetExpectedLife"), expected ? makeUpdate(decimalValue(*expected)) : makeNoChange()},
        {std::string("AssetRemainingLife"), remaining ? makeUpdate(decimalValue(*remaining)) : makeNoChange()}});
}

QCoro::Task<> onChangedDateInput(FieldState &state, ValuationDialogs &dialogs, QDateTime date)
{
    // Must be read before the update below; afterwards the old date is gone and no difference
    // could be found.
    const auto before = timestampOf(state.currentValue());
    const Timestamp stamp = dateTimeToTimestamp(date);
    state.performUpdate(makeUpdate(dateValue(date)));
    const Record &record = state.record();
    const bool hasType = record.currentValue("TypeID") != nullptr;
    const bool differs = !before || before->seconds() != stamp.seconds() || before->nanos() != stamp.nanos();
    // The checks run left to right, so the question appears only for an asset with a type, a known
    // standard life and a date that really moved. A standard life of 0 is known and still asks.
    if (hasType && standardLife(record) && differs &&
        co_await dialogs.confirm(std::string("Would you like to update the expiry date based on the standard life as well?")))
        co_await handleExpiry(state, dialogs);
}

QCoro::Task<> handleExpiry(FieldState &state, ValuationDialogs &dialogs)
{
    const auto current = localOf(timestampOf(state.currentValue()));
    const auto life = standardLife(state.record());
    std::optional<QDateTime> expiry;
    // The time of day is dropped. 29 February 2024 plus 5 years becomes 28 February 2029, at
    // 00:00. Without a current date or a standard life the expiry stays none, and changeExpiry
    // then treats the edit as clearing it.
    if (current && life) expiry = QDateTime(current->date().addYears(int(*life)), QTime(0, 0));
    co_await changeExpiry(state, dialogs, expiry);
}

QCoro::Task<> onChangedFunctionIDInput(FieldState &state, ValuationDialogs &dialogs, miravolt_api::ObjectKey key)
{
    if (sameKey(keyOf(state.currentValue()), key)) co_return;
    const Record &record = state.record();
    auto value = std::make_shared<const HierarchyValue>(std::make_shared<const miravolt_api::ObjectKey>(key));
    // Choosing the stored function again withdraws its recorded effective date in the same update
    // and asks nothing.
    if (sameKey(keyOf(record.originalValue("FunctionID")), key)) {
        HashMapPayload map = currentKeyParameters(record);
        map.erase(kFunctionKey);
        state.performUpdates(ChangeMap{{state.field().name(), makeUpdate(value)},
                                       {std::string(kKeyParameterChanges), keyParametersChange(map)}});
        co_return;
    }
    // Filling in a function where none is set replaces nothing, so the warning about reporting is
    // left out.
    const bool quiet = record.currentValue("FunctionID") == nullptr;
    if (!co_await confirmTransactionChange(state, dialogs, quiet)) co_return;
    co_await dialogs.pause(100ms);
    // Reached only after confirmation; a refusal leaves the function as it was.
    state.performUpdate(makeUpdate(value));
}

} // namespace meta::valuation
