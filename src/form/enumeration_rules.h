#pragma once

// The rules of the enumeration inputs, without a display: which enumeration a field names,
// where its members come from (the server, or offline the local store, cached for an hour),
// which members are offered and which is selected, and which action types an action may
// change to.

#include "meta/future/future_value.h"
#include "meta/records/record.h"
#include "meta/results/result.h"

#include "miravolt_software/api_v4/enumeration.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace form {

inline constexpr meta::Duration enumerationMaxAge = std::chrono::seconds(3600);

// The enumeration type named "EnumerationType_" followed by `parameter`; none when there is
// no such type (also for a parameter that carries the prefix already).
std::optional<miravolt_api::EnumerationType> enumerationTypeFromString(const std::string &parameter);

// The members of `type`: offline the local store's enumeration (an empty success when it
// holds none); online one DescribeEnumeration call, whose answer without enumerations is
// not_found "enumeration <type>.name not found".
QCoro::Task<meta::Result<miravolt_api::Enumeration>> getEnumerationDescription(miravolt_api::EnumerationType type);

// The cache key: the type's name followed by the view key's text ("null" without a key).
std::string enumerationValueKey(miravolt_api::EnumerationType type, const std::optional<std::string> &viewKey);
// The members as the future value of that key, kept for an hour.
meta::FutureValue<miravolt_api::Enumeration> enumerationDescriptionValue(miravolt_api::EnumerationType type,
                                                                         const std::optional<std::string> &viewKey);

// The local store's enumeration of a type: the record store's offline copy unless a reader
// is installed (tests).
using StoredEnumerationReader =
    std::function<QCoro::Task<std::optional<miravolt_api::Enumeration>>(miravolt_api::EnumerationType)>;
StoredEnumerationReader setStoredEnumerationReader(StoredEnumerationReader reader);

using EnumerationTest = std::function<bool(const miravolt_api::EnumerationItem &)>;

// The members offered and the selection, from what has loaded.
struct EnumerationChoices {
    std::vector<miravolt_api::EnumerationItem> members;
    std::optional<std::size_t> selected;

    const miravolt_api::EnumerationItem *selection() const { return selected ? &members[*selected] : nullptr; }
};

// The loaded members in their order that pass `isAvailable` (all without one); without a
// decoration "CompareOperator_RangeInclusive" is left out. The selection is the first
// member `isSelected` accepts.
EnumerationChoices enumerationChoices(const std::optional<miravolt_api::Enumeration> &loaded,
                                      const EnumerationTest &isAvailable, const EnumerationTest &isSelected,
                                      bool hasDecoration);

// What the action-type filter knows of the open record.
struct ActionTypeContext {
    bool standardAction = false;
    // The field's value when the input was built; none when unset.
    std::optional<int> current;
    bool locked = false;
    bool proposedAsset = false;
    bool valuationAsset = false;
    bool operator==(const ActionTypeContext &) const = default;
};

// Whether an action may be given the action type numbered `member`.
bool isActionTypeAvailable(const ActionTypeContext &context, int member);

// The record's "Locked" value, or without that field its "IsLocked", when it is a boolean.
bool isActionLocked(const meta::Record &record);

// The flags an asset's header gives: its "IsValuation" and whether its "Status" is
// "Proposed".
struct AssetFlags {
    bool valuation = false;
    bool proposed = false;
};
// The flags of the record's "AssetID" asset (an asset key with an id above 0); none when the
// record has no such asset or its header does not load.
QCoro::Task<std::optional<AssetFlags>> loadAssetFlags(meta::Record record);

} // namespace form
