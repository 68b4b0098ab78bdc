// Compiles an icon table's data file into C++ at build time:
//   icon_tables font-awesome <data file> <entries> <brands> <solid> <regular> <distinct glyphs>
//                            <header out> <source out>
// Any fault of the data file is printed and fails the build.

#include "font_awesome_table.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool writeFile(const std::string &path, const std::string &text)
{
    // An unchanged output keeps its time stamp, so nothing that includes it compiles again.
    std::ifstream old(path, std::ios::binary);
    std::stringstream before;
    before << old.rdbuf();
    if (old && before.str() == text)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

int toCount(const char *text, bool &ok)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    ok = ok && end && *end == '\0' && value >= 0;
    return int(value);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 10 || std::string(argv[1]) != "font-awesome") {
        std::cerr << "usage: icon_tables font-awesome <data file> <entries> <brands> <solid> <regular> "
                     "<distinct glyphs> <header out> <source out>\n";
        return 2;
    }
    const std::string input = argv[2];
    bool ok = true;
    const icon_tables::FontAwesomeCounts counts{toCount(argv[3], ok), toCount(argv[4], ok), toCount(argv[5], ok),
                                                toCount(argv[6], ok), toCount(argv[7], ok)};
    if (!ok) {
        std::cerr << "icon_tables: the counts must be whole numbers\n";
        return 2;
    }
    std::ifstream file(input, std::ios::binary);
    if (!file) {
        std::cerr << input << ": cannot be read\n";
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    const auto read = icon_tables::readFontAwesomeTable(text.str(), counts);
    if (const auto *fault = std::get_if<std::string>(&read)) {
        std::cerr << input << ": " << *fault << "\n";
        return 1;
    }
    const auto &table = std::get<icon_tables::FontAwesomeTable>(read);
    if (!writeFile(argv[8], icon_tables::fontAwesomeGlyphsHeader(table)) ||
        !writeFile(argv[9], icon_tables::fontAwesomeTableSource(table))) {
        std::cerr << "icon_tables: cannot write the generated files\n";
        return 1;
    }
    return 0;
}
