// The user-field grid's rules over attribute-set messages: sections and rows, the column sets,
// the shared order numbers, the writers that empty entries, the readers and the choices.
#include "explorers/user_field_rules.h"

#include "record/attribute_set_sections.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace miravolt_api;
using namespace explorers::user_fields;

// A parse failure is reported together with the text but does not stop the test, since EXPECT is
// used and not ASSERT. The caller goes on with whatever was parsed, so later mismatches may merely
// follow from the first one.
AttributeSet setOf(const std::string &text)
{
    AttributeSet set;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &set)) << text;
    return set;
}

// FieldName → Order ("-" for a field whose order is unset), in list order.
std::string ordersOf(const AttributeSet &set)
{
    // Each entry ends with a space, the last one included, so expected strings must end with one
    // too. An order of -1 prints as "UserText1=-1" and an unset order as "UserText1=-"; the tests
    // rely on that difference.
    std::string text;
    for (const AttributeSetField &field : set.fields())
        text += field.fieldname() + "=" + (field.has_order() ? std::to_string(field.order()) : "-") + " ";
    return text;
}

// Every entry gets the caption "c", so the writers meet a filled entry and not a bare one. Names
// go into the text unescaped and must not contain quotes. The trailing space lets callers append
// further entries.
std::string orderedFields(const std::vector<std::pair<std::string, int>> &fields)
{
    std::string text;
    for (const auto &[name, order] : fields)
        text += "Fields { FieldName: \"" + name + "\" Caption: \"c\" Order: " + std::to_string(order) + " } ";
    return text;
}

TEST(UserFieldSections, AssetsHaveNineSectionsOtherTypesTheSixUserOnes)
{
    const auto asset = record::getSections(ObjectType_Asset);
    ASSERT_EQ(asset.size(), 9u);
    EXPECT_EQ(asset[0], (record::Section{"Condition Attributes", "Attribute", "Condition Attribute"}));
    EXPECT_EQ(asset[3].title, "User Text Fields");
    EXPECT_EQ(asset[8], (record::Section{"Other Fields", "UserOther", "User Other"}));
    const auto inspection = record::getSections(ObjectType_AssetInspection);
    ASSERT_EQ(inspection.size(), 6u);
    // The six inspection sections must equal asset sections 3 to 8 in the same order. Both size
    // assertions have to come first, because this comparison reads six elements from index 3 and
    // would run past the end of a shorter list.
    EXPECT_TRUE(std::equal(inspection.begin(), inspection.end(), asset.begin() + 3));

    const std::map<std::string, int> rows{{"Condition Attributes", 10}, {"Dimension Attributes", 8},
        {"Environment Attributes", 8}, {"User Text Fields", 30}, {"User List Fields", 30}};
    for (const auto &[title, count] : rows)
        EXPECT_EQ(rowCountFor(title), count) << title;
    // Rows count from 0 while names and captions count from 1: row 0 gives UserText1, and row 9,
    // the last of the ten condition rows, gives Attribute10.
    EXPECT_EQ(fieldNameAt("UserText", 0), "UserText1");
    EXPECT_EQ(rowCaptionAt("User Text", 0), QStringLiteral("User Text 1"));
    EXPECT_EQ(fieldNameAt("Attribute", 9), "Attribute10");
}

TEST(UserFieldColumns, ColumnSetByTypeSectionAndConditionType)
{
    struct Case {
        ObjectType type;
        std::string section;
        ConditionType condition;
        QStringList captions;
    };
    // Required is expected for inspections but not for assets or asset types. A list section has
    // List where a text section has Label, and ConditionDistribution takes away Condition List
    // while Weight stays.
    const std::vector<Case> cases{
        {ObjectType_AssetInspection, "User Text Fields", ConditionType_WeightedAverage,
            {"Order", "Required", "Field", "Label", "Hint Text"}},
        {ObjectType_AssetInspection, "User List Fields", ConditionType_WeightedAverage,
            {"Order", "Required", "Field", "List", "Hint Text"}},
        {ObjectType_Asset, "Condition Attributes", ConditionType_WeightedAverage,
            {"Field", "Label", "Condition List", "Weight"}},
        {ObjectType_Asset, "Condition Attributes", ConditionType_ConditionDistribution, {"Field", "Label", "Weight"}},
        {ObjectType_Asset, "Dimension Attributes", ConditionType_WeightedAverage,
            {"Field", "Dimension", "Unit of Measure"}},
        {ObjectType_Asset, "Environment Attributes", ConditionType_WeightedAverage, {"Field", "Label"}},
        {ObjectType_Asset, "User Number Fields", ConditionType_WeightedAverage,
            {"Order", "Field", "Label", "Hint Text"}},
        {ObjectType_AssetType, "User List Fields", ConditionType_WeightedAverage, {"Order", "Field", "List", "Hint Text"}},
    };
    for (const Case &c : cases) {
        QStringList captions;
        for (const UserFieldColumnSpec &column : columnSet(c.type, c.section, c.condition))
            captions << column.caption;
        // Whole lists are compared, so a column in the wrong position fails just as a missing one
        // does.
        EXPECT_EQ(captions, c.captions) << c.section << " " << c.type << " " << c.condition;
    }
    EXPECT_EQ(columnSetWidth(columnSet(ObjectType_Asset, "User Text Fields", ConditionType_WeightedAverage)), 1275);
    // The three heights fit 50 per row plus 50 more: 30 rows give 31 * 50 = 1550, 10 rows give 550
    // and 8 rows give 450.
    EXPECT_EQ(tableHeight(30), 1550);
    EXPECT_EQ(tableHeight(10), 550);
    EXPECT_EQ(tableHeight(8), 450);
}

// One row per operation of the order input: the set before, the call, the orders after and
// whether the copy is written.
TEST(UserFieldOrders, OrderOperations)
{
    // Orders are stored from 0 but typed from 1, so typing 3 is a call with 2 and typing 0 is a
    // call with -1. These five entries fill orders 0 to 4 without a gap.
    const std::string five = orderedFields({{"UserText1", 0}, {"UserText2", 1}, {"UserText3", 2}, {"UserText4", 3},
                                            {"UserText5", 4}});
    // The explicit -1 marks a field that has no place in the sequence yet; it is not the same as
    // an order that is unset.
    const std::string fresh = "Fields { FieldName: \"UserText6\" Caption: \"new\" Order: -1 } ";
    struct Case {
        const char *what;
        std::string set;
        std::function<bool(AttributeSet &)> call;
        std::string orders;
        bool written;
    };
    // Placing a new field at 2 pushes the entries at 2, 3 and 4 to 3, 4 and 5. A value past the
    // end stays as typed for a new field (8), but becomes the last place, 4, for a field already
    // ordered, and the entries behind it move down. Typing 0 sets -1 and raises the entries that
    // stood before the field: 0, 1, 2 become 1, 2, 3, while 4 stays. The up arrow on a new field
    // needs another entry at 1; it then takes order 0 and raises the rest, Attribute1 included.
    const std::vector<Case> cases{
        {"typing 3 on a new field", five + fresh, [](AttributeSet &s) { return changeOrderOnEdit(s, "UserText6", 2); },
            "UserText1=0 UserText2=1 UserText3=3 UserText4=4 UserText5=5 UserText6=2 ", true},
        {"typing beyond the count on a new field", five + fresh,
            [](AttributeSet &s) { return changeOrderOnEdit(s, "UserText6", 8); },
            "UserText1=0 UserText2=1 UserText3=2 UserText4=3 UserText5=4 UserText6=8 ", true},
        {"typing beyond the count on an ordered field", five,
            [](AttributeSet &s) { return changeOrderOnEdit(s, "UserText2", 8); },
            "UserText1=0 UserText2=4 UserText3=1 UserText4=2 UserText5=3 ", true},
        {"typing 0 on Order 3", five, [](AttributeSet &s) { return changeOrderOnEdit(s, "UserText4", -1); },
            "UserText1=1 UserText2=2 UserText3=3 UserText4=-1 UserText5=4 ", true},
        {"moving to the front", five, [](AttributeSet &s) { return changeOrderOnEdit(s, "UserText5", 0); },
            "UserText1=1 UserText2=2 UserText3=3 UserText4=4 UserText5=0 ", true},
        {"emptying the order closes the gap", five,
            [](AttributeSet &s) { return decrementOrderValue(s, "UserText2", true); },
            "UserText1=0 UserText2=-1 UserText3=1 UserText4=2 UserText5=3 ", true},
        {"up arrow swaps with the next", five, [](AttributeSet &s) { return incrementOderValue(s, "UserText2"); },
            "UserText1=0 UserText2=2 UserText3=1 UserText4=3 UserText5=4 ", true},
        {"up arrow on the last goes beyond", five, [](AttributeSet &s) { return incrementOderValue(s, "UserText5"); },
            "UserText1=0 UserText2=1 UserText3=2 UserText4=3 UserText5=5 ", true},
        {"up arrow beyond is clamped, then one more",
            orderedFields({{"UserText1", 0}, {"UserText2", 5}}),
            [](AttributeSet &s) { return incrementOderValue(s, "UserText2"); }, "UserText1=0 UserText2=6 ", true},
        {"up arrow on a new field without a field at 1", orderedFields({{"UserText1", 0}}) + fresh,
            [](AttributeSet &s) { return incrementOderValue(s, "UserText6"); }, "UserText1=0 UserText6=-1 ", false},
        {"up arrow on a new field moves every ordered entry",
            orderedFields({{"Attribute1", 3}, {"UserText1", 0}, {"UserText2", 1}}) + fresh,
            [](AttributeSet &s) { return incrementOderValue(s, "UserText6"); },
            "Attribute1=4 UserText1=1 UserText2=2 UserText6=0 ", true},
        {"down arrow swaps with the previous", five, [](AttributeSet &s) { return decrementOrderValue(s, "UserText3"); },
            "UserText1=0 UserText2=2 UserText3=1 UserText4=3 UserText5=4 ", true},
        {"down arrow at the front does nothing", five,
            [](AttributeSet &s) { return decrementOrderValue(s, "UserText1"); },
            "UserText1=0 UserText2=1 UserText3=2 UserText4=3 UserText5=4 ", false},
        {"one sequence for every user section",
            orderedFields({{"UserText1", 0}, {"UserText2", 1}, {"UserNumber1", 2}, {"UserNumber2", 3}}),
            [](AttributeSet &s) { return changeOrderOnEdit(s, "UserNumber2", 0); },
            "UserText1=1 UserText2=2 UserNumber1=3 UserNumber2=0 ", true},
    };
    for (const Case &c : cases) {
        AttributeSet set = setOf(c.set);
        // The call changes the set in place, so it has to run before the orders are read. In the
        // two cases that return false the orders must equal the starting ones, which shows that a
        // refused change moves nothing.
        EXPECT_EQ(c.call(set), c.written) << c.what;
        EXPECT_EQ(ordersOf(set), c.orders) << c.what;
    }
}

// The number of fields is no ceiling here: with two entries, order 1 goes to 2 and then to 3. The
// down arrow takes back a single step, to 2, and does not jump to the last regular place.
TEST(UserFieldOrders, UpArrowOnTheLastKeepsGrowingAndDownStepsBack)
{
    AttributeSet set = setOf(orderedFields({{"UserText1", 0}, {"UserText2", 1}}));
    incrementOderValue(set, "UserText2");
    incrementOderValue(set, "UserText2");
    EXPECT_EQ(getOrderValue(set, "UserText2"), 3);
    decrementOrderValue(set, "UserText2");
    EXPECT_EQ(getOrderValue(set, "UserText2"), 2);
}

// The last argument of the caption, hint and list writers tells whether the stored set already had
// the entry. If it did, the entry survives with an emptied value; if not, emptying it can remove
// the whole entry.
TEST(UserFieldWriters, EmptyingEntries)
{
    const std::string stored = orderedFields({{"UserText1", 0}, {"UserText2", 1}, {"UserText3", 2}});
    // An entry added in this edit, with an order: rule R moves every user field, then it goes.
    AttributeSet set = setOf(stored + "Fields { FieldName: \"UserText4\" Caption: \"x\" Order: 3 }");
    // Rule R lowers the remaining user fields by one even though they all stood before the removed
    // entry: 0 becomes -1, 1 ends with no order set, and 2 becomes 1.
    setFieldValue(set, "UserText4", "", false);
    EXPECT_EQ(ordersOf(set), "UserText1=-1 UserText2=- UserText3=1 ");
    // Without an order it is just removed.
    set = setOf(stored + "Fields { FieldName: \"UserText4\" Caption: \"x\" Order: -1 }");
    setFieldValue(set, "UserText4", "", false);
    EXPECT_EQ(ordersOf(set), "UserText1=0 UserText2=1 UserText3=2 ");
    // An entry of the stored set keeps its place with an empty caption.
    set = setOf(stored);
    setFieldValue(set, "UserText2", "", true);
    ASSERT_EQ(set.fields_size(), 3);
    EXPECT_EQ(set.fields(1).caption(), "");
    // Presence is checked on its own because an unset caption would also read as an empty string.
    EXPECT_TRUE(set.fields(1).has_caption());
    // A row without entry: nothing changes.
    const AttributeSet before = setOf(stored);
    for (const bool storedHas : {false, true}) {
        set = before;
        setFieldValue(set, "UserText9", "", false);
        setNoteFieldValue(set, "UserText9", "", storedHas);
        AttributeSet_ListValue none;
        none.set_codelistid(-1);
        none.set_codelistdescription("<Empty>");
        setListValue(set, "UserText9", none, false);
        // Comparing whole messages also catches an entry added for UserText9, or a field
        // explicitly set to its default value.
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(set, before));
    }

    // "<Empty>" in the List column of a stored entry keeps ListValue (-1, "<Empty>").
    set = setOf("Fields { FieldName: \"UserList1\" Order: 0 ListValue { CodeListID: 4 CodeListDescription: \"A\" } }");
    AttributeSet_ListValue none;
    none.set_codelistid(-1);
    none.set_codelistdescription("<Empty>");
    setListValue(set, "UserList1", none, true);
    ASSERT_EQ(set.fields_size(), 1);
    EXPECT_EQ(set.fields(0).listvalue().codelistid(), -1);
    EXPECT_EQ(set.fields(0).listvalue().codelistdescription(), "<Empty>");
    // For id -1 the reader reports no list, although the message still holds the value.
    EXPECT_FALSE(getListValue(set, "UserList1"));
    // Added in this edit: removed, with rule R.
    set = setOf("Fields { FieldName: \"UserList1\" Order: 1 ListValue { CodeListID: 4 } } "
                "Fields { FieldName: \"UserText1\" Caption: \"c\" Order: 2 }");
    setListValue(set, "UserList1", none, false);
    EXPECT_EQ(ordersOf(set), "UserText1=1 ");

    // The hint of an entry with a caption or a list keeps an empty Notes; of a bare new entry
    // the entry goes; of a bare stored entry Notes empties.
    set = setOf("Fields { FieldName: \"UserText1\" Caption: \"c\" Notes { value: \"h\" } } "
                "Fields { FieldName: \"UserList1\" ListValue { CodeListID: 3 } Notes { value: \"h\" } } "
                "Fields { FieldName: \"UserText2\" Notes { value: \"h\" } } "
                "Fields { FieldName: \"UserText3\" Notes { value: \"h\" } }");
    // The flag is true for UserText3 alone. UserText1 and UserList1 pass false and still keep
    // their entries, because a caption or a list is enough to hold an entry without its hint.
    for (const char *name : {"UserText1", "UserList1", "UserText3"})
        setNoteFieldValue(set, name, "", std::string(name) == "UserText3");
    setNoteFieldValue(set, "UserText2", "", false);
    ASSERT_EQ(set.fields_size(), 3);
    for (const AttributeSetField &field : set.fields()) {
        EXPECT_TRUE(field.has_notes()) << field.fieldname();
        EXPECT_EQ(field.notes().value(), "") << field.fieldname();
        EXPECT_NE(field.fieldname(), "UserText2");
    }
}

TEST(UserFieldWriters, NewEntriesWeightsAndAlternatives)
{
    AttributeSet set;
    // Writing a caption for a name without an entry creates one, with its order set to -1 and not
    // left unset.
    setFieldValue(set, "Attribute1", "Roof", false);
    ASSERT_EQ(set.fields_size(), 1);
    EXPECT_EQ(set.fields(0).order(), -1);
    EXPECT_EQ(getOrderValue(set, "Attribute1"), -1);
    // An entry without a weight reads as "0.0", whereas a name without an entry gives no value at
    // all.
    EXPECT_EQ(getWeightValue(set, "Attribute1"), QStringLiteral("0.0"));
    EXPECT_FALSE(getWeightValue(set, "Attribute2"));

    setWeightFieldValue(set, "Attribute1", QStringLiteral("2.5"));
    EXPECT_EQ(getWeightValue(set, "Attribute1"), QStringLiteral("2.5"));
    // Text that is not a number leaves the last good weight in place, even "1,2x", which starts
    // with digits.
    for (const char *bad : {"", "abc", "1,2x"}) {
        setWeightFieldValue(set, "Attribute1", QString::fromLatin1(bad));
        EXPECT_EQ(getWeightValue(set, "Attribute1"), QStringLiteral("2.5")) << bad;
    }
    // This list carries no weight, so the 2.5 found afterwards was kept from the entry. The
    // reverse is checked next: writing weight 3 keeps list id 7.
    AttributeSet_WeightedValue list;
    list.set_codelistid(7);
    list.set_codelistdescription("Roofs");
    setWeightedValue(set, "Attribute1", list);
    EXPECT_EQ(set.fields(0).weightedvalue().weight(), 2.5);
    setWeightFieldValue(set, "Attribute1", QStringLiteral("3"));
    EXPECT_EQ(set.fields(0).weightedvalue().codelistid(), 7);
    EXPECT_EQ(getWeightValue(set, "Attribute1"), QStringLiteral("3.0"));
    ASSERT_TRUE(getConditionListValue(set, "Attribute1"));
    EXPECT_EQ(getConditionListValue(set, "Attribute1")->codelistid(), 7);
    EXPECT_FALSE(getConditionListValue(set, "Attribute1")->has_weight());

    // The id stays 7 and only the description changes, so it is the description that makes the
    // reader report no list.
    list.set_codelistdescription("Percent in Condition");
    setWeightedValue(set, "Attribute1", list);
    EXPECT_FALSE(getConditionListValue(set, "Attribute1"));

    // The value alternatives exclude each other.
    AttributeSet_DimensionValue unit;
    unit.set_codeid(2);
    unit.set_codedescription("m");
    // Setting a dimension drops the weighted value, and the list and weight inside it go too.
    setDimensionValue(set, "Attribute1", unit);
    EXPECT_FALSE(set.fields(0).has_weightedvalue());
    EXPECT_EQ(getDimensionListValue(set, "Attribute1")->codedescription(), "m");

    // Unlike the caption writer, this one creates no entry for an unknown name, so the count stays
    // 1.
    setRequiredFieldValue(set, "UserText1", true);
    EXPECT_EQ(set.fields_size(), 1);
    setRequiredFieldValue(set, "Attribute1", true);
    EXPECT_TRUE(getRequiredFieldValue(set, "Attribute1"));
    // Turning the flag off removes the field from the message instead of storing false.
    setRequiredFieldValue(set, "Attribute1", false);
    EXPECT_FALSE(set.fields(0).has_required());
}

// A hint alone does not bring up the order cells, and neither does a name without an entry. The
// caption cells are stricter: a list is enough for the order cells but not for these.
TEST(UserFieldCells, OrderAndCaptionCellsNeedACaptionOrList)
{
    const AttributeSet set = setOf("Fields { FieldName: \"UserText1\" Caption: \"c\" } "
                                   "Fields { FieldName: \"UserList1\" ListValue { CodeListID: 3 } } "
                                   "Fields { FieldName: \"UserText2\" Notes { value: \"h\" } }");
    EXPECT_TRUE(showsOrderCells(set, "UserText1"));
    EXPECT_TRUE(showsOrderCells(set, "UserList1"));
    EXPECT_FALSE(showsOrderCells(set, "UserText2"));
    EXPECT_FALSE(showsOrderCells(set, "UserText3"));
    EXPECT_TRUE(showsCaptionCells(set, "UserText1"));
    EXPECT_FALSE(showsCaptionCells(set, "UserList1"));
}

TEST(UserFieldChoices, NamesAndMappedChoices)
{
    EXPECT_EQ(codeListNames("Condition Attributes", "Attribute"), (std::vector<std::string>{"condition", "conditionList"}));
    EXPECT_EQ(codeListNames("Dimension Attributes", "Dimension"), std::vector<std::string>{"unit"});
    EXPECT_EQ(codeListNames("User List Fields", "UserList"), std::vector<std::string>{"UserList"});
    EXPECT_TRUE(codeListNames("User Text Fields", "UserText").empty());
    EXPECT_TRUE(codeListNames("Environment Attributes", "Environment").empty());

    GetCodeListsResult result;
    // The descriptions are picked to expose the sorting: by character code "B" comes before "a"
    // and "b", so the lists come out as 2, 3, 1. A sort that ignored case would put list 3 first.
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
        "Lists { CodeListID: 1 Description: \"b\" Items { CodeID: 9 Description: \"z\" } "
        "Items { CodeID: 8 Description: \"a\" } } "
        "Lists { CodeListID: 2 Description: \"B\" Items { CodeID: 7 Description: \"q\" } } "
        "Lists { CodeListID: 3 Description: \"a\" }",
        &result));
    std::string lists;
    for (const auto &choice : mapListValues(result))
        lists += std::to_string(choice.codelistid()) + choice.codelistdescription() + " ";
    EXPECT_EQ(lists, "-1<Empty> 2B 3a 1b ");
    std::string weighted;
    for (const auto &choice : mapWeightedValues(result))
        weighted += std::to_string(choice.codelistid()) + choice.codelistdescription() + " ";
    EXPECT_EQ(weighted, lists);
    std::string units;
    // Units come from the items of the first list alone and keep the order received: 9 stays
    // before 8 despite "z" and "a", and code 7 of the second list is left out.
    for (const auto &choice : mapDimensionValues(result))
        units += std::to_string(choice.codeid()) + choice.codedescription() + " ";
    EXPECT_EQ(units, "-1<Empty> 9z 8a ");
    // Without any lists the "<Empty>" choice is still offered, hence the size of 1.
    EXPECT_EQ(mapDimensionValues(GetCodeListsResult()).size(), 1u);
}

} // namespace
