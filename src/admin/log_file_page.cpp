/*
 * Shows the log model in a list with a bar for clearing and sharing. A delegate paints each row
 * from the LogFileRow the model builds. An event filter on the list's viewport tells a long press,
 * which opens the entry's text, from a short click on the dots of a server answer, which opens the
 * raw answer. The timer and m_pressedRow carry the state between press and release.
 */
#include "admin/log_file_page.h"

#include "admin/log_file_model.h"
#include "admin/log_file_rules.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/theme/miravolt_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace admin {
namespace {

constexpr int logFileRowIconSize = 22;
// Width of the area with the dots. paint() and eventFilter() both use it, so the painted and the
// clickable area change together.
constexpr int logFileMoreWidth = 36;

QColor logFileIconColour(LogIconColour colour)
{
    switch (colour) {
    case LogIconColour::Grey: return QColor(0x9e, 0x9e, 0x9e);
    case LogIconColour::Orange: return QColor(0xff, 0x98, 0x00);
    // Red leaves the switch and takes the return below, which also gives the compiler a value for
    // every path.
    case LogIconColour::Red: break;
    }
    return QColor(0xf4, 0x43, 0x36);
}

// Paints a dense tile: the icon, the title, the subtitle lines and, for a server answer, the
// blue "more" dots at the end.
class LogFileRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // One title line plus the subtitle's lines, which are its line breaks plus one. A subtitle
        // with one break gives 1 + 1 + 1 = 3 lines; at a line height of 16 the row is 10 + 48 = 58
        // high. The 10 is the 5 pixel margin that paint() leaves above and below.
        const int lines = 1 + index.data(LogFileModel::SubtitleRole).toString().count(QLatin1Char('\n')) + 1;
        return {option.rect.width(), 10 + lines * option.fontMetrics.height()};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The cast needs the view to sit directly on a LogFileModel. A proxy model in between
        // would make it invalid.
        const auto *model = static_cast<const LogFileModel *>(index.model());
        const LogFileRow row = model->row(index.row());
        // Paired with restore() at the end, so that the pen set here does not leak into the next
        // row.
        painter->save();
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, QColor(0xe3, 0xf2, 0xfd));
        QRect area = option.rect.adjusted(8, 5, -8, -5);
        if (row.icon) {
            const QPixmap icon =
                widgets::glyphPixmap(row.icon->glyph, logFileRowIconSize, logFileIconColour(row.icon->colour));
            painter->drawPixmap(area.left(), area.top() + (area.height() - logFileRowIconSize) / 2, icon);
        }
        // The icon's space is left free even when the row has no icon, so the titles line up.
        area.setLeft(area.left() + logFileRowIconSize + 10);
        if (row.kind == LogFileRow::Kind::ServerAnswer) {
            const QRect more(area.right() - logFileMoreWidth, area.top(), logFileMoreWidth, area.height());
            const int dots = logFileRowIconSize;
            // Centres the dots in their area: (36 - 22) / 2 puts them 7 pixels from its left edge.
            painter->drawPixmap(more.left() + (more.width() - dots) / 2, more.top() + (more.height() - dots) / 2,
                                widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("more_vert")), dots,
                                                     QColor(0x19, 0x76, 0xd2)));
            // Ends the text area 4 pixels before the dots, so that long lines are cut off with an
            // ellipsis and do not run under them.
            area.setRight(more.left() - 4);
        }
        const int lineHeight = option.fontMetrics.height();
        painter->setPen(row.greyTitle ? QColor(0x75, 0x75, 0x75) : option.palette.color(QPalette::Text));
        // Draws the title's first line only, because sizeHint() reserves a single line for it.
        painter->drawText(QRect(area.left(), area.top(), area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(row.title.section(QLatin1Char('\n'), 0, 0), Qt::ElideRight,
                                                        area.width()));
        painter->setPen(QColor(0x75, 0x75, 0x75));
        int top = area.top() + lineHeight;
        // Draws one line per part of the subtitle, matching the count in sizeHint(). An empty
        // subtitle still splits into one empty part.
        for (const QString &line : row.subtitle.split(QLatin1Char('\n'))) {
            painter->drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                              option.fontMetrics.elidedText(line, Qt::ElideRight, area.width()));
            top += lineHeight;
        }
        painter->restore();
    }
};

} // namespace

// Model, list and timer are children of the page, so Qt deletes them with it.
LogFilePage::LogFilePage(meta::LoggingClient *log, QWidget *parent)
    : QWidget(parent), m_model(new LogFileModel(log, this)), m_list(new QListView(this)), m_longPress(new QTimer(this))
{
    setObjectName(QStringLiteral("LogFilePage"));
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("logFileAppBar"));
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, theme.newAppbarBackgroundColor());
    bar->setPalette(barPalette);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 6, 8, 6);
    auto *title = new QLabel(QStringLiteral("Application Log"), bar);
    title->setObjectName(QStringLiteral("logFileTitle"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(theme.newAppbarTextColor().name()));
    barLayout->addWidget(title, 1);
    // The client runs in the workstation layout: the bar's icons are black.
    const QColor iconColour = Qt::black;
    auto *clear = new widgets::TertiaryCommonButton(
        {.toolTip = QString(), .icon = widgets::materialIcon(QStringLiteral("delete")), .iconColor = iconColour},
        [this] { clearWithConfirmation(); }, bar);
    clear->setObjectName(QStringLiteral("logFileClear"));
    auto *share = new widgets::TertiaryCommonButton(
        {.toolTip = QString(), .icon = widgets::materialIcon(QStringLiteral("share")), .iconColor = iconColour},
        [this] { shareLog(); }, bar);
    share->setObjectName(QStringLiteral("logFileShare"));
    barLayout->addWidget(clear);
    barLayout->addWidget(share);

    m_list->setObjectName(QStringLiteral("logFileList"));
    m_list->setModel(m_model);
    // The view does not take ownership of its delegate, so the list is made its parent.
    m_list->setItemDelegate(new LogFileRowDelegate(m_list));
    // Text rows and server answer rows differ in height, so the view must ask for each row's size.
    m_list->setUniformItemSizes(false);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    // Mouse events of an item view arrive at its viewport, so a filter on the list itself would
    // miss the clicks.
    m_list->viewport()->installEventFilter(this);

    m_longPress->setSingleShot(true);
    m_longPress->setInterval(QApplication::styleHints()->mousePressAndHoldInterval());
    connect(m_longPress, &QTimer::timeout, this, [this] {
        if (m_pressedRow >= 0)
            viewEntry(m_pressedRow);
        // The press is used up, so the release that follows finds no row to match.
        m_pressedRow = -1;
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_list, 1);
}

// Watches press and release and then passes the event on to the base class, so the list still
// handles its own mouse events.
bool LogFilePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        // -1 stands for a press outside the rows. The timer is not started for it, so nothing
        // opens.
        m_pressedRow = index.isValid() ? index.row() : -1;
        if (m_pressedRow >= 0)
            m_longPress->start();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // Must be read before stop(). The timer is still active only when the button came up
        // before the long press time ran out, so one press cannot open both pages.
        const bool shortPress = m_longPress->isActive();
        m_longPress->stop();
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        // The release must hit the row that was pressed, and within the dots' area. With a right
        // edge of 599 the area starts at 599 - 8 - 36 = 555, where 8 is the side margin used in
        // paint().
        if (shortPress && index.isValid() && index.row() == m_pressedRow &&
            m_model->row(index.row()).kind == LogFileRow::Kind::ServerAnswer &&
            mouse->position().x() >= m_list->visualRect(index).right() - 8 - logFileMoreWidth)
            viewServerResponse(index.row());
        m_pressedRow = -1;
    }
    return QWidget::eventFilter(watched, event);
}

void LogFilePage::viewEntry(int row)
{
    // Rows can go away between the press and the timeout, as a snapshot may shrink the model
    // meanwhile.
    if (row < 0 || row >= m_model->rowCount())
        return;
    shell::runDetached(shell::Routes::showText(this, QStringLiteral("Logfile Entry"), m_model->consoleText(row)));
}

void LogFilePage::viewServerResponse(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    shell::runDetached(shell::Routes::showText(this, QStringLiteral("Server Response"), m_model->row(row).rawBody));
}

void LogFilePage::clearWithConfirmation()
{
    // The dialog runs detached and its action may come after the page is gone. The guarded pointer
    // is then null and the action does nothing.
    QPointer<LogFilePage> page(this);
    widgets::MessageDialogOptions options;
    options.actions = {{QStringLiteral("Cancel"), [] {}},
                       {QStringLiteral("Clear"), [page] {
                            if (page)
                                page->m_model->clearLog();
                        }}};
    shell::runDetached(widgets::displayOptions(this, QStringLiteral("Delete history?"), std::move(options)));
}

void LogFilePage::shareLog()
{
    // An empty log has nothing to share.
    if (m_model->rowCount() == 0)
        return;
    shareText(this, m_model->shareText());
}

} // namespace admin

#include "moc_log_file_page.cpp"
