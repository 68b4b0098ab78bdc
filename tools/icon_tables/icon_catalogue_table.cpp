#include "icon_catalogue_table.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace icon_tables {

namespace {

std::string lineFault(int line, const std::string &what)
{
    return "line " + std::to_string(line) + ": " + what;
}

std::string quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

std::vector<std::string> tabFields(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

bool isNamePart(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The size of a title "<name>_<size>_<style>"; 0 when it does not end so. `namePart` is the
// title before "_<size>_<style>".
int sizeOfTitle(const std::string &title, const std::string &style, std::string &namePart)
{
    const std::string tail = "_" + style;
    if (title.size() <= tail.size() || title.compare(title.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    const std::string head = title.substr(0, title.size() - tail.size());
    const std::size_t cut = head.rfind('_');
    if (cut == std::string::npos || cut + 1 == head.size())
        return 0;
    const std::string digits = head.substr(cut + 1);
    if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    namePart = head.substr(0, cut);
    return std::stoi(digits);
}

std::string sizeList()
{
    std::string out;
    for (int size : catalogueSizes)
        out += (out.empty() ? "" : ", ") + std::to_string(size);
    return out;
}

std::string countFault(const std::string &what, int found, int expected)
{
    return "the table holds " + std::to_string(found) + " " + what + ", not " + std::to_string(expected);
}

std::string hex(unsigned value)
{
    std::ostringstream out;
    out << "0x" << std::uppercase << std::hex << value;
    return out.str();
}

} // namespace

std::variant<CatalogueTable, std::string> readCatalogueTable(std::string_view text, const CatalogueCounts &counts)
{
    CatalogueTable table;
    std::map<std::string, int> lineOfTitle;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    bool filledSeen = false;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "#! sample")
            table.sample = true;
        if (line.empty() || line.front() == '#')
            continue;
        const std::vector<std::string> fields = tabFields(line);
        if (fields.size() != 3 || fields[0].empty() || fields[2].empty())
            return lineFault(number, "expected a title, a style and a code point, separated by tabs");
        const std::string &title = fields[0];
        const std::string &style = fields[1];
        const std::string &code = fields[2];
        if (style != "regular" && style != "filled")
            return lineFault(number, "the style " + quoted(style) + " of " + quoted(title) + " is not regular or filled");
        if (code.size() < 4 || code.size() > 6 || code.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
            return lineFault(number, "the code point " + quoted(code) + " of " + quoted(title) +
                                         " is not four to six hexadecimal digits");
        std::string name;
        const int size = sizeOfTitle(title, style, name);
        if (size == 0 || !isNamePart(name))
            return lineFault(number, "the title " + quoted(title) +
                                         " is not a lower-case name, its size and its style \"" + style +
                                         "\" joined by underscores");
        if (std::find(catalogueSizes.begin(), catalogueSizes.end(), size) == catalogueSizes.end())
            return lineFault(number, "the size " + std::to_string(size) + " of " + quoted(title) + " is not one of " +
                                         sizeList());
        // The picker finds the size-48 (else size-32) definitions by these texts in the title.
        const std::string padded = name + "_";
        for (const char *marker : {"_48_", "_32_"})
            if (padded.find(marker) != std::string::npos)
                return lineFault(number, "the name of " + quoted(title) + " holds \"" + marker + "\"");
        const bool filled = style == "filled";
        if (!filled && filledSeen)
            return lineFault(number, "the regular " + quoted(title) + " stands after a filled definition");
        if (auto it = lineOfTitle.find(title); it != lineOfTitle.end())
            return lineFault(number, "the title " + quoted(title) + " repeats line " + std::to_string(it->second));
        if (!table.entries.empty() && table.entries.back().filled == filled && !(table.entries.back().title < title))
            return lineFault(number, "the title " + quoted(title) + " stands after " +
                                         quoted(table.entries.back().title) + ", out of title order");
        filledSeen = filledSeen || filled;
        lineOfTitle.emplace(title, number);
        table.entries.push_back({title, filled, size, unsigned(std::stoul(code, nullptr, 16))});
    }
    if (table.sample)
        return table;
    CatalogueCounts found;
    found.entries = int(table.entries.size());
    for (const CatalogueEntry &entry : table.entries) {
        (entry.filled ? found.filled : found.regular) += 1;
        const auto at = std::find(catalogueSizes.begin(), catalogueSizes.end(), entry.size);
        found.perSize[std::size_t(at - catalogueSizes.begin())] += 1;
    }
    if (found.entries != counts.entries)
        return countFault("definitions", found.entries, counts.entries);
    if (found.regular != counts.regular)
        return countFault("regular definitions", found.regular, counts.regular);
    if (found.filled != counts.filled)
        return countFault("filled definitions", found.filled, counts.filled);
    for (std::size_t i = 0; i < catalogueSizes.size(); ++i)
        if (found.perSize[i] != counts.perSize[i])
            return countFault("definitions of size " + std::to_string(catalogueSizes[i]), found.perSize[i],
                              counts.perSize[i]);
    return table;
}

std::string catalogueTableSource(const CatalogueTable &table)
{
    std::string out = "// Generated from the icon catalogue's data file; do not edit.\n"
                      "#include \"icons/icon_catalogue_table.h\"\n\n"
                      "namespace icons::detail {\n\nconst IconCatalogueTableEntry iconCatalogueTable[] = {\n";
    for (const CatalogueEntry &entry : table.entries)
        out += "    {\"" + entry.title + "\", " + hex(entry.codePoint) + ", " + std::to_string(entry.size) + ", " +
               (entry.filled ? "true" : "false") + "},\n";
    if (table.entries.empty())
        out += "    {\"\", 0, 0, false},\n";
    out += "};\n\nconst std::size_t iconCatalogueTableSize = " + std::to_string(table.entries.size()) +
           ";\nconst bool iconCatalogueIsSample = " + (table.sample ? "true" : "false") +
           ";\n\n} // namespace icons::detail\n";
    return out;
}

} // namespace icon_tables
