#pragma once

// The overall condition of an asset, derived from the condition attributes of its attribute
// set: each condition attribute is a user field holding a code of its own list, whose weight
// gives the attribute's points, and carries a weight of its own. A weighted average divides
// the weighted points by the total weight; a condition distribution, whose points must add
// up to 100, scales the weighted points to the system setting "MaxCode". The score is shown
// as the nearest code of the list "Condition" (by weight), or as its number. Nothing here
// writes the record.

#include "meta/records/record.h"
#include "record/attribute_set.h"
#include "record/code_field_service.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace custom_fields {

// The shortest text that reads back as `value`: ".0" after a whole number, "NaN",
// "Infinity" and "-Infinity" as such ("3.0", "3.5", "0.30000000000000004").
QString shortestNumberText(double value);

class OverallConditionCalculation {
public:
    // One condition attribute of the calculation, made afresh from its field and the record.
    struct Attribute {
        miravolt_api::AttributeSet_WeightedValue weightedValue;
        // The record's code of the field; 0 when it has none.
        std::int64_t code = 0;
        // The code's item, once the code lists are read; none for an unset code or a code no
        // list read holds.
        std::optional<miravolt_api::CodeListItem> item;
        bool loaded = false;
        std::optional<std::string> error;
        double point = 0;
        double weight = 0;

        bool valid() const { return !error; }
        // "Attr(<code>, L" when loaded, then "V)" when valid or ", err: <error>)".
        std::string toString() const;
    };

    // `codes` is the form's code field service (a handle on its shared lists).
    OverallConditionCalculation(record::AttributeSetModel attributeSet, meta::Record record,
                                record::CodeFieldService codes);

    // Reads what the calculation needs: each condition attribute's list (duplicates kept),
    // then "Condition", then "PercentCondition" for a distribution, and "MaxCode". Without
    // `force` a list the service holds and a known "MaxCode" cost no call; with `force`
    // everything is read afresh and the kept condition list is dropped.
    QCoro::Task<void> load(bool force);

    // The lists `load` reads, in its order.
    std::vector<record::CodeListId> listsToRead() const;

    const std::vector<miravolt_api::AttributeSetField> &conditionFields() const { return m_conditionFields; }
    std::vector<Attribute> attributes() const;
    miravolt_api::ConditionType conditionType() const;

    // The text of the first attribute that is loaded and not valid.
    std::optional<std::string> attributeError() const;
    // Every attribute is loaded and "MaxCode" has a value.
    bool loaded() const;
    std::optional<double> maxCode() const;
    std::optional<double> pointScore() const;
    std::optional<std::string> warning() const;
    // The item of the list "Condition" nearest to the score, by weight (a tie goes to the
    // higher item); none outside the list's weights.
    std::optional<miravolt_api::CodeListItem> codeListItem() const;
    // The nearest item's description, else the score's number text.
    std::optional<std::string> codeFieldName() const;

    // "OverallConditionCalculation((<attributes>, MaxCode(<n>), Type(<type>)) => (<score>, <name>))".
    std::string toString() const;

private:
    struct Totals {
        std::vector<Attribute> usable;
        std::int64_t points = 0;
        double maxWeight = 0;
        double weight = 0;
        double score = 0;
    };
    Totals totals() const;
    const std::vector<miravolt_api::CodeListItem> *conditionList() const;

    record::AttributeSetModel m_attributeSet;
    meta::Record m_record;
    record::CodeFieldService m_codes;
    std::map<std::int32_t, miravolt_api::CodeListItem> m_items;
    std::vector<miravolt_api::AttributeSetField> m_conditionFields;
    mutable std::optional<std::optional<std::vector<miravolt_api::CodeListItem>>> m_conditionList;
};

} // namespace custom_fields
