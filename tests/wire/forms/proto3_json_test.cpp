// Reading the proto3 JSON form of a change set returned by a server-extension hook.
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "wire/forms/proto3_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using testing::HasSubstr;

TEST(Proto3Json, ReadsAChangeSet)
{
    AssetRecordChangeSet changeSet;
    // The raw string needs its own delimiter: "POINT (1 2)" contains a closing parenthesis
    // followed by a quote, which would end a plain raw string there.
    const auto outcome = wire::mergeFromProto3Json(R"json({
        "AssetID": 12,
        "LastEdit": "2024-05-01T09:35:30Z",
        "Changes": ["AssetNotes", "FurInsp"],
        "Updated": {
            "AssetNotes": "checked",
            "FurInsp": "9007199254740993",
            "Dimension1": 2.5,
            "GeometryData": {"value": {"srs_id": 4326, "wkt": "POINT (1 2)"}},
            "LocationCoordinates": {"value": {"ShouldDelete": true}}
        },
        "Original": {"FurInsp": 7, "TypeID": 3},
        "AssetObjectKey": {"objectType": "ObjectType_Asset", "int32Value": 12}
    })json", changeSet);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(changeSet.assetid(), 12);
    // 09:35:30 is 34530 seconds into a day that begins at 1714521600.
    EXPECT_EQ(changeSet.lastedit().seconds(), 1714556130);
    EXPECT_THAT(changeSet.changes(), testing::ElementsAre("AssetNotes", "FurInsp"));
    // A wrapper field is given as the bare value in the JSON, yet it is a message in C++, hence
    // the value() call.
    EXPECT_EQ(changeSet.updated().assetnotes().value(), "checked");
    // This is 2^53 + 1, which a double cannot hold. A reader that went through double would give
    // 9007199254740992.
    EXPECT_EQ(changeSet.updated().furinsp().value(), 9007199254740993);
    EXPECT_EQ(changeSet.updated().dimension1().value(), 2.5);
    // GeometryData is written as an object with its own "value" key, unlike the wrappers above,
    // which take a bare value.
    EXPECT_EQ(changeSet.updated().geometrydata().value().srs_id(), 4326);
    EXPECT_TRUE(changeSet.updated().locationcoordinates().value().shoulddelete());
    // The same 64-bit field is accepted as an unquoted number too.
    EXPECT_EQ(changeSet.original().furinsp().value(), 7);
    // The generated accessor has a trailing underscore because typeid is a C++ keyword; the JSON
    // key stays TypeID.
    EXPECT_EQ(changeSet.original().typeid_().value(), 3);
    EXPECT_EQ(changeSet.assetobjectkey().objecttype(), ObjectType_Asset);

    // The JSON name serves as well as the proto name, an enumeration member by number too.
    AssetRecordChangeSet byJsonName;
    ASSERT_TRUE(wire::mergeFromProto3Json(
        R"({"Updated": {"GeometryData": {"value": {"srsId": 3857}}}, "AssetObjectKey": {"objectType": 1}})", byJsonName));
    // srsId is the JSON name of srs_id, the spelling used in the first text.
    EXPECT_EQ(byJsonName.updated().geometrydata().value().srs_id(), 3857);
    EXPECT_EQ(byJsonName.assetobjectkey().objecttype(), ObjectType_Asset);
}

TEST(Proto3Json, MergesIntoTheMessage)
{
    AssetRecordChangeSet changeSet;
    changeSet.set_assetid(5);
    changeSet.mutable_updated()->mutable_assetnotes()->set_value("before");
    changeSet.mutable_updated()->set_assetdescription("Pump");
    changeSet.add_changes("AssetDescription");
    ASSERT_TRUE(wire::mergeFromProto3Json(
        R"({"AssetID": null, "Updated": {"AssetNotes": null, "BusinessID": "B-1"}, "Changes": ["BusinessID"]})",
        changeSet));
    // Null leaves a field as it was; an object for a set message merges into it.
    EXPECT_EQ(changeSet.assetid(), 5);
    // The null sits inside an object that does merge, so the neighbouring BusinessID is set while
    // this wrapper keeps its content.
    EXPECT_EQ(changeSet.updated().assetnotes().value(), "before");
    // A nested object that replaced the old message, as in the numbered form, would have lost this
    // field.
    EXPECT_EQ(changeSet.updated().assetdescription(), "Pump");
    EXPECT_EQ(changeSet.updated().businessid().value(), "B-1");
    // Arrays append to what the repeated field already held.
    EXPECT_THAT(changeSet.changes(), testing::ElementsAre("AssetDescription", "BusinessID"));
}

TEST(Proto3Json, FailuresNameWhereAndLeaveTheMessageAlone)
{
    // Each row pairs a text with the path its error has to contain. Member names are
    // case-sensitive, and an unlisted number such as 99999 is an error here, while the numbered
    // form skips it. The empty path of the last row matches any error, as there is no field to
    // name.
    const std::pair<const char *, const char *> rows[] = {
        {R"({"Updated": {"NoSuchField": 1}})", "Updated.NoSuchField"},
        {R"({"NoSuchField": 1})", "NoSuchField"},
        {R"({"AssetObjectKey": {"objectType": "ObjectType_NoSuchType"}})", "AssetObjectKey.objectType"},
        {R"({"AssetObjectKey": {"objectType": "objecttype_asset"}})", "AssetObjectKey.objectType"},
        {R"({"AssetObjectKey": {"objectType": 99999}})", "AssetObjectKey.objectType"},
        {R"({"AssetID": "x"})", "AssetID"},
        {R"([1])", ""},
    };
    for (const auto &[json, where] : rows) {
        // Every row starts from its own message, so nothing from an earlier row can affect the
        // size checked below.
        AssetRecordChangeSet changeSet;
        changeSet.set_assetid(5);
        const auto outcome = wire::mergeFromProto3Json(json, changeSet);
        ASSERT_FALSE(outcome.ok()) << json;
        EXPECT_THAT(outcome.error(), HasSubstr(where)) << json;
        // One tag byte and one value byte. A parent such as Updated, left behind by a read that
        // failed inside it, would add to this size.
        EXPECT_EQ(changeSet.ByteSizeLong(), 2u) << json; // AssetID 5 alone
    }
}

TEST(Proto3JsonReading, AtMost64LevelsOfNesting)
{
    // Criteria and CriteriaItem nest in each other: k pairs put the innermost message 2k
    // levels below the outermost one, as the binary decoding counts them.
    const auto nested = [](int pairs) {
        // One pair gives {"Items":[{"Group":{}}]}, which has the same nesting as the pairs in the
        // numbered form's test but uses field names.
        std::string deep;
        for (int i = 0; i < pairs; ++i)
            deep += R"({"Items":[{"Group":)";
        deep += "{}";
        for (int i = 0; i < pairs; ++i)
            deep += "}]}";
        return deep;
    };
    Criteria criteria;
    // 32 pairs put the innermost message at level 64, which is still accepted.
    EXPECT_TRUE(wire::mergeFromProto3Json(nested(32), criteria));
    // The 33rd pair brings it to level 66. The text has only 100 levels of brackets, fewer than
    // the JSON limit of 194, so the error comes from counting messages.
    const auto outcome = wire::mergeFromProto3Json(nested(33), criteria);
    ASSERT_FALSE(outcome.ok());
    EXPECT_THAT(outcome.error(), HasSubstr("64 levels"));
}

} // namespace
