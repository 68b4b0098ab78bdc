// The text form of a message.
#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/report.pb.h"
#include "miravolt_software/api_v4/system.pb.h"
#include "miravolt_software/api_v4/trim_service.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"
#include "wire/decoding.h"
#include "wire/forms/numbered_json.h"
#include "wire/forms/secret_fields.h"
#include "wire/forms/text_form.h"
#include "support/secret_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace miravolt_api;
using testing::HasSubstr;
using testing::Not;

ObjectKey textAssetKey(int id)
{
    ObjectKey key;
    key.set_objecttype(ObjectType_Asset);
    key.set_int32value(id);
    return key;
}

TEST(TextForm, FieldsByNumberUnderJsonNames)
{
    // A message with no field set gives an empty text, without even a line break.
    EXPECT_EQ(wire::textForm(ObjectKey()), "");
    EXPECT_EQ(wire::textForm(textAssetKey(42)), "objectType: ObjectType_Asset\nint32Value: 42\n");

    FindQuery query;
    // This field is set first and printed last, since the order follows the field numbers. Its
    // underscores are dropped in the printed JSON name.
    query.set_x_includerelatedcontexts(true);
    // Quotes and backslashes are printed as they are, without escaping or surrounding quotes. The
    // form is therefore meant for reading and cannot be parsed back without ambiguity.
    query.add_fieldnames("a \"quoted\"\\ text");
    query.add_fieldnames("");
    // A limit that was set to 0 is printed, because the output depends on presence and not on the
    // value.
    query.set_limit(0);
    EXPECT_EQ(wire::textForm(query),
              "FieldNames: a \"quoted\"\\ text\nFieldNames: \nLimit: 0\nXIncludeRelatedContexts: true\n");
}

TEST(TextForm, NestedMessagesInBraces)
{
    RecordKey recordKey;
    *recordKey.mutable_objectkey() = textAssetKey(42);
    // Present but empty, which prints as a pair of braces on two lines.
    recordKey.mutable_objectkey2();
    EXPECT_EQ(wire::textForm(recordKey),
              "ObjectKey: {\n  objectType: ObjectType_Asset\n  int32Value: 42\n}\nObjectKey2: {\n}\n");

    Criteria criteria;
    // The accessor ends in an underscore because "and" is an operator keyword in C++; the printed
    // name is plain And.
    criteria.set_and_(false);
    // Each mutable or add call creates its level, and each level is indented by two more spaces
    // than the one around it.
    auto *condition = criteria.add_items()->mutable_fields()->add_items();
    condition->set_fieldname("v_Assets.AssetID");
    condition->mutable_value()->set_int32value(7);
    EXPECT_EQ(wire::textForm(criteria), "And: false\n"
                                        "Items: {\n"
                                        "  Fields: {\n"
                                        "    Items: {\n"
                                        "      FieldName: v_Assets.AssetID\n"
                                        "      Value: {\n"
                                        "        int32Value: 7\n"
                                        "      }\n"
                                        "    }\n"
                                        "  }\n"
                                        "}\n");
}

TEST(TextForm, Doubles)
{
    // The rows fix both switches to exponents: 1e-6 is still plain and 1e-7 is not, 1e20 is still
    // plain and 1e21 is not. Plain numbers always show a fractional part, so 2 prints as 2.0,
    // unlike in the numbered form.
    const std::pair<double, const char *> rows[] = {
        {2.0, "2.0"},       {0.1, "0.1"},         {1e-6, "0.000001"},   {1e-7, "1e-7"},       {1e21, "1e+21"},
        {0.0, "0.0"},       {-2.5, "-2.5"},       {1.5e-7, "1.5e-7"},   {1e20, "100000000000000000000.0"},
        {123.456, "123.456"}, {std::nan(""), "NaN"}, {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"},
    };
    for (const auto &[value, text] : rows) {
        LatLngBounds bounds;
        bounds.set_lat1(value);
        EXPECT_EQ(wire::textForm(bounds), std::string("lat1: ") + text + "\n") << value;
    }
}

TEST(TextForm, BytesAndMaps)
{
    AddNewDocumentImportCommand command;
    command.set_chunk(std::string("\x01\x02\x03", 3));
    // Bytes are listed as decimal numbers, not as base64.
    EXPECT_EQ(wire::textForm(command), "chunk: [1, 2, 3]\n");

    AddDocumentResult result;
    (*result.mutable_uploadheaders())["b"] = "2";
    (*result.mutable_uploadheaders())["a"] = "1";
    // Every map entry gets its own line, sorted by key and not by insertion. The space after the
    // closing brace belongs to the form.
    EXPECT_EQ(wire::textForm(result), "UploadHeaders: {a : 1} \nUploadHeaders: {b : 2} \n");
}

TEST(TextForm, UnknownFieldsThenKeptKeys)
{
    // Field 30 is no field of ObjectKey: tag 30 varint, value 7.
    auto key = wire::decode<ObjectKey>(textAssetKey(1).SerializeAsString() + std::string("\xF0\x01\x07", 3));
    // The appended bytes are the tag 30 * 8 + 0 = 240, which takes two varint bytes, F0 01, and
    // then the value 7. Decoding keeps them as an unknown field.
    ASSERT_TRUE(key);
    // ObjectKey has no fields 999 and 1000. Unlike a key that is not a number, such keys do not
    // fail the read; the message keeps them with their JSON values.
    ASSERT_TRUE(wire::mergeFromNumberedJson(R"({"999":{"a":[1,2]},"1000":"x"})", *key));
    // The known fields come first, then the unknown binary field by its number, then the kept keys
    // together on one line. Strings are quoted in that last part because it shows JSON.
    EXPECT_EQ(wire::textForm(*key), "objectType: ObjectType_Asset\nint32Value: 1\n30: 7\n{999: {\"a\":[1,2]}, 1000: \"x\"}\n");

    // Nested, at the nested message's indentation.
    const auto recordKey = wire::fromJson<RecordKey>(R"({"1":{"2":5,"7":true}})");
    ASSERT_TRUE(recordKey);
    // Key 7 was read inside the nested object, so it is printed within that object's braces.
    EXPECT_EQ(wire::textForm(*recordKey), "ObjectKey: {\n  int32Value: 5\n  {7: true}\n}\n");
}

TEST(TextForm, SecretsAreMasked)
{
    SendTrimCredentialsQuery credentials;
    credentials.set_username("me");
    credentials.set_password("pw1");
    // The field is still listed, so a reader can see that a password was set.
    EXPECT_EQ(wire::textForm(credentials), "UserName: me\nPassword: ***\n");
    // The numbered JSON form stays exact.
    EXPECT_EQ(wire::toNumberedJson(credentials), R"({"1":"me","2":"pw1"})");

    ReportDataResult report;
    report.set_pbiembededtoken("token-1");
    report.set_powerbiaccesstoken("token-2");
    BaseLayerConfiguration layer;
    layer.set_accesskey("key-1");
    GetAzureSearchForAddressApiEndPointResult azure;
    azure.set_accesskey("key-2");
    GooglePlacesSearchConfiguration google;
    google.set_access_key("key-3");
    // Concatenating the four texts lets one loop look for every secret in all of them.
    const std::string printed =
        wire::textForm(report) + wire::textForm(layer) + wire::textForm(azure) + wire::textForm(google);
    for (const char *secret : {"token-1", "token-2", "key-1", "key-2", "key-3"})
        EXPECT_THAT(printed, Not(HasSubstr(secret)));

    // The access token of a work-order preview, alone and inside job states at any depth.
    const PreviewWorkOrderEmbededResult preview = testing_support::previewResult();
    // The mask is always three asterisks, so it does not give away the length of the token.
    EXPECT_EQ(wire::textForm(preview), "AccessToken: ***\nReportID: r-1\nWorkSpaceID: w-1\n");
    const GetJobStateResponse states = testing_support::jobStatesWithTokens();
    const std::string jobs = wire::textForm(states);
    for (const char *secret : {"tok-1", "tok-2", "tok-3"})
        EXPECT_THAT(jobs, Not(HasSubstr(secret))) << jobs;
    // The fields around the tokens have to stay readable, so dropping the whole nested message
    // would not pass.
    for (const char *shown : {"Pumps", "r-1", "w-1"})
        EXPECT_THAT(jobs, HasSubstr(shown)) << jobs;
    // An unset secret stays absent: no mask where no token was set.
    PreviewWorkOrderEmbededResult noToken = preview;
    // The token is cleared on a copy, as the checks below still need the original preview.
    noToken.clear_accesstoken();
    EXPECT_EQ(wire::textForm(noToken), "ReportID: r-1\nWorkSpaceID: w-1\n");

    // Masking never touches the message: the other forms write the tokens exactly.
    EXPECT_EQ(preview.accesstoken(), "tok-1");
    EXPECT_EQ(wire::toNumberedJson(preview), R"({"1":"tok-1","2":"r-1","3":"w-1"})");
    // The binary format stores string contents byte for byte, so a plain substring search finds
    // them.
    EXPECT_THAT(preview.SerializeAsString(), HasSubstr("tok-1"));
    const std::string encoded = states.SerializeAsString();
    for (const char *secret : {"tok-1", "tok-2", "tok-3"})
        EXPECT_THAT(encoded, HasSubstr(secret));

    // Every name in the list is a string field of the package.
    for (std::string_view name : wire::secretFieldNames()) {
        // The lookup takes fully qualified names. A field that is renamed or removed in the schema
        // but left in the list gives null and fails here, before its secret could be printed under
        // the new name.
        const auto *field = google::protobuf::DescriptorPool::generated_pool()->FindFieldByName(std::string(name));
        ASSERT_NE(field, nullptr) << name;
        EXPECT_TRUE(wire::isSecretField(field)) << name;
    }
}

} // namespace
