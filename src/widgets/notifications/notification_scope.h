#pragma once

// The widget through which notifications reach the user: around a page's content it presents
// the notification store's errors (the common error dialog, one at a time, oldest first) and
// informations (snack bars at its bottom), bound to one record when it has a record
// controller, and offers "View Error" while it holds the key of a server job.

#include "widgets/notifications/notification_choice.h"

#include "meta/records/record_controller.h"
#include "meta/results/result.h"
#include "meta/runtime/clock.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace widgets {

// The job error list of a job as CSV text; the job monitor installs it.
using JobErrorsDownloader = std::function<QCoro::Task<meta::Result<QString>>(miravolt_api::JobKey key)>;
JobErrorsDownloader setJobErrorsDownloader(JobErrorsDownloader downloader);

// Calls `endedWell` when the job of `key` ends well, for as long as `context` lives; the job
// monitor installs it. A scope whose job ended well offers no "View Error" for later errors.
using JobEndWatcher = std::function<void(QObject *context, const miravolt_api::JobKey &key,
                                         std::function<void()> endedWell)>;
JobEndWatcher setJobEndWatcher(JobEndWatcher watcher);

// Opens the log file page; the route table installs it.
using LogFileOpener = std::function<void(QWidget *context)>;
LogFileOpener setLogFileOpener(LogFileOpener opener);

// Makes the scope's content (or takes the one it has) in `parent`.
using ScopeContent = std::function<QWidget *(QWidget *parent)>;
// Makes, in `parent`, the job banner of the scope's record or job around its content, which it
// has `content` make inside it; by default the content itself, made in `parent`. (Content made
// first and moved into its wrapper would be polished again under the style sheet with all in
// it.) The job monitor installs it.
using JobMonitorWrapper = std::function<QWidget *(QWidget *parent, const ScopeContent &content,
                                                  const std::optional<meta::RecordKey> &recordKey,
                                                  const std::optional<miravolt_api::JobKey> &jobKey)>;
JobMonitorWrapper setJobMonitorWrapper(JobMonitorWrapper wrapper);

// Whether the stash entry of a record key was made from the offline copy; by default the
// first entry of the sync manager's stash list with that key.
using OfflineStashTest = std::function<QCoro::Task<bool>(meta::RecordKey key)>;

struct NotificationScopeOptions {
    // Builds the content.
    std::function<QWidget *(QWidget *parent)> builder;
    bool showRecordErrors = false;
    // The open record whose notifications the scope presents (not owned).
    const meta::RecordController *recordController = nullptr;
    std::optional<miravolt_api::JobKey> jobKey;
    // Tests replace the stash lookup.
    OfflineStashTest offlineStashed;
};

class NotificationScope final : public QWidget {
    Q_OBJECT
public:
    explicit NotificationScope(NotificationScopeOptions options, QWidget *parent = nullptr);
    // Leaving the page removes the last error the scope took from the store.
    ~NotificationScope() override;

    // The nearest scope above `widget`; throws std::logic_error without one.
    static NotificationScope &of(const QWidget *widget);

    void setJobKeyValue(miravolt_api::JobKey key);
    const std::optional<miravolt_api::JobKey> &jobKey() const { return m_jobKey; }

    // A dialog or snack bar of this scope is up.
    bool busy() const { return m_busy; }
    // The snack bar shown now; null when none.
    QWidget *snackBar() const;
    QWidget *content() const { return m_content; }

    // Downloads the job's error list, writes it to the scope's file and opens it.
    QCoro::Task<void> viewError();
    // The file "View Error" writes (fixed at the first one); empty before.
    const QString &errorFilePath() const { return m_errorFile; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    NotificationScopeFilter filter() const;
    void storeChanged();
    void pump();
    QCoro::Task<void> presentError(meta::OpNotificationPtr notification);
    void presentInformation(const meta::OpNotificationPtr &notification);
    void endInformation();
    void finish(const meta::OpNotificationPtr &notification);
    void wrapContent();
    void liftSnackBarOverCover();
    void placeSnackBar();

    NotificationScopeOptions m_options;
    std::optional<miravolt_api::JobKey> m_jobKey;
    QWidget *m_content = nullptr;
    QWidget *m_wrapper = nullptr;
    // A child of the scope, or of its window while a dialog covers the scope's bottom.
    QPointer<QLabel> m_snack;
    meta::OpNotificationPtr m_showingInfo;
    meta::OpNotificationPtr m_lastError;
    // Taken and not yet gone from the store.
    std::vector<meta::OpNotificationPtr> m_handled;
    meta::Timer m_snackTimer;
    bool m_busy = false;
    QString m_errorFile;
    // The job of m_jobKey ended well: its error list has nothing to view.
    bool m_jobEndedWell = false;
    int m_jobGeneration = 0;
};

} // namespace widgets
