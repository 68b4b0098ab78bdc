// The mapped item of a caller's record, for directions.
#include "map/geometry/directions.h"

#include "meta/keys/object_key.h"
#include "meta/keys/record_key.h"
#include "meta/records/record.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/record_value.h"
#include "meta/values/string_value.h"
#include "record/record_command_view.h"

#include <gtest/gtest.h>

namespace directions_test {

// The coordinates go in latitude first. The pin flag is set on every location made here, which is
// why the fallback case below can expect pin() to be true without asking for it.
meta::ValuePtr locationValue(double latitude, double longitude)
{
    auto location = std::make_shared<miravolt_api::GeographyData>();
    location->set_latitude(latitude);
    location->set_longitude(longitude);
    location->set_pin(true);
    return std::make_shared<const meta::GeographyDataValue>(location);
}

meta::ValuePtr textValue(std::string text)
{
    return std::make_shared<const meta::StringValue>(std::move(text));
}

// Builds a caller whose record is stored under an object key with id 12; the tests look for that
// 12 again in the mapped item's objectKey(). The given type goes into the key and the entries
// become the record's fields, so a test chooses the title rule by the type and the available data
// by the entries.
record::CallerParameters callerWith(miravolt_api::ObjectType type, std::vector<meta::RecordFieldMap::Entry> fields)
{
    const meta::RecordKey recordKey(meta::RecordType::Object, meta::objectKeyFor(type, {.id = 12}));
    meta::Record record(
        recordKey, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(fields)), recordKey.storageKey()),
        meta::Revision());
    // The one key serves the record, its value's storage key and the parameters, so the three
    // agree. It is a const local and is copied here, while the record is moved.
    return record::CallerParameters{.recordKey = recordKey, .record = std::move(record)};
}

TEST(DirectionsTest, ReadsGeographyDataElseLocationCoordinates)
{
    // Both location fields are present with different coordinates, so the centroid shows which one
    // was read: -33.8, 151.2 comes from GeographyData, and -34, 150 would mean that
    // LocationCoordinates had won.
    const auto fromGeography = map::getMappedItemFromCallerParameters(callerWith(
        miravolt_api::ObjectType_Asset, {{"AssetDescription", textValue("Pump 12")},
                                         {"GeographyData", locationValue(-33.8, 151.2)},
                                         {"LocationCoordinates", locationValue(-34, 150)}}));
    ASSERT_TRUE(fromGeography);
    EXPECT_EQ(fromGeography->title(), "Pump 12");
    EXPECT_EQ(fromGeography->centroid(), (meta::LatLng{-33.8, 151.2}));
    EXPECT_EQ(fromGeography->objectKey().int32value(), 12);
    EXPECT_EQ(fromGeography->group(), -1);
    EXPECT_FALSE(fromGeography->style());
    EXPECT_TRUE(fromGeography->subtitles().empty());
    EXPECT_FALSE(fromGeography->isParentAssetData());
    EXPECT_FALSE(fromGeography->isEstimateLocation());

    // Without GeographyData the coordinates field supplies the centroid. The title comes from
    // DefectDescription this time, as the title field follows the object type.
    const auto fromCoordinates = map::getMappedItemFromCallerParameters(
        callerWith(miravolt_api::ObjectType_Defect, {{"DefectDescription", textValue("Crack")},
                                                     {"LocationCoordinates", locationValue(-34, 150)}}));
    ASSERT_TRUE(fromCoordinates);
    EXPECT_EQ(fromCoordinates->title(), "Crack");
    EXPECT_EQ(fromCoordinates->centroid(), (meta::LatLng{-34, 150}));
    EXPECT_TRUE(fromCoordinates->pin());
}

// Each record lacks one of the two things a mapped item needs, and a single gap is enough to get
// none. The test above shows the Asset type giving an item once both are there.
TEST(DirectionsTest, NoneWithoutLocationOrTitle)
{
    // No location field.
    EXPECT_FALSE(map::getMappedItemFromCallerParameters(
        callerWith(miravolt_api::ObjectType_Asset, {{"AssetDescription", textValue("Pump 12")}})));
    // A location that is not a location message.
    EXPECT_FALSE(map::getMappedItemFromCallerParameters(callerWith(
        miravolt_api::ObjectType_Asset, {{"AssetDescription", textValue("Pump 12")}, {"GeographyData", textValue("x")}})));
    // A type without a title rule.
    EXPECT_FALSE(map::getMappedItemFromCallerParameters(
        callerWith(miravolt_api::ObjectType_Query, {{"GeographyData", locationValue(-33.8, 151.2)}})));
    // A title rule that gives no text.
    EXPECT_FALSE(map::getMappedItemFromCallerParameters(
        callerWith(miravolt_api::ObjectType_Asset, {{"GeographyData", locationValue(-33.8, 151.2)}})));
}

} // namespace directions_test
