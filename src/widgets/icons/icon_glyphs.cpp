#include "widgets/icons/icon_glyphs.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>

#include <map>

namespace widgets {

namespace {

const std::map<QString, char32_t> &materialTable()
{
    static const std::map<QString, char32_t> table{
        {"account_circle", 0xe853},
        {"add", 0xe145},
        {"add_box", 0xe146},
        {"add_circle_outline", 0xe148},
        {"arrow_back", 0xe5c4},
        {"arrow_downward", 0xe5db},
        {"arrow_drop_down", 0xe5c5},
        {"mobile_off", 0xe201},
        {"mobile_friendly", 0xe200},
        {"vertical_align_bottom", 0xe258},
        {"vertical_align_top", 0xe25a},
        {"arrow_drop_up", 0xe5c7},
        {"arrow_forward", 0xe5c8},
        {"arrow_forward_ios", 0xe5e1},
        {"arrow_upward", 0xe5d8},
        {"assured_workload", 0xeb6f},
        {"autorenew", 0xe863},
        {"book", 0xe865},
        {"build", 0xe869},
        {"business", 0xe0af},
        {"check", 0xe5ca},
        {"check_box", 0xe834},
        {"check_box_outline_blank", 0xe835},
        {"checklist", 0xe6b1},
        {"check_circle", 0xe86c},
        {"check_circle_outline", 0xe92d},
        {"chevron_left", 0xe5cb},
        {"chevron_right", 0xe5cc},
        {"clear", 0xe14c},
        {"close", 0xe5cd},
        {"cloud_off", 0xe2c1},
        {"code", 0xe86f},
        {"comment", 0xe0b9},
        {"content_copy", 0xe14d},
        {"data_object", 0xead3},
        {"delete", 0xe872},
        {"store", 0xe8d1},
        {"delete_forever", 0xe92b},
        {"dns", 0xe875},
        {"do_not_disturb_on", 0xe644},
        {"done", 0xe876},
        {"download", 0xf090},
        {"done_all", 0xe877},
        {"drag_handle", 0xe25d},
        {"edit", 0xe3c9},
        {"email", 0xe0be},
        {"error", 0xe000},
        {"explore", 0xe87a},
        {"explore_outlined", 0xe87a},
        {"draw", 0xe746},
        {"my_location", 0xe55c},
        {"my_location_outlined", 0xe55c},
        {"error_outline", 0xe001},
        {"expand_less", 0xe5ce},
        {"expand_more", 0xe5cf},
        {"file_present", 0xea0e},
        {"filter", 0xe3d3},
        {"filter_list", 0xe152},
        {"folder_copy", 0xebbd},
        {"format_bold", 0xe238},
        {"format_clear", 0xe239},
        {"format_color_fill", 0xe23a},
        {"format_color_text", 0xe23c},
        {"format_indent_decrease", 0xe23d},
        {"format_indent_increase", 0xe23e},
        {"format_italic", 0xe23f},
        {"format_list_bulleted", 0xe241},
        {"format_list_numbered", 0xe242},
        {"format_quote", 0xe244},
        {"format_underlined", 0xe249},
        {"fullscreen_exit", 0xe5d1},
        {"grid_on", 0xe3ec},
        {"group", 0xe7ef},
        {"help", 0xe887},
        {"home", 0xe88a},
        {"indeterminate_check_box", 0xe909},
        {"info", 0xe88e},
        {"info_outline", 0xe88f},
        {"line_weight", 0xe91a},
        {"link", 0xe157},
        {"logout", 0xe9ba},
        {"link_off", 0xe16f},
        {"local_offer", 0xe54e},
        {"location_pin", 0xf1db},
        {"menu", 0xe5d2},
        {"more_horiz", 0xe5d3},
        {"more_vert", 0xe5d4},
        {"move_down", 0xeb61},
        {"move_up", 0xeb64},
        {"no_accounts", 0xf03e},
        {"open_in_browser", 0xe89d},
        {"open_in_full", 0xf1ce},
        {"people", 0xe7fb},
        {"person_add", 0xe7fe},
        {"play_arrow", 0xe037},
        {"print", 0xe8ad},
        {"redo", 0xe15a},
        {"refresh", 0xe5d5},
        {"remove_red_eye", 0xe417},
        {"report_problem", 0xe160},
        {"search", 0xe8b6},
        {"settings", 0xe8b8},
        {"share", 0xe80d},
        {"signal_cellular_connected_no_internet_4_bar", 0xe1cd},
        {"sort", 0xe164},
        {"strikethrough_s", 0xe257},
        {"subscript", 0xf111},
        {"superscript", 0xf112},
        {"supervised_user_circle", 0xe939},
        {"support_agent", 0xf0e2},
        {"swap_horiz", 0xe8d4},
        {"swap_vert", 0xe8d5},
        {"thumb_down", 0xe8db},
        {"timer", 0xe425},
        {"undo", 0xe166},
        {"view_list", 0xe8ef},
        {"view_timeline", 0xeb85},
        {"visibility", 0xe8f4},
        {"visibility_off", 0xe8f5},
        {"warning", 0xe002},
        {"work", 0xe8f9},
    };
    return table;
}

// Code points of the later Font Awesome that 4.7 lacks or keeps elsewhere, by style.
char32_t fontAwesome47(char32_t codePoint, FontAwesomeStyle style)
{
    if (style == FontAwesomeStyle::Regular) {
        switch (codePoint) {
        case 0xf059: return 0xf29c; // question-circle, outlined
        case 0xf165: return 0xf088; // thumbs-down, outlined
        case 0xf164: return 0xf087; // thumbs-up, outlined
        default: break;
        }
    }
    switch (codePoint) {
    case 0xf478: return 0xf0f6; // a report sheet: 4.7 has the lined file
    case 0xe4d1: return 0xf047; // arrows turning to dots (a move): 4.7 has the four arrows
    case 0xf304: return 0xf040; // pen: the pencil
    case 0xf4fe: return 0xf007; // user with a cog: the user
    case 0xf508: return 0xf21b; // user in a tie: the user in a suit
    case 0xf505: return 0xf132; // user with a shield: the shield
    case 0xe55c: return 0xf1e6; // a connection: the plug
    case 0xe581: return 0xf149; // values copied down the list: the arrow turning down
    case 0xe494: return 0xf0e8; // a master over its sub-actions: the sitemap
    case 0xf5a0: return 0xf279; // a marked map: the map
    case 0xf52d: return 0xf06c; // a feather (a geo update): the leaf
    case 0xf807: return 0xf0ad; // a hard hat (work issued to a contractor): the wrench
    case 0xf5fd: return 0xf24d; // a layer group (the base maps): the clone
    case 0xf565: return 0xf247; // draw a polygon (select an area): the object group
    case 0xf5ee: return 0xf247; // draw a polygon: the object group
    case 0xf3c5: return 0xf041; // the map marker, alternative: the map marker
    case 0xf4d7: return 0xf201; // a route (draw a line): the line chart
    case 0xf303: return 0xf040; // a pencil, alternative (draw a free area): the pencil
    case 0xf6f1: return 0xf126; // an asset split in two: the forked branch
    case 0xe580: return 0xf0ec; // an asset replaced: the two arrows of an exchange
    default: return codePoint;
    }
}

QString loadFamily(const QString &resource)
{
    const int id = QFontDatabase::addApplicationFont(resource);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

std::optional<Glyph> materialGlyph(const QString &name)
{
    // The build ships the filled style only: a sharp or rounded name draws the filled glyph.
    QString key = name;
    if (key.endsWith(QLatin1String("_sharp")))
        key.chop(6);
    else if (key.endsWith(QLatin1String("_rounded")))
        key.chop(8);
    auto it = materialTable().find(key);
    if (it == materialTable().end())
        return std::nullopt;
    return Glyph{IconFont::Material, it->second};
}

Glyph materialIcon(const QString &name)
{
    return materialGlyph(name).value_or(Glyph{IconFont::Material, 0xe909});
}

Glyph fontAwesomeGlyph(char32_t codePoint, FontAwesomeStyle style)
{
    return Glyph{IconFont::FontAwesome, fontAwesome47(codePoint, style)};
}

QString iconFontFamily(IconFont font)
{
    static const QString material = loadFamily(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    static const QString awesome = loadFamily(QStringLiteral(":/fonts/fontawesome-webfont.ttf"));
    return font == IconFont::Material ? material : awesome;
}

QPixmap glyphPixmap(const Glyph &glyph, int size, const QColor &color)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Drawn once for each glyph, size, colour, ratio and application font (whose settings the
    // glyph's font takes where it sets none), and kept in the application's pixmap cache: a
    // form draws the same few glyphs for each of its rows.
    static QFont drawnWith;
    static unsigned fontGeneration = 0;
    if (qGuiApp && QGuiApplication::font() != drawnWith) {
        drawnWith = QGuiApplication::font();
        ++fontGeneration;
    }
    const QString key = QStringLiteral("miravolt_glyph:%1:%2:%3:%4:%5:%6")
                            .arg(int(glyph.font))
                            .arg(uint(glyph.codePoint))
                            .arg(size)
                            .arg(quint64(color.rgba64()))
                            .arg(ratio)
                            .arg(fontGeneration);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(iconFontFamily(glyph.font));
    f.setPixelSize(glyph.font == IconFont::FontAwesome ? int(size * 0.86) : size);
    p.setFont(f);
    p.setPen(color);
    const char32_t cp = glyph.codePoint;
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromUcs4(&cp, 1));
    p.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace widgets
