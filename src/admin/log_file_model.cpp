/*
 * Keeps a copy of the log's entries as list rows and brings it up to date when the log changes. A
 * change signal schedules one snapshot, takeSnapshot() compares it with the rows shown, and only
 * the difference is announced to the views. Row contents are worked out from the stored entries on
 * each request. The service that receives shared text is one replaceable function held in a
 * static.
 */
#include "admin/log_file_model.h"

#include "admin/log_file_rules.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"

#include <QTimer>

namespace admin {
namespace {

TextShareService &logFileShareService()
{
    static TextShareService service = [](QWidget *, const QString &text) {
        meta::consolePrint("share: " + std::to_string(text.size()) + " characters");
    };
    return service;
}

} // namespace

// m_entries is filled through m_log, so m_log must stay declared before it in the class.
LogFileModel::LogFileModel(meta::LoggingClient *log, QObject *parent)
    : QAbstractListModel(parent), m_log(log ? log : &meta::loggingClient()), m_entries(m_log->view())
{
    connect(m_log, &meta::LoggingClient::changed, this, &LogFileModel::scheduleLogFileSnapshot);
}

int LogFileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant LogFileModel::data(const QModelIndex &index, int role) const
{
    // Also ends the call for a row past the end, because at() in row() and consoleText() would
    // throw.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Answered before row() is called, since the console text needs no row to be built.
    if (role == ConsoleTextRole)
        return consoleText(index.row());
    const LogFileRow shown = row(index.row());
    switch (role) {
    case Qt::DisplayRole: return shown.title;
    case RowKindRole: return static_cast<int>(shown.kind);
    case SubtitleRole: return shown.subtitle;
    case GreyTitleRole: return shown.greyTitle;
    case RawBodyRole: return shown.rawBody;
    default: return {};
    }
}

LogFileRow LogFileModel::row(int index) const
{
    return logFileRow(m_entries.at(static_cast<std::size_t>(index)));
}

QString LogFileModel::consoleText(int index) const
{
    return QString::fromStdString(m_entries.at(static_cast<std::size_t>(index)).toConsoleString());
}

void LogFileModel::clearLog()
{
    m_log->clear();
    takeSnapshot();
}

QString LogFileModel::shareText() const
{
    return logShareText(m_entries);
}

void LogFileModel::scheduleLogFileSnapshot()
{
    // A burst of entries takes one snapshot per turn of the event loop.
    if (m_snapshotPending)
        return;
    m_snapshotPending = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before the snapshot, so that a change arriving from here on schedules another
        // turn.
        m_snapshotPending = false;
        takeSnapshot();
    });
}

void LogFileModel::takeSnapshot()
{
    std::vector<meta::LogEntry> next = m_log->view();
    const LogSnapshotChange change = logSnapshotChange(m_entries, next);
    const int shownCount = rowCount();
    // Removal comes first because its row numbers count from the old rows. With 5 shown, 2 removed
    // and 3 inserted, rows 3 to 4 go, then rows 0 to 2 come.
    if (change.removedAtBottom > 0) {
        beginRemoveRows({}, shownCount - change.removedAtBottom, shownCount - 1);
        m_entries.erase(m_entries.end() - change.removedAtBottom, m_entries.end());
        endRemoveRows();
    }
    if (change.insertedAtTop > 0) {
        beginInsertRows({}, 0, change.insertedAtTop - 1);
        m_entries.insert(m_entries.begin(), next.begin(), next.begin() + change.insertedAtTop);
        endInsertRows();
    }
}

// Returns the service that was installed, so a caller can put it back later. An empty function
// turns sharing off, as shareText() checks for it.
TextShareService setTextShareService(TextShareService service)
{
    TextShareService previous = std::move(logFileShareService());
    logFileShareService() = std::move(service);
    return previous;
}

void shareText(QWidget *context, const QString &text)
{
    if (logFileShareService())
        logFileShareService()(context, text);
}

} // namespace admin

#include "moc_log_file_model.cpp"
