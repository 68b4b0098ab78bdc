/*
 * Works out the menu's entries, the selected entry, the closed text and the menu's size from
 * values fixed at construction. The change handler flag decides whether menu rows are item rows or
 * the value alone.
 */
#include "form/combo_box_model.h"

#include <cmath>

namespace form {

// A valueRow past the end counts as none. That check reads m_items, so m_items must stay declared
// before m_valueRow.
ComboBoxModel::ComboBoxModel(ComboBoxOptions options, std::vector<QString> itemTexts, std::optional<QString> valueText,
                             std::optional<std::size_t> valueRow, bool hasOnChanged)
    : m_options(std::move(options)), m_items(std::move(itemTexts)), m_valueText(std::move(valueText)),
      m_valueRow(valueRow && *valueRow < m_items.size() ? valueRow : std::nullopt), m_hasOnChanged(hasOnChanged)
{
    if (m_hasOnChanged)
        m_menu = m_items;
    else if (m_valueText)
        m_menu = {*m_valueText};
}

std::optional<std::size_t> ComboBoxModel::itemOfMenuRow(std::size_t row) const
{
    if (row >= m_menu.size() || !m_hasOnChanged)
        return std::nullopt;
    return row;
}

std::optional<std::size_t> ComboBoxModel::selectedMenuRow() const
{
    if (m_hasOnChanged)
        return m_valueRow;
    if (m_valueText)
        return 0;
    return std::nullopt;
}

bool ComboBoxModel::showsHint() const { return m_options.hint.has_value() && !m_valueRow; }

QString ComboBoxModel::closedText() const
{
    if (showsHint())
        return *m_options.hint;
    // With a change handler, a value that is not among the items leaves the box empty when there
    // is no hint.
    if (!selectedMenuRow())
        return {};
    return m_valueText.value_or(QString());
}

bool ComboBoxModel::filterKeeps(const QString &text, const QString &filter)
{
    return text.toLower().contains(filter.toLower());
}

ComboBoxMenuSize ComboBoxModel::menuSize(QSize screen, bool wideLayout) const
{
    ComboBoxMenuSize size;
    if (narrowAppBar(wideLayout)) {
        // A 400 by 800 screen gives a menu 360 wide and at most 560 high; maxHeight from the
        // options is not used here.
        size.width = int(std::lround(screen.width() * 0.9));
        size.maxHeight = int(std::lround(screen.height() * 0.7));
        size.whiteBackground = false;
    } else {
        size.maxHeight = m_options.maxHeight;
    }
    return size;
}

ComboBoxIcon ComboBoxModel::icon(bool wideLayout) const
{
    return narrowAppBar(wideLayout) ? ComboBoxIcon::Triangle : ComboBoxIcon::Chevron;
}

} // namespace form
