/*
 * Shows the offline downloads page: a list of tile stores and download jobs with delete, select
 * and pull-to-refresh. Signals from the tracker, the fetches and the store listener lead to
 * rebuildRows, which hands a fresh set of rows to the list's model and then has rebuild choose
 * between loading, empty and list. The live tile download arrives on a second path: followProvider
 * keeps the latest event in m_progress, and the delegate reads it through progressLook while
 * measuring and painting. Clicks go through the delegate's editorEvent, which relies on the same
 * geometry functions as the painting.
 */
#include "jobs/pages/download_offline_data_progress_page.h"

#include "jobs/download_offline_tracker.h"
#include "jobs/downloaded_data_fetch.h"
#include "jobs/downloads_page_rules.h"
#include "jobs/tile_store_listener.h"

#include "meta/runtime/async.h"
#include "meta/runtime/progress_tracker_controller.h"
#include "meta/runtime/progress_tracker_model.h"
#include "meta/runtime/provider.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "shell/models/download_provider.h"
#include "shell/start_up.h"
#include "store/tile_cache_stores.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/display/display_panels.h"
#include "widgets/display/progress_circle.h"
#include "widgets/display/refresh_status.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/observable_values.h"
#include "widgets/scaffold/progress_tracker.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace jobs_pages {

namespace {

// Each card keeps kMargin free around its outline and kInset between outline and content, so
// content starts 16 pixels inside the row. The geometry functions, the painting and sizeHint all
// build on these values and have to change together.
constexpr int kInset = 10;
constexpr int kIconButton = 30;
constexpr int kBarHeight = 30;
constexpr int kIconSize = 20;
constexpr int kMargin = 6;

QFont sized(const QFont &base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Measures the wrapped text at the given width; the 10000 is merely a height that leaves room for
// the wrapping. Empty text answers 0, not one line height, so that a missing status, error or
// fetch line takes no room on the card.
int textHeight(const QString &text, const QFont &font, int width)
{
    if (text.isEmpty())
        return 0;
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height();
}

QString fetchLine(const DownloadRow &job)
{
    return job.incompleteReason ? jobs::incompleteFetchLine(*job.incompleteReason) : QString();
}

void paintCard(QPainter &painter, const QRect &card, const QColor &background)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0xE0, 0xE0, 0xE0));
    painter.setBrush(background);
    // Moved in by half a pixel on each side, so the one pixel wide antialiased outline lies on
    // whole pixels instead of being smeared over two.
    painter.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.restore();
}

} // namespace

// ---- the model ----

int DownloadingListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DownloadingListModel::data(const QModelIndex &index, int role) const
{
    // An index past the end can come from a caller that kept it over a change of rows; it gets an
    // empty value rather than a read outside m_rows.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DownloadRow &r = row(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return r.kind == DownloadRow::Kind::Store ? QString::fromStdString(r.id) : QString::fromStdString(r.card.title);
    // The user role gives the key, the same value rowOf searches by.
    if (role == Qt::UserRole)
        return QString::fromStdString(r.key());
    return {};
}

// Searches from the front and answers -1 when no row has the key. Callers have to test for that
// before using the answer as an index.
int DownloadingListModel::rowOf(const std::string &key) const
{
    for (std::size_t at = 0; at < m_rows.size(); ++at) {
        if (m_rows[at].key() == key)
            return int(at);
    }
    return -1;
}

void DownloadingListModel::setRows(std::vector<DownloadRow> rows)
{
    // Old and new rows are matched by key. The last function sees both versions of a matched row
    // and can carry something over from the old one, because rebuildRows makes its store rows
    // without a count.
    updateKeyedRows(m_rows, std::move(rows), [](const DownloadRow &r) { return r.key(); }, keyedRowSteps(),
                    [](const DownloadRow &old, DownloadRow &fresh) {
                        // A store's count stays until its new count is read.
                        if (fresh.kind == DownloadRow::Kind::Store && fresh.countText.isEmpty())
                            fresh.countText = old.countText;
                    });
}

void DownloadingListModel::setCountText(const std::string &store, const QString &text)
{
    // A throwaway row builds the key, so the way a store's key is formed stays in DownloadRow
    // alone.
    const int at = rowOf(DownloadRow{.kind = DownloadRow::Kind::Store, .id = store}.key());
    // The count arrives from an asynchronous read, so its store may have left the list by now;
    // then there is nothing to write. An unchanged text sends no dataChanged and causes no
    // repaint.
    if (at < 0 || m_rows[std::size_t(at)].countText == text)
        return;
    m_rows[std::size_t(at)].countText = text;
    Q_EMIT dataChanged(index(at), index(at));
}

// ---- the store card ----

void BuildStoreProgressBar::paint(QPainter &painter, const QRect &area, const jobs::StoreProgressLook &look, const QFont &font)
{
    // Without a bar to show nothing is drawn; sizeHint leaves out the room for it on the same
    // condition.
    if (!look.shown)
        return;
    const QFont heading = sized(font, 14, QFont::Normal);
    const int headingHeight = QFontMetrics(heading).height();
    painter.setFont(heading);
    painter.setPen(Qt::black);
    painter.drawText(QRect(area.left(), area.top(), area.width(), headingHeight), Qt::AlignLeft | Qt::AlignVCenter, look.heading);
    // The 15 pixels between heading and bar and the bar's height are counted in
    // StoreTileView::geometry too, which reserves this area.
    const QRect bar(area.left(), area.top() + headingHeight + 15, area.width(), kBarHeight);
    painter.fillRect(bar, cardColour(jobs::CardColour::Grey));
    // The green part is laid over the full grey bar: at a value of 0.25 a bar 400 pixels wide is
    // green for its first 100.
    painter.fillRect(QRect(bar.left(), bar.top(), int(bar.width() * look.value), bar.height()), cardColour(jobs::CardColour::Green));
    painter.setFont(sized(font, 18, QFont::Bold));
    painter.setPen(Qt::white);
    painter.drawText(bar, Qt::AlignCenter, look.percentText);
    painter.setFont(font);
}

// Lays the card out from both ends: button and count column from the right, icon from the left,
// and the name gets what remains between them. In a row 480 wide starting at 0, the content spans
// 16 to 463, the button starts at 434 and the name at 46. Painting, clicks, tooltips and sizeHint
// all use this one result, so a part is hit where it is drawn.
StoreTileView::Geometry StoreTileView::geometry(const QRect &row, const QFont &font)
{
    Geometry g;
    const QRect inner = row.adjusted(kMargin + kInset, kMargin + kInset, -kMargin - kInset, -kMargin - kInset);
    const int countHeight = QFontMetrics(sized(font, 20, QFont::Bold)).height();
    const int totalHeight = QFontMetrics(sized(font, 14, QFont::Normal)).height();
    const int rowHeight = std::max(kIconButton, countHeight + totalHeight);
    // QRect::right() is the last pixel inside the rectangle, not the one after it, hence the + 1
    // here and the + 1 after the icon further down.
    g.button = QRect(inner.right() - kIconButton + 1, inner.top() + (rowHeight - kIconButton) / 2, kIconButton, kIconButton);
    // The column is as wide as the wider of its caption and a count of seven digits, plus 8
    // pixels. It does not depend on the actual count, so the name does not shift when a count
    // arrives.
    const int columnWidth = std::max(QFontMetrics(sized(font, 14, QFont::Normal)).horizontalAdvance(QString::fromLatin1(jobs::totalTilesText)),
                                     QFontMetrics(sized(font, 20, QFont::Bold)).horizontalAdvance(QStringLiteral("0000000"))) + 8;
    const int columnLeft = g.button.left() - 10 - columnWidth;
    g.count = QRect(columnLeft, inner.top(), columnWidth, countHeight);
    g.totalTiles = QRect(columnLeft, inner.top() + countHeight, columnWidth, totalHeight);
    g.icon = QRect(inner.left(), inner.top() + (rowHeight - kIconSize) / 2, kIconSize, kIconSize);
    const int nameLeft = g.icon.right() + 1 + 10;
    g.name = QRect(nameLeft, inner.top(), columnLeft - 10 - nameLeft, rowHeight);
    // The progress area is always computed, 18 pixels below the first line, whether or not a bar
    // is shown; sizeHint decides if it becomes part of the row.
    g.progress = QRect(inner.left(), inner.top() + rowHeight + 18, inner.width(),
                       QFontMetrics(sized(font, 14, QFont::Normal)).height() + 15 + kBarHeight);
    return g;
}

void StoreTileView::paint(QPainter &painter, const QRect &row, const DownloadRow &store, const jobs::StoreProgressLook &look,
                          const QFont &font)
{
    const Geometry g = geometry(row, font);
    paintCard(painter, row.adjusted(kMargin, kMargin, -kMargin, -kMargin), Qt::white);
    painter.drawPixmap(g.icon, widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("store")), kIconSize, Qt::black));
    const QFont name = sized(font, 14, QFont::Medium);
    painter.setFont(name);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(name);
    const QString text = QString::fromStdString(store.id);
    // At most two lines, the rest cut with an ellipsis.
    QString shown = text;
    // The text is measured wrapped at the name's width and cut only if it needs more than two
    // lines. The cut length is two widths less two average characters, since wrapped lines are
    // seldom filled to the last pixel: 200 pixels wide with characters of 7 gives 386.
    if (metrics.boundingRect(QRect(0, 0, g.name.width(), 10000), Qt::TextWrapAnywhere, text).height() > 2 * metrics.lineSpacing())
        shown = metrics.elidedText(text, Qt::ElideRight, 2 * g.name.width() - metrics.averageCharWidth() * 2);
    painter.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWrapAnywhere, shown);
    painter.setFont(sized(font, 20, QFont::Bold));
    painter.drawText(g.count, Qt::AlignCenter, store.countText);
    painter.setFont(sized(font, 14, QFont::Normal));
    painter.drawText(g.totalTiles, Qt::AlignCenter, QString::fromLatin1(jobs::totalTilesText));
    // QRect::center() rounds down for an even size, which the + 1 makes up for: a button from 434
    // to 463 has its centre at 448, the glyph covers 438 to 459, and 4 pixels stay free on either
    // side.
    const QRect square(g.button.center().x() - 11 + 1, g.button.center().y() - 11 + 1, 22, 22);
    painter.drawPixmap(square, widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("delete")), 22, Qt::black));
    BuildStoreProgressBar::paint(painter, g.progress, look, font);
    painter.setFont(font);
}

// Deletes or resets the store, depending on the count text the row shows at the time of the click,
// the same text helpEvent uses for the tooltip. The work runs detached, so the function returns
// before the store has changed.
void StoreTileView::press(const DownloadRow &store)
{
    const jobs::StoreButtonAction action = jobs::storeButtonAction(store.countText);
    // The task gets its own copy of the name, so it does not depend on the row it was started
    // from.
    const std::string name = store.id;
    // The list changes through the stores' own notification; a failure past the retry reaches
    // the application's handler of uncaught errors.
    shell::runDetached(jobs::runWithTileCache([action, name](store::TileCacheStores &stores) -> QCoro::Task<void> {
        if (action == jobs::StoreButtonAction::DeleteStore)
            co_await stores.deleteStore(name);
        else
            co_await stores.resetStore(name);
    }));
}

// ---- the job card ----

JobCardGeometry DownloadOfflineTile::geometry(const QRect &row, const DownloadRow &job, const QFont &font)
{
    // The header's parts as the shared cards place them, inside this card's margin.
    JobCardGeometry g;
    const QRect inner = row.adjusted(kMargin + kInset, kMargin + kInset, -kMargin - kInset, -kMargin - kInset);
    g.errorSummary = QRect(inner.right() - kIconButton + 1, inner.top(), kIconButton, kIconButton);
    g.remove = QRect(g.errorSummary.left() - 5 - kIconButton, inner.top(), kIconButton, kIconButton);
    g.icon = QRect(inner.left(), inner.top() + 2, kIconSize, kIconSize);
    const int titleLeft = g.icon.right() + 1 + 10;
    const int titleWidth = g.remove.left() - 5 - titleLeft;
    QFont title = font;
    title.setWeight(QFont::Medium);
    // The title may grow to four lines; the line below this block also keeps it at least as high
    // as the buttons, so the status never slides under them.
    const int titleHeight = std::min(textHeight(QString::fromStdString(job.card.title), title, titleWidth),
                                     4 * QFontMetrics(title).lineSpacing());
    g.title = QRect(titleLeft, inner.top(), titleWidth, std::max(kIconButton, titleHeight));
    const QFont line = sized(font, 14, QFont::Normal);
    // From here y runs down the card. Status, error and fetch line follow each other without gaps,
    // and an empty one has height 0, so the next simply moves up. Only the bar keeps 5 pixels of
    // distance.
    int y = g.title.bottom() + 1 + 10;
    const jobs::DownloadStatusLine status = jobs::downloadStatusLine(job.card);
    g.status = QRect(inner.left(), y, inner.width(), textHeight(status.text, line, inner.width()));
    y += g.status.height();
    const QString error = job.card.error ? QString::fromStdString(*job.card.error) : QString();
    g.error = QRect(inner.left(), y, inner.width(), textHeight(error, line, inner.width()));
    y += g.error.height();
    g.description = QRect(inner.left(), y, inner.width(), textHeight(fetchLine(job), line, inner.width()));
    y += g.description.height() + 5;
    g.progress = QRect(inner.left(), y, inner.width(), kBarHeight);
    return g;
}

void DownloadOfflineTile::paint(QPainter &painter, const QRect &row, const DownloadRow &job, bool selected, const QFont &font) const
{
    const JobCardGeometry g = geometry(row, job, font);
    // The selection colour fills the whole row and the white card is painted over it, so a
    // selected job shows as a coloured frame in the card's margin.
    painter.fillRect(row, cardColour(jobs::cardBackground(selected)));
    paintCard(painter, row.adjusted(kMargin, kMargin, -kMargin, -kMargin), Qt::white);
    TitleHeaderBar::paint(painter, g, job.card, font);
    const QFont line = sized(font, 14, QFont::Normal);
    painter.setFont(line);
    const jobs::DownloadStatusLine status = jobs::downloadStatusLine(job.card);
    painter.setPen(status.red ? cardColour(jobs::CardColour::Red) : QColor(Qt::black));
    painter.drawText(g.status, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, status.text);
    // The pen stays red for both the error and the fetch line; the status above picks its own
    // colour.
    painter.setPen(cardColour(jobs::CardColour::Red));
    if (job.card.error)
        painter.drawText(g.error, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(*job.card.error));
    painter.drawText(g.description, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, fetchLine(job));
    painter.setFont(font);
    ProgressBar::paint(painter, g.progress, job.card);
}

// ---- the delegate ----

DownloadingListDelegate::DownloadingListDelegate(lists::SelectionController<std::string> &selection, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_selection(selection)
{
}

void DownloadingListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The delegate reads whole DownloadRow values, not roles, so it works on this model only.
    // Behind a proxy model the cast fails and nothing is painted.
    const auto *model = qobject_cast<const DownloadingListModel *>(index.model());
    if (!model)
        return;
    const DownloadRow &row = model->row(index.row());
    // Saved and restored around the row, because the tiles leave pen and font changed and the clip
    // must not reach the next row.
    painter->save();
    painter->setClipRect(option.rect);
    if (row.kind == DownloadRow::Kind::Store) {
        // progressLook is set by the page after the list is built; until then a default look
        // stands in.
        const jobs::StoreProgressLook look = progressLook ? progressLook(row.id) : jobs::StoreProgressLook{};
        StoreTileView::paint(*painter, option.rect, row, look, option.font);
    } else {
        static const DownloadDataUpdateTile tile;
        tile.paint(*painter, option.rect, row, m_selection.isSelected(row.id), option.font);
    }
    painter->restore();
}

// Runs the cards' own geometry on a tall area starting at 0, so the bottom edge of the last part
// is already the height it needs; the inset and the margin below are added to it.
QSize DownloadingListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const DownloadingListModel *>(index.model());
    if (!model)
        return {};
    // Before the first layout the option may have no width; 480 stands in, since wrapping text at
    // width 0 would give useless heights.
    const int width = option.rect.width() > 0 ? option.rect.width() : 480;
    const QRect area(0, 0, width, 10000);
    const DownloadRow &row = model->row(index.row());
    if (row.kind == DownloadRow::Kind::Store) {
        const StoreTileView::Geometry g = StoreTileView::geometry(area, option.font);
        const bool bar = progressLook && progressLook(row.id).shown;
        return {width, (bar ? g.progress.bottom() + 1 : g.progress.top() - 18) + kInset + kMargin};
    }
    return {width, DownloadOfflineTile::geometry(area, row, option.font).progress.bottom() + 1 + kInset + kMargin};
}

// Acts on the release of the left button. Buttons are tested before the card, because a click
// anywhere else on a job card toggles its selection. Store cards cannot be selected; a click
// beside their button is consumed without effect.
bool DownloadingListDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    auto *rows = qobject_cast<DownloadingListModel *>(model);
    if (!rows || event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // A copy, not a reference into the model: the actions below can lead to new rows while this
    // function is still running.
    const DownloadRow row = rows->row(index.row());
    const QPoint at = mouse->position().toPoint();
    if (row.kind == DownloadRow::Kind::Store) {
        if (StoreTileView::geometry(option.rect, option.font).button.contains(at))
            StoreTileView::press(row);
        return true;
    }
    const JobCardGeometry g = DownloadOfflineTile::geometry(option.rect, row, option.font);
    if (g.remove.contains(at)) {
        shell::runDetached(DeleteImport::press(row.card));
    } else if (g.errorSummary.contains(at)) {
        // With an inactive error button the click does nothing, and it does not fall through to
        // the selection either.
        if (jobs::errorButtonFor(row.card).active) {
            // The card is passed as a parameter because a coroutine keeps its parameters in its
            // own frame. A capture would live in the temporary lambda, which is gone once this
            // statement ends.
            shell::runDetached([](jobs::JobCard card) -> QCoro::Task<void> {
                co_await OpenErrorOutputButton::press(std::move(card));
            }(row.card));
        }
    } else if (m_selection.isSelected(row.id)) {
        m_selection.deselect(row.id);
    } else {
        m_selection.select(row.id);
    }
    return true;
}

// Shows a tooltip only over the buttons, found with the same geometry as the clicks. Elsewhere the
// event goes on to the base class.
bool DownloadingListDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    const auto *rows = qobject_cast<const DownloadingListModel *>(index.model());
    if (rows && event->type() == QEvent::ToolTip) {
        const DownloadRow &row = rows->row(index.row());
        QString tip;
        if (row.kind == DownloadRow::Kind::Store) {
            if (StoreTileView::geometry(option.rect, option.font).button.contains(event->pos()))
                tip = jobs::storeButtonTooltip(jobs::storeButtonAction(row.countText));
        } else {
            const JobCardGeometry g = DownloadOfflineTile::geometry(option.rect, row, option.font);
            if (g.remove.contains(event->pos()))
                tip = QString::fromLatin1(DeleteImport::tooltip);
            else if (g.errorSummary.contains(event->pos()))
                tip = QString::fromLatin1(OpenErrorOutputButton::tooltip);
        }
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- the list ----

BuildDownloadingList::BuildDownloadingList(lists::SelectionController<std::string> &selection, QWidget *parent)
    : QListView(parent)
    , m_model(new DownloadingListModel(this))
    , m_delegate(new DownloadingListDelegate(selection, this))
    , m_selection(selection)
{
    setObjectName(QStringLiteral("BuildDownloadingList"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setUpCardList(*this);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // The callback holds a guarded pointer to the viewport, so a notification that comes after the
    // viewport is gone does nothing. The repaint is needed because the selection lives outside the
    // model, which sends no dataChanged for it.
    QPointer<QWidget> view(viewport());
    m_subscription = m_selection.subscribe([view](const auto &) {
        if (view)
            view->update();
    });
}

BuildDownloadingList::~BuildDownloadingList()
{
    // This reaches into the page's selection controller, so the list has to be destroyed before
    // the controller.
    m_selection.unsubscribe(m_subscription);
}

QRect BuildDownloadingList::rowRect(int row) const
{
    return visualRect(m_model->index(row));
}

QRect BuildDownloadingList::storeButtonRect(int row) const
{
    // In viewport coordinates, like the delegate's rectangles, and computed with the list's font.
    return StoreTileView::geometry(rowRect(row), font()).button;
}

void BuildDownloadingList::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+A is taken before QListView, which would run its own select-all on the view's selection
    // instead of the page's. The list only reports the two keys; the page's handleKey decides what
    // they do.
    if (event->key() == Qt::Key_Delete || (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier))) {
        Q_EMIT keyPressed(event->key(), event->modifiers());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

bool BuildDownloadingList::viewportEvent(QEvent *event)
{
    // A downward drag of the mouse from the top of the list is a pull.
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The start is remembered only when the list stands at its very top. Further down the same
        // movement is not a pull, and the release finds no start value.
        m_pressY = verticalScrollBar()->value() == verticalScrollBar()->minimum() ? std::optional<int>(int(mouse->position().y()))
                                                                                  : std::nullopt;
    } else if (event->type() == QEvent::MouseButtonRelease && m_pressY) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool pull = int(mouse->position().y()) - *m_pressY >= widgets::pullDistance;
        // Cleared on each release, so an old start cannot be paired with a later one.
        m_pressY.reset();
        if (pull) {
            Q_EMIT pulled();
            // Consuming the release keeps it from the delegate, which would otherwise take the end
            // of the pull as a click and toggle a card.
            return true;
        }
    }
    return QListView::viewportEvent(event);
}

// ---- the page ----

DownloadOfflineDataProgressPage::DownloadOfflineDataProgressPage(QWidget *parent)
    : QWidget(parent)
    , m_progressController(std::make_unique<meta::ProgressTrackerController>())
    , m_selection(std::make_unique<lists::SelectionController<std::string>>(true))
    , m_listener(new jobs::TileStoreListener([](std::exception_ptr error) { shell::reportUncaughtError(error); }, this))
{
    setObjectName(QStringLiteral("DownloadOfflineDataProgressPage"));
    // The model is built on the controller, which therefore has to exist first.
    m_progressModel = std::make_unique<meta::ProgressTrackerModel>(*m_progressController);
    jobs::DownloadOfflineTracker &tracker = jobs::downloadOfflineStatusModel();
    // The starting count against which onUpdated notices that the number of jobs has changed.
    m_jobCount = tracker.states().size();

    // The bar: 46 high, in the theme's app-bar colours, a back button outside workstation mode.
    const widgets::MiravoltTheme miravoltTheme = widgets::MiravoltTheme::of(parent);
    const widgets::ThemeData &theme = miravoltTheme.theme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("appBar"));
    m_appBar->setFixedHeight(jobs::downloadsAppBarHeight);
    m_appBar->setAutoFillBackground(true);
    QPalette bar = m_appBar->palette();
    bar.setColor(QPalette::Window, theme.appBar.background);
    bar.setColor(QPalette::WindowText, theme.appBar.title.color);
    m_appBar->setPalette(bar);
    auto *barRow = new QHBoxLayout(m_appBar);
    barRow->setContentsMargins(4, 0, 8, 0);
    if (!widgets::workstationMode().value()) {
        QPointer<DownloadOfflineDataProgressPage> self(this);
        auto *back = new widgets::IconButton(widgets::materialIcon(QStringLiteral("arrow_back")), theme.appBar.iconColor,
                                             QStringLiteral("Back"),
                                             [self] {
                                                 if (self)
                                                     widgets::handleCloseNavigation(self);
                                             },
                                             24, m_appBar);
        back->setObjectName(QStringLiteral("backButton"));
        barRow->addWidget(back);
    } else {
        barRow->addSpacing(12);
    }
    auto *title = new QLabel(QString::fromLatin1(jobs::downloadsTitle), m_appBar);
    title->setObjectName(QStringLiteral("appBarTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(theme.appBar.title.pixelSize);
    titleFont.setWeight(QFont::Weight(theme.appBar.title.weight));
    title->setFont(titleFont);
    barRow->addWidget(title, 1);
    layout->addWidget(m_appBar);

    // The body: the progress tracker strip around "Loading ...", the empty area or the list.
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("downloadsBody"));
    m_stack = new QStackedLayout(m_body);
    m_loading = widgets::statusMessage(QStringLiteral("Loading ..."), {}, m_body);
    m_loading->setObjectName(QStringLiteral("loadingMessage"));
    // The loading message is no list and has no pull of its own; the page watches its mouse events
    // in eventFilter.
    m_loading->installEventFilter(this);
    m_empty = new QWidget(m_body);
    m_empty->setObjectName(QStringLiteral("emptyDownloads"));
    m_list = new BuildDownloadingList(*m_selection, m_body);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    // The tracker gets a builder, not a widget: the finished body is moved under the parent it is
    // given. Should the body be gone by then, an empty widget takes its place.
    auto *tracked = new widgets::ProgressTracker(
        m_progressModel.get(),
        [body = QPointer<QWidget>(m_body)](QWidget *parent) -> QWidget * {
            if (!body)
                return new QWidget(parent);
            body->setParent(parent);
            return body;
        },
        {}, this);
    layout->addWidget(tracked, 1);

    // The look is worked out at each call from the page's current fields, so a new progress event
    // or provider needs no second assignment. Without a provider there is neither a store nor a
    // map view name to match.
    m_list->delegate().progressLook = [this](const std::string &store) {
        return jobs::storeProgressLook(m_progress, store, m_provider ? m_provider->tileStore : std::nullopt,
                                       m_provider ? m_provider->mapViewName : QString());
    };
    connect(m_list, &BuildDownloadingList::pulled, this, [this] { onRefresh(); });
    connect(m_list, &BuildDownloadingList::keyPressed, this, &DownloadOfflineDataProgressPage::handleKey);

    // The button and the spinner below are children of the page but in no layout, so they can
    // float over the list; placeFloating gives them their positions.
    m_remove = new QPushButton(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("delete")), 20, Qt::white)),
                               QString::fromLatin1(jobs::downloadsRemoveText), this);
    m_remove->setObjectName(QStringLiteral("removeSelectedButton"));
    m_remove->setStyleSheet(QStringLiteral("QPushButton { background: #FF5252; color: white; border-radius: 18px;"
                                           " padding: 12px 20px; font-weight: 500; }"));
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->hide();
    connect(m_remove, &QPushButton::clicked, this, &DownloadOfflineDataProgressPage::onDelete);

    m_spinner = new widgets::ProgressCircle(28, 2.5, theme.colorScheme.primary, this);
    m_spinner->setObjectName(QStringLiteral("refreshSpinner"));
    m_spinner->hide();

    // The watch of the tracker, the first refresh, the selection, the periodic refresh and the
    // tile stores, in this order.
    jobs::downloadOfflineStatusStoreToken.listen(this, [this] { onUpdated(); });
    // A QCoro task starts running at the call and may finish before it returns, going straight on
    // to rebuildRows. The list, the button and the spinner must therefore exist by this point.
    loadJobStateData();
    QPointer<DownloadOfflineDataProgressPage> self(this);
    m_selectionSubscription = m_selection->subscribe([self](const auto &) {
        if (self)
            self->rebuild();
    });
    connect(&tracker, &jobs::DownloadOfflineTracker::statesPublished, this, [this] { rebuildRows(); });
    // A refused removal is told over the page; the card stays.
    connect(&tracker, &jobs::DownloadOfflineTracker::deletionFailed, this, [](const QString &jobId, const QString &error) {
        meta::UnknownErrorNotification told = meta::UnknownErrorNotification::of(std::make_shared<const meta::Err>(
            meta::ErrStatusCode::unhandled, jobs::deletionFailedText(jobId.toStdString(), error.toStdString())));
        told.alwaysShow = true;
        meta::sendNotification(told);
    });
    connect(&jobs::downloadFetches(), &jobs::DownloadFetches::incompleteChanged, this, [this] { rebuildRows(); });
    tracker.startPeriodicRefresh();
    m_listener->startListening([this] {
        // The names are copied into the page, so later rebuilds from other signals list the stores
        // without asking the listener again.
        m_stores = m_listener->stores();
        rebuildRows();
    });
    // Sets the first state by hand, whether or not one of the calls above has already led to a
    // rebuild.
    rebuild();
}

// Unsubscribes and stops the helpers before the widgets go. The list has to be deleted in this
// body: its own destructor still uses m_selection, a member that is destroyed before QWidget gets
// round to deleting the remaining children.
DownloadOfflineDataProgressPage::~DownloadOfflineDataProgressPage()
{
    m_progressController->dispose();
    m_progressModel->dispose();
    m_selection->unsubscribe(m_selectionSubscription);
    jobs::downloadOfflineStatusModel().dispose();
    m_listener->dispose();
    // The list's delegate reads this page's progress; it goes first.
    delete m_list;
    m_list = nullptr;
}

QCoro::Task<void> DownloadOfflineDataProgressPage::loadJobStateData()
{
    // The page can be closed while the refresh is under way; the guarded pointer tells so after
    // the await, when `this` may no longer be touched.
    QPointer<DownloadOfflineDataProgressPage> self(this);
    QCoro::Task<bool> refreshing = jobs::downloadOfflineStatusModel().refreshJobStates();
    co_await std::move(refreshing);
    if (!self)
        co_return;
    // The refresh's answer is not looked at: once it returns, with whatever result, the page
    // leaves "Loading ..." and shows what the tracker holds.
    m_loaded = true;
    rebuildRows();
}

QCoro::Task<void> DownloadOfflineDataProgressPage::onRefresh()
{
    // A second pull during a running refresh is dropped, so there is one wait and one spinner at a
    // time.
    if (m_refreshing)
        co_return;
    QPointer<DownloadOfflineDataProgressPage> self(this);
    m_refreshing = true;
    // Placed before it is shown, and raised after that so the list does not cover it.
    placeFloating();
    m_spinner->show();
    m_spinner->raise();
    QCoro::Task<void> waiting = jobs::downloadOfflineStatusModel().waitForRefreshedDownloadOfflineJobStates();
    co_await std::move(waiting);
    if (!self)
        co_return;
    m_refreshing = false;
    m_spinner->hide();
}

void DownloadOfflineDataProgressPage::onUpdated()
{
    const std::size_t count = jobs::downloadOfflineStatusModel().states().size();
    // A different number of jobs, say 3 after 2, sets the submit step to success in the progress
    // strip. The count is then kept, so later updates with the same 3 jobs leave the strip alone.
    if (count != m_jobCount) {
        m_progressController->setStatus(jobs::submitDownloadOfflineDataKey, meta::ProgressStatus::success, std::nullopt, false);
        m_jobCount = count;
    }
    rebuildRows();
}

// Stores are left out, as only jobs can be selected; this is the set that Ctrl+A works on.
std::vector<std::string> DownloadOfflineDataProgressPage::listedJobIds() const
{
    std::vector<std::string> ids;
    for (const jobs::DownloadOfflineJobStatePtr &state : jobs::downloadOfflineStatusModel().states())
        ids.push_back(state->jobId());
    return ids;
}

// Builds all rows anew, stores first and then the tracker's jobs in their own order. It is cheap
// to call from any signal, since setRows matches the new rows to the old by key.
void DownloadOfflineDataProgressPage::rebuildRows()
{
    std::vector<DownloadRow> rows;
    for (const std::string &store : m_stores)
        rows.push_back({.kind = DownloadRow::Kind::Store, .id = store});
    const std::map<std::string, std::string> &incomplete = jobs::downloadFetches().incomplete();
    for (const jobs::DownloadOfflineJobStatePtr &state : jobs::downloadOfflineStatusModel().states()) {
        DownloadRow row{.kind = DownloadRow::Kind::Job, .id = state->jobId(), .card = jobs::jobCardOf(*state)};
        // Only jobs with an unfinished fetch have an entry; for the others the reason stays unset
        // and fetchLine answers an empty text.
        if (const auto found = incomplete.find(row.id); found != incomplete.end())
            row.incompleteReason = found->second;
        rows.push_back(std::move(row));
    }
    // The rows go in before the counts are read: setCountText ignores a store that has no row, and
    // a read may finish at once.
    m_list->rows().setRows(std::move(rows));
    // Each store's count is read anew at every build of the list, from the store's kept count.
    for (const std::string &store : m_stores)
        readCount(store);
    rebuild();
}

// Takes the name by value, because the coroutine may still be waiting when the caller's loop has
// moved on or m_stores has been replaced.
QCoro::Task<void> DownloadOfflineDataProgressPage::readCount(std::string store)
{
    QPointer<BuildDownloadingList> list(m_list);
    std::optional<std::int64_t> count;
    store::TileCacheStores *stores = store::tileCacheStores();
    // Without tile stores the row keeps whatever count text it has.
    if (!stores)
        co_return;
    try {
        QCoro::Task<std::int64_t> reading = stores->tileCount(store);
        count = co_await std::move(reading);
    } catch (const std::exception &) {
        // A failed read is not passed on; it reaches tileCountText as an absent count, so the row
        // gets the text for that case.
        count.reset();
    }
    // The list may have been deleted during the read.
    if (list)
        list->rows().setCountText(store, jobs::tileCountText(count));
}

// Brings everything outside the rows up to date: which of the three bodies is shown, the remove
// button and the list's painting. It changes no rows and can be called after any change of state.
void DownloadOfflineDataProgressPage::rebuild()
{
    if (!m_stack)
        return;
    QWidget *shown = !m_loaded ? m_loading
                     : jobs::downloadsPageEmpty(jobs::downloadOfflineStatusModel().states().size(), m_stores.size()) ? m_empty
                                                                                                                       : m_list;
    // The focus moves to the list only when the list newly appears, so that the keys work at once.
    // Doing it on each rebuild would take the focus away from other widgets whenever a signal
    // arrives.
    if (m_stack->currentWidget() != shown) {
        m_stack->setCurrentWidget(shown);
        if (shown == m_list)
            m_list->setFocus();
    }
    m_remove->setVisible(jobs::showsRemoveButton(m_selection->selection().size()));
    placeFloating();
    // Selection and progress are not part of the model, so the repaint is asked for here.
    m_list->viewport()->update();
}

QWidget *DownloadOfflineDataProgressPage::shownBody() const
{
    return m_stack ? m_stack->currentWidget() : nullptr;
}

void DownloadOfflineDataProgressPage::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    const jobs::DownloadsKeyAction action =
        jobs::downloadsKeyAction(modifiers & Qt::ControlModifier, key == Qt::Key_A, key == Qt::Key_Delete);
    if (action.toggleSelectAll) {
        // The toggle works on the jobs listed now. An empty result means that nothing is to stay
        // selected and goes through clear().
        const std::vector<std::string> next = jobs::toggledSelectAll(m_selection->selection(), listedJobIds());
        if (next.empty())
            m_selection->clear();
        else
            m_selection->setSelection(next);
    }
    if (action.removeSelected)
        onDelete();
}

void DownloadOfflineDataProgressPage::onDelete()
{
    // No question is asked; a failed deletion leaves its card.
    const std::vector<std::string> selected = m_selection->selection();
    // The loop runs over a copy of the ids, and each deletion runs detached. The selection is
    // cleared without waiting for their outcome.
    for (const std::string &jobId : selected)
        shell::runDetached(jobs::downloadOfflineStatusModel().deleteDownloadOffline(jobId));
    m_selection->clear();
    rebuild();
}

// Ties the page to the current provider and its current download stream. It runs at each show and
// at each change of the provider, so it has to bear repeated calls: the same provider or the same
// stream is not connected twice.
void DownloadOfflineDataProgressPage::followProvider()
{
    shell::DownloadProvider *provider = meta::find<shell::DownloadProvider>(this);
    if (provider != m_provider) {
        // The old provider is disconnected first, or its changes would go on calling this page.
        if (m_provider)
            m_provider->disconnect(this);
        m_provider = provider;
        if (m_provider)
            connect(m_provider, &shell::DownloadProvider::changed, this, &DownloadOfflineDataProgressPage::followProvider);
    }
    const shell::DownloadProvider::Stream stream = m_provider ? m_provider->downloadProgress() : nullptr;
    // An absent stream does not clear anything: the page stays with the last stream and its last
    // event, which is why the bar remains after the provider has let go of it.
    if (stream == m_stream || !stream)
        return;
    if (m_stream)
        m_stream->disconnect(this);
    m_stream = stream;
    // Catches up with what the stream reported before this page connected to it.
    m_progress = stream->latest();
    const auto ended = [this] {
        // After the frame the provider forgets the stream, so a page opened later shows no bar;
        // this page keeps showing the last event.
        QPointer<shell::DownloadProvider> provider(m_provider);
        // A weak pointer serves for comparison only and does not keep the stream alive. If a new
        // download has put another stream into the provider before the frame is over, the two
        // differ and the new one is left in place.
        std::weak_ptr<store::TileDownloadProgressStream> ending(m_stream);
        meta::afterFrame(this, [provider, ending] {
            if (provider && provider->downloadProgress() == ending.lock())
                provider->setDownloadProgress(nullptr, false);
        });
    };
    // Progress can make a store's bar appear or vanish, which changes the height of its row, so
    // the list is laid out again and not just repainted.
    connect(stream.get(), &store::TileDownloadProgressStream::progressed, this, [this](const store::TileDownloadProgress &progress) {
        m_progress = progress;
        m_list->doItemsLayout();
        m_list->viewport()->update();
    });
    connect(stream.get(), &store::TileDownloadProgressStream::done, this, ended);
    // A stream that ended before the connection was made will not signal again, so its end is
    // handled here.
    if (stream->isDone())
        ended();
    m_list->doItemsLayout();
}

void DownloadOfflineDataProgressPage::placeFloating()
{
    // Keeps the button 16 pixels from the right and bottom edges and the spinner centred under the
    // app bar. With a page of 800 by 600 and a hint of 200 by 44 the button sits at 584, 540 and
    // the spinner starts at 386.
    const QSize hint = m_remove->sizeHint();
    m_remove->setGeometry(width() - hint.width() - 16, height() - hint.height() - 16, hint.width(), hint.height());
    m_remove->raise();
    m_spinner->setGeometry((width() - 28) / 2, jobs::downloadsAppBarHeight + 16, 28, 28);
}

bool DownloadOfflineDataProgressPage::eventFilter(QObject *watched, QEvent *event)
{
    // "Loading ..." sits in the pull-to-refresh area too.
    if (watched == m_loading && event->type() == QEvent::MouseButtonPress)
        m_loadingPressY = int(static_cast<QMouseEvent *>(event)->position().y());
    if (watched == m_loading && event->type() == QEvent::MouseButtonRelease &&
        int(static_cast<QMouseEvent *>(event)->position().y()) - m_loadingPressY >= widgets::pullDistance)
        onRefresh();
    // The events are watched, not consumed; the message still receives them.
    return QWidget::eventFilter(watched, event);
}

void DownloadOfflineDataProgressPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout moves the floating widgets, so each change of size has to.
    placeFloating();
}

void DownloadOfflineDataProgressPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The provider is looked up from this widget when it is shown, not in the constructor, so the
    // search starts from the place the page has by then.
    followProvider();
}

} // namespace jobs_pages

#include "moc_download_offline_data_progress_page.cpp"
