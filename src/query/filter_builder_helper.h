#pragma once

// The conversions between the filter builder's criterion tree and the server's flat, ordered
// criterion list, in which nesting is written as "(" and ")" on the criteria that open and
// close each group and the join word links each criterion to the next.

#include "query/criterion_item_data.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <string>
#include <vector>

namespace query {

class FilterBuilderHelper {
public:
    // Before sending: the last item of every group takes the join of the nearest enclosing
    // group that is not itself the last of its group (the group the list's join word then
    // links to the next criterion); the root's own items keep theirs.
    static void setLastItemJoinFromFirstGroup(const CriterionItemPtr &root);
    // Fills the criteria of the subtree from their items (join, filter id, values, view
    // field, operator); answers a copy of the subtree.
    static CriterionItemPtr initializeCriterionItemData(const CriterionItemPtr &item);
    // The criteria of the tree in order, with their quotes, their order from 0 and no join
    // on the last one.
    static std::vector<miravolt_api::Criterion> convertHierarchyToCriterionList(const CriterionItemPtr &root);
    // The three steps in the order the senders run them.
    static std::vector<miravolt_api::Criterion> criteriaToSend(const CriterionItemPtr &root);

    // The value of a condition as it is sent: the entry of a range's two-entry list (an
    // empty value when the list is shorter), else its value or end value.
    static miravolt_api::AnyValue extractValuesFromModelState(const FieldCriterionModelState &state,
                                                              bool isEndValue = false);

    // The tree of a stored list: sorted by Order_, ties by CriterionID.
    static CriterionItemPtr convertCriterionListToHierarchy(std::vector<miravolt_api::Criterion> criteria,
                                                            const miravolt_api::Filter &filter);
    // After a load: marks each group's last item and gives every group the join of its last
    // item; a condition keeps the join stored on its criterion.
    static void updateIsLastItemFlag(const CriterionItemPtr &item);
    // A stored value as a condition value (a Hierarchy field's number as an object key, a
    // Code field's 64-bit number as a code).
    static miravolt_api::AnyValue getActualValue(const miravolt_api::Criterion &criterion, bool isEndValue = false);
    // Only the quote characters of both quote fields.
    static void trimQuote(miravolt_api::Criterion &criterion);
    static std::optional<std::string> trimQuoteString(const std::string &text, const std::string &quote);

    // The text a condition's value shows on the canvas; a range as "<start> And <end>".
    static std::string getDisplayValue(const FieldCriterionModelState &state);
    // "dd-MM-yyyy" in local time of the first date or date-time held, else a date choice's
    // name, else "".
    static std::string formatDate(const miravolt_api::AnyValue &value);
};

} // namespace query
