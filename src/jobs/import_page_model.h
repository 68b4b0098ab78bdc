#pragma once

// The rules of the Import page without a display: the import kinds its end drawer offers by
// the server's API version, the file type each kind asks for, what choosing a kind does (the
// progress item "submitImportKey" and the upload), the 1 s refresh, the selection toggle and
// the keys of its job list. The page (jobs_pages::ImportPage) only shows it.

#include "jobs/import_job_state.h"
#include "jobs/import_requests.h"

#include "meta/results/result.h"
#include "meta/runtime/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meta {
class ProgressTrackerController;
class ProgressTrackerModel;
} // namespace meta

namespace jobs {

class DocumentImportCommands;

// The largest document zip accepted: 2.5 GiB.
inline constexpr qint64 kMaxDocumentZipSize = 2684354560;
inline constexpr meta::Duration kImportPageTick{1000};

struct ImportEntry {
    QString text;
    QString kind;
    bool operator==(const ImportEntry &) const = default;
};

// The end drawer's import kinds in order, for a server whose version gate is `atLeast`
// ("Import Documents" from 4.2.8, "Retire Assets" from 4.2.5, the seven others always).
std::vector<ImportEntry> importEntries(const std::function<bool(std::string_view)> &atLeast);
// The same for the current API session.
std::vector<ImportEntry> importEntries();

// The file extension a kind asks for: ".gpkg", ".zip" or ".csv".
QString importFileExtension(const QString &kind);
// The upload of a CSV, retire-assets or GeoPackage kind; null for "ImportDocument".
std::shared_ptr<const AddImportParameters> importParametersFor(const QString &kind, const QString &path);

// "Select All": every job when nothing is selected, else nothing.
std::vector<std::string> toggledSelection(const std::vector<std::string> &selected,
                                          const std::vector<std::string> &all);

// What a key pressed on the job list does: Ctrl+A toggles the selection, Delete removes.
enum class ImportListKey { none, toggleSelection, deleteSelected };
ImportListKey importListKey(int key, Qt::KeyboardModifiers modifiers);

// The progress messages of a tap on a kind.
inline constexpr const char *kImportingTasks = "importing tasks";
inline constexpr const char *kNoFileSelected = "no file selected";
inline constexpr const char *kImportAdded = "import added, updating list";
inline constexpr const char *kZipTooLarge = "Please select a zip file less than 2.5 GB in size.";
inline constexpr const char *kNoImportsHint = "Select import types using the top right menu panel.";

class ImportPageModel final : public QObject {
    Q_OBJECT

public:
    // The chosen file's path among files of the extensions (without dots), none when cancelled.
    using FileChoice = std::function<QCoro::Task<std::optional<QString>>(QStringList extensions)>;
    using DocumentImportCall =
        std::function<QCoro::Task<meta::Result<std::string>>(std::shared_ptr<DocumentImportCommands>)>;
    using ImportCall = std::function<QCoro::Task<meta::Result<std::string>>(std::shared_ptr<const AddImportParameters>)>;

    explicit ImportPageModel(QObject *parent = nullptr);
    ~ImportPageModel() override;

    // Remembers the tracker's count, follows it, asks for a refresh and starts the 1 s timer.
    void start();
    // The page's end (also when it is destroyed): no more ticks, and the tracker no longer
    // followed. A refresh already asked for runs on in the tracker.
    void stop();

    // True from the first tick of the timer on.
    bool loaded() const { return m_loaded; }
    std::vector<ImportJobStatePtr> states() const;
    std::vector<std::string> jobIds() const;

    meta::ProgressTrackerController &progressController() { return *m_progressController; }
    meta::ProgressTrackerModel &progressModel() { return *m_progressModel; }

    // A tap on the kind: "importing tasks", the file chosen and sent, then "no file selected"
    // (failed) or "import added, updating list".
    QCoro::Task<void> tapImportKind(QString kind, FileChoice choose);
    // The upload of one kind; Err cancelled with an empty message for no file or a zip too large.
    QCoro::Task<meta::Result<std::string>> submitImport(QString kind, FileChoice choose);
    // Removes each job of the tracker, running ones too, without waiting for the server.
    void deleteJobs(const std::vector<std::string> &jobIds);
    // Pull-to-refresh: until the tracker's refresh has ended.
    QCoro::Task<void> refresh();

    // Tests replace the uploads.
    void setImportCall(ImportCall call) { m_importCall = std::move(call); }
    void setDocumentImportCall(DocumentImportCall call) { m_documentCall = std::move(call); }

Q_SIGNALS:
    // Rebuild: the list, the loaded flag or the count changed.
    void changed();

private:
    void tick();
    void onTrackerUpdated();

    std::unique_ptr<meta::ProgressTrackerController> m_progressController;
    std::unique_ptr<meta::ProgressTrackerModel> m_progressModel;
    std::size_t m_count = 0;
    bool m_loaded = false;
    bool m_started = false;
    meta::Timer m_timer;
    QMetaObject::Connection m_following;
    ImportCall m_importCall;
    DocumentImportCall m_documentCall;
};

} // namespace jobs
