/*
 * Checks the binary CBOR form of a metadata document: what encodeParsedMeta writes,
 * decodeParsedMeta must give back with the same key order and number types. Input that is damaged,
 * or is no map, must throw and not yield a partial document. Hand-written bytes cover forms that a
 * CBOR writer may use but the encoder need not produce.
 */
#include "meta/metadata/parsed_meta.h"
#include "wire/json_text.h"

#include <gtest/gtest.h>

namespace {

// QByteArray copies the bytes here, so the vector may be a temporary, as it is in the calls below.
QByteArray bytesOf(const std::vector<std::uint8_t> &cbor)
{
    return QByteArray(reinterpret_cast<const char *>(cbor.data()), qsizetype(cbor.size()));
}

} // namespace

TEST(ParsedMeta, ADocumentReadsBackWithItsOrderAndSignedIntegers)
{
    const auto document = wire::parseJsonText(
        R"({"zeta": 1, "alpha": [0, -3, 9223372036854775807, 1.5, "text", null, true], "nested": {"b": {}, "a": []}})");
    const nlohmann::ordered_json back = meta::decodeParsedMeta(bytesOf(meta::encodeParsedMeta(document)));
    EXPECT_EQ(back.dump(), document.dump());
    EXPECT_EQ(back.begin().key(), "zeta") << "the keys keep their order";
    // CBOR stores integers from zero up as unsigned, and nlohmann's own reader returns them as
    // number_unsigned. The decoder has to hand them back as signed.
    for (const auto &number : {back["zeta"], back["alpha"][0], back["alpha"][2]})
        EXPECT_EQ(number.type(), nlohmann::ordered_json::value_t::number_integer) << number.dump();
    EXPECT_EQ(back["alpha"][3].type(), nlohmann::ordered_json::value_t::number_float);
    EXPECT_EQ(meta::parsedMetaAssetPath(QStringLiteral("lib/meta/forms/asset_view.yaml")),
              QStringLiteral("parsed/lib/meta/forms/asset_view.yaml.cbor"));
}

TEST(ParsedMeta, WhatIsNotTheParsedFormOfAMapIsRefused)
{
    // The fourth case is a well-formed map, refused because 2^64 - 1 has no signed 64-bit value.
    const QByteArray cases[] = {
        QByteArray(),                                                           // not parsed at build time
        QByteArray("not cbor at all"),                                          // garbage
        bytesOf(nlohmann::ordered_json::to_cbor(nlohmann::ordered_json::array({1, 2}))), // a list
        bytesOf(nlohmann::ordered_json::to_cbor(nlohmann::ordered_json{{"big", 18446744073709551615u}})),
        bytesOf(meta::encodeParsedMeta(nlohmann::ordered_json{{"a", 1}})).chopped(1), // cut short
    };
    for (const QByteArray &bytes : cases)
        EXPECT_ANY_THROW(meta::decodeParsedMeta(bytes)) << bytes.toHex().toStdString();
}

TEST(ParsedMeta, AKeyGivenTwiceTakesTheLaterValueAndMapsOfUntoldSizeRead)
{
    // In the first row a2 opens a map of two pairs, and 61 61 is the text "a", given once with 01
    // and once with 02. In the second, bf and 9f open a map and a list without a size, ff closes
    // each, and a0 is an empty map.
    const struct {
        QByteArray cbor;
        const char *json;
    } cases[] = {
        {QByteArray::fromHex("a2616101616102"), R"({"a":2})"},                  // {"a": 1, "a": 2}
        {QByteArray::fromHex("bf61619f0102ff6162a0ff"), R"({"a":[1,2],"b":{}})"}, // indefinite map and list
    };
    for (const auto &each : cases)
        EXPECT_EQ(meta::decodeParsedMeta(each.cbor).dump(), each.json) << each.cbor.toHex().toStdString();
}
