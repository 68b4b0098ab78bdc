/*
 * Turns the JSON text of a font style into an icon spec that names either an image asset or a font
 * glyph with its colour. parseIconData drives the rest: it parses the text, sends the
 * MiravoltIcons package to the fixed image names, and otherwise picks a glyph by family and
 * package before reading the colour. A failure at any of these steps gives an empty spec, not a
 * partial icon.
 */
#include "widgets/icons/font_style_icon.h"
#include "wire/json_text.h"

#include <nlohmann/json.hpp>

namespace widgets {

namespace {

using nlohmann::json;

std::optional<Glyph> glyphOf(const miravolt_api::FontStyle &style)
{
    const QString family = QString::fromStdString(style.fontfamily());
    const QString package = QString::fromStdString(style.fontpackage());
    const char32_t cp = char32_t(style.codepoint());
    // Either test is enough. This must come before the Material case, since an empty family with a
    // font_awesome package would otherwise become a Material glyph.
    if (family.startsWith(QLatin1String("FontAwesome"), Qt::CaseInsensitive) ||
        package.contains(QLatin1String("font_awesome"), Qt::CaseInsensitive))
        return fontAwesomeGlyph(cp, family.contains(QLatin1String("Regular"), Qt::CaseInsensitive)
                                        ? FontAwesomeStyle::Regular
                                        : FontAwesomeStyle::Solid);
    if (family.isEmpty() || family.startsWith(QLatin1String("MaterialIcons"), Qt::CaseInsensitive))
        return Glyph{IconFont::Material, cp};
    // A font this client does not ship.
    return std::nullopt;
}

} // namespace

std::optional<miravolt_api::FontStyle> parseFontStyle(const QString &text)
{
    try {
        const json root = wire::parseSortedJsonText(text.toStdString());
        const json &style = root.at("FontStyle");
        miravolt_api::FontStyle out;
        out.set_size(style.at("Size").get<double>());
        // A JSON null is dumped as "null", which parseColorText rejects later, and the whole icon
        // goes with it.
        if (auto it = style.find("Color"); it != style.end())
            out.set_color(it->is_string() ? it->get<std::string>() : it->dump());
        if (auto it = style.find("CodePoint"); it != style.end() && !it->is_null())
            out.set_codepoint(it->get<int>());
        else
            out.set_codepoint(0);
        if (auto it = style.find("FontFamily"); it != style.end() && !it->is_null())
            out.set_fontfamily(it->get<std::string>());
        out.set_fontpackage(style.at("FontPackage").get<std::string>());
        if (auto it = style.find("Name"); it != style.end() && !it->is_null())
            out.set_name(it->get<std::string>());
        return out;
    } catch (const json::exception &) {
        return std::nullopt;
    }
}

IconSpec parseMiravoltIcon(const QString &name, std::optional<int> size)
{
    if (name == QLatin1String("asset_disposed") || name == QLatin1String("defect_completed") ||
        name == QLatin1String("action_completed"))
        return IconSpec{.kind = IconSpec::Kind::Image, .asset = QStringLiteral("images/icons/") + name + ".png", .size = size};
    return {};
}

std::optional<QColor> parseColorText(const QString &text)
{
    bool ok = false;
    const QString t = text.trimmed();
    const qulonglong v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toULongLong(&ok, 16)
                                                                                : t.toULongLong(&ok, 10);
    // The number is read as 64 bits, so one that needs more than 32 is refused here instead of
    // being cut short by the QRgb cast.
    if (!ok || v > 0xFFFFFFFFull)
        return std::nullopt;
    // 0xFF336699 is an opaque blue, while 0x336699 has alpha 0 and is fully transparent.
    return QColor::fromRgba(QRgb(v));
}

IconSpec parseIconData(const QString &text, std::optional<int> size)
{
    if (text.isEmpty())
        return {};
    const std::optional<miravolt_api::FontStyle> style = parseFontStyle(text);
    if (!style)
        return {};
    // Lowercased first because parseMiravoltIcon compares exactly: "Asset_Disposed" gives
    // images/icons/asset_disposed.png.
    if (style->fontpackage() == "MiravoltIcons")
        return parseMiravoltIcon(QString::fromStdString(style->name()).toLower(), size);
    const std::optional<Glyph> glyph = glyphOf(*style);
    if (!glyph)
        return {};
    IconSpec spec{.kind = IconSpec::Kind::Glyph, .glyph = *glyph, .size = size};
    const QString color = QString::fromStdString(style->color());
    // An empty colour leaves spec.color invalid, so GlyphIcon uses the palette's; an unreadable
    // one drops the icon.
    if (!color.isEmpty()) {
        const std::optional<QColor> c = parseColorText(color);
        if (!c)
            return {};
        spec.color = *c;
    }
    return spec;
}

} // namespace widgets
