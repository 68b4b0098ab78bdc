/*
 * Feeds small hand-built code lists to the editor, picker and deletion rules and compares the
 * results with expected values, without opening a widget. The move cases go through two helpers:
 * one builds a list from bare Ordr numbers, the other turns the changed list back into one string,
 * so position and numbering are checked together. Rules that edit do so in the object handed to
 * them, so each table case starts from a new one.
 */
#include "explorers/code_editor_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace explorers {
namespace {

using Move = CodeEditorRules::Move;
using miravolt_api::CodeList;
using miravolt_api::CodeListItem;

// Codes named "a", "b", … with the given Ordr values.
Codes codesWith(const std::vector<int> &orders)
{
    Codes codes;
    char name = 'a';
    for (int order : orders) {
        CodeListItem *code = codes.Add();
        // The letter records where a code started, so it still identifies the code after a move.
        // Letters run on from 'a', so a table row should stay within 26 codes.
        code->set_description(std::string(1, name++));
        code->set_ordr(order);
    }
    return codes;
}

// Joins description and Ordr in list order, each pair followed by a blank: orders {0, 1} give "a0
// b1 ". The expected texts therefore end in a blank too.
std::string shape(const Codes &codes)
{
    std::string out;
    for (const CodeListItem &code : codes)
        out += code.description() + std::to_string(code.ordr()) + " ";
    return out;
}

// Moving changes both the place and the numbers. In the bottom case b goes last and takes 3, while
// c and d drop from 2 and 3 to 1 and 2. A step up or down also raises the codes behind the pair by
// one, so in the first up case d goes from 3 to 4. Numbers may repeat afterwards, as in b7 d7.
TEST(CodeEditorRulesTest, MovesRenumberOrdrAndReportTheNewPosition)
{
    struct Case {
        const char *name;
        std::vector<int> orders;
        int index;
        Move move;
        // Index after the move; none when nothing moved, and then the list must be unchanged too.
        std::optional<int> at;
        std::string after;
    };
    const std::vector<Case> cases{
        {"top", {0, 1, 2, 3}, 2, Move::toTop, 0, "c0 a1 b2 d3 "},
        {"up, m lower", {0, 1, 2, 3}, 2, Move::up, 1, "a0 c1 b3 d4 "},
        {"up, m not lower", {0, 5, 5, 6}, 2, Move::up, 1, "a0 c5 b7 d7 "},
        {"down, m lower", {0, 2, 1, 3}, 1, Move::down, 2, "a0 c2 b2 d4 "},
        {"down, m not lower", {0, 1, 2, 3}, 1, Move::down, 2, "a0 c1 b3 d4 "},
        {"bottom", {0, 1, 2, 3}, 1, Move::toBottom, 3, "a0 c1 d2 b3 "},
        {"top of the first", {0, 1}, 0, Move::toTop, std::nullopt, "a0 b1 "},
        {"up of the first", {0, 1}, 0, Move::up, std::nullopt, "a0 b1 "},
        {"down of the last", {0, 1}, 1, Move::down, std::nullopt, "a0 b1 "},
        {"bottom of the last", {0, 1}, 1, Move::toBottom, std::nullopt, "a0 b1 "},
        {"outside the list", {0, 1}, 2, Move::up, std::nullopt, "a0 b1 "},
    };
    for (const Case &c : cases) {
        Codes codes = codesWith(c.orders);
        EXPECT_EQ(CodeEditorRules::move(codes, c.index, c.move), c.at) << c.name;
        EXPECT_EQ(shape(codes), c.after) << c.name;
    }
}

// The arguments are the edit right, the selected index and the number of codes. With three codes
// index 0 cannot go up and index 2 cannot go down.
TEST(CodeEditorRulesTest, MoveFlagsFollowThePositionAndTheEditRight)
{
    EXPECT_FALSE(CodeEditorRules::canMoveUp(true, 0, 3));
    EXPECT_TRUE(CodeEditorRules::canMoveUp(true, 2, 3));
    EXPECT_TRUE(CodeEditorRules::canMoveDown(true, 0, 3));
    EXPECT_FALSE(CodeEditorRules::canMoveDown(true, 2, 3));
    // Nothing selected (the selected code was deleted), or no edit right.
    EXPECT_FALSE(CodeEditorRules::canMoveUp(true, std::nullopt, 3));
    EXPECT_FALSE(CodeEditorRules::canMoveDown(true, std::nullopt, 3));
    EXPECT_FALSE(CodeEditorRules::canMoveUp(false, 1, 3));
    EXPECT_FALSE(CodeEditorRules::canMoveDown(false, 1, 3));
}

// On a condition list a typed 150 with a maximum of 100 is stored as 100 and shown reformatted as
// "100.0". A number that is not capped keeps its text as typed, so "100" stays "100" and "007"
// stays "007" with weight 7.
TEST(CodeEditorRulesTest, PointsAreCappedByMaxCodeOnlyOnConditionLists)
{
    struct Case {
        miravolt_api::CodeListType type;
        std::optional<double> maxCode;
        QString typed;
        std::optional<double> weight; // none: unset
        QString shown;
    };
    const std::vector<Case> cases{
        {miravolt_api::CodeListType_Condition, 100, "150", 100, "100.0"},
        {miravolt_api::CodeListType_Condition, 100, "40.5", 40.5, "40.5"},
        {miravolt_api::CodeListType_Condition, std::nullopt, "150", 150, "150"},
        {miravolt_api::CodeListType_Condition, 100, "100", 100, "100"},
        {miravolt_api::CodeListType_Element, 100, "150", 150, "150"},
        {miravolt_api::CodeListType_User, 100, "007", 7, "007"},
        // Not a number: the weight stays as it was, the text as typed.
        {miravolt_api::CodeListType_Condition, 100, "", std::nullopt, ""},
        {miravolt_api::CodeListType_Condition, 100, "1.2.3", std::nullopt, "1.2.3"},
        {miravolt_api::CodeListType_Element, 100, "12a", std::nullopt, "12a"},
    };
    for (const Case &c : cases) {
        // Starts without a weight, so the unset cases show that unreadable text writes nothing.
        CodeListItem code;
        EXPECT_EQ(CodeEditorRules::applyPoints(code, c.typed, c.type, c.maxCode), c.shown) << c.typed.toStdString();
        EXPECT_EQ(code.has_weight(), c.weight.has_value()) << c.typed.toStdString();
        if (c.weight) {
            EXPECT_DOUBLE_EQ(code.weight().value(), *c.weight);
        }
    }
    EXPECT_EQ(CodeEditorRules::pointsText(CodeListItem()), "0.0");
}

TEST(CodeEditorRulesTest, NewCodeIsRefusedWhileATextIsEmpty)
{
    CodeList list;
    EXPECT_TRUE(CodeEditorRules::addCode(list));
    ASSERT_EQ(list.items_size(), 1);
    EXPECT_EQ(list.items(0).SerializeAsString(), CodeListItem().SerializeAsString());
    // The code added just before still has no description, so a second one is refused and the list
    // keeps its size.
    EXPECT_FALSE(CodeEditorRules::addCode(list));
    EXPECT_EQ(list.items_size(), 1);
    list.mutable_items(0)->set_description("Good");
    EXPECT_TRUE(CodeEditorRules::addCode(list));
    EXPECT_EQ(list.items_size(), 2);
}

// For the new list the type argument decides, not the type stored in the list: fresh says System,
// yet the record is sent as Condition and named after it.
TEST(CodeEditorRulesTest, SaveChangeSetOfNewAndExistingLists)
{
    CodeList fresh;
    fresh.set_type(miravolt_api::CodeListType_System);
    fresh.add_items()->set_description("One");
    const miravolt_api::UpdateCodeListRecordChangeSet create =
        CodeEditorRules::changeSet(fresh, "New caption", miravolt_api::CodeListType_Condition, true);
    EXPECT_EQ(create.codelistid(), 0);
    // The names are compared in order. The list name travels in the record although it is not
    // among them.
    EXPECT_EQ(std::vector<std::string>(create.changes().begin(), create.changes().end()),
              (std::vector<std::string>{"Description", "Items", "Type"}));
    EXPECT_EQ(create.updated().type(), miravolt_api::CodeListType_Condition);
    EXPECT_EQ(create.updated().description(), "New caption");
    EXPECT_EQ(create.updated().codelistname().value(), "ConditionList");
    ASSERT_EQ(create.updated().items_size(), 1);

    CodeList kept = fresh;
    kept.set_codelistid(7);
    const miravolt_api::UpdateCodeListRecordChangeSet update =
        CodeEditorRules::changeSet(kept, "Kept", miravolt_api::CodeListType_User, false);
    EXPECT_EQ(update.codelistid(), 7);
    EXPECT_EQ(update.changes_size(), 2);
    // The copy still holds System and the call passes User, yet with id 7 and a last argument of
    // false neither reaches the record.
    EXPECT_FALSE(update.updated().has_type());
    EXPECT_FALSE(update.updated().has_codelistname());
    EXPECT_EQ(CodeEditorRules::codeListName(miravolt_api::CodeListType_User), "UserList");
}

TEST(CodeEditorRulesTest, PickerKindsAutoPickAndAddButton)
{
    std::vector<QString> captions;
    for (const CodeListKind &kind : CodeListPickerRules::kinds())
        captions.push_back(kind.caption);
    EXPECT_EQ(captions, (std::vector<QString>{"Condition List", "Element List", "User List", "System List"}));

    std::vector<CodeList> all(3);
    all[0].set_codelistid(4);
    all[0].set_type(miravolt_api::CodeListType_Defect);
    all[1].set_codelistid(5);
    all[1].set_type(miravolt_api::CodeListType_System);
    all[2].set_codelistid(6);
    all[2].set_type(miravolt_api::CodeListType_System);
    // Two lists are of the System kind; the first in list order, id 5, is taken before id 6.
    const auto picked = CodeListPickerRules::autoPick(miravolt_api::CodeListType_Unknown, all, miravolt_api::CodeListType_System);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->codelistid(), 5);
    // No pick when the first argument is already System, nor, below, when no list has the wanted
    // kind.
    EXPECT_FALSE(CodeListPickerRules::autoPick(miravolt_api::CodeListType_System, all, miravolt_api::CodeListType_System));
    EXPECT_FALSE(CodeListPickerRules::autoPick(miravolt_api::CodeListType_Unknown, all, miravolt_api::CodeListType_User));
    EXPECT_EQ(CodeListPickerRules::listsOfKind(all, miravolt_api::CodeListType_System).size(), 2u);
    EXPECT_FALSE(CodeListPickerRules::canAddList(miravolt_api::CodeListType_System));
    EXPECT_TRUE(CodeListPickerRules::canAddList(miravolt_api::CodeListType_Element));
}

// A confirmation needs both a true first argument and the ticked option; either alone counts as
// no.
TEST(CodeEditorRulesTest, DeleteConfirmationTextsAndAnswer)
{
    EXPECT_TRUE(CodeEditorRules::deleteText(miravolt_api::CodeListType_Condition).startsWith("When a Condition Code is deleted"));
    EXPECT_EQ(CodeEditorRules::deleteOption(miravolt_api::CodeListType_User), "Continue and remove references to the code");
    EXPECT_TRUE(CodeEditorRules::deleteConfirmed(true, ConfirmationChoice::continueAndRemoveReference));
    EXPECT_FALSE(CodeEditorRules::deleteConfirmed(true, ConfirmationChoice::notSelected));
    EXPECT_FALSE(CodeEditorRules::deleteConfirmed(false, ConfirmationChoice::continueAndRemoveReference));
}

} // namespace
} // namespace explorers
