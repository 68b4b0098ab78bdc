/*
 * Builds the rows of the list and shows which are selected, without knowing the items behind them.
 * The derived template passes in titles and selection flags, and gets each tap back as a row
 * number through `tapped`. Row numbers index titles, bands and tiles alike, so their order must
 * stay the same.
 */
#include "custom_fields/selectable_list.h"

#include "lists/list_item_tile.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/theme/miravolt_theme.h"

#include <QVBoxLayout>

namespace custom_fields {

SelectableListBase::SelectableListBase(miravolt_api::ObjectType iconType, bool ignorePointer, QWidget *parent)
    : QWidget(parent), m_iconType(iconType), m_ignorePointer(ignorePointer)
{
    setObjectName(QStringLiteral("SelectableList"));
}

SelectableListBase::~SelectableListBase() = default;

// May run only once per list, since it installs the layout and appends to the row vectors.
void SelectableListBase::build(const std::vector<QString> &titles)
{
    if (titles.empty()) {
        // Nothing at all: no frame, no room.
        setFixedHeight(0);
        return;
    }
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    const QColor shade = widgets::MiravoltTheme::of(this).mutedListItemColor();
    for (std::size_t row = 0; row < titles.size(); ++row) {
        auto *band = new QWidget(this);
        band->setObjectName(QStringLiteral("selectableListRow"));
        // Rows keep their own height however tall the dialog makes the list.
        band->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        if (shaded(row)) {
            band->setAutoFillBackground(true);
            QPalette palette = band->palette();
            palette.setColor(QPalette::Window, shade);
            band->setPalette(palette);
        }
        auto *bandLayout = new QVBoxLayout(band);
        bandLayout->setContentsMargins(0, 0, 0, 0);
        lists::ListItemTileContent content;
        content.title = titles[row];
        std::function<void()> onTap;
        if (!m_ignorePointer)
            onTap = [this, row] { tapped(row); };
        auto *tile = new lists::ListItemTile(content, onTap, new widgets::ObjectTypeIcon(m_iconType, {}), {}, band);
        // Besides having no tap handler, the tile lets mouse events pass through to the band
        // beneath it.
        if (m_ignorePointer)
            tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        bandLayout->addWidget(tile);
        m_layout->addWidget(band);
        m_bands.push_back(band);
        m_tiles.push_back(tile);
    }
    // The stretch takes up spare height, which keeps the rows together at the top.
    m_layout->addStretch(1);
}

void SelectableListBase::showSelection(const std::vector<bool> &selected)
{
    // The shorter of the two lengths ends the loop, so an empty list is left alone.
    for (std::size_t row = 0; row < m_tiles.size() && row < selected.size(); ++row)
        m_tiles[row]->setSelected(selected[row]);
}

} // namespace custom_fields

#include "moc_selectable_list.cpp"
