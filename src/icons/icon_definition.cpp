#include "icons/icon_definition.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace icons {

namespace {

std::uint64_t glyphHash(const meta::IconGlyph &glyph)
{
    return meta::hashOf(glyph);
}

std::uint64_t titleHash(const QString &title)
{
    return qHash(title);
}

std::uint64_t sizeHash(double size)
{
    // Equal sizes hash alike: 0 and -0 share one hash; any other value hashes its bits (a
    // fractional size is not cut, and a NaN's bits are the same on every call).
    if (size == 0)
        return 0;
    return qHash(std::bit_cast<std::uint64_t>(size));
}

} // namespace

IconDefinition::MemberHashes IconDefinition::defaultHashes()
{
    return MemberHashes{&glyphHash, &titleHash, &sizeHash};
}

bool IconDefinition::equals(const IconDefinition *other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    return m_iconData == other->m_iconData && m_title == other->m_title && m_size == other->m_size;
}

std::int64_t IconDefinition::hashCode(const MemberHashes &hashes) const
{
    return std::int64_t(hashes.glyph(m_iconData) ^ hashes.title(m_title) ^ hashes.size(m_size));
}

QString IconDefinition::toString() const
{
    return QStringLiteral("IconDefinition{iconData: ") + QString::fromStdString(meta::toString(m_iconData)) +
           QStringLiteral(", title: ") + m_title + QStringLiteral(", size: ") + sizeText(m_size) + QLatin1Char('}');
}

int IconDefinition::compareTo(const IconDefinition &other) const
{
    // Code unit by code unit: a surrogate pair sorts by its first unit, before U+E000…U+FFFF.
    const QString &theirs = other.iconName();
    const auto *a = reinterpret_cast<const char16_t *>(m_title.utf16());
    const auto *b = reinterpret_cast<const char16_t *>(theirs.utf16());
    const auto order = std::lexicographical_compare_three_way(a, a + m_title.size(), b, b + theirs.size());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

QString sizeText(double size)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, size);
    std::string written(text, error == std::errc() ? end : text);
    if (std::isfinite(size) && written.find_first_of(".e") == std::string::npos)
        written += ".0";
    return QString::fromStdString(written);
}

} // namespace icons
