/*
 * Checks that registering the encodable types fills a shared table of object value factories, and
 * that this table decides how stored JSON is read. The same FormConfig text is read twice: before
 * registration it gives an empty FormConfigValue, afterwards an ObjectValue holding the decoded
 * message. Because the table outlives a test, the fixture clears it before and after each one, and
 * the order of reading and registering inside a test matters.
 */
#include "meta/json/encodable_types.h"
#include "wire/json_text.h"

#include "meta/json/value_json.h"
#include "meta/values/form_config_value.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <gtest/gtest.h>

using Json = nlohmann::ordered_json;

namespace {

class EncodableTypesTest : public ::testing::Test {
protected:
    void SetUp() override { meta::clearObjectValueFactories(); }
    void TearDown() override { meta::clearObjectValueFactories(); }
};

TEST_F(EncodableTypesTest, FilesTheTwelveTypesInOrder)
{
    meta::registerEncodableTypes();
    EXPECT_EQ(meta::objectValueFactoryNames(),
        (std::vector<std::string>{"MapViewFilterList", "ActionTaskList", "ActionScheduleList", "ActionCategoryList",
            "SubContractorList", "DefectSeverityList", "AttributeSet", "FormConfig", "LogbookReadingsRecordSet",
            "ReportDataResult", "GetReportsByObjectTypeResult", "StdInspectionFrequencyList"}));
    // Registering again replaces each factory in its place.
    meta::registerEncodableTypes();
    EXPECT_EQ(meta::objectValueFactoryNames().size(), 12u);
}

TEST_F(EncodableTypesTest, FormConfigReadsBackOnceRegistered)
{
    auto config = std::make_shared<miravolt_api::FormConfig>();
    config->add_excludegroups("Costs");
    config->add_excludefields("Notes");
    const meta::FormConfigValue value(config);
    const std::string text = meta::valueToJson(value).dump();
    EXPECT_EQ(text, R"({"runtimeType":"FormConfig","valueType":21,"value":{"1":["Costs"],"3":["Notes"]}})");

    // With no factory registered for the runtimeType, the read falls back to valueType 21. That
    // gives the right class but drops the stored content, so this read must come before the
    // registration below.
    const meta::ValuePtr before = meta::valueFromJson(wire::parseJsonText(text));
    EXPECT_EQ(before->className(), "FormConfigValue");
    EXPECT_FALSE(before->hasValue());

    meta::registerEncodableTypes();
    const auto after = std::dynamic_pointer_cast<const meta::ObjectValue>(meta::valueFromJson(wire::parseJsonText(text)));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->type(), miravolt_api::FormConfig::descriptor());
    EXPECT_EQ(after->valueClass(), meta::ValueClass::object);
    // An ObjectValue names its payload through type(), while its own value type stays Unknown. The
    // stored 21 is therefore not carried over, which is why only the "value" member is compared
    // when writing back.
    EXPECT_EQ(after->valueType(), miravolt_api::ValueType_Unknown);
    const auto &read = static_cast<const miravolt_api::FormConfig &>(*after->value());
    EXPECT_EQ(read.excludegroups(0), "Costs");
    EXPECT_EQ(read.excludefields(0), "Notes");
    // The object value writes the same message back.
    EXPECT_EQ(meta::valueToJson(*after)["value"], wire::parseJsonText(text)["value"]);

    // Content the message cannot take fails the read.
    EXPECT_THROW(meta::valueFromJson(wire::parseJsonText(R"({"runtimeType":"FormConfig","valueType":21,"value":{"1":5}})")),
        std::invalid_argument);
}

} // namespace
