/*
 * Strips double quotes from the ends of texts and changes or splits words by letter case.
 */
#include "meta/text/text_helpers.h"

#include <algorithm>
#include <cctype>

namespace meta {

std::string ltrim(std::string_view text)
{
    // A text of quotes alone has no such position and gives the empty text.
    const std::size_t start = text.find_first_not_of('"');
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string rtrim(std::string_view text)
{
    const std::size_t end = text.find_last_not_of('"');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string trim(std::string_view text)
{
    return rtrim(ltrim(text));
}

QString capitalize(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1).toLower();
}

std::vector<std::string> caseWords(std::string_view text)
{
    // Without this test "OBS_UNIT" would fall apart into single letters; with it the words are
    // "OBS" and "UNIT". A mixed text still splits at each capital: "OBSUnit" gives "O", "B", "S",
    // "Unit".
    const bool allCapitals =
        std::none_of(text.begin(), text.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
    // Starts with one empty word so that back() is valid from the first character on.
    std::vector<std::string> words(1);
    for (char c : text) {
        if (c == ' ' || c == '.' || c == '/' || c == '_' || c == '\\' || c == '-') {
            words.emplace_back();
            continue;
        }
        if (!allCapitals && std::isupper(static_cast<unsigned char>(c)) && !words.back().empty())
            words.emplace_back();
        words.back() += c;
    }
    std::erase_if(words, [](const std::string &word) { return word.empty(); });
    return words;
}

} // namespace meta
