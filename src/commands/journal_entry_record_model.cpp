/*
 * Describes the fields of a journal entry's form and makes two of them depend on a tick box in the
 * same record. The constructor passes the list from `attributes` to the base model, and
 * `impairmentAdjustment` travels inside that list as the read-only rule.
 */
#include "commands/journal_entry_record_model.h"

#include "meta/metadata/form_attribute.h"
#include "meta/records/record.h"

#include <variant>

namespace commands {

// `attributes()` has to stay static: it is called while the base class is still being constructed.
JournalEntryRecordModel::JournalEntryRecordModel(meta::RecordKey key, meta::MessagePtr command)
    : InlineCommandRecordModel(std::move(key), std::move(command), attributes(), " ")
{
}

bool JournalEntryRecordModel::impairmentAdjustment(const meta::Record *record)
{
    // Without a record the two dependent fields count as editable.
    if (!record)
        return false;
    const meta::LooseValue value = (*record)["ImpairmentAdjustment"];
    const auto *flag = std::get_if<bool>(&value);
    return flag && *flag;
}

JournalEntryRecordModel::Attributes JournalEntryRecordModel::attributes()
{
    using meta::FormAttribute;
    // `calculateReadOnly` receives the function itself, not its result, so the rule can be asked
    // again with the current record. "AccumDepreciation" carries no such rule.
    return {
        FormAttribute::makeInline("Value", miravolt_api::ValueType_Decimal, "Value",
                                  {.calculateReadOnly = impairmentAdjustment, .dataType = "Currency"}),
        FormAttribute::makeInline("AccumDepreciation", miravolt_api::ValueType_Decimal, "Accumulated Depreciation",
                                  {.dataType = "Currency"}),
        FormAttribute::makeInline("AccumCapitalWorks", miravolt_api::ValueType_Decimal, "Accumulated Capital Works",
                                  {.calculateReadOnly = impairmentAdjustment, .dataType = "Currency"}),
        FormAttribute::makeInline("LastTranDate", miravolt_api::ValueType_Date, "Transaction Date"),
        FormAttribute::makeInline("ImpairmentAdjustment", miravolt_api::ValueType_Boolean, "Impairment Adjustment"),
        FormAttribute::makeInline("Comments", miravolt_api::ValueType_String, "Comments"),
    };
}

} // namespace commands
