#include "meta/text/text_helpers.h"

namespace meta {

std::string ltrim(std::string_view text)
{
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

} // namespace meta
