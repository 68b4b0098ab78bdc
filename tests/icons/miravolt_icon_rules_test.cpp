/*
 * Checks the rules that decide what an icon shows, without creating a widget. An input with type,
 * size, icon text, deletion mark, key and header goes into chooseObjectTypeIcon together with the
 * ambient size, colour and darkness, and a MiravoltIconElement comes out. The helpers build the
 * expected element, and the tests mostly compare whole elements, so a wrong size or inset shows up
 * as well as a wrong picture. Icon text is decided first, then deletion, then the type with its
 * key or header, which a table of rows covers.
 */
#include "icons/font_awesome_glyph.h"
#include "icons/font_awesome_icon.h"
#include "icons/miravolt_icon_rules.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <gtest/gtest.h>

namespace {

using namespace icons;
using namespace miravolt_api;
using Kind = MiravoltIconElement::Kind;

// No other expected colour in these tests has this value, so an element that carries it must have
// taken it from the ambient.
const QColor ambientColour = QColor::fromRgba(0xFF123456);
const IconAmbient lightAmbient{20, ambientColour, false};
// Differs from the light ambient in the last flag alone, so a different result can only come from
// brightness.
const IconAmbient darkAmbient{20, ambientColour, true};
// QMargins takes left, top, right and bottom, so a picture of 20 with this inset fills 25 by 30.
const QMargins typeInset(0, 5, 5, 5);
// Used where an icon text was given, even one that cannot be read: space on the right only.
const QMargins textInset(0, 0, 5, 0);
const QColor red = QColor::fromRgba(0xFFF44336);

// The colour keeps its default here, since pictures are shown in their own colours.
MiravoltIconElement picture(const char *asset, double size, QMargins inset = typeInset)
{
    MiravoltIconElement element;
    element.kind = Kind::Picture;
    element.assetPath = QString::fromLatin1(asset);
    element.size = size;
    element.inset = inset;
    return element;
}

MiravoltIconElement glyph(widgets::Glyph g, double size, QColor colour, QMargins inset = typeInset)
{
    MiravoltIconElement element;
    element.kind = Kind::Glyph;
    element.glyph = g;
    element.size = size;
    element.color = colour;
    element.inset = inset;
    return element;
}

MiravoltIconElement material(const char *name, double size, QColor colour = ambientColour)
{
    // The result is dereferenced at once, so the name has to be one that materialGlyph knows.
    return glyph(*widgets::materialGlyph(QString::fromLatin1(name)), size, colour);
}

// Size and colour stay at their defaults: for an empty result only the kind and the inset are set.
MiravoltIconElement empty(Kind kind, QMargins inset = typeInset)
{
    MiravoltIconElement element;
    element.kind = kind;
    element.inset = inset;
    return element;
}

// Lets a test write its input as a braced list on the spot, and leave out the ambient when
// brightness does not matter.
MiravoltIconElement choose(ObjectTypeIconInput input, const IconAmbient &ambient = lightAmbient)
{
    return chooseObjectTypeIcon(input, ambient);
}

// A literal 0 selects this overload and not the text one, because int is the exact match and a
// null pointer would need a conversion.
ObjectKey keyOf(ObjectType type, std::int32_t id)
{
    ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(id);
    return key;
}

ObjectKey keyOf(ObjectType type, const char *text)
{
    ObjectKey key;
    key.set_objecttype(type);
    key.set_stringvalue(text);
    return key;
}

// In hexadecimal the code point 61442 is 0xF002, and the colour 4278190335 is 0xFF0000FF, opaque
// blue. The tests expect both in the resulting glyph.
const QString readableText = R"({"FontStyle": {"Size": 20, "FontPackage": "miravolt_font_awesome",
    "FontFamily": "FontAwesomeSolid", "CodePoint": 61442, "Color": "4278190335"}})";

TEST(MiravoltIconRulesTest, PicturesDecodeAtTheTruncatedSide)
{
    EXPECT_EQ(pictureLayout(16.7).box, 16.7);
    // The box keeps the fraction while the pixels lose it: 16.7 gives 16, not 17.
    EXPECT_EQ(pictureLayout(16.7).pixels, 16);
    EXPECT_EQ(pictureLayout(20).pixels, 20);
    // Below one pixel the side truncates to 0, so there is no picture size left to decode.
    EXPECT_EQ(pictureLayout(0.4).pixels, 0);
}

TEST(MiravoltIconRulesTest, IconTextComesFirstAndDeletedObjectsShowTheRedGlyph)
{
    // The icon text decides whatever the deletion and the type say.
    const MiravoltIconElement ownIcon =
        glyph(widgets::fontAwesomeGlyph(0xF002), 16, QColor::fromRgba(0xFF0000FF), textInset);
    // Although the text says 20 and the ambient is 20 too, an icon text without a requested size
    // is expected at 16.
    EXPECT_EQ(choose({.objectType = ObjectType_Asset, .iconText = readableText, .isDeleted = true}), ownIcon);
    // A requested size replaces that 16. Without the text, a location would have nothing to show.
    EXPECT_EQ(choose({.objectType = ObjectType_Location, .size = 24, .iconText = readableText}).size, 24);
    // The second form of icon text names a picture instead of giving a font family and a code
    // point.
    const QString disposed = R"({"FontStyle": {"Size": 20, "FontPackage": "MiravoltIcons", "Name": "ASSET_DISPOSED"}})";
    EXPECT_EQ(choose({.objectType = ObjectType_Asset, .iconText = disposed}),
              picture("images/icons/asset_disposed.png", 16, textInset));
    // Unreadable text does not fall through to the deleted glyph: the text still decides, and the
    // result is an empty box.
    EXPECT_EQ(choose({.objectType = ObjectType_Asset, .iconText = "{not json", .isDeleted = true}),
              empty(Kind::EmptyBox, textInset));

    // The deleted glyph has a standard size of its own, 15, and takes its colour from neither the
    // ambient nor the type.
    const MiravoltIconElement deleted = glyph(drawnGlyph(FontAwesomeGlyph{0xF1C3}), 15, red);
    EXPECT_EQ(choose({.objectType = ObjectType_Asset, .isDeleted = true}), deleted);
    EXPECT_EQ(choose({.objectType = ObjectType_Asset, .size = 18, .isDeleted = true}).size, 18);
    // Drawing the deleted glyph does not build the icon map.
    if (fontAwesomeIconsBuildCount() == 0) {
        // The result is dropped because only the build count matters. The check runs just while
        // the count is still 0, since another test in the same process may have built the map
        // already.
        choose({.objectType = ObjectType_Defect, .isDeleted = true});
        EXPECT_EQ(fontAwesomeIconsBuildCount(), 0);
    }
    // With neither text nor deletion the type decides, and a location has no icon.
    EXPECT_EQ(choose({.objectType = ObjectType_Location}), empty(Kind::EmptyElement));
}

struct TypeRow {
    const char *name;
    // Holds plain pointers to a key and a header, so whatever they point at must still exist when
    // the test runs.
    ObjectTypeIconInput input;
    IconAmbient ambient;
    MiravoltIconElement element;
};

class ObjectTypeTableTest : public testing::TestWithParam<TypeRow> {};

void PrintTo(const TypeRow &row, std::ostream *out)
{
    *out << row.name;
}

TEST_P(ObjectTypeTableTest, GivesItsElement)
{
    const TypeRow &row = GetParam();
    EXPECT_EQ(chooseObjectTypeIcon(row.input, row.ambient), row.element) << row.name;
}

// The size is 0 even when one is requested: the row resourceMAt16 asks for 16 and expects this
// element.
MiravoltIconElement natural(const char *asset)
{
    MiravoltIconElement element = picture(asset, 0);
    element.kind = Kind::NaturalPicture;
    return element;
}

// The size is the ambient 20 and not the requested one, as the row resourceNoCode shows with its
// request for 30.
MiravoltIconElement resourceMask()
{
    MiravoltIconElement element = picture("images/icons/resource_library.png", 20);
    element.kind = Kind::Mask;
    element.color = ambientColour;
    return element;
}

ObjectHeader headerOf(std::int32_t id, const char *code)
{
    ObjectHeader header;
    *header.mutable_objectkey() = keyOf(ObjectType_Resource, id);
    header.set_codevalue(code);
    return header;
}

// These objects live at namespace scope because the rows keep only their addresses, and the tests
// read them long after the rows were made.
const ObjectKey rootFolder = keyOf(ObjectType_DocumentContainer, "/");
// Has a type but no value. It is expected to give the same icon as a missing key and as the root
// "/".
const ObjectKey bareFolder = [] {
    ObjectKey key;
    key.set_objecttype(ObjectType_DocumentContainer);
    return key;
}();
// Serves both as a file and as a folder: the isFile flag decides between them, not the extension
// in the name.
const ObjectKey reports = keyOf(ObjectType_DocumentContainer, "/Reports/March.pdf");
// Negative ids pick the resource picture directly: -3 gives the material one, while -7 matches
// nothing and gives a zero box.
const ObjectHeader materialHeader = headerOf(-3, "");
const ObjectHeader unknownHeader = headerOf(-7, "");
// With the positive id 12 the code decides, and its case matters: "EQ-12" gives the equipment
// picture and "eq-12" a zero box.
const ObjectHeader equipmentCode = headerOf(12, "EQ-12");
const ObjectHeader lowerCaseCode = headerOf(12, "eq-12");
// An empty code gives the mask, the same as having no header at all.
const ObjectHeader noCode = headerOf(12, "");
const ObjectKey group = keyOf(ObjectType_User, "/Group");
const ObjectKey activeUser = keyOf(ObjectType_User, "/Active User");
const ObjectKey inactiveUser = keyOf(ObjectType_User, "/Inactive User");
// Begins with "/Group" but must not count as the group, so the text has to match as a whole.
const ObjectKey otherUser = keyOf(ObjectType_User, "/Group/Extra");
// The ids -1 to -4 stand for the sets of assets, defects, actions and inspections, and borrow the
// pictures of those types.
const ObjectKey assetSet = keyOf(ObjectType_AttributeSet, -1);
const ObjectKey defectSet = keyOf(ObjectType_AttributeSet, -2);
const ObjectKey actionSet = keyOf(ObjectType_AttributeSet, -3);
const ObjectKey inspectionSet = keyOf(ObjectType_AttributeSet, -4);
// Zero and positive ids belong to no built-in picture, so both this set and the next give an empty
// element.
const ObjectKey plainSet = keyOf(ObjectType_AttributeSet, 0);
const ObjectKey ownSet = keyOf(ObjectType_AttributeSet, 7);

// The rows pin down which icons follow a requested size. Asked for 30, contractor, code and group
// stay at 20, while the organisation unit grows to 30; a query asked for 18 gets 18. Document
// containers without a size show their material glyphs at 15, but the folder picture at the
// ambient 20. containerWithoutKey sets isFile as well, to show that a missing key is decided
// before the file flag. The last argument names each test after its row, so the names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, ObjectTypeTableTest,
    testing::Values(
        TypeRow{"assetTypeLight", {.objectType = ObjectType_AssetType}, lightAmbient, picture("images/icons/type.png", 20)},
        TypeRow{"assetTypeDark", {.objectType = ObjectType_AssetType}, darkAmbient, picture("images/icons/type_white.png", 20)},
        TypeRow{"assetLight", {.objectType = ObjectType_Asset, .size = 16}, lightAmbient, picture("images/icons/asset.png", 16)},
        TypeRow{"assetDark", {.objectType = ObjectType_Asset}, darkAmbient, picture("images/icons/asset.png", 20)},
        TypeRow{"inspection", {.objectType = ObjectType_AssetInspection}, lightAmbient, picture("images/icons/inspection.png", 20)},
        TypeRow{"cyclicAction", {.objectType = ObjectType_CyclicAction, .size = 15}, lightAmbient,
                picture("images/icons/action_cyclic.png", 15)},
        TypeRow{"contractorAt30", {.objectType = ObjectType_Contractor, .size = 30}, lightAmbient, material("group", 20)},
        TypeRow{"codeAt30", {.objectType = ObjectType_Code, .size = 30}, lightAmbient, material("line_weight", 20)},
        TypeRow{"organisationUnitAt30", {.objectType = ObjectType_OrganisationUnit, .size = 30}, lightAmbient,
                glyph(widgets::fontAwesomeGlyph(0xF2BB, widgets::FontAwesomeStyle::Regular), 30, ambientColour)},
        TypeRow{"mapView", {.objectType = ObjectType_MapView}, lightAmbient, material("location_pin", 20)},
        TypeRow{"query", {.objectType = ObjectType_Query, .size = 18}, lightAmbient, material("search", 18)},
        TypeRow{"resourceMAt16", {.objectType = ObjectType_ResourceM, .size = 16}, lightAmbient,
                natural("images/icons/material_resource.png")},
        TypeRow{"location", {.objectType = ObjectType_Location, .size = 16}, lightAmbient, empty(Kind::EmptyElement)},
        // Document containers.
        TypeRow{"containerWithoutKey", {.objectType = ObjectType_DocumentContainer, .isFile = true}, lightAmbient,
                material("dns", 15)},
        TypeRow{"containerRoot", {.objectType = ObjectType_DocumentContainer, .size = 16, .objectKey = &rootFolder, .isFile = true},
                lightAmbient, material("dns", 16)},
        TypeRow{"containerBareKey", {.objectType = ObjectType_DocumentContainer, .objectKey = &bareFolder}, lightAmbient,
                material("dns", 15)},
        TypeRow{"containerFile", {.objectType = ObjectType_DocumentContainer, .objectKey = &reports, .isFile = true},
                lightAmbient, material("file_present", 15)},
        TypeRow{"containerFolder", {.objectType = ObjectType_DocumentContainer, .objectKey = &reports}, lightAmbient,
                picture("images/icons/folder_icon.png", 20)},
        // Resources.
        TypeRow{"resourceMinus3", {.objectType = ObjectType_Resource, .size = 16, .header = &materialHeader}, lightAmbient,
                picture("images/icons/material_resource.png", 16)},
        TypeRow{"resourceMinus7", {.objectType = ObjectType_Resource, .size = 16, .header = &unknownHeader}, lightAmbient,
                empty(Kind::ZeroBox)},
        TypeRow{"resourceCodeE", {.objectType = ObjectType_Resource, .header = &equipmentCode}, lightAmbient,
                picture("images/icons/equipment_resource.png", 20)},
        TypeRow{"resourceCodeLowerE", {.objectType = ObjectType_Resource, .header = &lowerCaseCode}, lightAmbient,
                empty(Kind::ZeroBox)},
        TypeRow{"resourceNoCode", {.objectType = ObjectType_Resource, .size = 30, .header = &noCode}, lightAmbient, resourceMask()},
        TypeRow{"resourceNoHeader", {.objectType = ObjectType_Resource}, lightAmbient, resourceMask()},
        // User accounts.
        TypeRow{"group", {.objectType = ObjectType_User, .size = 30, .objectKey = &group}, lightAmbient,
                material("group", 20, QColor::fromRgba(0xFF000ACC))},
        TypeRow{"activeUser", {.objectType = ObjectType_User, .objectKey = &activeUser}, lightAmbient,
                material("account_circle", 20)},
        TypeRow{"inactiveUser", {.objectType = ObjectType_User, .objectKey = &inactiveUser}, lightAmbient,
                material("no_accounts", 20, red)},
        TypeRow{"otherUser", {.objectType = ObjectType_User, .objectKey = &otherUser}, lightAmbient, empty(Kind::EmptyElement)},
        TypeRow{"userWithoutKey", {.objectType = ObjectType_User}, lightAmbient, empty(Kind::EmptyElement)},
        // Attribute sets.
        TypeRow{"assetSet", {.objectType = ObjectType_AttributeSet, .objectKey = &assetSet}, lightAmbient,
                picture("images/icons/asset.png", 20)},
        TypeRow{"defectSet", {.objectType = ObjectType_AttributeSet, .size = 15, .objectKey = &defectSet}, lightAmbient,
                picture("images/icons/defect.png", 15)},
        TypeRow{"actionSet", {.objectType = ObjectType_AttributeSet, .objectKey = &actionSet}, lightAmbient,
                picture("images/icons/action.png", 20)},
        TypeRow{"inspectionSet", {.objectType = ObjectType_AttributeSet, .objectKey = &inspectionSet}, lightAmbient,
                picture("images/icons/inspection.png", 20)},
        TypeRow{"setZero", {.objectType = ObjectType_AttributeSet, .objectKey = &plainSet}, lightAmbient, empty(Kind::EmptyElement)},
        TypeRow{"setPositive", {.objectType = ObjectType_AttributeSet, .objectKey = &ownSet}, lightAmbient, empty(Kind::EmptyElement)},
        TypeRow{"setWithoutKey", {.objectType = ObjectType_AttributeSet}, lightAmbient, empty(Kind::EmptyElement)}),
    [](const testing::TestParamInfo<TypeRow> &info) { return std::string(info.param.name); });

} // namespace
