#pragma once

// The rules of the valuation inputs of assets, asset types and the disposal figures of an
// action completion, without a display: the read-only rules of their configurations, what the
// valuation-asset switch, the manual residual flag, the percentages of an asset type and the
// disposal figures write, and the unit of a valuation measurement. Numbers are read from the
// server's decimals through their formatted text and written back unrounded.

#include "meta/records/change_map.h"
#include "meta/values/value.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <optional>
#include <string>

namespace meta {
class FieldState;
class Record;
class ValuationDialogs;
} // namespace meta

namespace miravolt_api {
class AssetTypeEntity;
class GetCodeListsResult;
} // namespace miravolt_api

namespace custom_fields {

// A number value as a double: a decimal through its formatted text, a floating-point or whole
// number as it is; none when unset, empty or of another kind.
std::optional<double> numberOf(const meta::ValuePtr &value);

// Whether AccumDepreciation, AccumCapitalWorks or Value (tested in that order) is above 0:
// from API 4.3.7 as the server sent the asset (the record's raw source), before from the
// record's fields. An unset or empty decimal counts as 0.
bool hasAssetValues(const meta::Record &record);

// The read-only rules (true: read-only); a missing flag counts as false.
// ValuationAsset and ValueByChildren: "CanBeValuationItem" is not true.
bool valuationItemLocked(const meta::Record *record);
// ValuationChild: "CanBeValuationChild" is not true.
bool valuationChildLocked(const meta::Record *record);
// Depreciate: "TypeID" unset while "ValItem" is true, or "CanBeValuationItem" and "DepItem"
// not both true.
bool depreciateLocked(const meta::Record *record);
// ModResidual: "ManCalcRes" is true.
bool modifiedResidualLocked(const meta::Record *record);
// ResVal: "ManCalcRes" is not true.
bool assessedResidualLocked(const meta::Record *record);
// The asset type's DepItem: "ValItem" is not true.
bool depreciationItemLocked(const meta::Record *record);
// The asset type's DepRate: "DepMethod" is 0 or unset.
bool depreciationRateLocked(const meta::Record *record);
// Measurement: "TypeID" is set and "DimValBy" is a number from 1 to 8.
bool measurementLocked(const meta::Record *record);

// The valuation-asset switch: the value the field had when its input was first shown, and the
// change of the switch, which turns a valued asset off only through a write-back transaction
// on a date the user picks. Lives as long as its input; a dialog answered after it has gone
// writes nothing.
class ValuationAssetSwitch final : public QObject {
    Q_OBJECT
public:
    ValuationAssetSwitch(const meta::FieldState &state, QObject *parent = nullptr);

    bool valueAtOpening() const { return m_atOpening; }
    QCoro::Task<void> change(meta::FieldState &state, meta::ValuationDialogs &dialogs, bool value);

    static inline const std::string pendingTransactionMessage = "Please complete last transaction before write off asset.";
    static inline const std::string writeBackTitle = "Write Back Transaction";
    static inline const std::string writeBackPrompt = "Enter the transaction date on which you want to write back the Asset";

private:
    bool m_atOpening;
};

// The manual residual flag: the pending change of "ModResidual" it last recalculated for.
class ResidualValueRecalculation {
public:
    void change(meta::FieldState &state, bool value);

    // (standard residual + modification / 100) × capital works, from the current record:
    // the standard residual only while "TypeID" is set (from API 4.3.7 the raw asset's
    // StandRes), the capital works from the raw asset from 4.3.7.
    static double residualValue(const meta::Record &record);

private:
    meta::ChangePtr m_remembered;
};

// The asset type's ValItem set to `value`: with it cleared, DepItem is cleared in the same update.
meta::ChangeMap valuationItemChanges(bool value);

// The percentages of an asset type (StandRes, DepRate): a value outside 0 to 100 is refused
// once, and written when it comes again in a row; for the rate, a rate held while no
// depreciation method is chosen is set back to 0.
class PercentageValue {
public:
    explicit PercentageValue(const meta::FieldState &state);

    // Writes `value`, or refuses it (and writes nothing): answers false when refused.
    bool change(meta::FieldState &state, const meta::ValuePtr &value);
    // The field state told of a change: whether "DepRate" is to be written as 0 (on the next
    // turn of the event loop). Only for the rate.
    bool holdsRateWithoutMethod(const meta::FieldState &state);

    static inline const std::string rangeError = "Value must be between 0% and 100%";

private:
    meta::ValuePtr m_lastSeen;
    meta::ValuePtr m_listenerSeen;
};

// The description of the first item of the first list whose CodeID is `unit`; none when the
// answer has no list or the first list has no such item.
std::optional<std::string> unitDescription(const miravolt_api::GetCodeListsResult &lists, std::int32_t unit);
// The unit of measurement of the asset type `typeId` (AssetTypeService/GetAssetType, then
// KnowledgeBaseService/GetCodeLists); none when a call fails or the unit is not found.
QCoro::Task<std::optional<std::string>> loadValuationUnit(std::int32_t typeId);

// The disposal figures of an action completion, recalculated from the loaded figures when the
// focus leaves the measurement after disposal or the proceeds.
class DisposalValuation {
public:
    static inline const std::string prefix = "Command.CompletionOptions.DisposalProcess.";

    // The focus left the field holding `current`: true when it differs from the value last
    // handled, which it then becomes.
    bool focusLeft(const meta::ValuePtr &current);
    // What one calculation writes for the field `name` (either of the two typed fields); none
    // when nothing is to be written.
    static std::optional<meta::ChangeMap> calculate(const meta::Record &record, const std::string &name,
                                                    const meta::ValuePtr &fieldValue);

private:
    meta::ValuePtr m_lastHandled;
};

} // namespace custom_fields
