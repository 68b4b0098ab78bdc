/*
 * Moves damaged local files out of the way and carries messages about files to a presenter.
 * Setting aside picks a free name, renames the file and then its companions, and the resulting
 * copies can be found again by their name pattern. A notice goes straight to the installed
 * presenter; without one it is printed and queued until a presenter is installed and receives the
 * queue. The presenter and the queue are shared by the whole process, with no lock around them.
 */
#include "store/file_notices.h"

#include "meta/log/console.h"
#include "meta/runtime/clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace store {

namespace {

constexpr std::size_t kMostWaiting = 16;

// A local static is built at first use, so a notice told during static initialization finds it
// ready.
FileNoticePresenter &installedPresenter()
{
    static FileNoticePresenter presenter;
    return presenter;
}

std::vector<FileNotice> &waitingNotices()
{
    static std::vector<FileNotice> notices;
    return notices;
}

// "<path>.<yyyyMMdd-HHmmss>.damaged", with "-2", "-3", … before ".damaged" when a file of that
// name is there already (also one of a companion).
QString asideName(const QString &path, const std::vector<QString> &companionSuffixes)
{
    const QString stem = path + QLatin1Char('.') + meta::clock().now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A name counts as free only if the companions' names are free too, since they all take the
    // same stem and QFile::rename() does not overwrite.
    const auto taken = [&](const QString &candidate) {
        if (QFile::exists(candidate))
            return true;
        for (const QString &suffix : companionSuffixes) {
            if (QFile::exists(candidate + suffix))
                return true;
        }
        return false;
    };
    QString candidate = stem + QStringLiteral(".damaged");
    for (int n = 2; taken(candidate); ++n)
        candidate = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".damaged");
    return candidate;
}

} // namespace

std::optional<QString> setFileAside(const QString &path, QString &error, const std::vector<QString> &companionSuffixes)
{
    const QString aside = asideName(path, companionSuffixes);
    QFile file(path);
    // The main file goes first: if this fails, no companion has moved and the set stays together.
    if (!file.rename(aside)) {
        error = file.errorString();
        return std::nullopt;
    }
    for (const QString &suffix : companionSuffixes) {
        QFile companion(path + suffix);
        // A companion that cannot be moved is only printed; the call still succeeds, because the
        // main file has its new name.
        if (companion.exists() && !companion.rename(aside + suffix))
            meta::consolePrint("could not set aside " + companion.fileName().toStdString() + ": " +
                               companion.errorString().toStdString());
    }
    meta::consolePrint("SET ASIDE " + path.toStdString() + " -> " + aside.toStdString());
    return aside;
}

std::vector<QString> asideCopiesOf(const QString &path)
{
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    std::vector<QString> copies;
    // The last star also matches companions, such as a name ending in ".damaged-journal".
    for (const QString &name : folder.entryList({file.fileName() + QStringLiteral(".*.damaged*")}, QDir::Files))
        copies.push_back(folder.filePath(name));
    return copies;
}

void tellFileSetAside(const std::string &message)
{
    tellFileNotice(FileNotice{"A damaged file was set aside", message});
}

void tellFileNotice(FileNotice notice)
{
    FileNoticePresenter &presenter = installedPresenter();
    if (presenter) {
        presenter(notice);
        return;
    }
    meta::consolePrint(notice.title + ": " + notice.message);
    // A run without a root (a tool, a fuzz target) keeps only the first few.
    if (waitingNotices().size() < kMostWaiting)
        waitingNotices().push_back(std::move(notice));
}

FileNoticePresenter setFileNoticePresenter(FileNoticePresenter presenter)
{
    FileNoticePresenter previous = std::move(installedPresenter());
    installedPresenter() = std::move(presenter);
    if (installedPresenter()) {
        std::vector<FileNotice> waiting;
        // The queue is emptied before the presenter runs, so a call from it back into this file
        // cannot change the vector being walked.
        waiting.swap(waitingNotices());
        for (const FileNotice &notice : waiting)
            installedPresenter()(notice);
    }
    return previous;
}

} // namespace store
