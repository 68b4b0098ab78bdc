// Kept keys of the numbered JSON form, and message equality and hash, which ignore them.
#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "wire/decoding.h"
#include "wire/forms/kept_keys.h"
#include "wire/forms/message_equality.h"
#include "wire/forms/numbered_json.h"
#include "wire/json_limits.h"

#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace miravolt_api;

constexpr const char *kWithKeptKeys = R"({"1":1,"999":{"a":[1,2]},"1000":"x"})";

template <typename Message>
Message read(const std::string &json)
{
    auto message = wire::fromJson<Message>(json);
    EXPECT_TRUE(message) << json;
    return message.value_or(Message());
}

TEST(KeptKeys, WrittenBackAfterTheFieldsInTheOrderRead)
{
    const auto key = read<ObjectKey>(kWithKeptKeys);
    EXPECT_EQ(key.objecttype(), ObjectType_Asset);
    EXPECT_EQ(wire::toNumberedJson(key), kWithKeptKeys);

    EXPECT_EQ(wire::toNumberedJson(read<ObjectKey>(R"({"1000":"x","2":5,"999":true,"-1":0})")),
              R"({"2":5,"1000":"x","999":true,"-1":0})");

    // Reading a kept key again replaces its value in its place.
    auto again = read<ObjectKey>(R"({"998":1,"999":2})");
    ASSERT_TRUE(wire::mergeFromNumberedJson(R"({"999":3,"997":4})", again));
    EXPECT_EQ(wire::toNumberedJson(again), R"({"998":1,"999":3,"997":4})");
}

TEST(KeptKeys, EachNestedMessageHoldsItsOwn)
{
    const auto recordKey = read<RecordKey>(R"({"1":{"1":1,"2":5,"7":"k"},"2":{"2":6},"9":[]})");
    EXPECT_EQ(wire::toNumberedJson(recordKey), R"({"1":{"1":1,"2":5,"7":"k"},"2":{"2":6},"9":[]})");

    // Copied out of its parent, the nested message keeps its kept keys.
    const ObjectKey copied = recordKey.objectkey();
    EXPECT_EQ(wire::toNumberedJson(copied), R"({"1":1,"2":5,"7":"k"})");
    EXPECT_FALSE(wire::hasKeptKeys(recordKey.objectkey2()));

    // A nested object that replaces the field's message drops the kept keys of the old one.
    auto replaced = recordKey;
    ASSERT_TRUE(wire::mergeFromNumberedJson(R"({"1":{"2":8}})", replaced));
    EXPECT_EQ(wire::toNumberedJson(replaced), R"({"1":{"2":8},"2":{"2":6},"9":[]})");
}

TEST(KeptKeys, CopiesAndMergesCarryThem)
{
    auto target = read<ObjectKey>(R"({"1":1,"998":2})");
    const auto source = read<ObjectKey>(R"({"2":5,"999":3,"998":4})");
    ObjectKey copy;
    copy.CopyFrom(source);
    EXPECT_EQ(wire::toNumberedJson(copy), R"({"2":5,"999":3,"998":4})");
    target.MergeFrom(source);
    EXPECT_EQ(wire::toNumberedJson(target), R"({"1":1,"2":5,"998":4,"999":3})");
}

TEST(KeptKeys, StayOffTheWire)
{
    const auto withKeys = read<RecordKey>(R"({"1":{"1":1,"2":5,"7":"k"},"9":1})");
    const auto without = read<RecordKey>(R"({"1":{"1":1,"2":5}})");
    EXPECT_NE(withKeys.SerializeAsString(), without.SerializeAsString());
    EXPECT_EQ(wire::encodeForWire(withKeys), without.SerializeAsString());
    EXPECT_EQ(wire::encodeForWire(without), without.SerializeAsString());
    // The message itself is left as it was.
    EXPECT_EQ(wire::toNumberedJson(withKeys), R"({"1":{"1":1,"2":5,"7":"k"},"9":1})");

    // Keys kept inside repeated messages and map values are dropped as well.
    auto criteria = read<Criteria>(R"({"2":[{"3":{"2":[{"2":"v_Assets.AssetID","9":0}]}}]})");
    auto plain = criteria;
    wire::dropKeptKeys(plain);
    EXPECT_EQ(wire::toNumberedJson(plain), R"({"2":[{"3":{"2":[{"2":"v_Assets.AssetID"}]}}]})");
    EXPECT_EQ(wire::encodeForWire(criteria), plain.SerializeAsString());
}

TEST(KeptKeys, AFieldFromOutsideIsReadOnlyWithinTheLevelsOfANumberedText)
{
    const auto keptPart = [](int arrays) {
        ObjectKey key;
        key.GetReflection()->MutableUnknownFields(&key)->AddLengthDelimited(
            wire::kKeptKeysField, R"({"999":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}");
        return wire::keptKeys(key);
    };
    EXPECT_EQ(keptPart(wire::kMaxMessageJsonDepth - 1).size(), 1u);
    EXPECT_TRUE(keptPart(wire::kMaxMessageJsonDepth).empty());
}

TEST(MessageEquality, IgnoresKeptKeysButNotUnknownFields)
{
    const auto withKeys = read<ObjectKey>(kWithKeptKeys);
    const auto without = read<ObjectKey>(R"({"1":1})");
    EXPECT_TRUE(wire::messagesEqual(withKeys, without));
    EXPECT_EQ(wire::messageHash(withKeys), wire::messageHash(without));

    // A field decoded from the binary form but unknown to the type does count.
    auto decoded = wire::decode<ObjectKey>(without.SerializeAsString() + std::string("\xF0\x01\x07", 3));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(wire::messagesEqual(*decoded, without));
    auto sameUnknown = wire::decode<ObjectKey>(decoded->SerializeAsString());
    ASSERT_TRUE(sameUnknown);
    ASSERT_TRUE(wire::mergeFromNumberedJson(R"({"999":1})", *sameUnknown));
    EXPECT_TRUE(wire::messagesEqual(*decoded, *sameUnknown));
    EXPECT_EQ(wire::messageHash(*decoded), wire::messageHash(*sameUnknown));
}

TEST(MessageEquality, PresenceListsMapsAndNumbers)
{
    // A field set to its default differs from the field unset.
    ObjectKey zero;
    zero.set_int32value(0);
    EXPECT_FALSE(wire::messagesEqual(zero, ObjectKey()));
    UserViewFilter empty;
    empty.set_filtername("");
    EXPECT_FALSE(wire::messagesEqual(empty, UserViewFilter()));

    // An empty list equals an unset one.
    IntListValue list;
    list.mutable_items();
    EXPECT_TRUE(wire::messagesEqual(list, IntListValue()));
    EXPECT_EQ(wire::messageHash(list), wire::messageHash(IntListValue()));
    list.add_items(1);
    EXPECT_FALSE(wire::messagesEqual(list, IntListValue()));

    // Maps compare entry by entry, whatever order they were filled in.
    AddDocumentResult a;
    AddDocumentResult b;
    (*a.mutable_uploadheaders())["x"] = "1";
    (*a.mutable_uploadheaders())["y"] = "2";
    (*b.mutable_uploadheaders())["y"] = "2";
    (*b.mutable_uploadheaders())["x"] = "1";
    EXPECT_TRUE(wire::messagesEqual(a, b));
    EXPECT_EQ(wire::messageHash(a), wire::messageHash(b));
    (*b.mutable_uploadheaders())["x"] = "3";
    EXPECT_FALSE(wire::messagesEqual(a, b));

    // Every message equals itself, NaN included; 0.0 and -0.0 are one value.
    AnyValue nan;
    nan.set_numbervalue(std::nan(""));
    EXPECT_TRUE(wire::messagesEqual(nan, AnyValue(nan)));
    AnyValue plusZero;
    AnyValue minusZero;
    plusZero.set_numbervalue(0.0);
    minusZero.set_numbervalue(-0.0);
    EXPECT_TRUE(wire::messagesEqual(plusZero, minusZero));
    EXPECT_EQ(wire::messageHash(plusZero), wire::messageHash(minusZero));

    // Different types never compare equal.
    EXPECT_FALSE(wire::messagesEqual(ObjectKey(), RecordKey()));
}

} // namespace
