/*
 * A delegate that sizes, paints and handles the mouse for object cards, or for simpler selector
 * tiles when selectorStyle is set. Each call builds a fresh Card from the row model's data source,
 * and geometry() turns it into rectangles that sizeHint(), paint() and editorEvent() share, so
 * drawing and hit tests agree. Selection and expansion live in the controllers of the options,
 * looked up by object key; the delegate itself keeps just the press in progress and the last
 * expanded row. The text helpers at the top count wrapped lines cheaply, because sizing runs for
 * many cards. Count and drawing must follow the same wrapping rules, or text leaves the space
 * reserved for it.
 */
#include "lists/expandable_object_list_item.h"

#include "lists/selector_style_object_list_item.h"

#include "api/session/session_dependencies.h"
#include "api/session/version_gates.h"
#include "lists/list_dependencies.h"
#include "lists/list_icons.h"
#include "lists/list_page_markers.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list_row_model.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/values/value.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/theme/miravolt_theme.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

namespace lists {

// Splits the text into at most maxLines lines for drawing. Empty text or a width of 0 or less
// gives no lines, and a maxLines of 0 or less sets no limit, as the test for the last line is then
// never met.
QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A line holds its share of the text only once its width is set, so textStart() and
        // textLength() are read after this.
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text, not just what would wrap into it,
        // so that the ellipsis appears when something is cut off. With maxLines 3 this happens
        // once two lines are stored.
        if (int(lines.size()) == maxLines - 1) {
            lines.push_back(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

namespace {

// The advances of the printable Latin-1 characters in one font, and its average character
// width: the sum of a text's character advances bounds its shaped width from above, give or
// take its kerning, without shaping it.
struct CharacterAdvances {
    // The key of the cache entry, compared as a whole font, so the bold variant has its own entry.
    QFont font;
    // Indexed by character code. Codes that are not printable stay 0, and fitsByAdvances() turns
    // such texts away before it looks here.
    std::array<qreal, 256> advances{};
    qreal averageWidth = 0;
};

// Leaves out the control ranges 0x00 to 0x1F and 0x7F to 0x9F. It also keeps codes below 256, the
// size of the advances table.
bool printableLatin1(char16_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF);
}

// Fonts with letter or word spacing or a capitalisation are shaped every time.
const CharacterAdvances *characterAdvances(const QFont &font)
{
    // Such settings change the width in ways that a sum of single advances does not show, so the
    // null result sends the caller on to shaping.
    if (font.letterSpacing() != 0 || font.wordSpacing() != 0 || font.capitalization() != QFont::MixedCase)
        return nullptr;
    // The cards use a few fonts (the view's, its bold); the newest are kept, until the fonts
    // installed change. Never freed, so that no font is destroyed after the application.
    static auto *const known = [] {
        auto *fonts = new std::vector<std::unique_ptr<CharacterAdvances>>();
        if (qGuiApp)
            QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [fonts] { fonts->clear(); });
        return fonts;
    }();
    // The pointer returned stays valid only until the entry is pushed out or the font list is
    // cleared, so callers should use it at once and not store it.
    for (const std::unique_ptr<CharacterAdvances> &entry : *known)
        if (entry->font == font)
            return entry.get();
    // The entry added first goes, however recently it was used; at most 8 fonts are held.
    if (known->size() >= 8)
        known->erase(known->begin());
    auto entry = std::make_unique<CharacterAdvances>();
    entry->font = font;
    const QFontMetricsF metrics(font);
    for (char16_t c = 0; c < 0x100; ++c)
        if (printableLatin1(c))
            entry->advances[c] = metrics.horizontalAdvance(QChar(c));
    entry->averageWidth = metrics.averageCharWidth();
    known->push_back(std::move(entry));
    return known->back().get();
}

// Whether `text` (printable Latin-1 only) fits on one line of `width` with room for its last
// glyph's overhang, by its characters' advances; false when that is not certain.
bool fitsByAdvances(const QString &text, const QFont &font, int width)
{
    const CharacterAdvances *advances = characterAdvances(font);
    if (!advances)
        return false;
    qreal sum = 0;
    for (const QChar c : text) {
        if (!printableLatin1(c.unicode()))
            return false;
        sum += advances->advances[c.unicode()];
    }
    // A twentieth and a pixel over the sum for kerning and ligatures.
    return sum * 1.05 + 1 + advances->averageWidth <= width;
}

} // namespace

// Must give the same number as wrapLines() has lines, because geometry() reserves the height from
// it and paint() draws the lines. It tries the cheapest test first: summed advances, then one
// shaped measurement, then the full layout.
int wrappedLineCount(const QString &text, const QFont &font, int width, int maxLines)
{
    if (text.isEmpty() || width <= 0)
        return 0;
    // A text that fits with room to spare for its last glyph's overhang is one line: sizing
    // thousands of cards then adds up each Latin text's advances, or shapes another text once,
    // instead of laying it out.
    const bool oneRun = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
               c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    // With a maxLines below 1 the question goes to wrapLines(), which has its own reading of such
    // a limit.
    if (oneRun && maxLines >= 1) {
        if (fitsByAdvances(text, font, width))
            return 1;
        const QFontMetricsF metrics(font);
        if (metrics.horizontalAdvance(text) + metrics.averageCharWidth() <= width)
            return 1;
    }
    return int(wrapLines(text, font, width, maxLines).size());
}

namespace {

constexpr int padding = 12;
constexpr int boxSize = 24;
constexpr int itemIconSize = 16;
// geometry() counts lines with these two limits and paint() wraps with them, so both must use the
// same ones.
constexpr int titleLines = 5;
constexpr int subtitleLines = 3;

bool api4121() { return !api::olderThanApiVersion("4.1.21"); }

QFont boldFont(const QFont &font)
{
    QFont bold = font;
    bold.setBold(true);
    return bold;
}

QFont smallFont(const QFont &font)
{
    QFont small = font;
    small.setPixelSize(12);
    return small;
}

} // namespace

// What one row shows, collected anew for each call and never kept. A card without an object key
// stands for a row that cannot be opened, expanded or selected; callers test the key before they
// use it.
struct ExpandableObjectListItem::Card {
    record::ObjectSummary summary;
    std::vector<DisplayFieldState> fields;
    miravolt_api::ObjectType type = miravolt_api::ObjectType_None;
    std::optional<std::string> id;
};

ExpandableObjectListItem::ExpandableObjectListItem(QAbstractItemView *view, ObjectListRowModel *rows,
                                                   ExpandableObjectListItemOptions options)
    : QStyledItemDelegate(view), m_view(view), m_rows(rows), m_options(options)
{
    // Laying out again is needed besides repainting, because an expanded card is taller and the
    // view would otherwise keep the old row heights. The QPointer covers a controller that
    // notifies after the view is gone.
    auto repaint = [view = QPointer<QAbstractItemView>(view), this](const auto &) {
        if (view) {
            view->doItemsLayout();
            view->viewport()->update();
        }
    };
    if (m_options.selectionController)
        m_selectionSubscription = m_options.selectionController->subscribe(repaint);
    if (m_options.expansionController)
        m_expansionSubscription = m_options.expansionController->subscribe(repaint);
}

ExpandableObjectListItem::~ExpandableObjectListItem()
{
    // The conditions mirror the constructor, so a subscription is given back only where one was
    // taken.
    if (m_options.selectionController)
        m_options.selectionController->unsubscribe(m_selectionSubscription);
    if (m_options.expansionController)
        m_options.expansionController->unsubscribe(m_expansionSubscription);
}

ExpandableObjectListItem::Card ExpandableObjectListItem::card(int row, bool withFields) const
{
    Card card;
    // The row model must have a data source here, since the pointer is followed without a test.
    const RecordDataSource &source = *m_rows->dataSource();
    // A row outside the source gives an empty card; as it has no key, the actions below then do
    // nothing.
    if (row < 0 || row >= source.count())
        return card;
    card.summary = record::ObjectSummary::fromListModel(source, row);
    // The object's own type comes first, and the list's type serves rows without a key.
    card.type = card.summary.objectKey ? card.summary.objectKey->objecttype() : source.objectType();
    // Fields are collected on request only, so callers that need just the key or the title pass
    // false.
    if (withFields)
        card.fields = cardFields(source, row, card.type);
    if (card.summary.objectKey && meta::getSetting(&meta::showObjectIdsInLists).value_or(false))
        card.id = meta::objectKeyIdString(*card.summary.objectKey);
    return card;
}

bool ExpandableObjectListItem::insideObjectPage() const
{
    return m_view && meta::find<ObjectPageMarker>(m_view.data());
}

bool ExpandableObjectListItem::canOpen(int row) const
{
    if (!m_options.canOpenRecordObject)
        return false;
    const Card c = card(row);
    return c.summary.objectKey &&
           canOpenRow(c.type, api4121(), meta::getSetting(&meta::enableRequestMode).value_or(false));
}

// Needs the full card, as the check for inspected records reads the fields. Without an expansion
// controller no card expands.
bool ExpandableObjectListItem::canExpand(int row) const
{
    if (!m_options.expansionController)
        return false;
    const Card c = card(row);
    return c.summary.objectKey && !isTaggedAsInspectedRecord(c.type, c.fields, api4121());
}

bool ExpandableObjectListItem::isExpanded(int row) const
{
    return isExpanded(card(row, false));
}

// Expansion is a "selection" in the expansion controller, held by key and not by row, so it
// follows the object if its row number changes.
bool ExpandableObjectListItem::isExpanded(const Card &c) const
{
    return m_options.expansionController && c.summary.objectKey &&
           m_options.expansionController->isSelected(*c.summary.objectKey);
}

bool ExpandableObjectListItem::isSelected(int row) const
{
    const Card c = card(row, false);
    return m_options.selectionController && c.summary.objectKey &&
           m_options.selectionController->isSelected(*c.summary.objectKey);
}

// Tells the model about the row and then has the view work out heights again, since a changed row
// may have grown or shrunk.
void ExpandableObjectListItem::rowChanged(int row)
{
    m_rows->rowChanged(row);
    if (m_view) {
        m_view->doItemsLayout();
        m_view->viewport()->update();
    }
}

void ExpandableObjectListItem::open(int row)
{
    if (!canOpen(row) || !m_view)
        return;
    // openStep() decides and the switch carries it out. The key in the card is known to be
    // present, because canOpen() has tested it.
    const Card c = card(row);
    const OpenStep step = openStep(c.summary, c.type, api::SessionDependencies::current().offlineModeActive(),
                                   api4121(), m_options.closeBeforeOpen);
    const ListDependencies &dependencies = ListDependencies::current();
    QWidget *context = m_view.data();
    switch (step.kind) {
    case OpenStep::Kind::Nothing: return;
    case OpenStep::Kind::OpenOffline: dependencies.openOfflineObject(context, step.key, step.key2); return;
    case OpenStep::Kind::ShowObject:
        // A showObject callback replaces the standard route completely: neither closeNavigation()
        // nor the shared showObject() runs after it.
        if (m_options.showObject) {
            m_options.showObject(step.title, meta::RecordKey(meta::RecordType::Object, step.key));
            return;
        }
        // Closing has to come before showing, so that the navigation being closed is the old one
        // and not the page about to open.
        if (step.closeFirst)
            dependencies.closeNavigation(context);
        dependencies.showObject(context, step.title, meta::RecordKey(meta::RecordType::Object, step.key));
        return;
    }
}

void ExpandableObjectListItem::toggleExpanded(int row)
{
    if (!canExpand(row))
        return;
    // canExpand() has already checked that the key exists. It is copied, so it does not depend on
    // the card, a temporary that is gone after this statement.
    const miravolt_api::ObjectKey key = *card(row).summary.objectKey;
    if (m_options.expansionController->isSelected(key)) {
        m_options.expansionController->deselect(key);
    } else {
        m_options.expansionController->select(key);
        // The row expanded before is announced too, so that it is refreshed if the new selection
        // replaced its key. With row 3 open and row 7 tapped, rows 3 and 7 are both reported. The
        // bound covers a list that has become shorter since.
        if (m_expandedRow && *m_expandedRow != row && *m_expandedRow < m_rows->rowCount())
            m_rows->rowChanged(*m_expandedRow);
        m_expandedRow = row;
    }
    rowChanged(row);
}

// Does not ask whether a check box is shown: a long press and a tap in selector style arrive here
// as well. toggleSelectionBox() adds that condition for taps on the box.
void ExpandableObjectListItem::toggleSelected(int row)
{
    const Card c = card(row);
    if (!m_options.selectionController || !c.summary.objectKey)
        return;
    if (m_options.selectionController->isSelected(*c.summary.objectKey))
        m_options.selectionController->deselect(*c.summary.objectKey);
    else
        m_options.selectionController->select(*c.summary.objectKey);
    rowChanged(row);
}

void ExpandableObjectListItem::toggleSelectionBox(int row)
{
    if (m_options.showSelectionCheckBox)
        toggleSelected(row);
}

void ExpandableObjectListItem::toggleMultiSelection(int row)
{
    const Card c = card(row);
    // This controller is looked up from the view's surroundings and is not the one in the options,
    // so a card can be in one selection and not in the other.
    auto *selection = m_view ? meta::find<MultipleSelectionController>(m_view.data()) : nullptr;
    if (!selection || !c.summary.objectKey ||
        !showsMultiSelectBox(c.type, insideObjectPage(), m_options.closeBeforeOpen))
        return;
    selection->addRemoveObjectKeysOnSelection(*c.summary.objectKey, c.summary.objectKey2);
    rowChanged(row);
}

void ExpandableObjectListItem::copyLink(int row)
{
    const Card c = card(row);
    if (c.summary.objectKey && m_view)
        ListDependencies::current().copyObjectLink(m_view.data(), *c.summary.objectKey);
}

ExpandableObjectListItem::Geometry ExpandableObjectListItem::geometry(const QRect &rect, int row) const
{
    // Only an expanded card's summary table needs its fields.
    Card c = card(row, false);
    if (isExpanded(c))
        c = card(row);
    return geometry(rect, c);
}

// Lays the card out from top to bottom: optional boxes and title, then subtitles and expander,
// then the summary table if expanded. Parts that are absent keep a default QRect, which callers
// detect with isValid() or by a failing contains(). The height of `rect` is never read, so
// sizeHint() can pass 0.
ExpandableObjectListItem::Geometry ExpandableObjectListItem::geometry(const QRect &rect, const Card &c) const
{
    Geometry g;
    const QFont font = m_view ? m_view->font() : QFont();
    const QFont bold = boldFont(font);
    const int left = rect.left() + padding;
    const int width = rect.width() - 2 * padding;
    int x = left;
    const int top = rect.top() + 8;
    const bool multiBox = showsMultiSelectBox(c.type, insideObjectPage(), m_options.closeBeforeOpen);
    if (multiBox) {
        g.multiSelectBox = QRect(x, top, boxSize, boxSize);
        // Each box moves the title right by 28 and narrows it by as much. In a card 400 wide, one
        // box puts the title at 40 with a width of 12 + 376 - 40 = 348.
        x += boxSize + 4;
    }
    if (m_options.showSelectionCheckBox && m_options.selectionController) {
        g.selectionBox = QRect(x, top, boxSize, boxSize);
        x += boxSize + 4;
    }
    const int titleCount = wrappedLineCount(QString::fromStdString(c.summary.title), bold, left + width - x, titleLines);
    // The title row is at least as high as a check box, even with an empty title, which counts 0
    // lines.
    const int titleHeight = std::max(boxSize, titleCount * QFontMetrics(bold).height());
    g.title = QRect(x, top, left + width - x, titleHeight);

    // bottom() is the last pixel inside the rectangle, so adding 5 leaves a gap of 4: a title from
    // 8 with a height of 24 ends at 31, and the subtitles start at 36.
    const int subtitleTop = g.title.bottom() + 5;
    const QFontMetrics metrics(font);
    int lines = 0;
    const int subtitleWidth = width - expanderSize - itemIconSize - 8;
    for (const std::string &subtitle : c.summary.subtitles)
        lines += wrappedLineCount(QString::fromStdString(subtitle), font, subtitleWidth, subtitleLines);
    // At least one line and the icon's height are reserved, so a card without subtitles still has
    // room for its type icon.
    const int subtitleHeight = std::max(std::max(lines, 1) * metrics.height(), itemIconSize);
    g.subtitles = QRect(left, subtitleTop, width - expanderSize, subtitleHeight);
    // The place is set for every card, expandable or not; paint() and editorEvent() ask
    // canExpand() before they use it.
    g.expander = QRect(left + width - expanderSize, subtitleTop + (subtitleHeight - expanderSize) / 2, expanderSize,
                       expanderSize);
    const int headerBottom = std::max(g.subtitles.bottom(), subtitleTop + expanderSize - 1) + 8;
    g.header = QRect(rect.left(), rect.top(), rect.width(), headerBottom - rect.top() + 1);
    if (isExpanded(c)) {
        const auto table = summaryTable(c.fields);
        // Must equal the step by which paint() moves down: a label line, a value line and 8
        // between rows. With lines of 15 and 17, three rows take 3 * 40 + 16 = 136, the 16 being 8
        // above and 8 below.
        const int cellHeight = QFontMetrics(smallFont(font)).height() + metrics.height() + 8;
        g.summary = QRect(rect.left(), g.header.bottom() + 1, rect.width(), int(table.size()) * cellHeight + 16);
    }
    return g;
}

// The selector tile's content, built in one place so that sizeHint() measures exactly what paint()
// draws.
ListItemTileContent ExpandableObjectListItem::selectorContent(int row) const
{
    const Card c = card(row);
    ListItemTileContent content;
    content.title = selectorItemTitle(c.summary.title);
    content.titleMaxLines = 2;
    content.subtitle = selectorItemSubtitle(c.summary.subtitles);
    content.subtitleColor = widgets::MiravoltTheme::of(m_view.data()).blurredTextColor();
    content.selected = isSelected(row);
    return content;
}

QSize ExpandableObjectListItem::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The row number comes from a model role and not from index.row(), and all card functions
    // expect this number.
    const int row = index.data(ObjectListRowModel::RowNumberRole).toInt();
    // The viewport's width is used while there is a view, so text wraps at the width the card will
    // be drawn with.
    const int width = m_view ? m_view->viewport()->width() : option.rect.width();
    if (m_options.selectorStyle)
        return QSize(width, listItemTileHeight(selectorContent(row), m_view ? m_view->font() : option.font,
                                               width - 2 * tileHorizontalPadding));
    const Geometry g = geometry(QRect(0, 0, width, 0), row);
    const int bottom = g.summary.isValid() ? g.summary.bottom() : g.header.bottom();
    // One of the 2 turns the inclusive bottom into a height and the other leaves a pixel between
    // cards: a bottom of 63 gives a height of 65.
    return QSize(width, bottom + 2);
}

void ExpandableObjectListItem::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const int row = index.data(ObjectListRowModel::RowNumberRole).toInt();
    if (m_options.selectorStyle) {
        ListItemTilePaintState state;
        state.hovered = option.state.testFlag(QStyle::State_MouseOver);
        state.darkMode = meta::getSetting(&meta::turnOnDarkMode).value_or(false);
        state.hoveredItemColor = widgets::MiravoltTheme::of(m_view.data()).hoveredItemColor();
        paintListItemTile(painter, option.rect, selectorContent(row), state);
        return;
    }
    // One card serves both the geometry and the drawing, so the row is not read again for its
    // texts.
    const Card c = card(row);
    const Geometry g = geometry(option.rect, c);
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(m_view.data());
    const QFont font = m_view ? m_view->font() : option.font;
    const QFont bold = boldFont(font);
    const QColor primary = theme.theme().colorScheme.primary;
    painter->save();

    painter->fillRect(g.header, isSelected(row) ? theme.highlightedListItemColor() : theme.listItemColor());
    if (g.multiSelectBox.isValid()) {
        auto *selection = m_view ? meta::find<MultipleSelectionController>(m_view.data()) : nullptr;
        paintCheckBox(painter, g.multiSelectBox,
                      selection && c.summary.objectKey && selection->isSelected(*c.summary.objectKey, c.summary.objectKey2),
                      primary);
    }
    if (g.selectionBox.isValid())
        paintCheckBox(painter, g.selectionBox, isSelected(row), primary);

    painter->setFont(bold);
    painter->setPen(Qt::black);
    int y = g.title.top();
    const int boldHeight = QFontMetrics(bold).height();
    // Same font, width and line limit as in geometry(), so the lines drawn fill the height counted
    // there.
    for (const QString &line : wrapLines(QString::fromStdString(c.summary.title), bold, g.title.width(), titleLines)) {
        painter->drawText(QRect(g.title.left(), y, g.title.width(), boldHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += boldHeight;
    }

    int x = g.subtitles.left();
    const QRect iconBox(x, g.subtitles.top(), itemIconSize, itemIconSize);
    // Objects with a new key get their own glyph instead of the type icon.
    if (c.summary.objectKey && isNewObjectKey(*c.summary.objectKey))
        paintNewObjectGlyph(painter, iconBox);
    else
        painter->drawPixmap(iconBox, typeIcon(c.type, c.summary.done));
    x += itemIconSize + 6;
    painter->setFont(font);
    const QFontMetrics metrics(font);
    // The id exists only when the setting is on. It stands on the first subtitle line and moves
    // the left edge of every subtitle line, not only the first.
    if (c.id) {
        const QString id = QString::fromStdString(*c.id);
        painter->setPen(primary);
        painter->drawText(QRect(x, g.subtitles.top(), metrics.horizontalAdvance(id), metrics.height()), Qt::AlignLeft, id);
        x += metrics.horizontalAdvance(id) + 6;
    }
    painter->setPen(QColor(0x73000000));
    // `y` runs on across all subtitles, so each starts below the last line of the one before.
    y = g.subtitles.top();
    for (const std::string &subtitle : c.summary.subtitles)
        for (const QString &line : wrapLines(QString::fromStdString(subtitle), font, g.subtitles.right() - x, subtitleLines)) {
            painter->drawText(QRect(x, y, g.subtitles.right() - x, metrics.height()), Qt::AlignLeft, line);
            y += metrics.height();
        }

    if (canExpand(row)) {
        const widgets::Glyph glyph = widgets::materialIcon(isExpanded(row) ? QStringLiteral("expand_less")
                                                                            : QStringLiteral("expand_more"));
        // Half of the glyph's 24 is taken off the centre, which places the glyph in the middle
        // whatever the expander's size.
        painter->drawPixmap(g.expander.center() - QPoint(12, 12), widgets::glyphPixmap(glyph, 24, QColor(0x8A000000)));
    }
    painter->setPen(QColor(0xFFE0E0E0));
    painter->drawLine(g.header.bottomLeft(), g.header.bottomRight());

    if (g.summary.isValid()) {
        painter->fillRect(g.summary, QColor(0xFFF5F5F5));
        const QFont small = smallFont(font);
        const int labelHeight = QFontMetrics(small).height();
        // Two equal columns inside the padding: a card 400 wide gives (400 - 24) / 2 = 188 each,
        // of which text uses 180.
        const int cellWidth = (g.summary.width() - 2 * padding) / 2;
        int cellTop = g.summary.top() + 8;
        for (const auto &tableRow : summaryTable(c.fields)) {
            int cellLeft = g.summary.left() + padding;
            for (const std::optional<DisplayFieldState> &cell : tableRow) {
                if (cell) {
                    painter->setFont(small);
                    painter->setPen(QColor(0x8A000000));
                    painter->drawText(QRect(cellLeft, cellTop, cellWidth - 8, labelHeight), Qt::AlignLeft,
                                      QString::fromStdString(cardFieldLabel(*cell)));
                    painter->setFont(font);
                    painter->setPen(Qt::black);
                    const QString value = QString::fromStdString(cell->value->formattedValue());
                    painter->drawText(QRect(cellLeft, cellTop + labelHeight, cellWidth - 8, metrics.height()),
                                      Qt::AlignLeft, metrics.elidedText(value, Qt::ElideRight, cellWidth - 8));
                }
                // Moves on for an empty cell too, so that the cell after it stays in its own
                // column.
                cellLeft += cellWidth;
            }
            cellTop += labelHeight + metrics.height() + 8;
        }
    }
    painter->restore();
}

// Turns press and release into taps and long presses. A press stores the row and starts a timer;
// the release either acts on the part under the mouse or, after a long press, does nothing more.
// Returning false hands the event back to the view.
bool ExpandableObjectListItem::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                           const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const int row = index.data(ObjectListRowModel::RowNumberRole).toInt();
    if (m_options.selectorStyle) {
        // A tap toggles the row in the list's selection controller.
        if (event->type() == QEvent::MouseButtonRelease && option.rect.contains(mouse->position().toPoint()))
            toggleSelected(row);
        // Press and release are both consumed, so a selector tile has no opening, expanding or
        // long press.
        return true;
    }
    const Geometry g = geometry(option.rect, row);
    const QPoint at = mouse->position().toPoint();
    if (event->type() == QEvent::MouseButtonPress) {
        // Presses on the summary table are left to the view and store no row, so the release that
        // follows is not taken for a tap.
        if (!g.header.contains(at))
            return false;
        m_pressedRow = row;
        // Noted at the press, because the timer fires later and has no mouse position of its own.
        m_pressOnSubtitles = g.subtitles.contains(at);
        m_longPressed = false;
        m_hold = meta::runAfter(std::chrono::milliseconds(500), this, [this] {
            // Set before the action so that the coming release knows the press is used up and does
            // not open the card as well. A hold on the subtitles copies the link; elsewhere in the
            // header it toggles the selection.
            m_longPressed = true;
            if (m_pressOnSubtitles)
                copyLink(m_pressedRow);
            else
                toggleSelected(m_pressedRow);
        });
        return true;
    }
    // A release before the 500 ms are over stops the long press.
    if (m_hold)
        m_hold->cancel();
    m_hold.reset();
    // Worked out before the fields are reset. Pressing on row 3 and letting go on row 4 is no tap,
    // as the rows differ.
    const bool tap = !m_longPressed && m_pressedRow == row;
    m_pressedRow = -1;
    m_longPressed = false;
    if (!tap)
        return true;
    // The boxes and the expander lie inside the header, so they are tested first; the header alone
    // means open. A tap on the expander's place in a card that cannot expand falls through and
    // opens it.
    if (g.multiSelectBox.contains(at))
        toggleMultiSelection(row);
    else if (g.selectionBox.contains(at))
        toggleSelectionBox(row);
    else if (g.expander.contains(at) && canExpand(row))
        toggleExpanded(row);
    else if (g.header.contains(at))
        open(row);
    return true;
}

} // namespace lists

#include "moc_expandable_object_list_item.cpp"
