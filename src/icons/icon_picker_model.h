#pragma once

// The state of the icon picker, without a display: the two type names, the selected type, the
// Font Awesome set and the Fluent palette (the size-48 definitions of the icon catalogue, else
// its size-32 ones), the entries shown and the search over them.

#include "icons/icon_catalogue.h"
#include "meta/values/icon.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace icons {

// One cell of the palette: a name ("addressBook", "building_bank_48_filled") and its glyph,
// which the Font Awesome map or the catalogue holds for the whole run.
struct IconEntry {
    QString name;
    const meta::IconGlyph *glyph = nullptr;
};

class IconPickerModel final : public QObject {
    Q_OBJECT
public:
    static QString fontAwesomeType() { return QStringLiteral("Font Awesome"); }
    static QString fluentType() { return QStringLiteral("Fluent Icons"); }
    // "Font Awesome", "Fluent Icons".
    static QStringList iconTypes() { return {fontAwesomeType(), fluentType()}; }

    // Over the shared icon map and catalogue, started: "Font Awesome" selected, every glyph of
    // the map shown in map order.
    explicit IconPickerModel(QObject *parent = nullptr);
    // Over `catalogue`, which outlives the model.
    explicit IconPickerModel(const IconCatalogue &catalogue, QObject *parent = nullptr);
    ~IconPickerModel() override;

    const QString &selectedIconType() const { return m_selectedIconType; }
    bool isFluentIconSelected() const { return m_selectedIconType == fluentType(); }

    // The set the search runs over now: the map's entries, or the Fluent palette.
    const std::vector<IconEntry> &source() const;
    const std::vector<IconEntry> &fluentPalette() const { return m_fluentPalette; }
    // What the palette shows, as positions in source(), ascending.
    const std::vector<std::size_t> &shown() const { return m_shown; }
    std::size_t shownCount() const { return m_shown.size(); }
    const IconEntry &shownEntry(std::size_t row) const { return source()[m_shown[row]]; }

    // The type selector's choice: none counts as "Font Awesome".
    void chooseType(const std::optional<QString> &type);
    // Selects `type` and shows its whole set, whatever the search box holds.
    void updateIconsList(const QString &type);
    // The search box's content changed (or only its cursor or selection moved): shows the
    // entries of the set whose lower-cased name contains the lower-cased text, untrimmed.
    void searchChanged(const QString &text);

    // The icon a tap on the shown row hands to the host.
    meta::Icon iconAt(std::size_t row, double glyphSize, const meta::Color &glyphColour) const;

Q_SIGNALS:
    // The shown entries were replaced by another set (a type change).
    void setReplaced();
    // The search changed which entries of the same set are shown.
    void filtered();

private:
    const std::vector<QString> &sourceNames() const;

    const IconCatalogue &m_catalogue;
    QString m_selectedIconType;
    std::vector<IconEntry> m_fontAwesome;
    std::vector<QString> m_fontAwesomeNames;
    std::vector<IconEntry> m_fluentPalette;
    std::vector<QString> m_fluentNames;
    std::vector<std::size_t> m_shown;
    // The lower-cased text the shown entries match (empty after a type change): a text that
    // contains it can only narrow them.
    QString m_shownFilter;
};

} // namespace icons
