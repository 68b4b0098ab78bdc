#pragma once

// Criterion trees written as text, for the filter builder's tests.

#include "query/criterion_item_data.h"

#include <map>
#include <string>

namespace query_testing {

using query::CriterionItemData;
using query::CriterionItemPtr;

// A tree read from a text such as "A and (B or C) or D": one leaf per capital letter (its
// field name and view field path), the join after each item from the word that follows it.
struct Tree {
    CriterionItemPtr root = CriterionItemData::init(miravolt_api::Criterion(), std::nullopt);
    std::map<char, CriterionItemPtr> leaves;

    explicit Tree(const std::string &text)
    {
        std::size_t at = 0;
        readGroup(text, at, root);
        root->isLastItem = true;
    }
    CriterionItemPtr operator[](char name) const { return leaves.at(name); }

private:
    static void skipBlanks(const std::string &text, std::size_t &at)
    {
        while (at < text.size() && text[at] == ' ')
            ++at;
    }
    void readGroup(const std::string &text, std::size_t &at, const CriterionItemPtr &group)
    {
        while (true) {
            skipBlanks(text, at);
            if (at >= text.size() || text[at] == ')')
                break;
            CriterionItemPtr item;
            if (text[at] == '(') {
                ++at;
                item = CriterionItemData::group();
                item->parent = group;
                readGroup(text, at, item);
                ++at; // ')'
            } else {
                miravolt_api::ViewField field;
                field.mutable_objectattribute()->set_path(std::string(1, text[at]));
                item = CriterionItemData::create(miravolt_api::Criterion(), "And",
                                                 {.fieldName = std::string(1, text[at]), .viewField = field, .parent = group});
                leaves[text[at]] = item;
                ++at;
            }
            group->subItems.push_back(item);
            skipBlanks(text, at);
            if (text.compare(at, 3, "and") == 0) {
                item->join = "And";
                at += 3;
            } else if (text.compare(at, 2, "or") == 0) {
                item->join = "Or";
                at += 2;
            }
        }
        for (std::size_t i = 0; i < group->subItems.size(); ++i)
            group->subItems[i]->isLastItem = i + 1 == group->subItems.size();
    }
};

// "A and (B or C) or D": the join of every item but the last of its group.
inline std::string text(const CriterionItemPtr &group)
{
    std::string out;
    for (std::size_t i = 0; i < group->subItems.size(); ++i) {
        const CriterionItemPtr &item = group->subItems[i];
        out += item->isGroup ? "(" + text(item) + ")" : item->fieldName;
        if (i + 1 < group->subItems.size())
            out += item->join == "Or" ? " or " : " and ";
    }
    return out;
}

// "A, (B, C), D": the shape alone.
inline std::string shape(const CriterionItemPtr &group)
{
    std::string out;
    for (std::size_t i = 0; i < group->subItems.size(); ++i) {
        const CriterionItemPtr &item = group->subItems[i];
        out += (i > 0 ? ", " : "") + (item->isGroup ? "(" + shape(item) + ")" : item->fieldName);
    }
    return out;
}

} // namespace query_testing
