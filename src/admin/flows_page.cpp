/*
 * Shows the integration flows as a scrolling column of tiles, each a button assembled from a
 * leading picture, a caption and a chevron. The page gets its entries once, at construction, and
 * makes one tile per entry; a click starts the entry's opener with the page as context. The tile
 * paints only its hover background, while its child widgets draw the rest.
 */
#include "admin/flows_page.h"

#include "admin/flow_rules.h"

#include "shell/start_up.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/image_icon.h"
#include "widgets/theme/apply_theme.h"
#include "widgets/theme/theme_data.h"
#include "widgets/theme/theme_scope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace admin {

namespace {

// The leading glyph of a flow entry (Font Awesome solid U+E55C) and its size.
constexpr char32_t flowGlyph = 0xE55C;
constexpr int flowGlyphSize = 20;
// The records-management picture: drawn at 50 in a box 35 wide, so it is scaled to the box.
constexpr int recordsManagementBoxWidth = 35;
constexpr int tileHeight = 56;

} // namespace

FlowTile::FlowTile(const FlowEntry &entry, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("flowTile"));
    setText(entry.caption);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(16);
    auto *leading = new QWidget(this);
    leading->setObjectName(QStringLiteral("flowTileLeading"));
    // Both kinds of leading picture sit in a box of the same width, so the captions line up: the
    // 20 wide glyph is centred in 35, and the records-management picture fills it.
    leading->setFixedWidth(recordsManagementBoxWidth);
    auto *box = new QHBoxLayout(leading);
    box->setContentsMargins(0, 0, 0, 0);
    if (entry.recordsManagement)
        box->addWidget(new widgets::ImageIcon(QString::fromUtf8(recordsManagementIconPath), recordsManagementBoxWidth,
                                              leading));
    else
        box->addWidget(new widgets::GlyphIcon(widgets::fontAwesomeGlyph(flowGlyph, widgets::FontAwesomeStyle::Solid),
                                              flowGlyphSize, QColor(), leading),
                       0, Qt::AlignCenter);
    row->addWidget(leading);
    auto *caption = new QLabel(entry.caption, this);
    caption->setObjectName(QStringLiteral("flowTileCaption"));
    row->addWidget(caption, 1);
    auto *chevron = new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("chevron_right")), 24, QColor(), this);
    chevron->setObjectName(QStringLiteral("flowTileChevron"));
    row->addWidget(chevron);
    // Lets presses on the picture, caption or chevron reach the button itself. This has to stay
    // after the last child is created, since findChildren() sees only those that exist by then; it
    // searches all levels, so the icon inside the leading box is covered too.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize FlowTile::sizeHint() const
{
    // The width comes from the row layout, while the height is fixed at 56 whatever the contents
    // need.
    return {QAbstractButton::sizeHint().width(), tileHeight};
}

void FlowTile::paintEvent(QPaintEvent *)
{
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), widgets::themeAt(this).hoverColor);
}

void FlowTile::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void FlowTile::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

// Reads the session's features at this moment; the list does not follow later changes to them.
FlowsPage::FlowsPage(QWidget *parent) : FlowsPage(currentFlowEntries(), parent) {}

FlowsPage::FlowsPage(const std::vector<FlowEntry> &entries, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FlowsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("flowsList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const FlowEntry &entry : entries) {
        auto *tile = new FlowTile(entry, content);
        // A tap runs the opener with the list as context and waits for nothing.
        const auto open = entry.open;
        connect(tile, &QAbstractButton::clicked, this, [this, open] {
            if (open)
                shell::runDetached(open(this));
        });
        column->addWidget(tile);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its tiles
    // out.
    column->addStretch(1);
    // Called once the layout is set on the content, as QScrollArea requires; the scroll area then
    // owns the content.
    m_scroll->setWidget(content);
    layout->addWidget(new widgets::WithBlueHoverTheme(m_scroll, this));
}

std::vector<FlowTile *> FlowsPage::tiles() const
{
    // The tiles are nested below the scroll area's content, so this relies on the search being
    // recursive.
    const QList<FlowTile *> found = findChildren<FlowTile *>();
    return {found.begin(), found.end()};
}

} // namespace admin

#include "moc_flows_page.cpp"
