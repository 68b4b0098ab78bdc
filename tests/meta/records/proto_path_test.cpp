/*
 * Exercises reads and writes of AssetEntity fields addressed by dotted paths such as
 * "Record.BusinessID", and the conversions between ValueType and AnyValue. The first two tests go
 * both ways: from the member set in an AnyValue to its type, and from a type, with or without
 * data, to a message. The path tests then cover reading, writing and failing, each on a message of
 * its own, so their order does not matter. Writes below Record need that sub-message to exist
 * already, whereas reads do not.
 */
#include "meta/records/any_value_data.h"
#include "meta/records/proto_path.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "wire/forms/any_value_types.h"

#include <gtest/gtest.h>

using meta::ProtoData;
using meta::ProtoMap;
using miravolt_api::AnyValue;
using miravolt_api::AssetEntity;
using miravolt_api::ObjectKey;
using miravolt_api::ValueType;

namespace {

// Success and an error without a message both give an empty string, so callers that must tell them
// apart check isFailure() as well.
std::string errorText(const meta::Result<> &result)
{
    return result.error() ? result.error()->message().value_or("") : "";
}

// A non-empty text wins and the id is then ignored: key(0, "EX") carries only the string, key(42)
// only the number.
ObjectKey key(int id, std::string text = {})
{
    ObjectKey k;
    k.set_objecttype(miravolt_api::ObjectType_Asset);
    if (!text.empty())
        k.set_stringvalue(text);
    else
        k.set_int32value(id);
    return k;
}

// Returns the TimestampValue wrapper, not a bare Timestamp, because that is the shape of the
// values in the KeyParameterChanges map.
std::shared_ptr<const google::protobuf::Message> stamp(std::int64_t seconds)
{
    auto t = std::make_shared<miravolt_api::TimestampValue>();
    t->mutable_value()->set_seconds(seconds);
    return t;
}

TEST(AnyValueTypeTest, MemberSetDecidesInOrder)
{
    struct Case {
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*fill)(AnyValue &);
        ValueType hint;
        ValueType expected;
    };
    // Calling a mutable_ accessor is enough to mark a member as set, though its list stays empty.
    // The hint matters for the date list: with Date it gives Date, with Unknown it gives DateTime.
    const Case cases[] = {
        {[](AnyValue &) {}, miravolt_api::ValueType_Unknown, miravolt_api::ValueType_Unknown},
        {[](AnyValue &a) { a.mutable_stringlistvalue(); }, miravolt_api::ValueType_Unknown,
         miravolt_api::ValueType_Unknown},
        {[](AnyValue &a) { a.mutable_datetimelistvalue(); }, miravolt_api::ValueType_Date, miravolt_api::ValueType_Date},
        {[](AnyValue &a) { a.mutable_datetimelistvalue(); }, miravolt_api::ValueType_Unknown,
         miravolt_api::ValueType_DateTime},
        {[](AnyValue &a) { a.mutable_intlistvalue(); }, miravolt_api::ValueType_Unknown, miravolt_api::ValueType_Int32},
        {[](AnyValue &a) { a.mutable_int64listvalue(); }, miravolt_api::ValueType_Unknown,
         miravolt_api::ValueType_Int64},
        {[](AnyValue &a) { a.mutable_ncodelistvalue(); }, miravolt_api::ValueType_Unknown,
         miravolt_api::ValueType_CodeList},
        {[](AnyValue &a) { a.set_unknownvalue(true); }, miravolt_api::ValueType_Unknown,
         miravolt_api::ValueType_Unknown},
    };
    for (const Case &c : cases) {
        AnyValue any;
        c.fill(any);
        EXPECT_EQ(wire::anyValueToValueType(any, c.hint), c.expected) << any.ShortDebugString();
    }
}

TEST(AnyValueDataTest, BuildsFromTypeAndData)
{
    // Missing data turns even a String request into an unknown value, and FormConfig ends there
    // although data is supplied.
    EXPECT_TRUE(meta::valueTypeToAnyValueWithData(miravolt_api::ValueType_String, std::monostate()).unknownvalue());
    EXPECT_TRUE(meta::valueTypeToAnyValueWithData(miravolt_api::ValueType_FormConfig, std::string("x")).unknownvalue());
    EXPECT_EQ(meta::valueTypeToAnyValueWithData(miravolt_api::ValueType_String, std::string("x")).stringvalue(), "x");
    EXPECT_EQ(meta::valueTypeToAnyValueWithData(miravolt_api::ValueType_Code, std::int64_t(7)).codevalue(), 7);
    EXPECT_EQ(meta::valueTypeToAnyValueWithData(miravolt_api::ValueType_ObjectKey, key(5)).objectkeyvalue().int32value(),
              5);
    // Data of the wrong kind is refused, not converted: the text "5" is not parsed into an Int32.
    EXPECT_THROW(meta::valueTypeToAnyValueWithData(miravolt_api::ValueType_Int32, std::string("5")),
                 std::invalid_argument);
    EXPECT_THROW(meta::valueTypeToAnyValueWithData(miravolt_api::ValueType_Date, std::int32_t(5)),
                 std::invalid_argument);

    EXPECT_TRUE(wire::anyValueFromValueType(miravolt_api::ValueType_Style, true).has_stylevalue());
    // With true as second argument a String goes to nstringvalue, while the builder with data
    // above fills stringvalue.
    EXPECT_TRUE(wire::anyValueFromValueType(miravolt_api::ValueType_String, true).has_nstringvalue());
    const AnyValue unknown = wire::anyValueFromValueType(miravolt_api::ValueType_Unknown, false);
    // The case is checked as well as the flag, because unknownvalue() would also return false if
    // no member were set.
    EXPECT_EQ(unknown.AnyvalueOneof_case(), AnyValue::kUnknownValue);
    EXPECT_FALSE(unknown.unknownvalue());
    EXPECT_THROW(wire::anyValueFromValueType(miravolt_api::ValueType_Duration, false), std::invalid_argument);
}

TEST(ProtoPathTest, ReadsDefaultsAndStopsAtUnknownParts)
{
    auto asset = std::make_shared<AssetEntity>();
    asset->set_status("Existing");
    const auto found = [&](std::string_view path) { return meta::protoValueForTagName(asset, path); };

    EXPECT_EQ(std::get<std::string>(found("Status").value), "Existing");
    // A field that was never set still counts as found and yields its default, here 0.
    EXPECT_EQ(std::get<std::int32_t>(found("AssetID").value), 0);
    EXPECT_EQ(std::get<std::string>(found("Record.AssetDescription").value), "");
    EXPECT_FALSE(std::get<bool>(found("Record.ActualAge").value));
    const auto wrapper = found("Record.TypeID");
    ASSERT_TRUE(wrapper.found);
    // An unset wrapper field is returned as an Int32Value message, not as a bare number or as
    // nothing.
    EXPECT_NE(dynamic_cast<const google::protobuf::Int32Value *>(meta::messageOf(wrapper.value)), nullptr);
    EXPECT_FALSE(asset->has_record()) << "reading never creates a sub-message";

    // Three ways to get lost: an unknown first part, a part below a plain string, and an unknown
    // name inside a sub-message. Each gives found == false without throwing.
    EXPECT_FALSE(found("Nope").found);
    EXPECT_FALSE(found("Status.Length").found);
    EXPECT_FALSE(found("Record.Nope").found);
}

TEST(ProtoPathTest, SetsEachKindOfField)
{
    AssetEntity asset;
    // Without this the Record writes below would fail, since setting a value does not create the
    // sub-message.
    asset.mutable_record();
    const auto set = [&](std::string_view path, const ProtoData &value) {
        return meta::trySetProtoValueForTagName(asset, path, value);
    };

    // The target field decides which part of the key is used: the string for Status, the number
    // for AssetID, and the number inside a wrapper for AttributeID.
    EXPECT_TRUE(set("Status", key(0, "EX")).isSuccess());
    EXPECT_EQ(asset.status(), "EX");
    EXPECT_TRUE(set("AssetID", key(42)).isSuccess());
    EXPECT_EQ(asset.assetid(), 42);
    EXPECT_TRUE(set("AttributeID", key(43)).isSuccess());
    EXPECT_EQ(asset.attributeid().value(), 43);
    EXPECT_TRUE(set("Record.BusinessID", std::string("B-1")).isSuccess());
    EXPECT_EQ(asset.record().businessid().value(), "B-1");

    EXPECT_TRUE(set("Permission", std::int32_t(11)).isSuccess());
    EXPECT_EQ(asset.permission(), miravolt_api::Permission_Edit);
    const meta::WireEnumValue readOnly{miravolt_api::Permission_descriptor()->FindValueByNumber(1)};
    EXPECT_TRUE(set("Permission", readOnly).isSuccess());
    EXPECT_EQ(asset.permission(), miravolt_api::Permission_ReadOnly) << "a member is stored like its number";
    // An enum field takes a number or an enum member, but not this text.
    EXPECT_TRUE(set("Permission", std::string("x")).isFailure());

    (*asset.mutable_record()->mutable_keyparameterchanges())["FunctionID"].mutable_value()->set_seconds(1);
    // Writing a map merges it: FunctionID keeps 1, the new entry gets 9 and the null entry adds
    // nothing, so the size is 2. Writing FunctionID again replaces its 1 with 2.
    EXPECT_TRUE(set("Record.KeyParameterChanges", ProtoMap{{"KEY_PARAMETER_Expiry", stamp(9)}, {"Skipped", nullptr}})
                    .isSuccess());
    const auto &map = asset.record().keyparameterchanges();
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("FunctionID").value().seconds(), 1);
    EXPECT_EQ(map.at("KEY_PARAMETER_Expiry").value().seconds(), 9);
    EXPECT_TRUE(set("Record.KeyParameterChanges", ProtoMap{{"FunctionID", stamp(2)}}).isSuccess());
    EXPECT_EQ(asset.record().keyparameterchanges().at("FunctionID").value().seconds(), 2);
    EXPECT_EQ(asset.record().keyparameterchanges().size(), 2u);

    // An empty value clears the wrapper altogether; it does not leave one holding 0.
    EXPECT_TRUE(set("AttributeID", std::monostate()).isSuccess());
    EXPECT_FALSE(asset.has_attributeid());
}

TEST(ProtoPathTest, FailuresAreInvalidArgumentsWithTheirTexts)
{
    AssetEntity asset;
    // Only EXPECT checks can be used here, because ASSERT macros return void and this lambda
    // returns a string.
    const auto set = [&](std::string_view path, const ProtoData &value) {
        const auto result = meta::trySetProtoValueForTagName(asset, path, value);
        EXPECT_TRUE(result.isFailure());
        if (auto err = std::dynamic_pointer_cast<const meta::Err>(result.error())) {
            EXPECT_EQ(err->status(), meta::ErrStatusCode::invalid_argument);
        }
        return errorText(result);
    };

    // The brackets list the parts already resolved: none for Nope, then Record once it has been
    // entered. Status is a plain string, so nothing can be looked up below it and the text
    // differs.
    EXPECT_EQ(set("Nope.X", std::string("v")),
              "'Nope.X' field not found in 'AssetEntity': missing tag 'Nope' for attribute '[]'");
    EXPECT_EQ(set("Status.X", std::string("v")),
              "'Status.X' field not found in 'AssetEntity': missing attribute '[Status]'");
    EXPECT_EQ(set("Record.Nope", std::string("v")),
              "'Record.Nope' field not found in 'AssetEntity': missing tag 'Nope' for attribute '[Record]'");

    const std::string unsetSub = set("Record.AssetDescription", std::string("v"));
    // rfind with position 0 tests for a prefix, which leaves the wording after "err: " open.
    EXPECT_EQ(unsetSub.rfind("field value 'v' for field Record.AssetDescription could not be set in AssetRecord, err: ", 0),
              0u)
        << unsetSub;
    EXPECT_FALSE(asset.has_record()) << "the empty instance is never written";

    // The type named in the error is the one that holds the last path part: AssetEntity for lock,
    // Lock for lock.Status.
    const std::string repeated = set("lock", std::string("v"));
    EXPECT_NE(repeated.find("could not be set in AssetEntity"), std::string::npos);
    asset.mutable_lock();
    const std::string list = set("lock.Status", std::string("Retrieving"));
    EXPECT_NE(list.find("could not be set in Lock"), std::string::npos) << list;
    // The word "missing" belongs to the lookup errors above, so its absence shows that the path
    // resolved and the write itself failed.
    EXPECT_EQ(list.find("missing"), std::string::npos);

    // With Record present, the next failures come from the kind of value and not from an unset
    // sub-message.
    asset.mutable_record();
    const std::string wrongKind = set("Record.ActualAge", std::string("yes"));
    EXPECT_EQ(wrongKind.rfind("field value 'yes' for field Record.ActualAge could not be set in AssetRecord, err: ", 0),
              0u);
    EXPECT_EQ(wrongKind.find("missing"), std::string::npos);
    EXPECT_NE(set("Record.BusinessID", 2.5).find("could not be set"), std::string::npos);
}

} // namespace
