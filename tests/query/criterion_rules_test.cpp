// The rules of the condition editors: operators per value type and editor, the value input,
// the text input's tables, the code list, hierarchy and boolean choices, and the dates.
#include "meta/values/date_format.h"
#include "query/criterion_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using miravolt_api::AnyValue;
using miravolt_api::CompareOperator;
using miravolt_api::ValueType;
using query::OperatorMode;

// The operator numbers 0 to 21 in ascending order without 15, the number that chosenOperator is
// later given as one it cannot take.
std::vector<int> serverOrder()
{
    std::vector<int> numbers;
    for (int n = 0; n <= 21; ++n) {
        if (n != 15)
            numbers.push_back(n);
    }
    return numbers;
}

// Joins the operator names with blanks so that a whole list can be compared as one string, order
// included. substr(16) cuts the 16 characters of "CompareOperator_" from the generated name, so
// each operator passed in must be a named value of the enum.
std::string names(const std::vector<CompareOperator> &ops)
{
    std::string out;
    for (CompareOperator op : ops)
        out += (out.empty() ? "" : " ") + miravolt_api::CompareOperator_Name(op).substr(16);
    return out;
}

TEST(CriterionRulesOperators, OfferedPerValueTypeAndEditor)
{
    // The expected lists are written in serverOrder()'s ascending order, so an operator that is
    // offered in the wrong place fails as surely as a missing one. The filter builder's lists
    // differ from the other editors' mainly by NotEmpty and, for some types, RangeInclusive and
    // InSpatialSelection.
    const std::string numeric = "GreaterThan GreaterThanOrEqualTo LessThan LessThanOrEqualTo EqualTo NotSet NotEqualTo";
    const std::string numericFilter = "RangeInclusive GreaterThan GreaterThanOrEqualTo LessThan LessThanOrEqualTo "
                                      "EqualTo NotSet NotEmpty NotEqualTo InSpatialSelection";
    const std::string dateFilter =
        "RangeInclusive GreaterThan GreaterThanOrEqualTo LessThan LessThanOrEqualTo EqualTo NotSet NotEmpty NotEqualTo";
    const std::string string = "EqualTo NotSet StringStartsWith StringEndsWith StringContains NotLike NotEqualTo";
    // Strings lose StringStartsWith and StringEndsWith in the filter builder and gain the ordering
    // operators, so this list is not simply the one above with additions.
    const std::string stringFilter = "RangeInclusive GreaterThan GreaterThanOrEqualTo LessThan LessThanOrEqualTo "
                                     "EqualTo NotSet StringContains NotLike NotEmpty NotEqualTo";
    const std::string styleFilter =
        "GreaterThan GreaterThanOrEqualTo LessThan LessThanOrEqualTo EqualTo NotSet NotEmpty NotEqualTo";
    const std::string plain = "EqualTo NotSet NotEqualTo";
    // Outside the filter builder a hierarchy offers neither EqualTo nor NotSet. That is why a
    // condition moved to a hierarchy field cannot keep EqualTo and takes DescendentOf instead.
    const std::string hierarchy = "GreaterThan GreaterThanOrEqualTo LessThan LessThanOrEqualTo DescendentOf "
                                  "NotDescendentOf";
    const std::string hierarchyFilter = "RangeInclusive GreaterThan GreaterThanOrEqualTo LessThan LessThanOrEqualTo "
                                        "EqualTo NotSet StringContains DescendentOf NotLike NotEmpty NotEqualTo "
                                        "NotDescendentOf";
    // One value type with the list expected from each of the three editors.
    struct Row {
        ValueType type;
        std::string findTool;
        std::string filterBar;
        std::string filterBuilder;
    };
    // Three rows are easy to get wrong. Decimal has the spatial operator in the filter builder but
    // no RangeInclusive, unlike the other numeric types. The two date types have RangeInclusive in
    // the filter bar already. GeographyData behaves like Unknown in the find tool and the filter
    // bar, yet gets the full style list in the filter builder.
    const std::vector<Row> rows{
        {miravolt_api::ValueType_Int32, numeric, numeric, numericFilter},
        {miravolt_api::ValueType_Int64, numeric, numeric, numericFilter},
        {miravolt_api::ValueType_Number, numeric, numeric, numericFilter},
        {miravolt_api::ValueType_Decimal, numeric, numeric,
         "GreaterThan GreaterThanOrEqualTo LessThan LessThanOrEqualTo EqualTo NotSet NotEmpty NotEqualTo "
         "InSpatialSelection"},
        {miravolt_api::ValueType_Date, numeric, "RangeInclusive " + numeric, dateFilter},
        {miravolt_api::ValueType_DateTime, numeric, "RangeInclusive " + numeric, dateFilter},
        {miravolt_api::ValueType_Code, plain, plain, dateFilter},
        {miravolt_api::ValueType_String, string, string, stringFilter},
        {miravolt_api::ValueType_Style, string, string, styleFilter},
        {miravolt_api::ValueType_Enumeration, string, string, styleFilter},
        {miravolt_api::ValueType_Boolean, plain, plain, styleFilter},
        {miravolt_api::ValueType_ObjectKey, plain, plain, styleFilter},
        {miravolt_api::ValueType_Hierarchy, hierarchy, hierarchy, hierarchyFilter},
        {miravolt_api::ValueType_Unknown, "NotSet", "NotSet", "NotSet NotEmpty"},
        {miravolt_api::ValueType_GeographyData, "NotSet", "NotSet", styleFilter},
    };
    for (const Row &row : rows) {
        // Adds the type's name to a failure, which would otherwise show just two operator lists.
        SCOPED_TRACE(miravolt_api::ValueType_Name(row.type));
        EXPECT_EQ(names(query::offeredOperators(serverOrder(), row.type, OperatorMode::FindTool)), row.findTool);
        EXPECT_EQ(names(query::offeredOperators(serverOrder(), row.type, OperatorMode::ListFilterBar)), row.filterBar);
        EXPECT_EQ(names(query::offeredOperators(serverOrder(), row.type, OperatorMode::FilterBuilder)),
                  row.filterBuilder);
    }
    // The server's order decides.
    EXPECT_EQ(names(query::offeredOperators({19, 8, 7}, miravolt_api::ValueType_Code, OperatorMode::FindTool)),
              "NotEqualTo NotSet EqualTo");
}

TEST(CriterionRulesOperators, DefaultsAndChoices)
{
    EXPECT_EQ(query::defaultOperator(miravolt_api::ValueType_Code), miravolt_api::CompareOperator_EqualTo);
    EXPECT_EQ(query::defaultOperator(miravolt_api::ValueType_Hierarchy), miravolt_api::CompareOperator_DescendentOf);
    EXPECT_EQ(query::defaultOperator(miravolt_api::ValueType_GeographyData), miravolt_api::CompareOperator_NotSet);
    // Both a number that cannot be taken, 15, and no number at all fall back to the type's default
    // operator. 19 is offered for a code, so it is kept.
    EXPECT_EQ(query::chosenOperator(15, miravolt_api::ValueType_Hierarchy), miravolt_api::CompareOperator_DescendentOf);
    EXPECT_EQ(query::chosenOperator(std::nullopt, miravolt_api::ValueType_Code), miravolt_api::CompareOperator_EqualTo);
    EXPECT_EQ(query::chosenOperator(19, miravolt_api::ValueType_Code), miravolt_api::CompareOperator_NotEqualTo);
}

// Builds a field whose context path and attribute path are fixed unless a test needs others. It is
// filled while still mutable and handed out as a pointer to const, so a test that has to change it
// afterwards must cast the const away.
query::ViewFieldPtr criterionField(ValueType type, miravolt_api::ObjectType objectType = miravolt_api::ObjectType_Asset,
                          const std::string &path = "v_Assets.Field")
{
    auto f = std::make_shared<miravolt_api::ViewField>();
    f->set_contextpath(path);
    f->mutable_objectattribute()->set_valuetype(type);
    f->mutable_objectattribute()->set_objecttype(objectType);
    f->mutable_objectattribute()->set_path("Field");
    return f;
}

TEST(CriterionRulesInputs, ValueInputPerType)
{
    using Kind = query::ValueInputKind;
    // The value type decides the input except for ObjectKey, where the object type decides as
    // well: a request is picked from a hierarchy, a defect is typed as text. Style gets the text
    // input too, although parseText takes no text for it.
    const std::vector<std::tuple<ValueType, miravolt_api::ObjectType, Kind>> rows{
        {miravolt_api::ValueType_Hierarchy, miravolt_api::ObjectType_Asset, Kind::Hierarchy},
        {miravolt_api::ValueType_ObjectKey, miravolt_api::ObjectType_Request, Kind::Hierarchy},
        {miravolt_api::ValueType_ObjectKey, miravolt_api::ObjectType_Defect, Kind::Text},
        {miravolt_api::ValueType_Int32, miravolt_api::ObjectType_Asset, Kind::Text},
        {miravolt_api::ValueType_Duration, miravolt_api::ObjectType_Asset, Kind::Text},
        {miravolt_api::ValueType_Style, miravolt_api::ObjectType_Asset, Kind::Text},
        {miravolt_api::ValueType_Code, miravolt_api::ObjectType_Asset, Kind::Code},
        {miravolt_api::ValueType_Date, miravolt_api::ObjectType_Asset, Kind::Date},
        {miravolt_api::ValueType_DateTime, miravolt_api::ObjectType_Asset, Kind::DateTime},
        {miravolt_api::ValueType_Boolean, miravolt_api::ObjectType_Asset, Kind::Boolean},
        {miravolt_api::ValueType_GeographyData, miravolt_api::ObjectType_Asset, Kind::Unknown},
    };
    for (const auto &[type, objectType, kind] : rows) {
        SCOPED_TRACE(miravolt_api::ValueType_Name(type));
        // The object type goes both to the state and to its field, so the two agree whichever of
        // them the choice looks at.
        const auto state = query::FieldCriterionModelState::empty(0, objectType).updateViewField(criterionField(type, objectType));
        EXPECT_EQ(query::chooseValueInput(state), kind);
    }
    EXPECT_EQ(query::unknownDataTypeText(miravolt_api::ValueType_GeographyData),
              QStringLiteral("unknown data type ValueType_GeographyData"));
}

TEST(CriterionRulesText, ParsesReportsAndClears)
{
    // parseText gets the value now held and may change it. It returns a value when the text gives
    // a new one. Nothing is returned both for unchanged text and for text that cannot be read, so
    // held is what tells these two apart.
    AnyValue held;
    held.set_int32value(5);
    const auto twelve = query::parseText(miravolt_api::ValueType_Int32, QStringLiteral("12"), held);
    ASSERT_TRUE(twelve);
    EXPECT_EQ(twelve->int32value(), 12);

    // "12" over a held 12 is no change, so nothing is returned. "12." is no integer: nothing is
    // returned either, but the held number is cleared, so that a stale 12 does not stay behind the
    // text on screen.
    held.set_int32value(12);
    EXPECT_FALSE(query::parseText(miravolt_api::ValueType_Int32, QStringLiteral("12"), held));
    EXPECT_FALSE(query::parseText(miravolt_api::ValueType_Int32, QStringLiteral("12."), held));
    EXPECT_FALSE(held.has_int32value());

    AnyValue number;
    EXPECT_EQ(query::parseText(miravolt_api::ValueType_Number, QStringLiteral("3.5"), number)->numbervalue(), 3.5);
    AnyValue text;
    // Emptying a string is a change like any other: the result has its string member set to "",
    // which differs from having no member at all.
    text.set_stringvalue("a");
    const auto cleared = query::parseText(miravolt_api::ValueType_String, QString(), text);
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->has_stringvalue());
    EXPECT_EQ(cleared->stringvalue(), "");
    AnyValue code;
    // Codes differ from integers here: "4." is refused as well, but the held code 2 stays.
    code.set_codevalue(2);
    EXPECT_EQ(query::parseText(miravolt_api::ValueType_Code, QStringLiteral("4"), code)->codevalue(), 4);
    EXPECT_FALSE(query::parseText(miravolt_api::ValueType_Code, QStringLiteral("4."), code));
    EXPECT_EQ(code.codevalue(), 2);
    AnyValue decimal;
    // "1.25" is held as the digits 125. The unreadable "1.2.5" then clears the held decimal, as it
    // does for integers.
    decimal.mutable_decimalvalue()->set_numerator(1);
    EXPECT_EQ(query::parseText(miravolt_api::ValueType_Decimal, QStringLiteral("1.25"), decimal)->decimalvalue().numerator(),
              125);
    EXPECT_FALSE(query::parseText(miravolt_api::ValueType_Decimal, QStringLiteral("1.2.5"), decimal));
    EXPECT_FALSE(decimal.has_decimalvalue());
    AnyValue style;
    // There is no text form for a style, so even an empty value gets nothing from "red".
    EXPECT_FALSE(query::parseText(miravolt_api::ValueType_Style, QStringLiteral("red"), style));
}

TEST(CriterionRulesText, EndValueIndexEditsOnlyTheEndValue)
{
    auto state = query::FieldCriterionModelState::empty(0, miravolt_api::ObjectType_Asset)
                     .updateViewField(criterionField(miravolt_api::ValueType_Int32));
    AnyValue start;
    start.set_int32value(3);
    AnyValue end;
    end.set_int32value(9);
    // updateValue returns a new state, so the result has to be assigned. The flag picks the
    // target: false sets the value, true the end value.
    state = state.updateValue(start, false).updateValue(end, true);
    // The result is ignored because the side effect is under test. editedValue with index 1 gives
    // access to the state's own end value, so clearing it through parseText shows up in state,
    // while the value 3 under the other index stays.
    query::parseText(miravolt_api::ValueType_Int32, QStringLiteral("9."), *query::editedValue(state, 1));
    EXPECT_FALSE(state.endValue()->has_int32value());
    EXPECT_EQ(state.value()->int32value(), 3);
}

TEST(CriterionRulesText, InitialTexts)
{
    // The nullable code sits in a wrapper message and must show the same bare number as a plain
    // code would.
    AnyValue nullableCode;
    nullableCode.mutable_ncodevalue()->set_value(7);
    AnyValue decimal;
    decimal.mutable_decimalvalue()->set_numerator(125);
    decimal.mutable_decimalvalue()->set_signpow(3);
    AnyValue number;
    number.set_numbervalue(3.5);
    AnyValue key;
    key.mutable_objectkeyvalue()->set_int32value(44);
    AnyValue text;
    text.set_stringvalue("Pump");
    // The type asked for and the member held may disagree. A Number field holding a decimal still
    // shows 1.25, but an Int32 or Style field holding a string shows an empty text instead of
    // "Pump".
    const std::vector<std::tuple<ValueType, AnyValue, QString>> rows{
        {miravolt_api::ValueType_Code, nullableCode, QStringLiteral("7")},
        {miravolt_api::ValueType_Decimal, decimal, QStringLiteral("1.25")},
        {miravolt_api::ValueType_Number, decimal, QStringLiteral("1.25")},
        {miravolt_api::ValueType_Number, number, QStringLiteral("3.5")},
        {miravolt_api::ValueType_ObjectKey, key, QStringLiteral("44")},
        {miravolt_api::ValueType_String, text, QStringLiteral("Pump")},
        {miravolt_api::ValueType_Int32, text, QString()},
        {miravolt_api::ValueType_Style, text, QString()},
    };
    for (const auto &[type, value, expected] : rows) {
        SCOPED_TRACE(miravolt_api::ValueType_Name(type));
        EXPECT_EQ(query::initialText(type, value), expected);
    }
    // The same decimal that initialText shows as 1.25 gives an empty text on refresh, so the two
    // functions cannot stand in for each other.
    EXPECT_EQ(query::refreshedText(miravolt_api::ValueType_Decimal, decimal), QString());
}

TEST(CriterionRulesInputs, CodeListHierarchyBooleanAndDates)
{
    // The code list is found in steps, and each change below removes the step before. An id other
    // than 0 wins (3); with id 0 a name made of digits is read as an id ("14" gives 14); another
    // name is used as a name ("Grades"); an empty name falls back to the attribute's path
    // ("Condition").
    miravolt_api::ViewField code;
    code.mutable_objectattribute()->set_path("Condition");
    code.mutable_objectattribute()->mutable_codefield()->set_codefieldid(3);
    EXPECT_EQ(query::codeListChoice(code).codeListId, 3);
    code.mutable_objectattribute()->mutable_codefield()->set_codefieldid(0);
    code.mutable_objectattribute()->mutable_codefield()->set_codefieldname("14");
    EXPECT_EQ(query::codeListChoice(code).codeListId, 14);
    code.mutable_objectattribute()->mutable_codefield()->set_codefieldname("Grades");
    EXPECT_FALSE(query::codeListChoice(code).codeListId);
    EXPECT_EQ(query::codeListChoice(code).codeListName, "Grades");
    code.mutable_objectattribute()->mutable_codefield()->set_codefieldname("");
    EXPECT_EQ(query::codeListChoice(code).codeListName, "Condition");
    // No selection becomes code 0 with the member set. The second check matters because reading an
    // unset member would give 0 as well.
    EXPECT_EQ(query::codeValue(std::nullopt).codevalue(), 0);
    EXPECT_TRUE(query::codeValue(std::nullopt).has_codevalue());

    auto userHierarchy = criterionField(miravolt_api::ValueType_Hierarchy, miravolt_api::ObjectType_Hierarchy);
    // The pointer is to const, but the object behind it was created non-const, so writing through
    // the cast is well defined.
    std::const_pointer_cast<miravolt_api::ViewField>(userHierarchy)
        ->mutable_objectattribute()
        ->mutable_codefield()
        ->set_codefieldid(12);
    // For object type Hierarchy the root is the negated code field id, 12 giving -12, and its
    // cached hierarchy is to be cleared. The asset root is 0 and keeps its cache.
    const auto root = query::hierarchyRootKey(userHierarchy);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->objecttype(), miravolt_api::ObjectType_Hierarchy);
    EXPECT_EQ(root->int32value(), -12);
    EXPECT_EQ(query::hierarchyCaption(*root), QStringLiteral("Hierarchy Selector"));
    EXPECT_TRUE(query::clearsCachedHierarchy(*root));
    const auto assetRoot = query::hierarchyRootKey(criterionField(miravolt_api::ValueType_Hierarchy));
    EXPECT_EQ(assetRoot->int32value(), 0);
    EXPECT_EQ(query::hierarchyCaption(*assetRoot), QStringLiteral("Asset Selector"));
    EXPECT_FALSE(query::clearsCachedHierarchy(*assetRoot));
    EXPECT_EQ(query::hierarchyCaption(*query::hierarchyRootKey(
                  criterionField(miravolt_api::ValueType_Hierarchy, miravolt_api::ObjectType_AssetType))),
              QStringLiteral("Asset type Selector"));
    EXPECT_FALSE(query::hierarchyRootKey(nullptr));

    AnyValue value;
    // A held key of 8 wins over the root. A key of 0 gives 0, which is the asset root's number as
    // well.
    value.mutable_hierarchyvalue()->set_int32value(0);
    EXPECT_EQ(query::hierarchyCurrentKey(value, assetRoot)->int32value(), 0);
    value.mutable_hierarchyvalue()->set_int32value(8);
    EXPECT_EQ(query::hierarchyCurrentKey(value, assetRoot)->int32value(), 8);

    // Asserted rather than expected, because the next lines index both items.
    ASSERT_EQ(query::booleanItems().size(), 2u);
    EXPECT_EQ(query::booleanItems()[0].label, QStringLiteral("True"));
    EXPECT_EQ(query::booleanItems()[1].label, QStringLiteral("False"));
    AnyValue no;
    no.set_booleanvalue(false);
    // The current item is named by its key, lower-case "false", not by its label "False".
    // Comparing it with a label would find no match.
    EXPECT_EQ(query::currentBooleanItem(no), QStringLiteral("false"));
    EXPECT_EQ(query::booleanHint, QStringLiteral("Select Criterion Value"));

    const QDateTime picked(QDate(2024, 3, 4), QTime(15, 30));
    // The flag says whether the field holds a date alone. With true the time is dropped, so 15:30
    // becomes midnight of the same day, and the nullable date member is set; with false the
    // nullable date-time member keeps 15:30 and shownDate gives back the moment that was picked.
    const AnyValue date = query::pickedDate(picked, true);
    ASSERT_TRUE(date.has_ndatevalue());
    EXPECT_EQ(meta::timestampToDateTime(date.ndatevalue().value()), QDateTime(QDate(2024, 3, 4), QTime(0, 0)));
    const AnyValue dateTime = query::pickedDate(picked, false);
    ASSERT_TRUE(dateTime.has_ndatetimevalue());
    EXPECT_EQ(query::shownDate(dateTime), picked);
}

} // namespace
