/*
 * Decides which element stands for an object, without drawing or loading a picture.
 * chooseObjectTypeIcon is the entry for widgets: an icon text wins, then deletion, then the table
 * by object type, which hands some types on to rules that look at the key or header. Each rule
 * returns a fresh element holding a kind and the fields that kind uses; the entry function sets
 * the inset last. Sizes come from the caller, a fixed default or the ambient theme, depending on
 * the branch.
 */
#include "icons/miravolt_icon_rules.h"

#include "icons/font_awesome_glyphs.h"
#include "icons/miravolt_icon_image.h"
#include "meta/keys/object_key.h"
#include "widgets/icons/font_style_icon.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <algorithm>
#include <cmath>

namespace icons {

using namespace miravolt_api;
using Kind = MiravoltIconElement::Kind;

namespace {

// Both constants are written as 0xAARRGGBB, the leading FF making them opaque.
const QColor deletedRed = QColor::fromRgba(0xFFF44336);
const QColor groupBlue = QColor::fromRgba(0xFF000ACC);

MiravoltIconElement ofKind(Kind kind)
{
    MiravoltIconElement element;
    element.kind = kind;
    return element;
}

MiravoltIconElement pictureOf(const MiravoltIconImage &image, double size)
{
    MiravoltIconElement element = ofKind(Kind::Picture);
    element.assetPath = QString::fromUtf8(image.assetPath.data(), qsizetype(image.assetPath.size()));
    element.size = size;
    return element;
}

MiravoltIconElement getResourceIcon(const MiravoltIconImage &image)
{
    // The size 0 is a filler: a natural picture is measured and drawn at its decoded size, so the
    // caller's size has no effect on it.
    MiravoltIconElement element = pictureOf(image, 0);
    element.kind = Kind::NaturalPicture;
    return element;
}

MiravoltIconElement glyphOf(widgets::Glyph glyph, double size, QColor color)
{
    MiravoltIconElement element = ofKind(Kind::Glyph);
    element.glyph = glyph;
    element.size = size;
    element.color = color;
    return element;
}

MiravoltIconElement materialOf(const char *name, double size, QColor color)
{
    return glyphOf(widgets::materialIcon(QString::fromLatin1(name)), size, color);
}

// The element of an object's own icon text at `size`; an empty box when it cannot be read.
MiravoltIconElement iconTextElement(const QString &text, double size, const IconAmbient &ambient)
{
    // The parser gets the size cut to a whole number, while the elements below keep the full
    // value.
    const widgets::IconSpec spec = widgets::parseIconData(text, int(size));
    switch (spec.kind) {
    case widgets::IconSpec::Kind::Image:
    case widgets::IconSpec::Kind::PlainImage: {
        MiravoltIconElement element = ofKind(Kind::Picture);
        element.assetPath = spec.asset;
        element.size = size;
        return element;
    }
    case widgets::IconSpec::Kind::Glyph:
        // A colour given in the icon text wins over the ambient one.
        return glyphOf(spec.glyph, size, spec.color.isValid() ? spec.color : ambient.color);
    case widgets::IconSpec::Kind::None:
    case widgets::IconSpec::Kind::Default:
        break;
    }
    // Text that yields no icon does not fall back to the type's icon: the box has no content size,
    // though the caller's inset still counts.
    return ofKind(Kind::EmptyBox);
}

// Negative ids stand for the four built-in kinds: -2 gives the equipment picture, while -5 gives a
// box of no size.
MiravoltIconElement getResourceTypeIconFromIntKey(std::int32_t id, double size)
{
    switch (id) {
    case -1: return pictureOf(images::personResource, size);
    case -2: return pictureOf(images::equipmentResource, size);
    case -3: return pictureOf(images::materialResource, size);
    case -4: return pictureOf(images::contractorResource, size);
    default: return ofKind(Kind::ZeroBox);
    }
}

// By the first character of the code, upper case only.
MiravoltIconElement getResourceTypeIconFromContext(const std::string &code, double size)
{
    // front() on an empty string is undefined, so an empty code is mapped to a character that no
    // case lists. "Labour" gives the person picture, "labour" an empty box.
    switch (code.empty() ? '\0' : code.front()) {
    case 'L': return pictureOf(images::personResource, size);
    case 'E': return pictureOf(images::equipmentResource, size);
    case 'M': return pictureOf(images::materialResource, size);
    case 'C': return pictureOf(images::contractorResource, size);
    default: return ofKind(Kind::ZeroBox);
    }
}

MiravoltIconElement resourceIcon(const ObjectHeader *header, double size, const IconAmbient &ambient)
{
    // A negative key wins over the code. An unset integer in the key reads as 0 and so goes on to
    // the next test.
    if (header && header->objectkey().int32value() < 0)
        return getResourceTypeIconFromIntKey(header->objectkey().int32value(), size);
    if (header && !header->codevalue().empty())
        return getResourceTypeIconFromContext(header->codevalue(), size);
    // Reached without a header, or with neither a negative key nor a code. This icon takes the
    // ambient size, and its colour replaces the picture's own.
    MiravoltIconElement mask = pictureOf(images::resourceLibrary, ambient.size);
    mask.kind = Kind::Mask;
    mask.color = ambient.color;
    return mask;
}

MiravoltIconElement documentContainerIcon(const ObjectTypeIconInput &input, const IconAmbient &ambient)
{
    // 15 is the default for the two glyphs; the folder picture falls back to the ambient size
    // instead. With no size given and an ambient size of 20, a file is 15 and a folder 20.
    const double size = input.size.value_or(15);
    // A missing key counts as the root, and this test comes before the file hint, so a file
    // without a key gets the root glyph.
    if (!input.objectKey || meta::isRootObjectKey(*input.objectKey))
        return materialOf("dns", size, ambient.color);
    if (input.isFile)
        return materialOf("file_present", size, ambient.color);
    return pictureOf(images::folderIcon, input.size.value_or(ambient.size));
}

// Not every row uses `size`: contractors, codes and user accounts take the ambient size, and the
// four lettered resource types their picture's natural size.
MiravoltIconElement typeTableIcon(const ObjectTypeIconInput &input, const IconAmbient &ambient)
{
    const double size = input.size.value_or(ambient.size);
    switch (input.objectType) {
    case ObjectType_AssetType: return pictureOf(ambient.dark ? images::typeWhite : images::type, size);
    case ObjectType_Asset: return pictureOf(images::asset, size);
    case ObjectType_DocumentContainer: return documentContainerIcon(input, ambient);
    case ObjectType_ActionCategory: return pictureOf(images::actionCategory, size);
    case ObjectType_Action: return pictureOf(images::action, size);
    case ObjectType_Request: return pictureOf(images::request, size);
    case ObjectType_Contractor: return materialOf("group", ambient.size, ambient.color);
    case ObjectType_Code: return materialOf("line_weight_sharp", ambient.size, ambient.color);
    case ObjectType_Defect: return pictureOf(images::defect, size);
    case ObjectType_AssetInspection: return pictureOf(images::inspection, size);
    case ObjectType_OrganisationUnit: return glyphOf(drawnGlyph(font_awesome::addressCard), size, ambient.color);
    case ObjectType_AttributeSet:
        // Without a key there is nothing to choose by, and the empty element lets the widget
        // expand.
        return input.objectKey ? getAttributeSetTypeIcon(*input.objectKey, input.size, ambient) : ofKind(Kind::EmptyElement);
    case ObjectType_MapView: return materialOf("location_pin", size, ambient.color);
    case ObjectType_LogBook: return pictureOf(images::logbook, size);
    case ObjectType_User:
        return input.objectKey ? getUserAccountTypeIcon(*input.objectKey, ambient) : ofKind(Kind::EmptyElement);
    case ObjectType_CyclicAction: return pictureOf(images::actionCyclic, size);
    case ObjectType_Resource: return resourceIcon(input.header, size, ambient);
    case ObjectType_ResourceL: return getResourceIcon(images::personResource);
    case ObjectType_ResourceE: return getResourceIcon(images::equipmentResource);
    case ObjectType_ResourceM: return getResourceIcon(images::materialResource);
    case ObjectType_ResourceC: return getResourceIcon(images::contractorResource);
    case ObjectType_ExpiryDateCalculator: return pictureOf(images::expiryDateCalculator, size);
    case ObjectType_ReplacementCostModification: return pictureOf(images::replacementCostModification, size);
    case ObjectType_Query: return materialOf("search_rounded", size, ambient.color);
    // An unlisted type leaves the space empty rather than failing, so a new object type needs its
    // own case to show an icon.
    default: return ofKind(Kind::EmptyElement);
    }
}

} // namespace

PictureLayout pictureLayout(double size)
{
    // A negative size becomes 0, so box and pixels are never below zero. 20.7 keeps a box of 20.7
    // but is drawn 20 pixels wide.
    const double box = std::max(0.0, size);
    return {box, int(std::trunc(box))};
}

MiravoltIconElement getUserAccountTypeIcon(const ObjectKey &key, const IconAmbient &ambient)
{
    // The match is exact, with the leading slash and capitals; a key without text reads as empty
    // and gives the empty element.
    const std::string &text = key.stringvalue();
    if (text == "/Active User")
        return materialOf("account_circle_rounded", ambient.size, ambient.color);
    if (text == "/Group")
        return materialOf("group", ambient.size, groupBlue);
    if (text == "/Inactive User")
        return materialOf("no_accounts_rounded", ambient.size, deletedRed);
    return ofKind(Kind::EmptyElement);
}

MiravoltIconElement getAttributeSetTypeIcon(const ObjectKey &key, std::optional<double> size, const IconAmbient &ambient)
{
    const double side = size.value_or(ambient.size);
    // A key without an integer reads as 0 and lands in the default.
    switch (key.int32value()) {
    case -1: return pictureOf(images::asset, side);
    case -2: return pictureOf(images::defect, side);
    case -3: return pictureOf(images::action, side);
    case -4: return pictureOf(images::inspection, side);
    default: return ofKind(Kind::EmptyElement);
    }
}

// The order of the tests is the rule: a deleted object with its own icon text still shows that
// text's icon, without the deletion mark.
MiravoltIconElement chooseObjectTypeIcon(const ObjectTypeIconInput &input, const IconAmbient &ambient)
{
    if (!input.iconText.isEmpty()) {
        MiravoltIconElement element = iconTextElement(input.iconText, input.size.value_or(16), ambient);
        // Room on the right only: at the default size of 16 the widget asks for 21 by 16.
        element.inset = QMargins(0, 0, 5, 0);
        return element;
    }
    MiravoltIconElement element = input.isDeleted
                                      ? glyphOf(drawnGlyph(font_awesome::solidFileExcel), input.size.value_or(15), deletedRed)
                                      : typeTableIcon(input, ambient);
    // Set whatever the kind, so even an empty element asks for 5 by 10.
    element.inset = QMargins(0, 5, 5, 5);
    return element;
}

} // namespace icons
