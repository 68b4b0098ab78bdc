#pragma once

// Which element an object-type icon draws, decided without a display: from the object's type,
// the hints of its caller and the ambient icon theme (size, colour, brightness).

#include "icons/icon_theme.h"
#include "widgets/icons/icon_glyphs.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QColor>
#include <QMargins>
#include <QString>

#include <optional>

namespace miravolt_api {
class ObjectKey;
class ObjectHeader;
} // namespace miravolt_api

namespace icons {

struct MiravoltIconElement {
    enum class Kind {
        // No content and no size of its own.
        EmptyBox,
        // Width and height 0.
        ZeroBox,
        // No content; fills the space its parent bounds.
        EmptyElement,
        // A picture decoded at `size` and drawn in a square of `size`.
        Picture,
        // A picture at its own size.
        NaturalPicture,
        // A picture used as a single-colour mask, in `color`, at `size`.
        Mask,
        // A font glyph in `color` at `size`.
        Glyph,
    };
    Kind kind = Kind::EmptyElement;
    QString assetPath;
    widgets::Glyph glyph;
    double size = 0;
    QColor color;
    // Around the element: left, top, right, bottom.
    QMargins inset;

    bool operator==(const MiravoltIconElement &) const = default;
};

// A picture's box and the pixel size it is decoded at: the side truncated toward zero.
struct PictureLayout {
    double box = 0;
    int pixels = 0;
};
PictureLayout pictureLayout(double size);

// The fields of MiravoltIconForObjectType; the pointers are optional and only read.
struct ObjectTypeIconInput {
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    std::optional<double> size;
    const miravolt_api::ObjectKey *objectKey = nullptr;
    // The object's own icon, the JSON text of a font style; it decides when not empty.
    QString iconText;
    bool isFile = false;
    bool isDeleted = false;
    const miravolt_api::ObjectHeader *header = nullptr;
};

MiravoltIconElement chooseObjectTypeIcon(const ObjectTypeIconInput &input, const IconAmbient &ambient);

// The glyph of a user account ("/Group", "/Active User", "/Inactive User"), else an empty
// element; no inset.
MiravoltIconElement getUserAccountTypeIcon(const miravolt_api::ObjectKey &key, const IconAmbient &ambient);

// The picture of an attribute set's kind (ids -1 to -4), else an empty element; no inset.
MiravoltIconElement getAttributeSetTypeIcon(const miravolt_api::ObjectKey &key, std::optional<double> size,
                                         const IconAmbient &ambient);

} // namespace icons
