#pragma once

// Small text helpers shared by several subsystems.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace meta {

// Removes every leading and trailing double-quote character; nothing else (white space stays).
std::string trim(std::string_view text);
// Removes only the leading double quotes.
std::string ltrim(std::string_view text);
// Removes only the trailing double quotes.
std::string rtrim(std::string_view text);

// The first character upper-cased, the rest lower-cased; the empty text stays empty.
QString capitalize(const QString &text);

// The words of an identifier or caption for case conversions: split at blanks, ".", "/", "_",
// "\\" and "-", and (unless the text holds no lower-case letter) before each capital that
// follows a letter of the same word. Empty words are left out.
std::vector<std::string> caseWords(std::string_view text);

} // namespace meta
