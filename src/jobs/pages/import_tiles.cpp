/*
 * Draws the import jobs as cards in a list view, where the icons, buttons and bars are painted
 * areas and not widgets. BuildList turns job states into cards and hands them to JobCardListModel,
 * and ImportTileDelegate paints them and handles clicks and tooltips. One function,
 * ImportTileDelegate::geometry(), places the parts of a card for painting, size, clicks and
 * tooltips, so a change there moves them together. The tile classes differ in how they paint the
 * progress area. Which cards are selected is read from a shared selection controller, not from the
 * view's own selection.
 */
#include "jobs/pages/import_tiles.h"

#include "jobs/import_tracker.h"

#include "icons/icon_theme.h"
#include "icons/miravolt_icon.h"
#include "icons/miravolt_icon_rules.h"
#include "shell/models/routes.h"
#include "widgets/icons/icon_glyphs.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QScroller>
#include <QToolTip>

#include <algorithm>

namespace jobs_pages {

namespace {

// Sizes in pixels. geometry() adds them up, so the height of a row follows from them and from the
// font.
constexpr int kPadding = 10;
constexpr int kButton = 30;
constexpr int kBar = 30;
constexpr int kIcon = 20;
constexpr int kTitleLines = 4;

int lineHeight(const QFont &font)
{
    return QFontMetrics(font).height();
}

// Measures the wrapped error text. The 10000 is only ample height, so the width alone decides
// where lines break; a card without an error takes no room.
int errorHeight(const jobs::JobCard &card, const QFont &font, int width)
{
    if (!card.error)
        return 0;
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, QString::fromStdString(*card.error))
        .height();
}

// Cuts each line of the text by itself and drops those beyond the limit without a mark. With a
// limit of 4, a text of 6 lines gives its first 4, and a line that is too wide ends in an
// ellipsis.
QString elided(const QString &text, const QFont &font, int width, int lines)
{
    const QFontMetrics metrics(font);
    QStringList shown;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (int(shown.size()) == lines)
            break;
        shown.push_back(metrics.elidedText(line, Qt::ElideRight, width));
    }
    return shown.join(QLatin1Char('\n'));
}

int titleHeight(const jobs::JobCard &card, const QFont &font, int width)
{
    // The height of the title as it is drawn: at most four lines, each cut to the width (four
    // line spacings would cut off the last line's descenders, such as a file name's
    // underscores, where the leading is negative).
    QFont title = font;
    // The same weight as in TitleHeaderBar::paint(); another weight has other glyph widths, and
    // the measured height would no longer fit the drawn text.
    title.setWeight(QFont::Medium);
    const QString shown = elided(QString::fromStdString(card.title), title, width, kTitleLines);
    return QFontMetrics(title).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown).height();
}

// The card's own icon comes first, and the material icon is tried only when its kind is None. With
// neither, the result is a null pixmap, which the header leaves out.
QPixmap headerIcon(const jobs::JobCard &card)
{
    const jobs::JobCardIcon &icon = card.icon;
    switch (icon.kind) {
    case jobs::JobCardIcon::Kind::Glyph:
        return widgets::glyphPixmap(widgets::fontAwesomeGlyph(icon.glyph), kIcon, Qt::black);
    case jobs::JobCardIcon::Kind::Image:
        return icons::decodedPicture(QString::fromStdString(icon.image), QSize(kIcon, kIcon));
    case jobs::JobCardIcon::Kind::ObjectType: {
        icons::ObjectTypeIconInput input;
        input.objectType = icon.objectType;
        input.size = kIcon;
        const icons::MiravoltIconElement element = icons::chooseObjectTypeIcon(input, icons::IconAmbient{});
        QPixmap pixmap(kIcon, kIcon);
        // A new QPixmap has undefined content, so it is cleared before the icon is painted on it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        icons::paintIconElement(painter, QPointF(0, 0), element, 1.0);
        return pixmap;
    }
    case jobs::JobCardIcon::Kind::None:
        break;
    }
    if (!card.materialIcon.empty())
        return widgets::glyphPixmap(widgets::materialIcon(QString::fromStdString(card.materialIcon)), kIcon, Qt::black);
    return {};
}

void paintIconButton(QPainter &painter, const QRect &area, const widgets::Glyph &glyph, const QColor &colour)
{
    const int side = 22;
    // The +1 evens out the rounding of QRect::center(). In an area 30 wide starting at 0 the
    // centre is 14, so the square starts at 14 - 11 + 1 = 4 and ends at 25, with 4 pixels free on
    // both sides.
    const QRect square(area.center().x() - side / 2 + 1, area.center().y() - side / 2 + 1, side, side);
    painter.drawPixmap(square, widgets::glyphPixmap(glyph, side, colour));
}

} // namespace

// ---- the model ----

int JobCardListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant JobCardListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const jobs::JobCard &c = card(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QString::fromStdString(c.title);
    // The user role gives the job id, by which a row can be traced back to its job.
    if (role == Qt::UserRole)
        return QString::fromStdString(c.jobId);
    return {};
}

// Searches from the top and returns -1 for an unknown id, so callers have to test the result
// before using it as a row.
int JobCardListModel::rowOf(const std::string &jobId) const
{
    for (std::size_t row = 0; row < m_cards.size(); ++row) {
        if (m_cards[row].jobId == jobId)
            return int(row);
    }
    return -1;
}

// The job id is the key of a row here and in rowOf(), which would find only the first of two cards
// with the same id.
void JobCardListModel::setCards(std::vector<jobs::JobCard> cards)
{
    updateKeyedRows(m_cards, std::move(cards), [](const jobs::JobCard &c) { return c.jobId; }, keyedRowSteps());
}

// ---- the parts ----

QColor cardColour(jobs::CardColour colour)
{
    // There is no default label, so a compiler with switch warnings can name an enumerator that
    // was left out. The return after the switch covers values outside the enumeration.
    switch (colour) {
    case jobs::CardColour::Transparent:
        return Qt::transparent;
    case jobs::CardColour::LightBlueAccent:
        return QColor(0x40, 0xC4, 0xFF);
    case jobs::CardColour::OrangeAccent:
        return QColor(0xFF, 0xAB, 0x40);
    case jobs::CardColour::Red:
        return QColor(0xF4, 0x43, 0x36);
    case jobs::CardColour::RedAccent:
        return QColor(0xFF, 0x52, 0x52);
    case jobs::CardColour::DeepOrangeAccent:
        return QColor(0xFF, 0x6E, 0x40);
    case jobs::CardColour::Grey:
        return QColor(0x9E, 0x9E, 0x9E);
    case jobs::CardColour::Green:
        return QColor(0x4C, 0xAF, 0x50);
    case jobs::CardColour::Black:
        return Qt::black;
    }
    return Qt::black;
}

void ImportTile::buildProgress(QPainter &painter, const QRect &area, const jobs::JobCard &card) const
{
    ProgressBar::paint(painter, area, card);
}

// While the card still needs its import prepared, a button takes the place of the bar; otherwise
// the base class paints the bar.
void GeoPackageImportTile::buildProgress(QPainter &painter, const QRect &area, const jobs::JobCard &card) const
{
    if (!jobs::showsPrepareImport(card)) {
        ImportTile::buildProgress(painter, area, card);
        return;
    }
    painter.fillRect(area, QColor(0xEE, 0xEE, 0xEE));
    const QString text = QString::fromLatin1(jobs::prepareImportText);
    // The painter must carry the view's font here, as the delegate's paint() arranges.
    // editorEvent() works out the same rectangle from option.font, and with another font the
    // clickable area would differ from the drawn one.
    const QRect button = prepareImportButton(area, painter.font());
    painter.setPen(QPen(QColor(0x21, 0x96, 0xF3), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards on each side keeps the one-pixel outline within the button's rectangle.
    painter.drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.drawText(button, Qt::AlignCenter, text);
}

QRect GeoPackageImportTile::prepareImportButton(const QRect &area, const QFont &font)
{
    // The 32 leaves 16 pixels on either side of the text, so a text 100 wide gives a button of
    // 132. In a bar 30 high the button is 26 high, with 2 pixels free above and below.
    const int width = QFontMetrics(font).horizontalAdvance(QString::fromLatin1(jobs::prepareImportText)) + 32;
    return {area.center().x() - width / 2, area.top() + 2, width, area.height() - 4};
}

// One instance of each tile type is made on the first call and lives until the program ends, so
// the reference stays valid. The card is passed in with each call, which lets one tile serve many
// cards. Offline downloads and unknown kinds get the plain ImportTile.
const ImportTile &ImportTile::forKind(jobs::JobCardKind kind)
{
    static const CSVImportTile csv;
    static const ImportDocumentTile documents;
    static const RetireAssetsTile retire;
    static const GeoUpdateTile geoUpdate;
    static const GeoPackageImportTile geoPackage;
    static const ImportTile download;
    switch (kind) {
    case jobs::JobCardKind::CsvImport:
        return csv;
    case jobs::JobCardKind::ImportDocument:
        return documents;
    case jobs::JobCardKind::RetireAssets:
        return retire;
    case jobs::JobCardKind::GeoUpdate:
        return geoUpdate;
    case jobs::JobCardKind::GeoPackageImport:
        return geoPackage;
    case jobs::JobCardKind::DownloadOfflineData:
        break;
    }
    return download;
}

void TitleHeaderBar::paint(QPainter &painter, const JobCardGeometry &geometry, const jobs::JobCard &card, const QFont &font)
{
    const QPixmap icon = headerIcon(card);
    if (!icon.isNull())
        painter.drawPixmap(geometry.icon, icon);
    QFont title = font;
    title.setWeight(QFont::Medium);
    painter.setFont(title);
    painter.setPen(Qt::black);
    painter.drawText(geometry.title, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     elided(QString::fromStdString(card.title), title, geometry.title.width(), kTitleLines));
    DeleteImport::paint(painter, geometry.remove);
    OpenErrorOutputButton::paint(painter, geometry.errorSummary, card);
    // The title's medium weight must not carry over to what is painted next.
    painter.setFont(font);
}

void DeleteImport::paint(QPainter &painter, const QRect &area)
{
    paintIconButton(painter, area, widgets::materialIcon(QStringLiteral("delete")), Qt::black);
}

// The button is painted for inactive cards too, in the colour that errorButtonFor() gives; whether
// a press has an effect is decided in editorEvent().
void OpenErrorOutputButton::paint(QPainter &painter, const QRect &area, const jobs::JobCard &card)
{
    paintIconButton(painter, area, widgets::fontAwesomeGlyph(0xF07C),
                    cardColour(jobs::errorButtonFor(card).colour));
}

// Paints the background over the full area, then the finished part over it, then the label on top.
// An area 400 wide with a progress of 0.25 gets 100 pixels of the value colour.
void ProgressBar::paint(QPainter &painter, const QRect &area, const jobs::JobCard &card)
{
    painter.fillRect(area, cardColour(jobs::progressBackground(card.status)));
    const double value = jobs::cardProgress(card);
    painter.fillRect(QRect(area.left(), area.top(), int(area.width() * value), area.height()),
                     cardColour(jobs::progressValueColour(card)));
    const jobs::ProgressLabel label = jobs::progressLabel(card);
    QFont font = painter.font();
    const QFont restore = font;
    font.setPixelSize(label.spinner ? 16 : 18);
    font.setWeight(label.spinner ? QFont::Medium : QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const int textWidth = QFontMetrics(font).horizontalAdvance(label.text);
    if (label.spinner) {
        const int side = 16;
        // Centres ring, gap and text as one group. A text 60 wide makes the group 60 + 16 + 8 =
        // 84, so it starts 42 pixels left of the centre.
        const int left = area.center().x() - (textWidth + side + 8) / 2;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2));
        // Qt counts arc angles in sixteenths of a degree, with negative spans running clockwise.
        // The arc starts at the top and covers 270 degrees, which leaves the upper left quarter
        // open.
        painter.drawArc(QRect(left, area.center().y() - side / 2, side, side), 90 * 16, -270 * 16);
        // Brings back the plain white pen and the render hints for the text that follows.
        painter.restore();
        painter.drawText(QRect(left + side + 8, area.top(), textWidth + 2, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         label.text);
    } else {
        painter.drawText(area, Qt::AlignCenter, label.text);
    }
    painter.setFont(restore);
}

// ---- the delegate ----

ImportTileDelegate::ImportTileDelegate(lists::SelectionController<std::string> &selection, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_selection(selection)
{
}

// Lays out a card from its top edge downwards; the height of the row is not used. In a row 480
// wide at 0 the inner area runs from 10 to 469, the error button from 440 to 469, the delete
// button from 405 to 434, the icon from 10 to 29 and the title from 40 to 399. QRect::right() and
// bottom() name the last pixel inside, hence the + 1 terms.
JobCardGeometry ImportTileDelegate::geometry(const QRect &row, const jobs::JobCard &card, const QFont &font)
{
    JobCardGeometry g;
    const QRect inner = row.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    g.errorSummary = QRect(inner.right() - kButton + 1, inner.top(), kButton, kButton);
    g.remove = QRect(g.errorSummary.left() - 5 - kButton, inner.top(), kButton, kButton);
    g.icon = QRect(inner.left(), inner.top() + 2, kIcon, kIcon);
    const int titleLeft = g.icon.right() + 1 + 10;
    const int titleWidth = g.remove.left() - 5 - titleLeft;
    // At least as high as the buttons, so that the status line, which has the full width, starts
    // below them even under a short title.
    g.title = QRect(titleLeft, inner.top(), titleWidth, std::max(kButton, titleHeight(card, font, titleWidth)));
    int y = g.title.bottom() + 1 + 4;
    g.status = QRect(inner.left(), y, inner.width(), lineHeight(font));
    y += g.status.height();
    // An empty description gets no height, and the parts below move up.
    g.description = QRect(inner.left(), y, inner.width(), card.statusDescription.empty() ? 0 : lineHeight(font));
    y += g.description.height();
    const int error = errorHeight(card, font, inner.width());
    g.error = QRect(inner.left(), y, inner.width(), error);
    y += error + 6;
    g.progress = QRect(inner.left(), y, inner.width(), kBar);
    return g;
}

// Paints from the card itself and not through data(), so the index has to come straight from a
// JobCardListModel; with a proxy model in between nothing would be drawn.
void ImportTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const JobCardListModel *>(index.model());
    if (!model)
        return;
    const jobs::JobCard &card = model->card(index.row());
    painter->save();
    painter->setClipRect(option.rect);
    painter->fillRect(option.rect, cardColour(jobs::cardBackground(m_selection.isSelected(card.jobId))));
    painter->setPen(QColor(0xE0, 0xE0, 0xE0));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    const JobCardGeometry g = geometry(option.rect, card, option.font);
    TitleHeaderBar::paint(*painter, g, card, option.font);
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(Qt::black);
    painter->drawText(g.status, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(jobs::jobStatusName(card.status)));
    // Back from bold to the view's font, which the description, the error and the tile's progress
    // area rely on.
    painter->setFont(option.font);
    painter->drawText(g.description, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(card.statusDescription));
    if (card.error) {
        painter->setPen(cardColour(jobs::CardColour::Red));
        painter->drawText(g.error, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(*card.error));
    }
    ImportTile::forKind(card.kind).buildProgress(*painter, g.progress, card);
    painter->restore();
}

// Lays the card out in a row of ample height and takes the end of the progress bar plus the
// padding. With a one-line title of 30, a status line of 16 and neither description nor error, the
// bar covers 66 to 95 and the row is 106 high.
QSize ImportTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const JobCardListModel *>(index.model());
    if (!model)
        return {};
    // Before the view has a width, 480 stands in for it, as a zero width would leave the title no
    // room.
    const int width = option.rect.width() > 0 ? option.rect.width() : 480;
    const JobCardGeometry g = geometry(QRect(0, 0, width, 10000), model->card(index.row()), option.font);
    return {width, g.progress.bottom() + 1 + kPadding};
}

// Acts when the left button is released and tests the painted areas in turn: delete, error output,
// prepare import. A click elsewhere on the card flips its selection.
bool ImportTileDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    auto *cards = qobject_cast<JobCardListModel *>(model);
    if (!cards || event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // A copy, so that the card stays valid if the action changes the model's cards.
    const jobs::JobCard card = cards->card(index.row());
    const JobCardGeometry g = geometry(option.rect, card, option.font);
    const QPoint at = mouse->position().toPoint();
    auto *view = qobject_cast<QWidget *>(parent());
    if (g.remove.contains(at)) {
        DeleteImport::press(card);
    } else if (g.errorSummary.contains(at)) {
        // A click on an inactive error button is used up here without effect; it does not fall
        // through to selecting the card.
        if (jobs::errorButtonFor(card).active)
            OpenErrorOutputButton::press(card);
    } else if (jobs::showsPrepareImport(card) &&
               GeoPackageImportTile::prepareImportButton(g.progress, option.font).contains(at)) {
        shell::Routes::showPrepareGeoPackageImport(view, card.jobState);
    } else if (m_selection.isSelected(card.jobId)) {
        m_selection.deselect(card.jobId);
    } else {
        m_selection.select(card.jobId);
    }
    return true;
}

// The painted buttons have no tooltips of their own, so their areas are tested here with the same
// geometry as for clicks. Elsewhere the base class asks the model, which has no tooltip text to
// give.
bool ImportTileDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    const auto *cards = qobject_cast<const JobCardListModel *>(index.model());
    if (cards && event->type() == QEvent::ToolTip) {
        const JobCardGeometry g = geometry(option.rect, cards->card(index.row()), option.font);
        if (g.remove.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QString::fromLatin1(DeleteImport::tooltip), view);
            return true;
        }
        if (g.errorSummary.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QString::fromLatin1(OpenErrorOutputButton::tooltip), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- the list ----

BuildList::BuildList(lists::SelectionController<std::string> &selection, QWidget *parent)
    : QListView(parent)
    , m_model(new JobCardListModel(this))
    , m_delegate(new ImportTileDelegate(selection, this))
    , m_selection(selection)
{
    // A default name; ImportPage sets its own on the list it creates.
    setObjectName(QStringLiteral("BuildList"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setUpCardList(*this);
    QPointer<QWidget> view(viewport());
    // Selecting a card changes no model data, so the view would not repaint by itself. The
    // QPointer makes the callback harmless once the viewport has gone.
    m_subscription = m_selection.subscribe([view](const auto &) {
        if (view)
            view->update();
    });
}

// The selection is only referenced, so its owner has to keep it alive until this has run.
BuildList::~BuildList()
{
    m_selection.unsubscribe(m_subscription);
}

// Replaces the cards with one for each state, in the same order. The pointers are dereferenced
// without a test, so none may be null.
void BuildList::setStates(const std::vector<jobs::ImportJobStatePtr> &states)
{
    std::vector<jobs::JobCard> cards;
    cards.reserve(states.size());
    for (const jobs::ImportJobStatePtr &state : states)
        cards.push_back(jobs::jobCardOf(*state));
    m_model->setCards(std::move(cards));
}

// Ties the list directly to the shared import status, for use without a page model. It fills the
// cards once at the start, since the listener reports later changes, and reads the full list of
// states again each time.
void BuildList::followImportTracker()
{
    setStates(jobs::importStatusModel().states());
    jobs::importStatusStoreToken.listen(this, [this] { setStates(jobs::importStatusModel().states()); });
}

// Gives the places of a card's parts in viewport coordinates, so they move as the list scrolls.
// The row has to exist, because its card is read without a range check here.
JobCardGeometry BuildList::geometryOf(int row) const
{
    const QModelIndex index = m_model->index(row);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return ImportTileDelegate::geometry(visualRect(index), m_model->card(row), option.font);
}

} // namespace jobs_pages

#include "moc_import_tiles.cpp"
