#pragma once

// The filter builder's criteria as a tree: a leaf is one condition on one view field, a
// group a parenthesised part, the root the whole criteria list of the filter. Items are
// shared and linked both ways (parent and ordered sub-items); the operations change the tree
// in place and tell nobody (the view editor controller does). A removed item may keep a
// stale parent link; it is no longer reachable from the root.

#include "query/field_criterion_holder.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace query {

class CriterionItemData;
using CriterionItemPtr = std::shared_ptr<CriterionItemData>;

// The error of a tree whose chain of last items does not end in an item marked last.
class CriterionTreeError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

struct CriterionItemOptions {
    std::string fieldName;
    std::optional<miravolt_api::ViewField> viewField;
    bool isGroup = false;
    std::shared_ptr<FieldCriterionHolder> criterionController;
    CriterionItemPtr parent;
    std::optional<miravolt_api::Filter> filter;
};

class CriterionItemData : public std::enable_shared_from_this<CriterionItemData> {
public:
    using Options = CriterionItemOptions;

    // A leaf or group with a new id; not last, not closed, no sub-items.
    static CriterionItemPtr create(std::optional<miravolt_api::Criterion> criterion, std::string join,
                                   Options options = {});
    // A root: a group marked last, joined "And", with the criterion and the filter.
    static CriterionItemPtr init(std::optional<miravolt_api::Criterion> criterion,
                                 std::optional<miravolt_api::Filter> filter);
    // An empty group: joined "And", with an empty view field, no criterion, parent or filter.
    static CriterionItemPtr group();

    std::string fieldName;
    std::string id;
    std::optional<miravolt_api::ViewField> viewField;
    bool isGroup = false;
    bool isLastItem = false;
    std::shared_ptr<FieldCriterionHolder> criterionController;
    std::weak_ptr<CriterionItemData> parent;
    std::string join = "And";
    std::optional<miravolt_api::Criterion> criterion;
    std::optional<miravolt_api::Filter> filter;
    bool isClosed = false;
    std::vector<CriterionItemPtr> subItems;

    // Equal field name, id and path of the view field's attribute (none without view field).
    bool sameItem(const CriterionItemData &other) const;

    bool isRoot() const { return parent.expired(); }
    CriterionItemPtr parentItem() const { return parent.lock(); }
    // The position in the parent's sub-items; -1 without parent.
    int currentIndex() const;
    // The sibling directly before this item; none for the first one or without parent.
    CriterionItemPtr previousItem() const;
    // The leaf ending the chain of last sub-items below `item`, marking each of them last and
    // joined "And"; none for an empty group.
    static CriterionItemPtr getDataItem(const CriterionItemPtr &item);
    // Re-establishes the last-item marks and joins around this item. Throws
    // CriterionTreeError when the chain's leaf is not marked last.
    void update();
    // Takes this item out of its group; a group left with one sub-item is dissolved.
    void removeFromParent();
    void removeItem(const CriterionItemPtr &item);
    // Moves `item`, from anywhere in the tree, directly above / below this item.
    void insertAbove(const CriterionItemPtr &item);
    void insertBottom(const CriterionItemPtr &item);
    // The same for a sibling of this item.
    void moveAbove(const CriterionItemPtr &item);
    void moveBottom(const CriterionItemPtr &item);
    void addSubItem(const CriterionItemPtr &item);
    // Puts this item and `other` into a new group at this item's place.
    void mergeWith(const CriterionItemPtr &other);
    // Turns this item into an empty group.
    void makeGroup();
    // Dissolves this group into its parent.
    void ungroup();
    // A leaf copy with another criterion, condition, filter and id, and no sub-items of its own.
    CriterionItemPtr copyWith(std::optional<miravolt_api::Criterion> criterion,
                              std::shared_ptr<FieldCriterionHolder> criterionController,
                              std::optional<miravolt_api::Filter> filter, std::string id) const;

private:
    CriterionItemData();
    int indexOf(const CriterionItemData &item) const;
    bool removeFirst(const CriterionItemData &item);
};

inline const char *const lastItemErrorText = "Unexpected error: last item 'IsLastItem' value should be true.";

} // namespace query
