/*
 * Edits the criteria tree in place and keeps its last-item marks in step with the order of the
 * sub-items. Items are found by sameItem(), not by pointer, so id, field name and attribute path
 * decide which entry an operation hits. Moving an item means changing two links, the entry in the
 * group's subItems and the item's own parent, and then calling update() to repair the marks. The
 * group is updated before the leaf, because the walk down from the group sets the mark that the
 * leaf's own update() demands. removeFromParent() may also dissolve groups, so a parent read
 * before it can be outdated afterwards.
 */
#include "query/criterion_item_data.h"

#include <QUuid>

#include <algorithm>
#include <utility>

namespace query {

namespace {

std::string newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

const std::string *pathOf(const CriterionItemData &item)
{
    return item.viewField ? &item.viewField->objectattribute().path() : nullptr;
}

} // namespace

CriterionItemData::CriterionItemData() : id(newId()) {}

CriterionItemPtr CriterionItemData::create(std::optional<miravolt_api::Criterion> criterion, std::string join,
                                           Options options)
{
    // The constructor is private, which rules out std::make_shared; the shared_ptr is still needed
    // at once, since update() and others call shared_from_this().
    CriterionItemPtr item(new CriterionItemData());
    item->criterion = std::move(criterion);
    item->join = std::move(join);
    item->fieldName = std::move(options.fieldName);
    item->viewField = std::move(options.viewField);
    item->isGroup = options.isGroup;
    item->criterionController = std::move(options.criterionController);
    // Sets only the upward link. The new item does not appear in the parent's subItems until an
    // operation inserts it there.
    item->parent = options.parent;
    item->filter = std::move(options.filter);
    return item;
}

CriterionItemPtr CriterionItemData::init(std::optional<miravolt_api::Criterion> criterion,
                                         std::optional<miravolt_api::Filter> filter)
{
    CriterionItemPtr root = create(std::move(criterion), "And", {.isGroup = true, .filter = std::move(filter)});
    // The root has no parent whose update() could mark it, so it gets its mark here.
    root->isLastItem = true;
    return root;
}

CriterionItemPtr CriterionItemData::group()
{
    CriterionItemPtr group(new CriterionItemData());
    group->makeGroup();
    return group;
}

void CriterionItemData::makeGroup()
{
    isGroup = true;
    isLastItem = false;
    join = "And";
    fieldName.clear();
    viewField = miravolt_api::ViewField();
    viewField->mutable_objectattribute();
    criterion.reset();
    parent.reset();
    filter.reset();
}

bool CriterionItemData::sameItem(const CriterionItemData &other) const
{
    // The path is compared as well as the id: two items without a view field match, but one with
    // and one without never do, even if the path is empty.
    if (fieldName != other.fieldName || id != other.id)
        return false;
    const std::string *mine = pathOf(*this);
    const std::string *theirs = pathOf(other);
    return (!mine && !theirs) || (mine && theirs && *mine == *theirs);
}

int CriterionItemData::indexOf(const CriterionItemData &item) const
{
    for (std::size_t i = 0; i < subItems.size(); ++i) {
        if (subItems[i]->sameItem(item))
            return int(i);
    }
    return -1;
}

bool CriterionItemData::removeFirst(const CriterionItemData &item)
{
    const int index = indexOf(item);
    if (index < 0)
        return false;
    subItems.erase(subItems.begin() + index);
    return true;
}

int CriterionItemData::currentIndex() const
{
    const CriterionItemPtr p = parentItem();
    return p ? p->indexOf(*this) : -1;
}

CriterionItemPtr CriterionItemData::previousItem() const
{
    const CriterionItemPtr p = parentItem();
    if (!p)
        return nullptr;
    // Searches from the end, while indexOf() searches from the front, so the two differ for an
    // item that is briefly listed twice in the middle of a move.
    for (int c = int(p->subItems.size()) - 1; c >= 0; --c) {
        if (p->subItems[std::size_t(c)]->sameItem(*this))
            return c > 0 ? p->subItems[std::size_t(c - 1)] : nullptr;
    }
    return nullptr;
}

CriterionItemPtr CriterionItemData::getDataItem(const CriterionItemPtr &item)
{
    // A leaf comes back as it is, without being marked; only items reached through a group's
    // subItems get the mark. update() relies on this to detect a leaf that was not marked
    // beforehand.
    if (!item->isGroup)
        return item;
    if (item->subItems.empty())
        return nullptr;
    const CriterionItemPtr last = item->subItems.back();
    last->isLastItem = true;
    last->join = "And";
    return getDataItem(last);
}

// Handles a leaf that is not at the end of its group by just clearing its mark. Otherwise it
// follows the chain of last sub-items down to a leaf, requires the mark there and clears it on the
// sibling before. Called on a group it sets the marks itself; called on a last leaf it only
// checks, so a newly placed leaf needs its group updated first.
void CriterionItemData::update()
{
    const CriterionItemPtr p = parentItem();
    if (!isGroup && p && !p->subItems.back()->sameItem(*this)) {
        isLastItem = false;
        return;
    }
    if (p && p->subItems.empty()) {
        removeFromParent();
        return;
    }
    const CriterionItemPtr data = getDataItem(shared_from_this());
    if (!data)
        return;
    if (!data->isLastItem)
        throw CriterionTreeError(lastItemErrorText);
    if (const CriterionItemPtr previous = data->previousItem())
        previous->isLastItem = false;
}

void CriterionItemData::removeFromParent()
{
    const CriterionItemPtr p = parentItem();
    if (!p)
        return;
    p->removeFirst(*this);
    p->update();
    if (p->subItems.size() != 1)
        return;
    const CriterionItemPtr single = p->subItems.front();
    // Read before the group is taken out of its own parent, as the index is gone afterwards.
    const int index = p->currentIndex();
    // A lone subgroup would be a redundant level, so its children move up into this group: p[G[A,
    // B]] becomes p[A, B]. The local pointer keeps the subgroup alive while p's list is cleared.
    if (single->isGroup) {
        p->subItems.clear();
        for (const CriterionItemPtr &child : single->subItems) {
            p->subItems.push_back(child);
            child->parent = p;
        }
        return;
    }
    // A lone leaf takes its group's place one level up, so X[A, p[B]] becomes X[A, B]. The root
    // has no level above and keeps its single leaf.
    const CriterionItemPtr grand = p->parentItem();
    if (!grand)
        return;
    grand->removeFirst(*p);
    p->parent.reset();
    // The clamp covers an index of -1, which currentIndex() gives when the group is not listed in
    // its parent.
    grand->subItems.insert(grand->subItems.begin() + std::clamp(index, 0, int(grand->subItems.size())), single);
    single->parent = grand;
    grand->update();
    single->update();
    grand->update();
}

// Unlike removeFromParent(), this never dissolves the group, even when one sub-item remains. The
// marks are only renewed if the removed item was the last one, as otherwise the end of the group
// is unchanged.
void CriterionItemData::removeItem(const CriterionItemPtr &item)
{
    if (!removeFirst(*item))
        return;
    if (item->isLastItem) {
        item->parent.reset();
        item->isLastItem = false;
        update();
    }
}

void CriterionItemData::insertAbove(const CriterionItemPtr &item)
{
    CriterionItemPtr p;
    if (item->parentItem().get() == this) {
        // The item leaves this very group, which may dissolve and lose its parent link in the
        // process, so the parent is read and the item inserted before the removal. This item must
        // have a parent.
        p = parentItem();
        p->subItems.insert(p->subItems.begin() + currentIndex(), item);
        item->removeFromParent();
        item->parent = p;
    } else {
        item->removeFromParent();
        // Here the parent is read after the removal: if both items shared a group of two, it has
        // dissolved and this item now sits one level up.
        p = parentItem();
        p->subItems.insert(p->subItems.begin() + std::max(currentIndex(), 0), item);
        item->parent = p;
    }
    p->update();
    item->update();
}

void CriterionItemData::insertBottom(const CriterionItemPtr &item)
{
    if (item->parentItem().get() == this) {
        const CriterionItemPtr p = parentItem();
        p->subItems.insert(p->subItems.begin() + currentIndex() + 1, item);
        item->removeFromParent();
        item->parent = p;
        p->update();
        item->update();
        return;
    }
    item->removeFromParent();
    const CriterionItemPtr p = parentItem();
    p->subItems.insert(p->subItems.begin() + currentIndex() + 1, item);
    item->parent = p;
    p->update();
    isLastItem = false;
    update();
}

void CriterionItemData::moveAbove(const CriterionItemPtr &item)
{
    const CriterionItemPtr p = parentItem();
    if (!p || item->parentItem() != p || currentIndex() == item->currentIndex() + 1)
        return;
    // removeItem() keeps a group of two intact while one sibling is out. The index is taken after
    // the removal: in [A, B, C], moving A above C gives [B, C], then index 1 and [B, A, C].
    p->removeItem(item);
    p->subItems.insert(p->subItems.begin() + currentIndex(), item);
    item->parent = p;
    p->update();
    item->update();
    update();
}

void CriterionItemData::moveBottom(const CriterionItemPtr &item)
{
    const CriterionItemPtr p = parentItem();
    if (!p || item->parentItem() != p || item->currentIndex() == currentIndex() + 1)
        return;
    p->removeItem(item);
    p->subItems.insert(p->subItems.begin() + currentIndex() + 1, item);
    item->parent = p;
    // Something now follows this item, so it cannot be last, whatever it was before.
    isLastItem = false;
    p->update();
    item->update();
    update();
}

void CriterionItemData::addSubItem(const CriterionItemPtr &item)
{
    if (!isGroup || indexOf(*item) >= 0)
        return;
    subItems.push_back(item);
    if (subItems.size() >= 2) {
        const CriterionItemPtr before = subItems[subItems.size() - 2];
        before->isLastItem = false;
        before->update();
    }
    // Runs while the item's parent link still names the old group, so that group loses its entry;
    // only then is the link turned to this one.
    item->removeFromParent();
    item->parent = shared_from_this();
    update();
    item->update();
}

void CriterionItemData::mergeWith(const CriterionItemPtr &other)
{
    const CriterionItemPtr p = parentItem();
    if (!p)
        return;
    // Two siblings that already fill a group would only gain a second group around them.
    if (other->parentItem() == p && p->subItems.size() == 2)
        return;
    const CriterionItemPtr merged = group();
    p->subItems.insert(p->subItems.begin() + currentIndex(), merged);
    merged->parent = p;
    merged->subItems.push_back(shared_from_this());
    merged->subItems.push_back(other);
    p->removeFirst(*this);
    // The other item is still listed in its old group, from which this takes it out.
    other->removeFromParent();
    // Both links must name the new group before its update(), which finds the sibling to unmark
    // through the parent link.
    parent = merged;
    other->parent = merged;
    merged->update();
    // The parent is read again because removing the other item can dissolve p. With G[other,
    // p[this, Y]], p's children move up into G, and the new group along with them.
    if (const CriterionItemPtr above = merged->parentItem())
        above->update();
}

void CriterionItemData::ungroup()
{
    if (!isGroup || subItems.size() < 2)
        return;
    // A copy is walked because insertAbove() removes entries from subItems during the loop.
    const std::vector<CriterionItemPtr> items = subItems;
    for (const CriterionItemPtr &item : items) {
        // The last item stays behind: in G[A, B, C], A and B move above G, and then G dissolves
        // and C takes its place. That resets G's parent link, which the check here also catches,
        // as it does for a root.
        if (!item->isLastItem && parentItem())
            insertAbove(item);
    }
}

CriterionItemPtr CriterionItemData::copyWith(std::optional<miravolt_api::Criterion> newCriterion,
                                             std::shared_ptr<FieldCriterionHolder> controller,
                                             std::optional<miravolt_api::Filter> newFilter, std::string newId) const
{
    CriterionItemPtr copy = create(std::move(newCriterion), "And",
                                   {.fieldName = fieldName,
                                    .viewField = viewField,
                                    .criterionController = std::move(controller),
                                    .parent = parentItem(),
                                    .filter = std::move(newFilter)});
    // Replaces the id made by create(). Given this item's own id, the copy counts as the same item
    // in sameItem(), since field name and view field are carried over.
    copy->id = std::move(newId);
    return copy;
}

} // namespace query
