#pragma once

// The rows of the application log page: a snapshot of the log, newest first, that follows
// the log. Widget-free: the page shows it, the tests drive it.

#include "meta/log/log_entry.h"

#include <QAbstractListModel>
#include <QString>

#include <functional>
#include <vector>

namespace meta {
class LoggingClient;
}

namespace admin {

struct LogFileRow;

class LogFileModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { RowKindRole = Qt::UserRole + 1, SubtitleRole, GreyTitleRole, RawBodyRole, ConsoleTextRole };

    // Follows `log` (the run's log when none is given) until destroyed.
    explicit LogFileModel(meta::LoggingClient *log = nullptr, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const std::vector<meta::LogEntry> &entries() const { return m_entries; }
    LogFileRow row(int index) const;
    // The full text of an entry ("Logfile Entry").
    QString consoleText(int index) const;

    // Empties the log and takes a new snapshot (the log does not notify on clearing).
    void clearLog();
    // The console texts of the snapshot, newest first, joined by line breaks.
    QString shareText() const;

    // Takes a new snapshot now and updates the rows: new entries are inserted at the top,
    // entries the log dropped are removed at the bottom.
    void takeSnapshot();

private:
    void scheduleLogFileSnapshot();

    meta::LoggingClient *m_log;
    std::vector<meta::LogEntry> m_entries;
    bool m_snapshotPending = false;
};

// Hands a text to the platform's share service; the program installs one that saves the text
// to a file the user picks. The default prints the length of the text.
using TextShareService = std::function<void(QWidget *context, const QString &text)>;
TextShareService setTextShareService(TextShareService service);
void shareText(QWidget *context, const QString &text);

} // namespace admin
