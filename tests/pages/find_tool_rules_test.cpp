// The widget-free rules of the find tools and the context tool: the query a condition
// becomes, what a stored query restores, the header's default paths, and the context tool's
// sorting, parameter id and dialog size.
#include "lists/filter_tool_bar_rules.h"
#include "pages/context_tool_rules.h"
#include "pages/find_tool_rules.h"

#include "meta/keys/object_key.h"
#include "wire/forms/text_form.h"

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;

// Builds the one-field criterion these tests pass around. The operator defaults to equality.
// CompareOperator_None is passed explicitly to get a criterion from which no find condition can be
// restored.
FieldCriterion criterionOn(const std::string &path, AnyValue value, CompareOperator op = CompareOperator_EqualTo)
{
    FieldCriterion criterion;
    criterion.set_fieldname(path);
    criterion.set_compareoperator(op);
    *criterion.mutable_value() = std::move(value);
    return criterion;
}

// The setter used here fixes the kind of value the criterion carries, which the restore test reads
// back through int32value().
AnyValue intValue(int value)
{
    AnyValue any;
    any.set_int32value(value);
    return any;
}

AnyValue textValue(const std::string &value)
{
    AnyValue any;
    any.set_stringvalue(value);
    return any;
}

TEST(FindToolRulesTest, AConditionBecomesAListQueryOfItsType)
{
    struct Case {
        const char *path;
        bool withoutDefaultCriteria;
    };
    // Both paths lie in the same context and differ in their last part alone. The identifier field
    // drops the default criteria, so an asset can be found by id whatever those would filter out,
    // while the description field keeps them.
    for (const Case &c : {Case{"v_Assets.AssetID", true}, Case{"v_Assets.AssetDescription", false}}) {
        const FieldCriterion criterion = criterionOn(c.path, intValue(3));
        const query::ContextQuery found = pages::findToolQuery(ObjectType_Asset, criterion);
        EXPECT_EQ(found.context(), std::optional<std::string>("Assets")) << c.path;
        EXPECT_EQ(found.withoutDefaultCriteria(), c.withoutDefaultCriteria) << c.path;
        // The value key is the text form of the whole criterion. That is what gives a search for 3
        // and a search for 4 different keys in the last check of this test.
        EXPECT_EQ(found.valueKey(), std::optional(wire::textForm(criterion))) << c.path;
        EXPECT_TRUE(found.criteria().and_()) << c.path;
        const auto fields = found.fields();
        // This has to be a fatal assertion, because the next line reads element 0 of the optional
        // list.
        ASSERT_TRUE(fields && fields->size() == 1) << c.path;
        EXPECT_EQ((*fields)[0].fieldname(), c.path);
        EXPECT_FALSE(lists::opensConditionsByItself(found)) << c.path << ": the list opens without its conditions editor";
    }
    // Different criteria have different cached lists.
    EXPECT_NE(pages::findToolQuery(ObjectType_Asset, criterionOn("v_Assets.AssetID", intValue(3))).key(),
              pages::findToolQuery(ObjectType_Asset, criterionOn("v_Assets.AssetID", intValue(4))).key());
}

TEST(FindToolRulesTest, TheHeaderSearchesAnEmptyBoxAsTheFieldEqualToNothing)
{
    // The field is typed Int32 on purpose: the criterion made for an empty box still carries a
    // string value, not an integer zero.
    auto field = std::make_shared<ViewField>();
    field->set_contextpath("v_Assets.AssetID");
    field->mutable_objectattribute()->set_path("AssetID");
    field->mutable_objectattribute()->set_valuetype(ValueType_Int32);
    const query::FieldCriterionModelState condition =
        query::FieldCriterionModelState::empty(0, ObjectType_Asset).updateViewField(field);
    // With a field but no value the condition has no criterion of its own, so the one below is
    // made by headerSearchCriterion.
    ASSERT_FALSE(condition.criterion());
    const std::optional<FieldCriterion> criterion = pages::headerSearchCriterion(condition);
    ASSERT_TRUE(criterion);
    EXPECT_EQ(criterion->fieldname(), "v_Assets.AssetID");
    EXPECT_EQ(criterion->compareoperator(), CompareOperator_EqualTo);
    // Presence is checked apart from the text, because an unset string in a protobuf message also
    // reads as "".
    EXPECT_TRUE(criterion->value().has_stringvalue());
    EXPECT_EQ(criterion->value().stringvalue(), "");
    // The identifier field drops the default criteria for that search too.
    EXPECT_TRUE(pages::findToolQuery(ObjectType_Asset, *criterion).withoutDefaultCriteria());
    // Without any field there is nothing to search.
    EXPECT_FALSE(pages::headerSearchCriterion(query::FieldCriterionModelState::empty(0, ObjectType_Asset)));
}

TEST(FindToolRulesTest, AStoredQueryRestoresItsFirstCriterionForAnOfferedType)
{
    // The offered types limit what may be restored. The Asset query below passes because Asset is
    // in this list, and the same query is refused further down when Request alone is offered.
    const std::vector<ObjectType> types{ObjectType_Asset, ObjectType_Action};
    // The stored query comes from findToolQuery itself, so this is a round trip: type, field path
    // and value must survive becoming a query and being read back.
    query::ContextQuery stored = pages::findToolQuery(ObjectType_Asset, criterionOn("v_Assets.AssetID", intValue(3)));
    const auto restored = pages::restoredFindCondition(stored, types);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->objectType(), ObjectType_Asset);
    EXPECT_EQ(restored->contextPath(), std::optional<std::string>("v_Assets.AssetID"));
    EXPECT_EQ(restored->value()->int32value(), 3);

    // No stored query at all is a normal case, such as a first use, and restores nothing.
    EXPECT_FALSE(pages::restoredFindCondition(std::nullopt, types));
    // A type not offered (request mode offers requests only).
    EXPECT_FALSE(pages::restoredFindCondition(stored, {ObjectType_Request}));
    // A context of no object type, and a query without field criteria.
    EXPECT_FALSE(pages::restoredFindCondition(query::ContextQuery::forContext("ChildAssets"), types));
    // This context does belong to an offered type. It is the lack of a field criterion that leaves
    // nothing to restore.
    EXPECT_FALSE(pages::restoredFindCondition(query::ContextQuery::forObjectType(ObjectType_Asset), types));
    // A criterion no condition can be made of (no operator).
    EXPECT_FALSE(pages::restoredFindCondition(
        pages::findToolQuery(ObjectType_Asset, criterionOn("v_Assets.AssetID", textValue("3"), CompareOperator_None)),
        types));
}

TEST(FindToolRulesTest, DefaultPathsAndLabelsOfTheHeader)
{
    // The paths can't be derived from the type names: Request gives "ArqID", StandardAction
    // "StdActionID" and AssetType "TypeID". Document has no default field and gives an empty path.
    const std::vector<std::pair<ObjectType, std::string>> paths{
        {ObjectType_Asset, "AssetID"},         {ObjectType_Action, "ActionID"},
        {ObjectType_Defect, "DefectID"},       {ObjectType_Request, "ArqID"},
        {ObjectType_AssetInspection, "AssetInspectionID"}, {ObjectType_StandardAction, "StdActionID"},
        {ObjectType_AssetType, "TypeID"},      {ObjectType_Document, ""}};
    for (const auto &[type, path] : paths)
        EXPECT_EQ(pages::defaultFindFieldPath(type), path) << type;

    // One asset field serves the three label checks below. Under its own type it shows its caption
    // alone, as a shared field it gets the prefix "Assets | ", and for inspections the label names
    // the inspection's id instead of the caption set here.
    ViewField field;
    field.set_contextpath("v_Assets.AssetID");
    field.mutable_objectattribute()->set_caption("Asset ID");
    EXPECT_EQ(pages::defaultFieldLabel(ObjectType_Asset, field), "Asset ID");
    EXPECT_EQ(pages::defaultFieldLabel(ObjectType_AssetInspection, field), "Asset Inspections | Asset Inspection ID");
    EXPECT_EQ(pages::sharedFieldLabel(field), "Assets | Asset ID");
    EXPECT_EQ(pages::findTypeName(ObjectType_AssetType), "Asset type");
}

// A descriptor without a parameter type is one that takes no parameter object, which is why the
// last argument defaults to ObjectType_None.
ContextDescriptor descriptor(const std::string &context, ObjectType result, ObjectType parameter = ObjectType_None)
{
    ContextDescriptor d;
    d.set_context(context);
    d.set_resultobjecttype(result);
    d.set_parameterobjecttype(parameter);
    return d;
}

// Reduces the rows to their context names in row order, so one comparison checks a whole sort.
std::vector<std::string> contextsOf(const std::vector<ContextDescriptor> &descriptors)
{
    std::vector<std::string> names;
    for (const ContextDescriptor &d : descriptors)
        names.push_back(d.context());
    return names;
}

TEST(ContextToolRulesTest, SortingRunsTheWayTheFlagSays)
{
    // The names and the result types sort differently, so the result shows which column was used.
    // Gamma has no result type but has a parameter type, which keeps columns 2 and 3 apart.
    std::vector<ContextDescriptor> rows{descriptor("beta", ObjectType_Asset), descriptor("Alpha", ObjectType_Defect),
                                        descriptor("Gamma", ObjectType_None, ObjectType_Asset)};
    // By code unit: capitals before small letters.
    pages::sortDescriptors(rows, 1, true);
    // 'A' is 65, 'G' is 71 and 'b' is 98, so "beta" comes last. A sort that ignored case would put
    // it between the other two.
    EXPECT_EQ(contextsOf(rows), (std::vector<std::string>{"Alpha", "Gamma", "beta"}));
    pages::sortDescriptors(rows, 1, false);
    EXPECT_EQ(contextsOf(rows), (std::vector<std::string>{"beta", "Gamma", "Alpha"}));
    // Result type names: "" < "Asset" < "Defect".
    pages::sortDescriptors(rows, 2, true);
    // Gamma's missing result type counts as an empty name and comes first, then beta with "Asset"
    // and Alpha with "Defect".
    EXPECT_EQ(contextsOf(rows), (std::vector<std::string>{"Gamma", "beta", "Alpha"}));
    // The built-in and criteria columns keep the order.
    for (int column : {0, 4}) {
        // The rows still stand as the ascending sort on column 2 left them. The flag asks for
        // descending here, so even a plain reversal would show up.
        pages::sortDescriptors(rows, column, false);
        EXPECT_EQ(contextsOf(rows), (std::vector<std::string>{"Gamma", "beta", "Alpha"})) << column;
    }

    // A click on the sort column turns the direction; on another column it sorts ascending.
    EXPECT_FALSE(pages::sortFlagForClick(1, 1, true));
    // The arguments are the clicked column, the current sort column and the current direction.
    // Clicking column 1 while it sorts descending gives ascending again; clicking column 2 gives
    // ascending whatever the old direction was.
    EXPECT_TRUE(pages::sortFlagForClick(1, 1, false));
    EXPECT_TRUE(pages::sortFlagForClick(2, 1, false));

    // ObjectType_None is shown as an empty cell and not by its enum name, which matches how the
    // sort on column 2 treats it.
    EXPECT_EQ(pages::contextToolCellText(descriptor("Gamma", ObjectType_None, ObjectType_Asset), 2), "");
    EXPECT_EQ(pages::contextToolCellText(descriptor("Gamma", ObjectType_None, ObjectType_Asset), 3), "Asset");
    EXPECT_EQ(pages::contextToolCellText(descriptor("Gamma", ObjectType_None, ObjectType_Asset), 4), "");
}

TEST(ContextToolRulesTest, ParameterIdDialogSizeAndQuery)
{
    // Surrounding spaces are ignored, but the rest must be a whole number: "12a" gives 0 and not
    // 12. Text that can't be read and a typed "0" therefore give the same id.
    for (const auto &[text, id] : std::vector<std::pair<QString, int>>{
             {"12", 12}, {" 7 ", 7}, {"0", 0}, {"-3", -3}, {"abc", 0}, {"12a", 0}, {"", 0}}) {
        EXPECT_EQ(pages::contextParameterId(text), id) << text.toStdString();
        // Submitting needs an id above zero. "-3" is read as a number and still can't be
        // submitted.
        EXPECT_EQ(pages::canSubmitContextParameter(text), id > 0) << text.toStdString();
    }
    EXPECT_EQ(pages::contextParameterLabel(ObjectType_Asset), "Enter Asset ID");

    // The shape of the window decides the width: 496 when it is wider than tall, 330 when it is
    // taller than wide. The height is 518 in both cases.
    EXPECT_EQ(pages::contextParameterDialogSize({1280, 800}, 1.0), QSize(496, 518));
    EXPECT_EQ(pages::contextParameterDialogSize({800, 1280}, 1.0), QSize(330, 518));
    // A scale of 2.0 enlarges by 1.3 and no more: 330 * 1.3 = 429 and 518 * 1.3 = 673.4, which
    // becomes 673.
    EXPECT_EQ(pages::contextParameterDialogSize({800, 1280}, 2.0), QSize(429, 673));
    // A scale of 1.2 applies in full, rounded to the nearest pixel: 496 * 1.2 = 595.2 gives 595
    // and 518 * 1.2 = 621.6 gives 622.
    EXPECT_EQ(pages::contextParameterDialogSize({1280, 800}, 1.2), QSize(595, 622));

    const ContextDescriptor children = descriptor("ChildAssets", ObjectType_Asset, ObjectType_Asset);
    // A missing id and an id of 0 both leave the query without a parameter key. Since unreadable
    // text becomes 0, it can't turn into a key for object 0.
    EXPECT_FALSE(pages::contextToolQuery(children, std::nullopt).parameterObjectKey());
    EXPECT_FALSE(pages::contextToolQuery(children, 0).parameterObjectKey());
    const query::ContextQuery withKey = pages::contextToolQuery(children, 2);
    EXPECT_EQ(withKey.context(), std::optional<std::string>("ChildAssets"));
    // The optional key must be present before the next line dereferences it.
    ASSERT_TRUE(withKey.parameterObjectKey());
    EXPECT_EQ(meta::objectKeyString(*withKey.parameterObjectKey()), "Asset(2)");
}

} // namespace
