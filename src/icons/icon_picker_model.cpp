/*
 * Keeps two entry lists, each with a parallel list of lower-cased names, and one list of positions
 * into whichever entry list is selected. A type change refills the positions with the whole set
 * and clears the remembered filter; a search then narrows or rebuilds them. Positions have meaning
 * only against the current source(), so updateIconsList changes type, lists and positions together
 * before it signals.
 */
#include "icons/icon_picker_model.h"

#include "icons/font_awesome_icon.h"

#include <numeric>

namespace icons {

namespace {

// Name i belongs to entry i; searchChanged tests names by position and never looks at the entries,
// so both lists must keep the same order and length.
std::vector<QString> lowerNames(const std::vector<IconEntry> &entries)
{
    std::vector<QString> names;
    names.reserve(entries.size());
    for (const IconEntry &entry : entries)
        names.push_back(entry.name.toLower());
    return names;
}

std::vector<std::size_t> everyPosition(std::size_t count)
{
    std::vector<std::size_t> positions(count);
    std::iota(positions.begin(), positions.end(), std::size_t(0));
    return positions;
}

} // namespace

IconPickerModel::IconPickerModel(QObject *parent) : IconPickerModel(iconCatalogue(), parent) {}

IconPickerModel::IconPickerModel(const IconCatalogue &catalogue, QObject *parent)
    : QObject(parent), m_catalogue(catalogue)
{
    const FontAwesomeIconMap &map = fontAwesomeIcons();
    m_fontAwesome.reserve(map.size());
    for (const FontAwesomeIconEntry &entry : map)
        m_fontAwesome.push_back({QString::fromLatin1(entry.key.data(), qsizetype(entry.key.size())), entry.glyph});
    m_fontAwesomeNames = lowerNames(m_fontAwesome);
    // Comes last because it counts the entries loaded above; its signal reaches nobody, as nothing
    // can be connected yet.
    updateIconsList(iconTypes().front());
}

IconPickerModel::~IconPickerModel() = default;

const std::vector<IconEntry> &IconPickerModel::source() const
{
    return isFluentIconSelected() ? m_fluentPalette : m_fontAwesome;
}

const std::vector<QString> &IconPickerModel::sourceNames() const
{
    return isFluentIconSelected() ? m_fluentNames : m_fontAwesomeNames;
}

void IconPickerModel::chooseType(const std::optional<QString> &type)
{
    updateIconsList(type.value_or(iconTypes().front()));
}

void IconPickerModel::updateIconsList(const QString &type)
{
    m_selectedIconType = type;
    if (isFluentIconSelected()) {
        std::vector<IconEntry> palette;
        // The size-32 pass runs only when no title holds "_48_", so the two sizes never mix in one
        // palette.
        for (const char *marker : {"_48_", "_32_"}) {
            const QLatin1String text(marker);
            for (const IconDefinition &definition : m_catalogue)
                if (definition.title().contains(text))
                    palette.push_back({definition.title(), &definition.iconData()});
            if (!palette.empty())
                break;
        }
        m_fluentPalette = std::move(palette);
        m_fluentNames = lowerNames(m_fluentPalette);
    }
    // source() goes by m_selectedIconType, so the type and the Fluent list must be set by now.
    m_shown = everyPosition(source().size());
    // Every text contains the empty string, so the next search narrows from the full set.
    m_shownFilter.clear();
    Q_EMIT setReplaced();
}

void IconPickerModel::searchChanged(const QString &text)
{
    const QString filter = text.toLower();
    const std::vector<QString> &names = sourceNames();
    std::vector<std::size_t> shown;
    // Typing on from "ban" to "bank" rechecks the shown rows; deleting back to "ban" scans the
    // whole set.
    if (filter.contains(m_shownFilter)) {
        // Every name that holds the new text holds the old one: only the shown ones can match.
        for (std::size_t position : m_shown)
            if (names[position].contains(filter))
                shown.push_back(position);
    } else {
        for (std::size_t position = 0; position < names.size(); ++position)
            if (names[position].contains(filter))
                shown.push_back(position);
    }
    m_shownFilter = filter;
    // A cursor move repeats the same text and ends here without a signal.
    if (shown == m_shown)
        return;
    m_shown = std::move(shown);
    Q_EMIT filtered();
}

meta::Icon IconPickerModel::iconAt(std::size_t row, double glyphSize, const meta::Color &glyphColour) const
{
    // The row is not range checked: it must be below shownCount().
    return meta::Icon{.glyph = *shownEntry(row).glyph, .color = glyphColour, .size = glyphSize};
}

} // namespace icons

#include "moc_icon_picker_model.cpp"
