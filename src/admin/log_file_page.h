#pragma once

// The "Application Log" page: the in-memory log newest first, following new entries.

#include <QWidget>

class QListView;
class QTimer;

namespace meta {
class LoggingClient;
}

namespace admin {

class LogFileModel;

class LogFilePage : public QWidget {
    Q_OBJECT

public:
    explicit LogFilePage(meta::LoggingClient *log = nullptr, QWidget *parent = nullptr);

    LogFileModel *model() const { return m_model; }
    QListView *list() const { return m_list; }

    // What a long press on a row does: the entry's full text on the text page.
    void viewEntry(int row);
    // What the "more" button of a server answer row does: the raw answer on the text page.
    void viewServerResponse(int row);
    // The delete button: asks, then empties the log.
    void clearWithConfirmation();
    // The share button: hands the log's text to the share service (nothing for an empty log).
    void shareLog();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LogFileModel *m_model;
    QListView *m_list;
    QTimer *m_longPress;
    int m_pressedRow = -1;
};

} // namespace admin
