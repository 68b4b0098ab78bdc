// The decoding entry point: its nesting and size limits, and malformed input.
#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "wire/decoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A Criteria with `levels` messages nested below it, alternating CriteriaItem and Criteria.
std::string nested(int levels)
{
    miravolt_api::Criteria root;
    miravolt_api::Criteria *criteria = &root;
    // A full round adds two levels and advances the counter twice, once in the body and once in
    // the loop header. An odd count therefore ends on a CriteriaItem and an even one on a
    // Criteria: nested(63) breaks after its 32nd item, nested(64) gives that item a group as well.
    for (int level = 1; level <= levels; ++level) {
        miravolt_api::CriteriaItem *item = criteria->add_items();
        if (++level > levels)
            break;
        criteria = item->mutable_group();
    }
    return root.SerializeAsString();
}

TEST(Decoding, SixtyFourNestedLevelsDecodeAndSixtyFiveFail)
{
    EXPECT_TRUE(wire::decode<miravolt_api::Criteria>(nested(63)));
    EXPECT_TRUE(wire::decode<miravolt_api::Criteria>(nested(64)));
    EXPECT_FALSE(wire::decode<miravolt_api::Criteria>(nested(65)));
    // protobuf's own parser would accept it: the limit is the entry point's.
    miravolt_api::Criteria plain;
    EXPECT_TRUE(plain.ParseFromString(nested(65)));
}

TEST(Decoding, SixtyFourMebibytesDecodeAndOneByteMoreFails)
{
    // Field 2 (chunk): tag, four-byte length, data.
    const auto command = [](std::size_t total) {
        // A length varint takes four bytes from 2097152 to 268435455, so the overhead is five
        // bytes at both sizes tested: 67108864 - 5 = 67108859 data bytes at the limit.
        miravolt_api::AddNewDocumentImportCommand c;
        c.set_chunk(std::string(total - 5, 'x'));
        return c.SerializeAsString();
    };
    const std::string atLimit = command(wire::kMaxMessageBytes);
    ASSERT_EQ(atLimit.size(), 67108864u);
    EXPECT_TRUE(wire::decode<miravolt_api::AddNewDocumentImportCommand>(atLimit));
    const std::string over = command(wire::kMaxMessageBytes + 1);
    ASSERT_EQ(over.size(), 67108865u);
    EXPECT_FALSE(wire::decode<miravolt_api::AddNewDocumentImportCommand>(over));
}

TEST(Decoding, MalformedInputDeliversNoMessage)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    key.set_stringvalue("abc");
    // Encodes as 08 01 1A 03 61 62 63; without the last byte the string announces three bytes and
    // has two.
    const std::string good = key.SerializeAsString();
    ASSERT_TRUE(wire::decode<miravolt_api::ObjectKey>(good));

    // The low three bits of a tag are the wire type and the rest the field number, so 0x0E is
    // field 1 with type 6. The explicit lengths matter: built from a plain literal, the string for
    // field number 0 would end at its zero byte.
    const struct {
        const char *what;
        std::string input;
    } cases[] = {
        { "truncated", good.substr(0, good.size() - 1) },
        { "wire type 6", std::string("\x0E\x01", 2) },
        { "wire type 7", std::string("\x0F\x01", 2) },
        { "field number 0", std::string("\x00\x01", 2) },
        { "negative length", std::string("\x1A\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 11) },
        { "length past the end",
            std::string("\x1A\x05"
                        "ab",
                4) },
        { "truncated varint", std::string("\x08\xFF", 2) },
        { "end of a group never started", std::string("\x0C", 1) },
    };
    for (const auto &c : cases)
        EXPECT_FALSE(wire::decode<miravolt_api::ObjectKey>(c.input)) << c.what;
}

} // namespace
