#include "font_awesome_table.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace icon_tables {

namespace {

std::string lineFault(int line, const std::string &what)
{
    return "line " + std::to_string(line) + ": " + what;
}

bool isIdentifier(const std::string &key)
{
    if (key.empty() || !std::isalpha(static_cast<unsigned char>(key.front())))
        return false;
    for (char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// "solidAddressBook" names the solid glyph of "addressBook"; none for any other key.
std::string regularPartnerOf(const std::string &key)
{
    if (key.size() <= 5 || key.compare(0, 5, "solid") != 0 || !std::isupper(static_cast<unsigned char>(key[5])))
        return {};
    std::string plain = key.substr(5);
    plain[0] = char(std::tolower(static_cast<unsigned char>(plain[0])));
    return plain;
}

std::string countFault(const char *what, int found, int expected)
{
    return std::string("the table holds ") + std::to_string(found) + " " + what + ", not " + std::to_string(expected);
}

const char *styleName(char style)
{
    switch (style) {
    case 'B': return "FontAwesomeStyle::Brands";
    case 'R': return "FontAwesomeStyle::Regular";
    default: return "FontAwesomeStyle::Solid";
    }
}

std::string hex4(unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(value >> shift) & 0xF];
    return out;
}

} // namespace

std::variant<FontAwesomeTable, std::string> readFontAwesomeTable(std::string_view text, const FontAwesomeCounts &counts)
{
    FontAwesomeTable table;
    std::map<std::string, int> lineOfKey;
    std::map<std::pair<char, unsigned>, int> glyphs;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line.front() == '#')
            continue;
        std::istringstream fields(line);
        std::string key, style, code, extra;
        fields >> key >> style >> code;
        if (code.empty() || (fields >> extra))
            return lineFault(number, "expected a key, a style letter and a code point");
        if (!isIdentifier(key))
            return lineFault(number, "the key \"" + key + "\" is not a name of letters and digits");
        if (auto it = lineOfKey.find(key); it != lineOfKey.end())
            return lineFault(number, "the key \"" + key + "\" repeats line " + std::to_string(it->second));
        if (style.size() != 1 || (style[0] != 'B' && style[0] != 'S' && style[0] != 'R'))
            return lineFault(number, "the style \"" + style + "\" of \"" + key + "\" is not B, S or R");
        if (code.size() != 4 || code.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
            return lineFault(number, "the code point \"" + code + "\" of \"" + key + "\" is not four hexadecimal digits");
        FontAwesomeEntry entry{key, style[0], unsigned(std::stoul(code, nullptr, 16))};
        if (const std::string partner = regularPartnerOf(key); !partner.empty()) {
            const FontAwesomeEntry *before = table.entries.empty() ? nullptr : &table.entries.back();
            if (entry.style != 'S' || !before || before->key != partner || before->style != 'R' ||
                before->codePoint != entry.codePoint)
                return lineFault(number, "\"" + key + "\" does not follow its regular glyph \"" + partner +
                                             "\" with the same code point");
        }
        if (auto [it, added] = glyphs.emplace(std::pair(entry.style, entry.codePoint), int(table.entries.size())); !added)
            entry.sameGlyphAs = it->second;
        lineOfKey.emplace(key, number);
        table.entries.push_back(std::move(entry));
    }
    int brands = 0, solid = 0, regular = 0;
    for (const FontAwesomeEntry &entry : table.entries)
        (entry.style == 'B' ? brands : entry.style == 'S' ? solid : regular) += 1;
    if (int(table.entries.size()) != counts.entries)
        return countFault("entries", int(table.entries.size()), counts.entries);
    if (brands != counts.brands)
        return countFault("brands entries", brands, counts.brands);
    if (solid != counts.solid)
        return countFault("solid entries", solid, counts.solid);
    if (regular != counts.regular)
        return countFault("regular entries", regular, counts.regular);
    if (int(glyphs.size()) != counts.distinctGlyphs)
        return countFault("distinct glyphs", int(glyphs.size()), counts.distinctGlyphs);
    return table;
}

std::string fontAwesomeGlyphsHeader(const FontAwesomeTable &table)
{
    std::string out = "// Generated from the Font Awesome icon map's data file; do not edit.\n#pragma once\n\n"
                      "#include \"icons/font_awesome_glyph.h\"\n\nnamespace icons::font_awesome {\n\n";
    for (const FontAwesomeEntry &entry : table.entries) {
        if (entry.sameGlyphAs >= 0)
            out += "inline constexpr const FontAwesomeGlyph &" + entry.key + " = " +
                   table.entries[std::size_t(entry.sameGlyphAs)].key + ";\n";
        else
            out += "inline constexpr FontAwesomeGlyph " + entry.key + "{" + hex4(entry.codePoint) + ", " +
                   styleName(entry.style) + "};\n";
    }
    out += "\n} // namespace icons::font_awesome\n";
    return out;
}

std::string fontAwesomeTableSource(const FontAwesomeTable &table)
{
    std::string out = "// Generated from the Font Awesome icon map's data file; do not edit.\n"
                      "#include \"icons/font_awesome_table.h\"\n#include \"icons/font_awesome_glyphs.h\"\n\n"
                      "namespace icons::detail {\n\nconst FontAwesomeTableEntry fontAwesomeTable[] = {\n";
    for (const FontAwesomeEntry &entry : table.entries)
        out += "    {\"" + entry.key + "\", &font_awesome::" + entry.key + "},\n";
    out += "};\n\nconst std::size_t fontAwesomeTableSize = " + std::to_string(table.entries.size()) +
           ";\n\n} // namespace icons::detail\n";
    return out;
}

} // namespace icon_tables
