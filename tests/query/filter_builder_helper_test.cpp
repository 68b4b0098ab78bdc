// The filter builder's conversions: a tree flattened into the server's criterion list with
// its quotes, joins and order, a stored list read back into a tree, and round trips.
#include "query/filter_builder_helper.h"
#include "query/view_manager_dependencies.h"

#include "criterion_tree_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using query::CriterionItemData;
using query::CriterionItemPtr;
using query::FilterBuilderHelper;
using query_testing::Tree;
using query_testing::text;

// "A [( | | Or], B [ | ) | ]": each criterion's field, open quote, close quote and join.
std::string listText(const std::vector<miravolt_api::Criterion> &criteria)
{
    // Empty parts still print their separators, so a lone A with no quotes and no join comes out
    // as "A [ |  | ]", with two blanks between the bars. The expected strings in the flattened
    // table depend on that exact spacing.
    std::string out;
    for (std::size_t i = 0; i < criteria.size(); ++i) {
        const miravolt_api::Criterion &c = criteria[i];
        out += (i > 0 ? ", " : "") + c.viewfield().fieldname() + " [" + c.openquote() + " | " + c.closequote() +
               " | " + c.join() + "]";
    }
    return out;
}

// No value type, compare operator or values are set, so these criteria exercise structure alone:
// quotes, join and sorting. The name goes in twice, as the view field's name and as the path of
// its field definition.
miravolt_api::Criterion stored(const std::string &name, const std::string &open, const std::string &close,
                               const std::string &join, int order, int id = 0)
{
    miravolt_api::Criterion c;
    c.set_criterionid(id);
    c.mutable_viewfield()->set_fieldname(name);
    c.mutable_viewfield()->mutable_fielddefinition()->mutable_objectattribute()->set_path(name);
    c.set_openquote(open);
    c.set_closequote(close);
    c.set_join(join);
    c.set_order_(order);
    return c;
}

// Reading back takes three steps: build the tree, mark the last items, then update from the root.
// Both later steps work on the finished tree, so they can't move ahead of the conversion. The
// filter passed along is empty.
CriterionItemPtr readBack(const std::vector<miravolt_api::Criterion> &criteria)
{
    const CriterionItemPtr root = FilterBuilderHelper::convertCriterionListToHierarchy(criteria, miravolt_api::Filter());
    FilterBuilderHelper::updateIsLastItemFlag(root);
    root->update();
    return root;
}

// One expectation: tree is in the text form that Tree parses, list is in the form listText prints.
struct Flattened {
    const char *tree;
    const char *list;
};

// A group has no criterion of its own. Its opening quote goes to its first leaf, its closing quote
// to its last, and the join that follows the group sits on that last leaf too. In "((A and B) or
// C) and D", A takes both opening quotes, B takes ")" and the Or after the inner group, and C
// takes ")" and the And after the outer one. The final criterion has an empty join.
const std::vector<Flattened> flattened{
    {"", ""},
    {"A", "A [ |  | ]"},
    {"A or B", "A [ |  | Or], B [ |  | ]"},
    {"(A or B) and C", "A [( |  | Or], B [ | ) | And], C [ |  | ]"},
    {"(A or B) or C", "A [( |  | Or], B [ | ) | Or], C [ |  | ]"},
    {"A and (B or C)", "A [ |  | And], B [( |  | Or], C [ | ) | ]"},
    {"((A and B) or C) and D", "A [(( |  | And], B [ | ) | Or], C [ | ) | And], D [ |  | ]"},
    {"(A or (B and C)) or D", "A [( |  | Or], B [( |  | And], C [ | )) | Or], D [ |  | ]"},
    {"(A and B) or (C or D)", "A [( |  | And], B [ | ) | Or], C [( |  | Or], D [ | ) | ]"},
    {"((A and (B or C)) or D) and E", "A [(( |  | And], B [( |  | Or], C [ | )) | Or], D [ | ) | And], E [ |  | ]"},
    {"(A) and B", "A [( | ) | And], B [ |  | ]"},
};

TEST(FilterBuilderHelperTest, TreesFlattenWithTheirQuotesJoinsAndOrder)
{
    for (const Flattened &c : flattened) {
        // Only flattening uses this tree. The expected side of the round trip is parsed anew from
        // the same text, so a change made to this one while flattening could not hide a
        // difference.
        const Tree tree(c.tree);
        const std::vector<miravolt_api::Criterion> sent = FilterBuilderHelper::criteriaToSend(tree.root);
        EXPECT_EQ(listText(sent), c.list) << c.tree;
        // Order counts from 0 through the whole list and does not restart inside a group.
        for (std::size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i].order_(), int(i)) << c.tree;
        // Sent and read back, the tree is the one built.
        EXPECT_EQ(text(readBack(sent)), text(Tree(c.tree).root)) << c.tree;
    }
}

TEST(FilterBuilderHelperTest, StoredListsReadBackAsTrees)
{
    struct Case {
        const char *name;
        std::vector<miravolt_api::Criterion> criteria;
        const char *tree;
    };
    // In the first case A has order 0 and leads despite its id of 9; B and C tie on order 1, so id
    // 3 goes before id 5. In the fifth, "x(y" counts as "(" and "a)b" as ")", which groups A with
    // B. A closing quote with nothing open adds no group, and an opening quote never closed takes
    // in the remaining criteria.
    const std::vector<Case> cases{
        {"sorted by order, then id", {stored("C", "", "", "", 1, 5), stored("B", "", "", "Or", 1, 3), stored("A", "", "", "And", 0, 9)},
         "A and B or C"},
        {"blank quotes read as quotes", {stored("A", "(( ", "", "Or", 0), stored("B", "", ")", "Or", 1), stored("C", "", ") ", "And", 2), stored("D", "", "", "", 3)},
         "((A or B) or C) and D"},
        {"a group of one", {stored("A", "(", ")", "And", 0), stored("B", "", "", "", 1)}, "(A) and B"},
        {"a close without open", {stored("A", "", ")", "Or", 0), stored("B", "", "", "Or", 1), stored("C", "", "", "", 2)},
         "A or B or C"},
        {"other characters dropped", {stored("A", "x(y", "", "Or", 0), stored("B", "", "a)b", "And", 1), stored("C", "", "", "", 2)},
         "(A or B) and C"},
        {"an open group runs to the end", {stored("A", "(", "", "Or", 0), stored("B", "", "", "", 1)}, "(A or B)"},
        {"loaded joins survive", {stored("A", "", "", "Or", 0), stored("B", "", "", "", 1)}, "A or B"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(readBack(c.criteria)), c.tree) << c.name;

    // The conversion is called directly here, without the steps readBack adds, so the flag checked
    // is the one the conversion itself leaves. A's closing quote has no group to end, and it is
    // the root that ends up marked closed.
    const CriterionItemPtr closed = FilterBuilderHelper::convertCriterionListToHierarchy(
        {stored("A", "", ")", "Or", 0), stored("B", "", "", "", 1)}, miravolt_api::Filter());
    EXPECT_TRUE(closed->isClosed);
    // The result keeps every quote: "(( " loses its trailing blank but stays two characters long.
    // Text of blanks alone gives no value, and neither does a two-character quote argument, even
    // when the text equals it.
    EXPECT_EQ(FilterBuilderHelper::trimQuoteString("(( ", "("), std::optional<std::string>("(("));
    EXPECT_FALSE(FilterBuilderHelper::trimQuoteString("  ", "("));
    EXPECT_FALSE(FilterBuilderHelper::trimQuoteString("((", "(("));
}

// A random tree text: up to four levels, one to five items per group, joins at random.
std::string randomTree(std::mt19937 &random, int depth, char &next)
{
    std::uniform_int_distribution<int> count(1, 5);
    // One distribution serves two choices: its remainder by 2 picks the join at even odds, and a 0
    // opens a nested group one time in four.
    std::uniform_int_distribution<int> coin(0, 3);
    std::string out;
    const int items = count(random);
    for (int i = 0; i < items; ++i) {
        if (i > 0)
            out += coin(random) % 2 ? " or " : " and ";
        // The depth test comes first, so at level four no number is drawn and the item is a leaf,
        // which ends the recursion. Since next is passed by reference, leaves in different groups
        // get successive characters rather than starting over.
        if (depth < 4 && coin(random) == 0)
            out += "(" + randomTree(random, depth + 1, next) + ")";
        else
            out += next++;
    }
    return out;
}

TEST(FilterBuilderHelperTest, GeneratedTreesComeBackAsTheyWereBuilt)
{
    // The fixed seed makes runs repeatable with one standard library. The generator's sequence is
    // set by the C++ standard but the distributions' results are not, so another library may build
    // other trees from the same seed.
    std::mt19937 random(20240205);
    int failures = 0;
    for (int i = 0; i < 5000; ++i) {
        char next = 'A';
        // Letters run out past 'z'; trees that long are rare and read just as well.
        const std::string built = randomTree(random, 1, next);
        // In ASCII, 'A' to 'z' spans 58 characters, including six punctuation marks that serve as
        // names as well. After 57 leaves next stands at 'z' and the tree is tested; after 58 it is
        // one past and the tree is skipped.
        if (next > 'z')
            continue;
        const std::string sent = text(readBack(FilterBuilderHelper::criteriaToSend(Tree(built).root)));
        // The left side of && runs first, so failures counts each mismatch while only the first
        // five are printed. The check after the loop then reports the full number.
        if (sent != text(Tree(built).root) && ++failures <= 5)
            ADD_FAILURE() << built << "\n came back as " << sent;
    }
    EXPECT_EQ(failures, 0);
}

// The attribute sits directly on the returned field. It can therefore serve as a condition's view
// field, as in oneCondition, or be copied into a criterion's field definition, as the stored value
// test does.
miravolt_api::ViewField fieldOf(miravolt_api::ValueType type)
{
    miravolt_api::ViewField field;
    field.mutable_objectattribute()->set_path("Count");
    field.mutable_objectattribute()->set_valuetype(type);
    field.mutable_objectattribute()->set_objecttype(miravolt_api::ObjectType_Asset);
    return field;
}

miravolt_api::AnyValue int32(int value)
{
    miravolt_api::AnyValue v;
    v.set_int32value(value);
    return v;
}

// A root holding one Int32 condition.
CriterionItemPtr oneCondition(miravolt_api::CompareOperator op, miravolt_api::AnyValue value,
                              miravolt_api::AnyValue end = int32(9))
{
    // The field is Int32 whatever value is passed in. The default end of 9 is stored for every
    // operator, so a test can tell whether an end was left out on sending or was never there.
    const miravolt_api::ViewField field = fieldOf(miravolt_api::ValueType_Int32);
    // Each update returns a state, which is why the calls chain into a const. The flag given to
    // updateValue picks the side: false sets the start, true the end.
    const query::FieldCriterionModelState state =
        query::FieldCriterionModelState::empty(0, miravolt_api::ObjectType_Asset)
            .updateViewField(std::make_shared<const miravolt_api::ViewField>(field))
            .updateCompareOperator(op)
            .updateValue(std::move(value), false)
            .updateValue(std::move(end), true);
    const CriterionItemPtr root = CriterionItemData::init(miravolt_api::Criterion(), std::nullopt);
    const CriterionItemPtr leaf = CriterionItemData::create(
        miravolt_api::Criterion(), "And",
        {.fieldName = "Count", .viewField = field,
         .criterionController = std::make_shared<query::FieldCriterionHolder>(state), .parent = root});
    // The tree is linked by hand, in both directions: the leaf names its parent and the root lists
    // the leaf. No last-item pass runs over it, so the flag is set here for the sole child.
    leaf->isLastItem = true;
    root->subItems.push_back(leaf);
    return root;
}

TEST(FilterBuilderHelperTest, EveryOperatorSendsItsValuesAndReadsThemBack)
{
    for (int number = 0; number <= 21; ++number) {
        if (number == 15)
            continue;
        const auto op = miravolt_api::CompareOperator(number);
        // The operator's name is attached to any failure in this round of the loop, which would
        // otherwise show only values.
        SCOPED_TRACE(miravolt_api::CompareOperator_Name(op));
        const std::vector<miravolt_api::Criterion> sent = FilterBuilderHelper::criteriaToSend(oneCondition(op, int32(7)));
        // This has to stop the test on failure, because the lines below index the first element.
        // Operators later in the loop then go unchecked.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].compareoperator(), op);
        EXPECT_EQ(sent[0].startvalue().int32value(), 7);
        // The condition holds 9 as its end for each operator, yet only the inclusive range may
        // send it.
        const bool range = op == miravolt_api::CompareOperator_RangeInclusive;
        EXPECT_EQ(sent[0].endvalue().has_int32value(), range);
        // The tree is kept in a local so that it outlives the state reference taken from it on the
        // next line.
        const CriterionItemPtr root = readBack(sent);
        const query::FieldCriterionModelState &back = root->subItems.at(0)->criterionController->state();
        EXPECT_EQ(back.compareOperator(), op);
        EXPECT_EQ(back.value()->int32value(), 7);
        // With no end sent, the end read back is still present and its integer is the protobuf
        // default of 0.
        EXPECT_EQ(back.endValue()->int32value(), range ? 9 : 0);
        EXPECT_EQ(FilterBuilderHelper::getDisplayValue(back), range ? "7 And 9" : "7");
    }
}

TEST(FilterBuilderHelperTest, RangesOverListsSendTheirTwoEntries)
{
    miravolt_api::AnyValue ints;
    ints.mutable_intlistvalue()->add_items(3);
    ints.mutable_intlistvalue()->add_items(8);
    std::vector<miravolt_api::Criterion> sent =
        FilterBuilderHelper::criteriaToSend(oneCondition(miravolt_api::CompareOperator_RangeInclusive, ints));
    // The list's two entries become start and end. The separate end of 9 from oneCondition is
    // overridden, as the end sent is 8.
    EXPECT_EQ(sent[0].startvalue().int32value(), 3);
    EXPECT_EQ(sent[0].endvalue().int32value(), 8);

    miravolt_api::AnyValue dates;
    dates.mutable_datetimelistvalue()->add_items()->set_seconds(100);
    dates.mutable_datetimelistvalue()->add_items()->set_seconds(200);
    miravolt_api::AnyValue keys;
    keys.mutable_objectkeylistvalue()->add_items()->set_int32value(4);
    keys.mutable_objectkeylistvalue()->add_items()->set_int32value(5);
    miravolt_api::AnyValue texts;
    texts.mutable_stringlistvalue()->add_items("a");
    texts.mutable_stringlistvalue()->add_items("b");
    miravolt_api::AnyValue longs;
    longs.mutable_int64listvalue()->add_items(30);
    longs.mutable_int64listvalue()->add_items(40);
    // The field stays Int32 through all these lists, so the type of the sent entries follows the
    // kind of list: dates give date values, keys give object keys, texts give strings and longs
    // give int64 values.
    sent = FilterBuilderHelper::criteriaToSend(oneCondition(miravolt_api::CompareOperator_RangeInclusive, dates));
    EXPECT_EQ(sent[0].endvalue().datevalue().seconds(), 200);
    sent = FilterBuilderHelper::criteriaToSend(oneCondition(miravolt_api::CompareOperator_RangeInclusive, keys));
    EXPECT_EQ(sent[0].startvalue().objectkeyvalue().int32value(), 4);
    sent = FilterBuilderHelper::criteriaToSend(oneCondition(miravolt_api::CompareOperator_RangeInclusive, texts));
    EXPECT_EQ(sent[0].endvalue().stringvalue(), "b");
    sent = FilterBuilderHelper::criteriaToSend(oneCondition(miravolt_api::CompareOperator_RangeInclusive, longs));
    EXPECT_EQ(sent[0].startvalue().int64value(), 30);

    // Outside a range the same list is not split and travels whole as the start value.
    sent = FilterBuilderHelper::criteriaToSend(oneCondition(miravolt_api::CompareOperator_EqualTo, ints));
    EXPECT_EQ(sent[0].startvalue().intlistvalue().items_size(), 2);

    // A range list with one entry sends no end rather than failing.
    miravolt_api::AnyValue single;
    single.mutable_intlistvalue()->add_items(3);
    sent = FilterBuilderHelper::criteriaToSend(oneCondition(miravolt_api::CompareOperator_RangeInclusive, single));
    EXPECT_EQ(sent[0].startvalue().int32value(), 3);
    // The condition's own end of 9 does not step in for the missing second entry.
    EXPECT_EQ(sent[0].endvalue().AnyvalueOneof_case(), miravolt_api::AnyValue::ANYVALUEONEOF_NOT_SET);
}

TEST(FilterBuilderHelperTest, StoredHierarchyAndCodeValuesReadAsTheirTypes)
{
    miravolt_api::Criterion criterion;
    *criterion.mutable_viewfield()->mutable_fielddefinition() = fieldOf(miravolt_api::ValueType_Hierarchy);
    // The blanks around the number are ignored, and the key's object type comes from the field's
    // attribute, as the text carries none.
    criterion.mutable_startvalue()->set_stringvalue(" 17 ");
    EXPECT_EQ(FilterBuilderHelper::getActualValue(criterion).objectkeyvalue().int32value(), 17);
    EXPECT_EQ(FilterBuilderHelper::getActualValue(criterion).objectkeyvalue().objecttype(), miravolt_api::ObjectType_Asset);
    criterion.mutable_startvalue()->set_int64value(17);
    EXPECT_EQ(FilterBuilderHelper::getActualValue(criterion).objectkeyvalue().int32value(), 17);
    criterion.clear_startvalue();
    // A missing start still gives a key, numbered 0. With the second argument true, the same empty
    // criterion gives no value at all.
    EXPECT_EQ(FilterBuilderHelper::getActualValue(criterion).objectkeyvalue().int32value(), 0);
    EXPECT_EQ(FilterBuilderHelper::getActualValue(criterion, true).AnyvalueOneof_case(),
              miravolt_api::AnyValue::ANYVALUEONEOF_NOT_SET);

    *criterion.mutable_viewfield()->mutable_fielddefinition() = fieldOf(miravolt_api::ValueType_Code);
    criterion.mutable_startvalue()->set_int64value(4);
    EXPECT_EQ(FilterBuilderHelper::getActualValue(criterion).codevalue(), 4);
}

query::FieldCriterionModelState helperCondition(miravolt_api::ValueType type, miravolt_api::CompareOperator op,
                                          std::optional<miravolt_api::AnyValue> value,
                                          miravolt_api::AnyValue end = miravolt_api::AnyValue())
{
    query::FieldCriterionModelState state =
        query::FieldCriterionModelState::empty(0, miravolt_api::ObjectType_Asset)
            .updateViewField(std::make_shared<const miravolt_api::ViewField>(fieldOf(type)))
            .updateCompareOperator(op)
            .updateValue(std::move(end), true);
    // An absent value leaves the start as empty() made it, which differs from passing an AnyValue
    // with nothing in it. Below, the integer without a value shows as "", while the range given an
    // empty AnyValue shows "0 And 9".
    return value ? state.updateValue(*value, false) : state;
}

TEST(FilterBuilderHelperTest, ConditionsShowTheirValuesByType)
{
    using miravolt_api::AnyValue;
    const auto equal = miravolt_api::CompareOperator_EqualTo;
    const auto range = miravolt_api::CompareOperator_RangeInclusive;
    // This local hides the text() function for the rest of the test, so trees can't be printed by
    // that name here.
    AnyValue text;
    text.set_stringvalue("pump");
    AnyValue whole;
    whole.set_numbervalue(3);
    AnyValue half;
    half.set_numbervalue(3.5);
    AnyValue node;
    node.mutable_objectkeyvalue()->set_objecttype(miravolt_api::ObjectType_Asset);
    node.mutable_objectkeyvalue()->set_int32value(5);
    AnyValue yes;
    yes.set_booleanvalue(true);
    // Noon keeps both dates on the same calendar day in any time zone less than twelve hours from
    // UTC.
    AnyValue first;
    first.mutable_ndatevalue()->mutable_value()->set_seconds(1706788800); // 1 February 2024, noon UTC
    AnyValue fifth;
    fifth.mutable_ndatevalue()->mutable_value()->set_seconds(1707134400); // 5 February 2024, noon UTC
    AnyValue today;
    today.mutable_datechoice()->set_name("Today");

    struct Case {
        const char *name;
        query::FieldCriterionModelState state;
        const char *shown;
    };
    // A hierarchy node compared for equality shows its looked-up code in single quotes, so without
    // a lookup only the quotes remain; as a range it shows plain key numbers. A boolean shows as 1
    // or 0, and its range shows one value with no "And".
    const std::vector<Case> cases{
        {"text", helperCondition(miravolt_api::ValueType_String, equal, text), "pump"},
        {"unset integer", helperCondition(miravolt_api::ValueType_Int32, equal, std::nullopt), ""},
        {"integer range without start", helperCondition(miravolt_api::ValueType_Int32, range, AnyValue(), int32(9)), "0 And 9"},
        {"whole number", helperCondition(miravolt_api::ValueType_Number, equal, whole), "3.0"},
        {"number", helperCondition(miravolt_api::ValueType_Number, equal, half), "3.5"},
        {"hierarchy node not cached", helperCondition(miravolt_api::ValueType_Hierarchy, equal, node), "''"},
        {"hierarchy range", helperCondition(miravolt_api::ValueType_Hierarchy, range, node, [] {
             AnyValue end;
             end.mutable_objectkeyvalue()->set_int32value(9);
             return end;
         }()),
         "5 And 9"},
        {"object key", helperCondition(miravolt_api::ValueType_ObjectKey, equal, node), "5"},
        {"boolean", helperCondition(miravolt_api::ValueType_Boolean, equal, yes), "1"},
        {"boolean range", helperCondition(miravolt_api::ValueType_Boolean, range, AnyValue()), "0"},
        {"date range", helperCondition(miravolt_api::ValueType_Date, range, first, fifth), "01-02-2024 And 05-02-2024"},
        {"date choice", helperCondition(miravolt_api::ValueType_DateTime, equal, today), "Today"},
    };
    // These checks must run before the lookup is installed below, since the uncached node expects
    // empty quotes.
    for (const Case &c : cases)
        EXPECT_EQ(FilterBuilderHelper::getDisplayValue(c.state), c.shown) << c.name;

    // Only key 5 gets a code, so seeing 'A-12' also proves that the node's own key reached the
    // lookup.
    query::ViewManagerDependencies::install({.hierarchyNode = [](const miravolt_api::ObjectKey &key) {
        miravolt_api::ObjectHeader header;
        header.set_codevalue(key.int32value() == 5 ? "A-12" : "");
        return std::optional<miravolt_api::ObjectHeader>(header);
    }});
    EXPECT_EQ(FilterBuilderHelper::getDisplayValue(helperCondition(miravolt_api::ValueType_Hierarchy, equal, node)), "'A-12'");
    // The installed functions outlive this test, so they are replaced with an empty set to keep
    // the lookup from reaching later tests in the same process.
    query::ViewManagerDependencies::install({});
}

} // namespace
