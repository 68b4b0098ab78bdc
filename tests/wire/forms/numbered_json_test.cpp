// The numbered JSON form: how messages are written and read back.
#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"
#include "wire/forms/numbered_json.h"
#include "wire/json_text.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using namespace miravolt_api;
using testing::HasSubstr;

// Both setters mark their field as present, so a key built here has two entries in the numbered
// form: field 1 with the enumeration's number and field 2 with the id.
ObjectKey assetKey(int id)
{
    ObjectKey key;
    key.set_objecttype(ObjectType_Asset);
    key.set_int32value(id);
    return key;
}

TEST(NumberedJsonWriting, FieldsByNumberCompact)
{
    // An enumeration is written as its number, not its name: ObjectType_Asset is 1.
    EXPECT_EQ(wire::toNumberedJson(assetKey(42)), R"({"1":1,"2":42})");

    // As the date-time conversion makes it: both fields set, nanos 0 included.
    google::protobuf::Timestamp stamp;
    stamp.set_seconds(1714556130);
    stamp.set_nanos(0);
    // The 64-bit seconds come out quoted, the 32-bit nanos as a bare number, and the zero is
    // written instead of being skipped.
    EXPECT_EQ(wire::toNumberedJson(stamp), R"({"1":"1714556130","2":0})");

    // The oneof of Filter is declared as one block, yet its member 11 goes by number.
    Filter filter;
    filter.set_isavailableoffline(true);
    filter.set_mapviewid(7);
    filter.set_context("Assets");
    // The fields were set in the order 12, 11, 2 and still come out ascending by number.
    EXPECT_EQ(wire::toNumberedJson(filter), R"({"2":"Assets","11":7,"12":true})");
}

TEST(NumberedJsonWriting, EmptyMessagesAreEmptyObjects)
{
    EXPECT_EQ(wire::toNumberedJson(ObjectKey()), "{}");
    ObjectKeyValue wrapper;
    // Calling the mutable accessor is enough to make the nested message present, which the form
    // shows as {} and not as a missing key.
    wrapper.mutable_value();
    EXPECT_EQ(wire::toNumberedJson(wrapper), R"({"1":{}})");
    // A present wrapper holding the default keeps it.
    AnyValue zero;
    zero.mutable_nint32value()->set_value(0);
    EXPECT_EQ(wire::toNumberedJson(zero), R"({"8":{"1":0}})");
}

TEST(NumberedJsonWriting, ScalarValues)
{
    // Each call fills a new AnyValue. Its fields all belong to one oneof, so the written object
    // has exactly one key, the number of the member that was set.
    const auto written = [](auto set) {
        AnyValue value;
        set(value);
        return wire::toNumberedJson(value);
    };
    EXPECT_EQ(written([](AnyValue &v) { v.set_int64value(5); }), R"({"9":"5"})");
    // The lowest int64 has no positive counterpart, so a writer that negated the value before
    // formatting its digits would fail here.
    EXPECT_EQ(written([](AnyValue &v) { v.set_int64value(std::numeric_limits<std::int64_t>::min()); }),
              R"({"9":"-9223372036854775808"})");
    // A double with no fractional part is written without one, as 2 and not 2.0.
    EXPECT_EQ(written([](AnyValue &v) { v.set_numbervalue(2.0); }), R"({"5":2})");
    EXPECT_EQ(written([](AnyValue &v) { v.set_numbervalue(-0.25); }), R"({"5":-0.25})");
    // JSON has no literal for NaN or the infinities, so these three doubles are written as
    // strings.
    EXPECT_EQ(written([](AnyValue &v) { v.set_numbervalue(std::nan("")); }), R"({"5":"NaN"})");
    EXPECT_EQ(written([](AnyValue &v) { v.set_numbervalue(INFINITY); }), R"({"5":"Infinity"})");
    EXPECT_EQ(written([](AnyValue &v) { v.set_numbervalue(-INFINITY); }), R"({"5":"-Infinity"})");
    // Setting a oneof member to its default still selects it, so false is written and not dropped.
    EXPECT_EQ(written([](AnyValue &v) { v.set_booleanvalue(false); }), R"({"3":false})");
    EXPECT_EQ(written([](AnyValue &v) { v.set_stringvalue("a\"b\\c\n"); }), R"({"1":"a\"b\\c\n"})");

    // Far beyond int64: integer digits, never an exponent, reading back as the same double.
    const std::string huge = written([](AnyValue &v) { v.set_numbervalue(1e300); });
    const auto json = wire::parseSortedJsonText(huge);
    // The search may cover the whole text because the key and the punctuation contain neither
    // character.
    EXPECT_EQ(huge.find_first_of("e."), std::string::npos) << huge;
    // The digits exceed every 64-bit integer, so the JSON library holds the number as a double,
    // and the comparison is exact.
    EXPECT_EQ(json["5"].get<double>(), 1e300);
}

TEST(NumberedJsonWriting, BytesAreBase64WithPadding)
{
    AddNewDocumentImportCommand command;
    // The explicit length makes the content independent of any terminator. Three bytes are 24
    // bits, which fill four base64 digits with no padding.
    command.set_chunk(std::string("\x01\x02\x03", 3));
    EXPECT_EQ(wire::toNumberedJson(command), R"({"2":"AQID"})");
    command.set_chunk(std::string("\x01\x02", 2));
    // Two bytes are 16 bits: three digits, the last one filled up with zero bits, and one padding
    // sign.
    EXPECT_EQ(wire::toNumberedJson(command), R"({"2":"AQI="})");
    command.set_chunk(std::string("\xff", 1));
    // 0xFF splits into 111111 and 11 followed by four zero bits, that is 63 and 48, or "/" and
    // "w". The slash shows that the standard alphabet is used, not the URL one.
    EXPECT_EQ(wire::toNumberedJson(command), R"({"2":"/w=="})");
}

TEST(NumberedJsonWriting, MapsAreEntryArraysSortedByKey)
{
    AddDocumentResult result;
    (*result.mutable_uploadheaders())["x-ms-blob-type"] = "BlockBlob";
    (*result.mutable_uploadheaders())["Content-Type"] = "image/png";
    (*result.mutable_uploadheaders())["a"] = "";
    // A protobuf map has no defined iteration order, so the writer has to sort to give a stable
    // text. Strings sort by byte, which puts the capital C before a. The empty value of "a" still
    // gets its key 2.
    EXPECT_EQ(wire::toNumberedJson(result),
              R"({"5":[{"1":"Content-Type","2":"image/png"},{"1":"a","2":""},{"1":"x-ms-blob-type","2":"BlockBlob"}]})");

    // Subscripting alone inserts an entry with an empty message, so both values below are written
    // as {}.
    MapObjectsRecordSet set;
    (*set.mutable_querystatisticsforgroups())[10];
    (*set.mutable_querystatisticsforgroups())[-3];
    // Integer map keys are written as bare numbers, the negative one first.
    EXPECT_EQ(wire::toNumberedJson(set), R"({"7":[{"1":-3,"2":{}},{"1":10,"2":{}}]})");
}

TEST(NumberedJsonWriting, InvalidUtf8BecomesReplacementCharacter)
{
    AnyValue value;
    // The literal is split after \xff and \x82 because a hex escape takes in all hex digits that
    // follow, and b and c are such digits. The nine bytes are a, FF, b, E2 82, c and E2 82 AC.
    value.set_stringvalue(std::string("a\xff" "b\xe2\x82" "c\xe2\x82\xac", 9)); // ends with a valid euro sign
    const std::string text = wire::toNumberedJson(value);
    // Each byte that is not part of a valid sequence is replaced by itself: FF gives one
    // replacement character, the cut-off E2 82 gives two, and the complete E2 82 AC stays.
    EXPECT_EQ(text, "{\"1\":\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xE2\x82\xAC\"}");
    EXPECT_TRUE(wire::isJsonText(text));
}

// One row: JSON read into a new AnyValue, and the form written again (or the error part).
struct ReadCase {
    const char *json;
    // Empty when reading must fail; otherwise the exact text the form gives after the read.
    std::optional<std::string> rewritten;
    // Looked for only in rows that must fail, as a substring of the error.
    const char *errorPart = "";
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of ReadCase. It makes a failing row show its JSON text.
void PrintTo(const ReadCase &row, std::ostream *out)
{
    *out << row.json;
}

// The plain tests further down use the same suite name without a clash, because the instantiated
// rows are registered under the prefix "Values/".
class NumberedJsonReading : public testing::TestWithParam<ReadCase> {};

TEST_P(NumberedJsonReading, ReadsOrFails)
{
    const ReadCase &row = GetParam();
    AnyValue value;
    const wire::ReadOutcome outcome = wire::mergeFromNumberedJson(row.json, value);
    if (row.rewritten) {
        ASSERT_TRUE(outcome.ok()) << outcome.error();
        // Comparing the rewritten text checks the value and also which member of the oneof was
        // chosen.
        EXPECT_EQ(wire::toNumberedJson(value), *row.rewritten);
    } else {
        ASSERT_FALSE(outcome.ok());
        EXPECT_THAT(outcome.error(), HasSubstr(row.errorPart));
        // The reader that returns a new message has to refuse the same text by giving an empty
        // result.
        EXPECT_FALSE(wire::fromJson<AnyValue>(row.json));
    }
}

// Scalars are accepted in more spellings than are written: "-2147483648" in quotes is read into
// int32 field 7 and comes back bare. The limits are tested one step outside the range, as
// 2147483648 for int32 and 9223372036854775808 for int64. For bool, 1 and 0 are accepted but 2 is
// not. A null is an error here and does not count as an absent key.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberedJsonReading,
    testing::Values(
        // int64 (field 9) from a string or a number, over the full signed range
        ReadCase{R"({"9":"5"})", R"({"9":"5"})"}, ReadCase{R"({"9":5})", R"({"9":"5"})"},
        ReadCase{R"({"9":-9223372036854775808})", R"({"9":"-9223372036854775808"})"},
        ReadCase{R"({"9":"9223372036854775807"})", R"({"9":"9223372036854775807"})"},
        ReadCase{R"({"9":9223372036854775808})", std::nullopt, "int64"},
        ReadCase{R"({"9":"9223372036854775808"})", std::nullopt, "int64"},
        ReadCase{R"({"9":"5x"})", std::nullopt, "int64"},
        ReadCase{R"({"9":5.5})", std::nullopt, "int64"},
        // int32 (field 7) within its range only
        ReadCase{R"({"7":"-2147483648"})", R"({"7":-2147483648})"},
        ReadCase{R"({"7":2147483648})", std::nullopt, "Expected an int32 for field 7"},
        // bool (field 3)
        ReadCase{R"({"3":true})", R"({"3":true})"}, ReadCase{R"({"3":"true"})", R"({"3":true})"},
        ReadCase{R"({"3":1})", R"({"3":true})"}, ReadCase{R"({"3":false})", R"({"3":false})"},
        ReadCase{R"({"3":"false"})", R"({"3":false})"}, ReadCase{R"({"3":0})", R"({"3":false})"},
        ReadCase{R"({"3":2})", std::nullopt, "bool"}, ReadCase{R"({"3":"yes"})", std::nullopt, "bool"},
        // double (field 5)
        ReadCase{R"({"5":2})", R"({"5":2})"}, ReadCase{R"({"5":"NaN"})", R"({"5":"NaN"})"},
        ReadCase{R"({"5":"-Infinity"})", R"({"5":"-Infinity"})"}, ReadCase{R"({"5":"0.5"})", R"({"5":0.5})"},
        ReadCase{R"({"5":"inf"})", std::nullopt, "double"},
        // string (field 1), message (field 8)
        ReadCase{R"({"1":""})", R"({"1":""})"}, ReadCase{R"({"1":5})", std::nullopt, "string"},
        ReadCase{R"({"8":{"1":3}})", R"({"8":{"1":3}})"}, ReadCase{R"({"8":[]})", std::nullopt, "object"},
        // the shape of the document
        ReadCase{"[1,2]", std::nullopt, "Does not parse to a JSON object."},
        ReadCase{"{\"1\":", std::nullopt, "Does not parse to a JSON object."},
        ReadCase{"", std::nullopt, "Does not parse to a JSON object."},
        ReadCase{R"({"x":1})", std::nullopt, "\"x\""}, ReadCase{R"({"1.5":1})", std::nullopt, "\"1.5\""},
        ReadCase{R"({"1":null})", std::nullopt, "Expected a string for field 1 (stringValue) of miravolt_api.AnyValue, got null"}));

TEST(NumberedJsonReading, ADoubleReadsAsDouble)
{
    const auto value = wire::fromJson<AnyValue>(R"({"5":2})");
    ASSERT_TRUE(value);
    // This looks at the stored double itself, while the rows above compare only the rewritten
    // text.
    EXPECT_EQ(value->numbervalue(), 2.0);
    EXPECT_TRUE(std::isnan(wire::fromJson<AnyValue>(R"({"5":"NaN"})")->numbervalue()));
}

TEST(NumberedJsonReading, BytesFromBase64)
{
    const auto command = wire::fromJson<AddNewDocumentImportCommand>(R"({"2":"AQID"})");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->chunk(), std::string("\x01\x02\x03", 3));
    // The asterisk is outside the base64 alphabet, so the whole read fails and no partly decoded
    // chunk is returned.
    EXPECT_FALSE(wire::fromJson<AddNewDocumentImportCommand>(R"({"2":"A*ID"})"));
}

TEST(NumberedJsonReading, ReadingMerges)
{
    // Absent keys keep their values.
    Filter filter;
    filter.set_filtername("Mine");
    ASSERT_TRUE(wire::mergeFromNumberedJson(R"({"2":"Assets"})", filter));
    EXPECT_EQ(filter.filtername(), "Mine");
    EXPECT_EQ(filter.context(), "Assets");

    // Repeated fields append.
    IntListValue list;
    list.add_items(1);
    ASSERT_TRUE(wire::mergeFromNumberedJson(R"({"1":[2,"3"]})", list));
    // Elements accept the same spellings as singular fields, so the quoted "3" is read as 3 and
    // follows the element already there.
    EXPECT_THAT(list.items(), testing::ElementsAre(1, 2, 3));

    // A nested object replaces the field's message instead of merging into it.
    ObjectKeyValue wrapper;
    *wrapper.mutable_value() = assetKey(5);
    ASSERT_TRUE(wire::mergeFromNumberedJson(R"({"1":{"3":"/"}})", wrapper));
    // Field 3 displaces only the other members of its oneof, so a merge would have left
    // objecttype, field 1, in place. Its absence proves the replacement.
    EXPECT_EQ(wire::toNumberedJson(wrapper), R"({"1":{"3":"/"}})");

    // A map entry replaces the entry with the same key.
    AddDocumentResult result;
    (*result.mutable_uploadheaders())["a"] = "1";
    // The array names "b" twice. Entries are applied in order, so the later value "4" wins and the
    // map ends with two entries, not three.
    ASSERT_TRUE(wire::mergeFromNumberedJson(R"({"5":[{"1":"a","2":"2"},{"1":"b","2":"3"},{"1":"b","2":"4"}]})", result));
    EXPECT_EQ(result.uploadheaders().size(), 2u);
    EXPECT_EQ(result.uploadheaders().at("a"), "2");
    EXPECT_EQ(result.uploadheaders().at("b"), "4");
    EXPECT_EQ(wire::toNumberedJson(result), R"({"5":[{"1":"a","2":"2"},{"1":"b","2":"4"}]})");
    // An empty array is like an absent key.
    ASSERT_TRUE(wire::mergeFromNumberedJson(R"({"5":[]})", result));
    // Reading an empty array therefore cannot be used to clear a map.
    EXPECT_EQ(result.uploadheaders().size(), 2u);
}

TEST(NumberedJsonReading, UnlistedEnumerationNumbers)
{
    // A singular field keeps what it held.
    ObjectKey key = assetKey(3);
    ASSERT_TRUE(wire::mergeFromNumberedJson(R"({"1":99999})", key));
    // The read reports success although the number was not stored.
    EXPECT_EQ(key.objecttype(), ObjectType_Asset);
    ObjectKey fresh;
    ASSERT_TRUE(wire::mergeFromNumberedJson(R"({"1":"99999"})", fresh));
    // On a new message the field stays absent, which is different from being set to member 0.
    EXPECT_FALSE(fresh.has_objecttype());

    // A repeated field gains member 0 in its place, and nothing goes to the unknown fields.
    ListHierarchyNodesQuery query;
    ASSERT_TRUE(wire::mergeFromNumberedJson(R"({"9":[1,99999,"3"]})", query));
    // 1 is USERS and 3 is MY_QUERIES. The unlisted number in the middle becomes MY_VIEWS, so the
    // list keeps its length and the later elements keep their positions.
    EXPECT_THAT(query.requestedsections(), testing::ElementsAre(USERS, MY_VIEWS, MY_QUERIES));
    // Unknown fields are serialized with the message, so an entry there would turn up again in its
    // binary form.
    EXPECT_TRUE(query.GetReflection()->GetUnknownFields(query).empty());
}

TEST(NumberedJsonReading, RoundTripsEveryKindOfField)
{
    ListHierarchyNodesQuery query;
    *query.mutable_objectkey() = assetKey(12);
    query.set_includedescendents(-4);
    query.set_context("Assets");
    query.add_requestedsections(GROUPS);
    // An explicit false has to survive the trip as a field that is set.
    query.set_includeinactiveitems(false);
    const std::string text = wire::toNumberedJson(query);
    const auto back = wire::fromJson<ListHierarchyNodesQuery>(text);
    ASSERT_TRUE(back);
    // Comparing the binary forms also catches a field that lost or gained presence, which
    // comparing values through the getters would miss.
    EXPECT_EQ(back->SerializeAsString(), query.SerializeAsString());
    EXPECT_EQ(wire::toNumberedJson(*back), text);
}

TEST(NumberedJsonReading, AtMost64LevelsOfNesting)
{
    // Criteria and CriteriaItem nest in each other: k pairs put the innermost message 2k
    // levels below the outermost one.
    const auto nested = [](int pairs) {
        // One pair gives {"2":[{"2":{}}]}: the item is one level below the outermost message and
        // its inner criteria two levels below.
        std::string deep;
        for (int i = 0; i < pairs; ++i)
            deep += R"({"2":[{"2":)";
        deep += "{}";
        for (int i = 0; i < pairs; ++i)
            deep += "}]}";
        return deep;
    };
    Criteria criteria;
    // 32 pairs reach level 64, the deepest one accepted.
    EXPECT_TRUE(wire::mergeFromNumberedJson(nested(32), criteria));
    // 33 pairs reach level 66. In brackets that is 3 * 33 + 1 = 100 levels, still below the 194
    // the JSON text may have, so it is the count of message levels that refuses it.
    const auto outcome = wire::mergeFromNumberedJson(nested(33), criteria);
    ASSERT_FALSE(outcome.ok());
    EXPECT_THAT(outcome.error(), HasSubstr("64 levels"));
}

} // namespace
