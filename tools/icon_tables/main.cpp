// Compiles an icon table's data file into C++ at build time:
//   icon_tables font-awesome <data file> <entries> <brands> <solid> <regular> <distinct glyphs>
//                            <header out> <source out>
//   icon_tables icon-catalogue <data file> <entries> <regular> <filled> <size 10> <size 12>
//                              <size 16> <size 20> <size 24> <size 28> <size 32> <size 48>
//                              <source out>
// Any fault of the data file is printed and fails the build.

#include "font_awesome_table.h"
#include "icon_catalogue_table.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Returns true both when the file already holds `text` and when it has just been written, so
// callers need not tell the two apart.
bool writeFile(const std::string &path, const std::string &text)
{
    // An unchanged output keeps its time stamp, so nothing that includes it compiles again.
    std::ifstream old(path, std::ios::binary);
    // Both streams are binary, so the comparison is byte for byte, with no newline translation to
    // make equal content look different.
    std::stringstream before;
    before << old.rdbuf();
    // An output that does not exist yet leaves `old` in a failed state, so a first build goes on
    // to the write even if `text` is empty.
    if (old && before.str() == text)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

// `ok` is only ever cleared here, so a caller sets it to true once, converts a whole run of
// arguments and tests it at the end.
int toCount(const char *text, bool &ok)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole argument must be digits: "12x" stops at the "x" and is refused, and "-1" parses
    // but fails the range test.
    ok = ok && end && *end == '\0' && value >= 0;
    return int(value);
}

// Prints its own message on failure and leaves `text` untouched, so callers just return 1.
bool readInput(const std::string &input, std::string &text)
{
    std::ifstream file(input, std::ios::binary);
    if (!file) {
        std::cerr << input << ": cannot be read\n";
        return false;
    }
    std::stringstream read;
    read << file.rdbuf();
    text = read.str();
    return true;
}

// Indexes `argv` up to 14 without checking, so `main` must have seen exactly 15 arguments first.
// Returns 2 for a bad command line, 1 for a bad data file or a failed write.
int compileCatalogue(char **argv)
{
    const std::string input = argv[2];
    bool ok = true;
    icon_tables::CatalogueCounts counts{toCount(argv[3], ok), toCount(argv[4], ok), toCount(argv[5], ok), {}};
    // The sizes follow the order of `catalogueSizes`: size 10 is `argv[6]` and size 48 is
    // `argv[13]`, which leaves `argv[14]` for the output.
    for (std::size_t i = 0; i < counts.perSize.size(); ++i)
        counts.perSize[i] = toCount(argv[6 + i], ok);
    if (!ok) {
        std::cerr << "icon_tables: the counts must be whole numbers\n";
        return 2;
    }
    std::string text;
    if (!readInput(input, text))
        return 1;
    const auto read = icon_tables::readCatalogueTable(text, counts);
    if (const auto *fault = std::get_if<std::string>(&read)) {
        std::cerr << input << ": " << *fault << "\n";
        return 1;
    }
    const auto &table = std::get<icon_tables::CatalogueTable>(read);
    // A sample is only reported: its source is still generated and the build succeeds.
    if (table.sample)
        std::cout << input << ": a sample of " << table.entries.size()
                  << " definitions, not the full icon set: the count check was skipped\n";
    if (!writeFile(argv[14], icon_tables::catalogueTableSource(table))) {
        std::cerr << "icon_tables: cannot write the generated file\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // 15 is the program name, the mode, the data file, eleven counts and one output. Testing
    // `argc` first keeps `argv[1]` from being read when it is absent.
    if (argc == 15 && std::string(argv[1]) == "icon-catalogue")
        return compileCatalogue(argv);
    if (argc != 10 || std::string(argv[1]) != "font-awesome") {
        std::cerr << "usage: icon_tables font-awesome <data file> <entries> <brands> <solid> <regular> "
                     "<distinct glyphs> <header out> <source out>\n"
                     "       icon_tables icon-catalogue <data file> <entries> <regular> <filled> <size 10> "
                     "<size 12> <size 16> <size 20> <size 24> <size 28> <size 32> <size 48> <source out>\n";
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
    std::string text;
    if (!readInput(input, text))
        return 1;
    const auto read = icon_tables::readFontAwesomeTable(text, counts);
    if (const auto *fault = std::get_if<std::string>(&read)) {
        std::cerr << input << ": " << *fault << "\n";
        return 1;
    }
    const auto &table = std::get<icon_tables::FontAwesomeTable>(read);
    // The header goes first, and if it fails the source is not attempted.
    if (!writeFile(argv[8], icon_tables::fontAwesomeGlyphsHeader(table)) ||
        !writeFile(argv[9], icon_tables::fontAwesomeTableSource(table))) {
        std::cerr << "icon_tables: cannot write the generated files\n";
        return 1;
    }
    return 0;
}
