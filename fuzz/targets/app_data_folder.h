#pragma once

// The application data folder of a target that reads files: a temporary folder made at first
// use and kept for the whole run.

#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace fuzzing {

inline const QString &temporaryAppDataFolder()
{
    // In memory where the machine has a memory file system: a database closed after every
    // case waits on the disk otherwise, which made a run of a store's file some twenty cases a
    // second.
    static QTemporaryDir dir = QDir(QStringLiteral("/dev/shm")).exists()
                                   ? QTemporaryDir(QStringLiteral("/dev/shm/miravolt-fuzz-XXXXXX"))
                                   : QTemporaryDir();
    static const QString path = [] {
        platform::setApplicationDataFolder(dir.path());
        return dir.path();
    }();
    return path;
}

// Writes the input as the database file `name` of the folder, without its journal, its
// write-ahead log and shared memory, and without the copies earlier cases set aside (the
// files `asidePattern` matches); false when it cannot be written.
inline bool writeDatabaseFile(const QString &name, const QString &asidePattern, const std::uint8_t *data,
                              std::size_t size)
{
    const QDir dir(temporaryAppDataFolder());
    for (const char *companion : {"-journal", "-wal", "-shm"})
        QFile::remove(dir.filePath(name + QString::fromLatin1(companion)));
    for (const QString &aside : dir.entryList({asidePattern}, QDir::Files))
        QFile::remove(dir.filePath(aside));
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) == qint64(size);
}

} // namespace fuzzing
