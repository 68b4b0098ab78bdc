// The item cache's file text: written from the items as the numbered JSON of their map
// objects, and read back into the record set the numbered JSON reader makes of the same text.
#include "map/data/map_objects_file.h"

#include "meta/keys/object_key.h"
#include "wire/forms/numbered_json.h"
#include "wire/json_limits.h"
#include "wire/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace map_objects_file_test {

using map::MappedItem;
using map::MappedItemPtr;
using miravolt_api::MapObject;
using miravolt_api::MapObjectsRecordSet;

const query::ContextQuery mapView{{.mapViewID = 7}};

std::string fileOf(const std::string &recordSetText)
{
    return "{\"contextQuery\":" + mapView.toJson().dump() + ",\"mapObjectsRecordSet\":" + recordSetText + "}";
}

MapObject object(int id, const std::string &title, const std::string &wkt)
{
    MapObject made;
    *made.mutable_objectkey() = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id});
    made.set_objectname(title);
    made.set_wkt(wkt);
    made.set_group(12);
    return made;
}

// Objects of every shape the file meets: plain ones, texts that need escapes or are not
// ASCII, keys by text and by time stamp, a style, an edit date, the estimate flag, a group
// of 0 that is set, no text, nothing at all.
MapObjectsRecordSet variedRecordSet()
{
    MapObjectsRecordSet recordSet;
    *recordSet.add_objects() = object(1, "Inlet Pump 1", "POINT (174.765 -36.845)");
    *recordSet.add_objects() = object(2, "M\xC4\x81ngere \"east\" \\ main\n", "LINESTRING (174.7 -36.8, 174.71 -36.81)");
    MapObject byText = object(3, "", "POINT (174.766 -36.846)");
    byText.mutable_objectkey()->set_stringvalue("ABC-3");
    *recordSet.add_objects() = byText;
    MapObject byTime = object(4, "t", "POINT (174.767 -36.847)");
    byTime.mutable_objectkey()->mutable_timestampvalue()->set_seconds(1700000000);
    *recordSet.add_objects() = byTime;
    MapObject styled = object(5, "styled", "POLYGON ((174.7 -36.8, 174.71 -36.8, 174.71 -36.81, 174.7 -36.8))");
    styled.mutable_style()->set_styletype("shape_style");
    styled.mutable_style()->mutable_shapestyle()->set_fillopacity(0.5);
    styled.mutable_editdate()->set_seconds(1700000001);
    styled.set_islocationestimated(true);
    styled.set_group(0);
    *recordSet.add_objects() = styled;
    // Each kind of byte that needs more than quotes, after a plain run of eight bytes.
    int id = 10;
    for (const char *title : {"01234567 \"quoted\"", "01234567 back\\slash", "01234567\ttab", "01234567\x01",
                              "01234567 \xE2\x82\xAC euro", "01234567 plain, with a DEL \x7F",
                              // The same inside a run of sixteen bytes read at once, and after one.
                              "0123456789\x1F unit separator", "0123456789\x80 a lone continuation byte",
                              "0123456789abcdef0123 \"quoted\" after sixteen", "0123456789abcdef0123 back\\slash"})
        *recordSet.add_objects() = object(id++, title, "POINT (174.768 -36.848)");
    MapObject noText;
    noText.set_objectname("no text");
    *recordSet.add_objects() = noText;
    recordSet.add_objects();
    return recordSet;
}

TEST(MapObjectsFileTest, ReadingGivesWhatTheNumberedJsonReaderGives)
{
    const std::string varied = wire::toNumberedJson(variedRecordSet());
    const std::string texts[] = {
        varied,
        // The same spread over lines.
        wire::parseJsonText(varied).dump(2),
        // Keys of no field, kept at both levels, and a count beside the objects.
        R"({"1":[{"1":{"1":7,"2":5},"99":"kept","2":"x"}],"9":3,"77":[1,{"a":"]"}]})",
        // An unknown object type, a group written as a real, a string member that is no
        // string, a key that is no object: each left to the numbered JSON reader.
        R"({"1":[{"1":{"1":99999,"2":5}},{"4":12.0},{"2":null}]})",
        R"({"1":[{"1":"7:5"}]})",
        // A key given twice counts with its last value; a number with a leading zero is no
        // JSON.
        R"({"1":[{"2":"first"}],"1":[{"2":"second","4":1,"4":2,"1":{"2":1},"1":{"2":2}}]})",
        R"({"1":[{"4":007}]})",
        R"({"1":[]})",
        R"({})",
    };
    for (const std::string &text : texts) {
        MapObjectsRecordSet expected;
        const bool readable = bool(wire::mergeFromNumberedJson(text, expected));
        if (!readable) {
            EXPECT_ANY_THROW(map::readMapObjectsFile(fileOf(text))) << text;
            continue;
        }
        const map::MapObjectsFile file = map::readMapObjectsFile(fileOf(text));
        EXPECT_EQ(file.query.key(), mapView.key());
        EXPECT_EQ(wire::toNumberedJson(file.recordSet), wire::toNumberedJson(expected)) << text;
        EXPECT_EQ(file.recordSet.SerializeAsString(), expected.SerializeAsString()) << text;
    }
}

TEST(MapObjectsFileTest, ATextThatIsNoSuchFileIsRefused)
{
    const std::string query = mapView.toJson().dump();
    const std::string texts[] = {
        "",
        "[]",
        "{}",
        "{\"contextQuery\":" + query + "}",
        R"({"mapObjectsRecordSet":{"1":[]}})",
        "{\"contextQuery\":" + query + ",\"mapObjectsRecordSet\":{\"1\":[{\"2\":\"cut",
        "{\"contextQuery\":" + query + ",\"mapObjectsRecordSet\":{\"1\":[]}} more",
        "{\"contextQuery\":" + query + ",\"mapObjectsRecordSet\":{\"1\":[{\"2\":\"bad \xFF byte\"}]}}",
        "{\"contextQuery\":" + query + ",\"mapObjectsRecordSet\":{\"1\":[]},\"deep\":" + std::string(400, '[') +
            std::string(400, ']') + "}",
        R"({"contextQuery":{"x":1},"mapObjectsRecordSet":{"1":[]}})",
        "{\"contextQuery\":" + query + ",\"mapObjectsRecordSet\":{\"1\":[]},\"other\":tru}",
        "{\"contextQuery\":" + query + ",\"mapObjectsRecordSet\":{\"1\":[]},\"mapObjectsRecordSet\":null}",
    };
    for (const std::string &text : texts)
        EXPECT_ANY_THROW(map::readMapObjectsFile(text)) << text;

    // The wire's limit of 64 nested levels holds for the whole file, as when it was read as
    // one JSON document.
    const auto nestedFile = [&query](int levels) {
        return "{\"contextQuery\":" + query + ",\"mapObjectsRecordSet\":{\"1\":[]},\"deep\":" +
               std::string(std::size_t(levels), '[') + std::string(std::size_t(levels), ']') + "}";
    };
    EXPECT_FALSE(wire::jsonLimitError(nestedFile(63)));
    EXPECT_NO_THROW(map::readMapObjectsFile(nestedFile(63)));
    EXPECT_TRUE(wire::jsonLimitError(nestedFile(64)));
    EXPECT_ANY_THROW(map::readMapObjectsFile(nestedFile(64)));
}

TEST(MapObjectsFileTest, WritingGivesTheNumberedJsonOfTheItemsMapObjects)
{
    std::vector<MappedItemPtr> items;
    const MapObjectsRecordSet varied = variedRecordSet();
    for (const MapObject &each : varied.objects())
        items.push_back(std::make_shared<MappedItem>(MappedItem::fromMapObject(each)));
    // A pin, a text with a height, a BadGeography with a location, a key by text.
    miravolt_api::GeographyData pin;
    pin.set_latitude(-36.85);
    pin.set_longitude(174.76);
    pin.set_pin(true);
    items.push_back(std::make_shared<MappedItem>(pin, 3, meta::objectKeyFor(miravolt_api::ObjectType_Defect, {.id = 8}),
                                                 std::vector<std::string>{}, "pin"));
    items.push_back(std::make_shared<MappedItem>(MappedItem::fromMapObject(object(9, "z", "POINT Z (174.7 -36.8 4)"))));
    miravolt_api::GeographyData bad = pin;
    bad.set_pin(false);
    bad.mutable_wkt()->set_value("POINT (0 -36.8)");
    items.push_back(std::make_shared<MappedItem>(bad, 3, meta::objectKeyFor(miravolt_api::ObjectType_Defect, {.id = 10}),
                                                 std::vector<std::string>{}, "bad"));
    miravolt_api::ObjectKey byText;
    byText.set_objecttype(miravolt_api::ObjectType_Asset);
    byText.set_stringvalue("ABC-3");
    items.push_back(std::make_shared<MappedItem>(bad, 3, byText, std::vector<std::string>{}, "by text"));

    MapObjectsRecordSet expected;
    const int added = varied.objects_size();
    for (const MappedItemPtr &item : items) {
        MapObject written = item->toMapObject();
        // A geography read from the item's own text keeps the text.
        const map::GeographyPtr shape = item->pin() ? nullptr : item->geography();
        if (shape && !map::isBadGeography(shape))
            written.set_wkt(item->geographyData().wkt().value());
        *expected.add_objects() = written;
    }
    EXPECT_EQ(expected.objects(added + 1).wkt(), "POINT Z (174.7 -36.8 4)");
    EXPECT_EQ(expected.objects(added + 2).wkt(), "POINT (0 0)");

    const nlohmann::ordered_json file = wire::parseJsonText(map::mapObjectsFileText(mapView, items));
    EXPECT_EQ(file.at("contextQuery"), mapView.toJson());
    EXPECT_EQ(file.at("mapObjectsRecordSet"), wire::parseJsonText(wire::toNumberedJson(expected)));
    EXPECT_EQ(wire::parseJsonText(map::mapObjectsFileText(mapView, {})).at("mapObjectsRecordSet"),
              nlohmann::ordered_json::object());
}

} // namespace map_objects_file_test
