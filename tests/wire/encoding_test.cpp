// The binary encoding of the generated messages: presence, negative enumeration values,
// unknown data and packing, as the server's contract needs them.
#include "miravolt_software/api_v4/accounts.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "wire/decoding.h"

#include <google/protobuf/util/message_differencer.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using google::protobuf::util::MessageDifferencer;

// Takes int, because listing a constant such as 0xFF as a char is a narrowing error where char is
// signed.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

std::vector<int> hex(const std::string &encoded)
{
    std::vector<int> out;
    // The cast through unsigned char keeps bytes from 0x80 up positive, so 0xFF compares as 255
    // and not as -1 where char is signed.
    for (char c : encoded)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

TEST(Encoding, NewMessagesEncodeToNothing)
{
    EXPECT_EQ(miravolt_api::ObjectKey().SerializeAsString(), "");
    EXPECT_EQ(miravolt_api::AssetEntity().SerializeAsString(), "");
    EXPECT_EQ(miravolt_api::UserRecord().SerializeAsString(), "");
}

TEST(Encoding, AFieldSetToItsDefaultIsPresentWrittenAndUnequalToUnset)
{
    miravolt_api::ObjectKey key;
    // The member belongs to the key_value oneof and so has presence of its own: the zero is
    // written as tag 0x10 (field 2, varint) and 0x00.
    key.set_int32value(0);
    EXPECT_TRUE(key.has_int32value());
    EXPECT_EQ(key.key_value_case(), miravolt_api::ObjectKey::kInt32Value);
    EXPECT_THAT(hex(key.SerializeAsString()), testing::ElementsAre(0x10, 0x00));
    EXPECT_FALSE(MessageDifferencer::Equals(key, miravolt_api::ObjectKey()));
    key.clear_int32value();
    EXPECT_TRUE(MessageDifferencer::Equals(key, miravolt_api::ObjectKey()));

    miravolt_api::UserRecord user;
    // Text behaves the same way: tag 0x1A (field 3, length-delimited), then length 0.
    user.set_username("");
    EXPECT_TRUE(user.has_username());
    EXPECT_THAT(hex(user.SerializeAsString()), testing::ElementsAre(0x1A, 0x00));
    EXPECT_FALSE(MessageDifferencer::Equals(user, miravolt_api::UserRecord()));

    // An empty repeated field is not written and equals an unset one.
    miravolt_api::TagAsInspectedCommand tag;
    // Asking for the mutable list adds no element, and a repeated field has no presence to record.
    tag.mutable_assetids();
    EXPECT_EQ(tag.SerializeAsString(), "");
    EXPECT_TRUE(MessageDifferencer::Equals(tag, miravolt_api::TagAsInspectedCommand()));
}

TEST(Encoding, NegativeEnumerationValuesTakeTheTenByteVarint)
{
    EXPECT_EQ(miravolt_api::Permission_NoAccess, -1);
    miravolt_api::UserRecord user;
    user.set_assetspermission(miravolt_api::Permission_NoAccess);
    const std::string encoded = user.SerializeAsString();
    // Tag 0x50 is field 10 as a varint. The -1 is sign-extended to 64 bits, which at seven bits a
    // byte needs ten bytes: nine 0xFF carry 63 bits and 0x01 the last one.
    EXPECT_THAT(hex(encoded), testing::ElementsAre(0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01));
    const auto decoded = wire::decode<miravolt_api::UserRecord>(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->has_assetspermission());
    EXPECT_EQ(decoded->assetspermission(), miravolt_api::Permission_NoAccess);
}

TEST(Encoding, UnknownFieldsAreKeptAndWrittenAfterTheKnownOnes)
{
    // Field 15 (varint 5) comes first on the wire, then objectType 1.
    const auto key = wire::decode<miravolt_api::ObjectKey>(bytes({ 0x78, 0x05, 0x08, 0x01 }));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->objecttype(), miravolt_api::ObjectType_Asset);
    // Unknown fields are held apart from the known ones and serialized last, so 78 05 moves behind
    // 08 01: the data survives, its position does not.
    EXPECT_THAT(hex(key->SerializeAsString()), testing::ElementsAre(0x08, 0x01, 0x78, 0x05));
    miravolt_api::ObjectKey known;
    known.set_objecttype(miravolt_api::ObjectType_Asset);
    // The differencer counts unknown fields, so the extra field 15 alone makes the two keys
    // unequal.
    EXPECT_FALSE(MessageDifferencer::Equals(*key, known));
}

TEST(Encoding, AnUnlistedEnumerationNumberStaysUnknownData)
{
    // 0x63 is 99, which the enumeration does not list. Parsing still succeeds, the field stays
    // unset and its getter returns the default, while the number itself is kept for writing back.
    const auto key = wire::decode<miravolt_api::ObjectKey>(bytes({ 0x08, 0x63 }));
    ASSERT_TRUE(key);
    EXPECT_FALSE(miravolt_api::ObjectType_IsValid(99));
    EXPECT_FALSE(key->has_objecttype());
    EXPECT_EQ(key->objecttype(), miravolt_api::ObjectType_None);
    EXPECT_THAT(hex(key->SerializeAsString()), testing::ElementsAre(0x08, 0x63));

    // A repeated enumeration field gets no element for it.
    miravolt_api::GetJobStateQuery query;
    // Field 2 in packed form with a payload of one byte, again 99.
    ASSERT_TRUE(wire::mergeFromBytes(query, bytes({ 0x12, 0x01, 0x63 })));
    EXPECT_EQ(query.job_types_size(), 0);
}

TEST(Encoding, RepeatedScalarsAreWrittenPackedAndReadInBothForms)
{
    miravolt_api::TagAsInspectedCommand tag;
    for (int id : { 1, 2, 3 })
        tag.add_assetids(id);
    // One tag 0x0A, the payload length 3, then three one-byte varints. The unpacked form below
    // repeats tag 0x08 before each id instead.
    EXPECT_THAT(hex(tag.SerializeAsString()), testing::ElementsAre(0x0A, 0x03, 0x01, 0x02, 0x03));

    for (const std::string &form :
        { bytes({ 0x08, 0x01, 0x08, 0x02, 0x08, 0x03 }), bytes({ 0x0A, 0x03, 0x01, 0x02, 0x03 }) }) {
        const auto decoded = wire::decode<miravolt_api::TagAsInspectedCommand>(form);
        ASSERT_TRUE(decoded);
        EXPECT_THAT(decoded->assetids(), testing::ElementsAre(1, 2, 3));
    }
}

TEST(Encoding, TextThatIsNotUtf8DecodesWithoutFailing)
{
    // objectType 1, stringValue "\xFF\xFE".
    const auto key = wire::decode<miravolt_api::ObjectKey>(bytes({ 0x08, 0x01, 0x1A, 0x02, 0xFF, 0xFE }));
    ASSERT_TRUE(key);
    // A size of two means that the raw bytes were kept: one replacement character U+FFFD alone
    // would take three bytes in UTF-8.
    EXPECT_EQ(key->stringvalue().size(), 2u);
}

} // namespace
