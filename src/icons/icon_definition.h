#pragma once

// One glyph of the Fluent icon set at one design size and style: its glyph, its title
// ("building_bank_48_filled") and its size (48). A plain value, fixed when made.

#include "meta/values/icon.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace icons {

// The class is final: no object of another class can pass for a definition, so equality
// needs no test of the other side's class.
class IconDefinition final {
public:
    // The hashes the definition's hash code combines; replaceable for tests.
    struct MemberHashes {
        std::uint64_t (*glyph)(const meta::IconGlyph &) = nullptr;
        std::uint64_t (*title)(const QString &) = nullptr;
        std::uint64_t (*size)(double) = nullptr;
    };
    static MemberHashes defaultHashes();

    IconDefinition(meta::IconGlyph iconData, QString title, double size)
        : m_iconData(std::move(iconData)), m_title(std::move(title)), m_size(size)
    {
    }

    const meta::IconGlyph &iconData() const { return m_iconData; }
    const QString &title() const { return m_title; }
    const QString &iconName() const { return m_title; }
    double size() const { return m_size; }

    // The very same definition is equal (a size that is not a number included); otherwise
    // glyph, title (letter case counting) and size (0 and -0 alike; NaN equals no size) must
    // agree. No definition (null) is unequal.
    bool equals(const IconDefinition *other) const;
    friend bool operator==(const IconDefinition &a, const IconDefinition &b) { return a.equals(&b); }

    // The exclusive-or of the glyph's, the title's and the size's hashes: equal definitions
    // hash alike.
    std::int64_t hashCode() const { return hashCode(defaultHashes()); }
    std::int64_t hashCode(const MemberHashes &hashes) const;

    // "IconDefinition{iconData: <glyph>, title: <title>, size: 48.0}", on one line.
    QString toString() const;

    // By title, code unit by code unit: negative, zero or positive.
    int compareTo(const IconDefinition &other) const;

private:
    meta::IconGlyph m_iconData;
    QString m_title;
    double m_size = 0;
};

// The size as the text form writes it: the shortest decimal that reads back, whole values
// with ".0" (48.0, 10.5, 0.0).
QString sizeText(double size);

} // namespace icons

template <>
struct std::hash<icons::IconDefinition> {
    std::size_t operator()(const icons::IconDefinition &definition) const noexcept
    {
        return std::size_t(definition.hashCode());
    }
};
