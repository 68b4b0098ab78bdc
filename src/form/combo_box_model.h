#pragma once

// The rules of the client's drop-down, without a display: what the menu holds, what the
// closed box shows, whether a choice counts, how the filter box matches and how large the
// menu opens.

#include <QSize>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace form {

struct ComboBoxOptions {
    bool allowFilter = true;
    // False: the combo box shows nothing at all.
    bool available = true;
    std::optional<QString> hint;
    // Frame-less look for use inside form fields.
    bool inlineStyle = false;
    // A caller's own frame (a decoration).
    bool hasDecoration = false;
    // The combo box sits in an app bar (the narrow-layout variant).
    bool isFromAppBar = false;
    bool isReadOnly = false;
    bool isFindToolViewFieldList = false;
    std::optional<int> maxHeight;
};

enum class ComboBoxIcon { Chevron, Triangle };

struct ComboBoxMenuSize {
    // None: the button's width.
    std::optional<int> width;
    // None: as high as the entries need.
    std::optional<int> maxHeight;
    bool whiteBackground = true;
};

class ComboBoxModel {
public:
    static constexpr int boxHeight = 35;
    static constexpr int filterBoxHeight = 45;
    static constexpr int scrollBarThickness = 12;
    static constexpr int iconSize = 24;
    static QString filterHint() { return QStringLiteral("Filter items"); }

    // `itemTexts`: the display texts of the items; `valueText`: the value's (none when no
    // value); `valueRow`: the value's position among the items (none when it is not one).
    ComboBoxModel(ComboBoxOptions options, std::vector<QString> itemTexts, std::optional<QString> valueText,
                  std::optional<std::size_t> valueRow, bool hasOnChanged);

    const ComboBoxOptions &options() const { return m_options; }
    bool shown() const { return m_options.available; }
    bool enabled() const { return !m_options.isReadOnly; }
    // A choice reaches the caller only with a change handler; without one the menu holds only
    // the value and a choice changes nothing.
    bool choiceCounts() const { return m_hasOnChanged; }

    // The menu's entries: the items, or only the value without a change handler.
    const std::vector<QString> &menuTexts() const { return m_menu; }
    // The item a menu entry stands for (none: the value shown without a change handler).
    std::optional<std::size_t> itemOfMenuRow(std::size_t row) const;
    // The entry of the value, none when the menu lacks it.
    std::optional<std::size_t> selectedMenuRow() const;
    // The closed box: the hint when the value is not among the items, else the value's text.
    bool showsHint() const;
    QString closedText() const;

    // Whether an entry shown as `text` stays in the menu for the filter text, ignoring case.
    static bool filterKeeps(const QString &text, const QString &filter);

    // The menu's size for a screen of `screen` with the workstation layout on or off.
    ComboBoxMenuSize menuSize(QSize screen, bool wideLayout) const;
    ComboBoxIcon icon(bool wideLayout) const;
    // Keyboard focus is taken only outside app bars or in the wide layout.
    bool takesFocus(bool wideLayout) const { return !m_options.isFromAppBar || wideLayout; }
    // The box's frame: none in the inline style or with a decoration, else the bottom line.
    bool drawsDefaultBorder() const { return !m_options.inlineStyle && !m_options.hasDecoration; }

private:
    bool narrowAppBar(bool wideLayout) const { return m_options.isFromAppBar && !wideLayout; }

    ComboBoxOptions m_options;
    std::vector<QString> m_items;
    std::optional<QString> m_valueText;
    std::optional<std::size_t> m_valueRow;
    bool m_hasOnChanged;
    std::vector<QString> m_menu;
};

} // namespace form
