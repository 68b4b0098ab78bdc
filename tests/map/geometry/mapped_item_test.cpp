// Mapped items: from and to the wire, their derived values, view bounds and equality.
#include "map/geometry/mapped_item.h"

#include "map/geometry/geos_context.h"
#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace mapped_item_test {

using map::MappedItem;
using map::MappedItemPtr;

// Checks a mapped item along its whole path: built from a location or a wire message, read for the
// values it derives, compared, and written back. The helpers give a location either as text alone
// or as latitude and longitude alone, because an item finds its geography, envelope and bounds
// differently for the two. The centroid is written into the item's location when it is first read,
// so tests that look at the location before and after depend on that order. The last test holds
// the centroid worked out from the vertices against the one from GEOS.
const char *const squareText = "POLYGON ((150 -34, 152 -34, 152 -32, 150 -32, 150 -34))";

miravolt_api::ObjectKey itemKey(miravolt_api::ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// Leaves latitude, longitude and pin unset, so an item has to work its centroid out of the text.
miravolt_api::GeographyData locationText(const std::string &wkt)
{
    miravolt_api::GeographyData location;
    location.mutable_wkt()->set_value(wkt);
    return location;
}

// Takes latitude first, against the order in a text. No text is set, so the item gets a usable
// geography only when `pin` is true; otherwise it holds a bad one.
miravolt_api::GeographyData locationPoint(double latitude, double longitude, bool pin)
{
    miravolt_api::GeographyData location;
    location.set_latitude(latitude);
    location.set_longitude(longitude);
    location.set_pin(pin);
    return location;
}

// Key and title both come from `id`, so two items of the same id and type differ in nothing but
// their location. The group is 3 throughout.
MappedItem itemWith(miravolt_api::GeographyData location, int id = 12,
                    miravolt_api::ObjectType type = miravolt_api::ObjectType_Asset)
{
    return MappedItem(std::move(location), 3, itemKey(type, id), {}, "Pump " + std::to_string(id));
}

MappedItemPtr sharedItem(miravolt_api::GeographyData location, int id = 12,
                         miravolt_api::ObjectType type = miravolt_api::ObjectType_Asset)
{
    return std::make_shared<const MappedItem>(itemWith(std::move(location), id, type));
}

// Only the width varies, because it decides here whether the style is valid: 2 is kept, 0.5 is
// not.
miravolt_api::Style lineStyle(double width)
{
    miravolt_api::Style style;
    style.set_styletype("line_style");
    style.mutable_linestyle()->set_strokewidth(width);
    style.mutable_linestyle()->set_strokecolor("4287349578");
    style.mutable_linestyle()->set_strokeopacity(1);
    return style;
}

// The text "12,4" lists two ids. The item keeps the first as a number and drops the string form,
// so a reader of the key finds a single id; a text that does not read as ids has to survive
// untouched.
TEST(MappedItemWireTest, ACompositeStringKeyNamesItsFirstId)
{
    miravolt_api::MapObject object;
    object.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_Asset);
    object.mutable_objectkey()->set_stringvalue("12,4");
    object.set_objectname("Pump 12");
    object.set_wkt("POINT (151.2 -33.8)");
    object.set_group(7);
    object.set_islocationestimated(true);
    *object.mutable_style() = lineStyle(2);

    const MappedItem item = MappedItem::fromMapObject(object);
    EXPECT_EQ(item.objectKey().objecttype(), miravolt_api::ObjectType_Asset);
    EXPECT_EQ(item.objectKey().int32value(), 12);
    EXPECT_FALSE(item.objectKey().has_stringvalue());
    EXPECT_EQ(item.title(), "Pump 12");
    EXPECT_EQ(item.group(), 7);
    EXPECT_TRUE(item.isEstimateLocation());
    EXPECT_FALSE(item.isParentAssetData());
    EXPECT_TRUE(item.subtitles().empty());
    ASSERT_TRUE(item.style());
    EXPECT_EQ(item.style()->linestyle().strokewidth(), 2);
    // Only the text of the location is given.
    EXPECT_EQ(item.geographyData().wkt().value(), "POINT (151.2 -33.8)");
    EXPECT_FALSE(item.geographyData().has_latitude());
    EXPECT_FALSE(item.geographyData().has_pin());

    // A string key that is no list of ids stays as it is.
    object.mutable_objectkey()->set_stringvalue("/Filters/Open work");
    EXPECT_EQ(MappedItem::fromMapObject(object).objectKey().stringvalue(), "/Filters/Open work");
}

// Covers both ways in, the wire message and the constructor. The item is still made and only the
// style is dropped, so a caller must be ready for an item without one.
TEST(MappedItemWireTest, AnInvalidStyleIsNotKept)
{
    miravolt_api::MapObject object;
    object.set_wkt("POINT (151.2 -33.8)");
    *object.mutable_style() = lineStyle(0.5);
    EXPECT_FALSE(MappedItem::fromMapObject(object).style());
    EXPECT_FALSE(MappedItem(locationText(squareText), 1, itemKey(miravolt_api::ObjectType_Asset, 1), {}, "x",
                            {.style = lineStyle(0.5)})
                     .style());
}

// centroid() can be called on a const item and yet writes latitude and longitude into its
// location. Copies share one message, so an item that is not the sole holder must first take a
// message of its own; writing into the shared one would change the other item's data unseen.
TEST(MappedItemWireTest, TheFirstCentroidReadWritesTheCentreWithoutChangingACopy)
{
    const MappedItem item = itemWith(locationText(squareText));
    const MappedItem before = item; // shares the location first given
    ASSERT_FALSE(item.geographyData().has_latitude());

    // The square spans -34 to -32 and 150 to 152, so its centre is -33, 151. Two items hold the
    // message at this moment, so the values go into a new one.
    const auto centre = item.centroid();
    ASSERT_TRUE(centre);
    EXPECT_EQ(*centre, (meta::LatLng{-33, 151}));
    EXPECT_EQ(item.geographyData().latitude(), -33);
    EXPECT_EQ(item.geographyData().longitude(), 151);
    EXPECT_EQ(item.geographyData().wkt().value(), squareText);
    // The message first given is unchanged.
    EXPECT_FALSE(before.geographyData().has_latitude());
    EXPECT_FALSE(before.geographyData().has_longitude());

    // The copy, now the only holder of that message, writes its centre into it: the same
    // centre, and the first item's location stays as it was.
    const miravolt_api::GeographyData *shared = &before.geographyData();
    EXPECT_EQ(before.centroid(), centre);
    EXPECT_EQ(&before.geographyData(), shared);
    EXPECT_EQ(before.geographyData().latitude(), -33);
    EXPECT_EQ(before.geographyData().wkt().value(), squareText);
    EXPECT_NE(&item.geographyData(), shared);
    EXPECT_EQ(item.geographyData().latitude(), -33);
}

// Zero in either coordinate counts as not given, since an unset number in a message reads as 0
// too. The pin flag does not help: without a centroid there is no pin.
TEST(MappedItemWireTest, ACoordinateOfExactlyZeroIsNoCentroidAndNeverAPin)
{
    for (const auto &location : {locationPoint(0, 151.2, true), locationPoint(-33.8, 0, true)}) {
        const MappedItem item = itemWith(location);
        EXPECT_FALSE(item.centroid());
        EXPECT_FALSE(item.pin());
    }
    // A shape whose centroid lies on the equator.
    const MappedItem straddling = itemWith(locationText("POLYGON ((150 -1, 152 -1, 152 1, 150 1, 150 -1))"));
    // Latitudes -1 to 1 balance out at exactly 0, so a perfectly good polygon has no centroid.
    EXPECT_FALSE(straddling.centroid());
    EXPECT_FALSE(straddling.pin());
    EXPECT_EQ(straddling.toString(), "MappedItem(GeographyPolygon)");
}

TEST(MappedItemWireTest, APinIsThePointOfItsLatitudeAndLongitudeOnEveryRead)
{
    const MappedItem item = itemWith(locationPoint(-33.8, 151.2, true));
    EXPECT_TRUE(item.pin());
    for (int read = 0; read < 2; ++read) {
        const map::GeographyPtr geography = item.geography();
        // The cast below is unchecked, so a null and another kind have to be ruled out first.
        ASSERT_TRUE(geography);
        ASSERT_EQ(geography->kind(), map::GeographyKind::point);
        EXPECT_EQ(static_cast<const map::GeographyPoint &>(*geography).point(), (meta::LatLng{-33.8, 151.2}));
    }
    EXPECT_EQ(item.toString(), "MappedItem(pin)");

    // The same point without the pin flag is decoded from its (empty) text.
    const MappedItem plain = itemWith(locationPoint(-33.8, 151.2, false));
    EXPECT_FALSE(plain.pin());
    // A bad geography is still an object with a kind, whereas "POINT EMPTY" in the next test gives
    // no object at all.
    EXPECT_EQ(plain.toString(), "MappedItem(BadGeography)");
}

TEST(MappedItemWireTest, TextFormNamesTheKindOrNull)
{
    EXPECT_EQ(itemWith(locationText(squareText)).toString(), "MappedItem(GeographyPolygon)");
    // A text the reader gives up on leaves the item without geography.
    const MappedItem unreadable = itemWith(locationText("POINT EMPTY"));
    EXPECT_FALSE(unreadable.geography());
    EXPECT_EQ(unreadable.toString(), "MappedItem(Null)");
    EXPECT_FALSE(unreadable.centroid());
    EXPECT_FALSE(unreadable.envelope());
}

// A round trip is not an exact copy. The text is written anew from the decoded shape, so a bad
// geography comes out as POINT (0 0) and not as the text it came from, and the third ordinate of a
// point is lost.
TEST(MappedItemWireTest, ToMapObjectWritesTheGeographyAndLeavesOutDateAndEstimate)
{
    miravolt_api::MapObject object;
    object.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_Defect);
    object.mutable_objectkey()->set_int32value(44);
    object.set_objectname("Crack");
    object.set_wkt("POINT (0 -33.8)"); // a BadGeography
    object.set_group(5);
    object.mutable_editdate()->set_seconds(1700000000);
    object.set_islocationestimated(true);
    *object.mutable_style() = lineStyle(2);

    const miravolt_api::MapObject written = MappedItem::fromMapObject(object).toMapObject();
    EXPECT_EQ(written.objectkey().objecttype(), miravolt_api::ObjectType_Defect);
    EXPECT_EQ(written.objectkey().int32value(), 44);
    EXPECT_EQ(written.objectname(), "Crack");
    EXPECT_EQ(written.group(), 5);
    EXPECT_EQ(written.wkt(), "POINT (0 0)");
    EXPECT_EQ(written.style().linestyle().strokewidth(), 2);
    EXPECT_FALSE(written.has_editdate());
    EXPECT_FALSE(written.has_islocationestimated());

    object.set_wkt("POINT Z (151.2 -33.8 4)");
    object.clear_style();
    const miravolt_api::MapObject point = MappedItem::fromMapObject(object).toMapObject();
    EXPECT_EQ(point.wkt(), "POINT (151.2 -33.8)");
    EXPECT_FALSE(point.has_style());

    // Without any geography there is no text.
    object.set_wkt("POINT EMPTY");
    EXPECT_FALSE(MappedItem::fromMapObject(object).toMapObject().has_wkt());
}

// The limits are inclusive, unlike those of a valid envelope: 90 and 180 pass, 90.5 and -180.5 do
// not. The signs are covered in all four combinations because a check made for the south-east
// alone would pass the first case and turn away the other three quarters of the globe.
TEST(MappedItemValidCentroidTest, AcceptsACentroidInEveryHemisphere)
{
    struct Case {
        double latitude;
        double longitude;
        bool accepted;
    };
    const Case cases[] = {
        {-33.8, 151.2, true},   // south-east
        {33.8, 151.2, true},    // north-east
        {-33.8, -151.2, true},  // south-west
        {51.5, -0.1276, true},  // north-west
        {90, 180, true},        // the edges of the globe
        {90.5, 10, false},
        {10, -180.5, false},
        {0, 151.2, false},      // a missing latitude
        {std::numeric_limits<double>::quiet_NaN(), 151.2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << " " << c.longitude);
        const auto item = MappedItem::validCentroid(locationPoint(c.latitude, c.longitude, true), -1,
                                                    itemKey(miravolt_api::ObjectType_Asset, 12), {}, "Pump");
        EXPECT_EQ(item.has_value(), c.accepted);
    }
    // The root of its type is no object to edit.
    EXPECT_FALSE(MappedItem::validCentroid(locationPoint(-33.8, 151.2, true), -1,
                                           itemKey(miravolt_api::ObjectType_Asset, 0), {}, "Pump"));
    // This location has no latitude or longitude, so the check works on the centre taken from the
    // text, -33, 151.
    const auto styled = MappedItem::validCentroid(locationText(squareText), 2, itemKey(miravolt_api::ObjectType_Asset, 9),
                                                  {"a"}, "Pump", lineStyle(2));
    ASSERT_TRUE(styled);
    EXPECT_TRUE(styled->style());
    EXPECT_EQ(styled->subtitles(), std::vector<std::string>{"a"});
}

// The four numbers are west, south, east and north. Touching a limit on one side is enough to
// fail, and so is a single NaN, which is neither above nor below any limit.
TEST(MappedItemEnvelopeTest, ValidEnvelopesLieStrictlyInsideTheGlobe)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(MappedItem::_isValidEnvelope({150, -34, 152, -32}));
    EXPECT_TRUE(MappedItem::_isValidEnvelope({-179.999, -89.999, 179.999, 89.999}));
    EXPECT_FALSE(MappedItem::_isValidEnvelope({150, -34, 180, -32}));
    EXPECT_FALSE(MappedItem::_isValidEnvelope({-180, -34, 152, -32}));
    EXPECT_FALSE(MappedItem::_isValidEnvelope({150, -90, 152, -32}));
    EXPECT_FALSE(MappedItem::_isValidEnvelope({150, -34, 152, 90}));
    EXPECT_FALSE(MappedItem::_isValidEnvelope({nan, -34, 152, -32}));
    EXPECT_FALSE(MappedItem::_isValidEnvelope({150, -34, 152, nan}));
}

// The envelope is found in steps: that of the shape if it is valid, else a single point at the
// centroid, else nothing. Bounds follow other rules: a bad geography has none even with a
// centroid, while the line that reaches 180 still has them. Envelopes are written longitude first,
// bounds latitude first.
TEST(MappedItemEnvelopeTest, EnvelopeAndBoundsByKindOfLocation)
{
    const MappedItem square = itemWith(locationText(squareText));
    EXPECT_EQ(square.envelope(), (map::Envelope{150, -34, 152, -32}));
    ASSERT_TRUE(square.bounds());
    EXPECT_EQ(*square.bounds(), meta::LatLngBounds({-34, 150}, {-32, 152}));

    // A BadGeography with latitude and longitude: a point envelope and no bounds.
    miravolt_api::GeographyData located = locationText("POINT (0 -33.8)");
    located.set_latitude(-33.8);
    located.set_longitude(151.2);
    const MappedItem bad = itemWith(located);
    EXPECT_EQ(bad.geography()->kind(), map::GeographyKind::bad);
    EXPECT_EQ(bad.envelope(), (map::Envelope{151.2, -33.8, 151.2, -33.8}));
    EXPECT_FALSE(bad.bounds());

    // A shape beyond the edge falls back to its centroid.
    const MappedItem edge = itemWith(locationText("LINESTRING (170 -40, 180 -41)"));
    // The eastern limit of 180 is not strictly inside the globe, so the midpoint of 170 -40 and
    // 180 -41 takes the place of the shape.
    EXPECT_EQ(edge.envelope(), (map::Envelope{175, -40.5, 175, -40.5}));
    EXPECT_TRUE(edge.bounds());

    // Neither geography nor centroid: nothing.
    const MappedItem nothing = itemWith(locationText("POINT (151.2 0)"));
    EXPECT_FALSE(nothing.envelope());
    EXPECT_FALSE(nothing.bounds());

    // A pin without a text has a point envelope but no bounds.
    const MappedItem pin = itemWith(locationPoint(-33.8, 151.2, true));
    EXPECT_EQ(pin.envelope(), (map::Envelope{151.2, -33.8, 151.2, -33.8}));
    EXPECT_FALSE(pin.bounds());
}

TEST(MappedItemEnvelopeTest, PreparedItemsAnswerWithoutChange)
{
    const MappedItem item = itemWith(locationText(squareText));
    // The latitude is present below without a call of centroid(), so prepare() has already written
    // the centre into the location.
    item.prepare();
    EXPECT_EQ(item.geographyData().latitude(), -33);
    EXPECT_TRUE(item.envelope());
    EXPECT_TRUE(item.bounds());
    EXPECT_EQ(item.geography()->kind(), map::GeographyKind::polygon);
}

// The square covers -34 to -32 and 150 to 152, and the pin, which has no bounds, adds its centroid
// -36, 155: the result runs from -36, 150 to -32, 155. If the query at 100 -10 counted, it would
// pull the west edge to 100 and the north edge to -10. An item with neither bounds nor centroid
// adds nothing, and when nothing is left there is no result.
TEST(MappedItemViewBoundsTest, CoversBoundsAndCentroidsAndSkipsQueries)
{
    const std::vector<MappedItemPtr> items{
        sharedItem(locationText(squareText), 1),
        sharedItem(locationPoint(-36, 155, true), 2),
        sharedItem(locationText("POINT (100 -10)"), 3, miravolt_api::ObjectType_Query),
        sharedItem(locationText("POINT EMPTY"), 4),
    };
    const auto bounds = MappedItem::calculateViewBounds(items);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(*bounds, meta::LatLngBounds({-36, 150}, {-32, 155}));

    EXPECT_FALSE(MappedItem::calculateViewBounds({}));
    EXPECT_FALSE(MappedItem::calculateViewBounds(
        {sharedItem(locationText("POINT (100 -10)"), 3, miravolt_api::ObjectType_Query)}));
    EXPECT_FALSE(MappedItem::calculateViewBounds({sharedItem(locationText("POINT (151.2 0)"), 5)}));
}

// Start vertex and ring order do not matter within one polygon, but the members of a multipolygon
// are compared in their order, so the same two triangles swapped make a different item.
TEST(MappedItemEqualityTest, KeyTypeIdGeometryAndPinDecide)
{
    const MappedItem square = itemWith(locationText(squareText));
    // The same square, its ring started at another vertex: topologically equal.
    EXPECT_EQ(square, itemWith(locationText("POLYGON ((152 -34, 152 -32, 150 -32, 150 -34, 152 -34))")));
    EXPECT_NE(square, itemWith(locationText(squareText), 13));
    EXPECT_NE(square, itemWith(locationText(squareText), 12, miravolt_api::ObjectType_Defect));
    EXPECT_NE(square, itemWith(locationText("POLYGON ((150 -34, 153 -34, 152 -32, 150 -32, 150 -34))")));

    // A pin and a non-pin of the same point are not equal.
    miravolt_api::GeographyData pinned = locationText("POINT (151.2 -33.8)");
    // The text supplies the centroid that a pin needs, so the flag takes effect. Key and point are
    // the same on both sides of the comparison, and the pin alone makes the difference.
    pinned.set_pin(true);
    EXPECT_TRUE(itemWith(pinned).pin());
    EXPECT_NE(itemWith(pinned), itemWith(locationText("POINT (151.2 -33.8)")));
    EXPECT_EQ(itemWith(pinned), itemWith(pinned));

    // Members in another order make another multipolygon.
    const char *ab = "MULTIPOLYGON (((150 -34, 151 -34, 151 -33, 150 -34)), ((152 -34, 153 -34, 153 -33, 152 -34)))";
    const char *ba = "MULTIPOLYGON (((152 -34, 153 -34, 153 -33, 152 -34)), ((150 -34, 151 -34, 151 -33, 150 -34)))";
    EXPECT_EQ(itemWith(locationText(ab)), itemWith(locationText(ab)));
    EXPECT_NE(itemWith(locationText(ab)), itemWith(locationText(ba)));
    // A collection never equals a single geometry.
    EXPECT_NE(itemWith(locationText("MULTIPOINT ((151.2 -33.8))")), itemWith(locationText("POINT (151.2 -33.8)")));

    // String and time stamp values of the keys are not compared.
    miravolt_api::ObjectKey first;
    first.set_objecttype(miravolt_api::ObjectType_Filter);
    first.set_stringvalue("/Filters/A");
    miravolt_api::ObjectKey second = first;
    second.set_stringvalue("/Filters/B");
    // Group and title differ here as well, 1 against 2 and A against B, and do not count either.
    EXPECT_EQ(MappedItem(locationText(squareText), 1, first, {}, "A"), MappedItem(locationText(squareText), 2, second, {}, "B"));
    miravolt_api::ObjectKey stamped;
    stamped.set_objecttype(miravolt_api::ObjectType_Asset);
    stamped.mutable_timestampvalue()->set_seconds(1);
    miravolt_api::ObjectKey stampedLater = stamped;
    stampedLater.mutable_timestampvalue()->set_seconds(2);
    EXPECT_EQ(MappedItem(locationText(squareText), 1, stamped, {}, "A"),
              MappedItem(locationText(squareText), 1, stampedLater, {}, "A"));

    // Two items without geography are equal by key and pin.
    EXPECT_EQ(itemWith(locationText("POINT EMPTY")), itemWith(locationText("POINT EMPTY")));
    EXPECT_NE(itemWith(locationText("POINT EMPTY")), square);
}

// "x y" with every digit a double holds, so that the text is read back to the same double.
std::string exactPair(double x, double y)
{
    // 17 significant digits bring any finite double back unchanged. A number takes at most 24
    // characters, as in -1.2345678901234567e-300, so a pair with its space and end mark needs no
    // more than 50 of the 80.
    char text[80];
    std::snprintf(text, sizeof text, "%.17g %.17g", x, y);
    return text;
}

// Lines and polygons without holes, convex and not, turning either way, with vertices of the
// map's magnitudes, a few with repeated vertices or sides that fold back.
std::vector<std::string> centroidTexts()
{
    // The fixed seed lets a failure be repeated: the same build draws the same shapes on each run.
    std::mt19937 random(139);
    std::uniform_real_distribution<double> unit(0, 1);
    // Shapes the random ones hardly produce: a line with a repeated vertex, a line that runs back
    // over itself, and a polygon with a side of no length.
    std::vector<std::string> texts = {"LINESTRING (174.7 -36.8, 174.7 -36.8, 174.70004 -36.79997)",
                                      "LINESTRING (150 -34, 151 -34, 150 -34)",
                                      "POLYGON ((150 -34, 152 -34, 152 -34, 152 -32, 150 -32, 150 -34))"};
    // Each round adds two texts, 800 besides the three above. The remainders of n mix the traits:
    // n = 0 is large and round, 1 small and round, 2 large and jagged, 3 small and jagged. A shape
    // has 3 to 62 vertices, and one polygon in three turns clockwise.
    for (int n = 0; n < 400; ++n) {
        const double x = 174.7 + unit(random) * 0.1;
        const double y = -36.8 - unit(random) * 0.1;
        const double size = n % 2 ? 0.0003 : 0.3;
        const int vertices = 3 + n % 60;
        const bool clockwise = n % 3 == 0;
        std::string ring;
        std::string first;
        std::string line;
        for (int i = 0; i < vertices; ++i) {
            // The angle moves evenly in one direction and the radius stays at 0.3 of the size or
            // more, so even a jagged outline goes round its centre once without crossing itself.
            const double turn = 2 * M_PI * i / vertices * (clockwise ? -1 : 1);
            // Every other polygon has a jagged outline, its radius drawn anew at each vertex.
            const double radius = size * (n % 4 < 2 ? 1.0 : 0.3 + unit(random));
            const std::string xy = exactPair(x + radius * std::cos(turn), y + radius * std::sin(turn));
            // Each vertex leaves a comma behind it; the text of the first vertex, added after the
            // loop, closes the ring with the very same digits.
            ring += xy + ", ";
            if (i == 0)
                first = xy;
            line += (i ? ", " : "") + exactPair(x + size * unit(random), y + size * unit(random));
        }
        texts.push_back("POLYGON ((" + ring + first + "))");
        texts.push_back("LINESTRING (" + line + ")");
    }
    return texts;
}

// The centroid worked out from the vertices is the very double GEOS computes; what it leaves
// to GEOS (holes, collections, a line without length) it leaves.
TEST(MappedItemCentroidTest, ThePlainCentroidIsGeossOwnToTheLastBit)
{
    GEOSContextHandle_t context = map::geos::context();
    int compared = 0;
    for (const std::string &text : centroidTexts()) {
        const map::GeographyPtr shape = map::Geography::decode(text);
        // Shapes that decode as bad are passed over. The count after the loop keeps this from
        // emptying the test: of the 803 texts, at most 102 may be skipped.
        if (map::isBadGeography(shape))
            continue;
        const std::optional<meta::LatLng> plain = map::_plainCentroid(*shape);
        ASSERT_TRUE(plain) << text;
        // GEOSGetCentroid_r returns a new geometry that its caller has to destroy, so a
        // GeometryPtr takes it over.
        const map::geos::GeometryPtr centre(GEOSGetCentroid_r(context, shape->geometry()));
        double x = 0;
        double y = 0;
        ASSERT_TRUE(centre && GEOSGeomGetX_r(context, centre.get(), &x) && GEOSGeomGetY_r(context, centre.get(), &y));
        // EXPECT_DOUBLE_EQ would not do here, as it lets two values differ by up to 4 units in the
        // last place.
        EXPECT_EQ(plain->longitude, x) << text;
        EXPECT_EQ(plain->latitude, y) << text;
        ++compared;
    }
    EXPECT_GT(compared, 700);

    // For these the function must return nothing, not a near value: a polygon with a hole, a
    // multipolygon even of one member, and a line of length 0, for which a mean weighted by length
    // would divide by zero.
    for (const char *left : {"POLYGON ((150 -34, 152 -34, 152 -32, 150 -32, 150 -34), "
                             "(150.5 -33.5, 150.5 -33, 151 -33, 150.5 -33.5))",
                             "MULTIPOLYGON (((150 -34, 152 -34, 152 -32, 150 -34)))",
                             "LINESTRING (150 -34, 150 -34)"}) {
        const map::GeographyPtr shape = map::Geography::decode(left);
        EXPECT_FALSE(map::_plainCentroid(*shape)) << left;
    }
}

} // namespace mapped_item_test
