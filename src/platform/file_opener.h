#pragma once

// Opening a local file with the system's default program for its type.

#include <QCoroTask>
#include <QString>

namespace platform {

class FileOpener {
public:
    virtual ~FileOpener() = default;
    // Opens the file at `path` as `mimeType`; answers "done", else the reason it was not
    // opened ("No APP found to open this file" when no program takes it).
    virtual QCoro::Task<QString> open(QString path, QString mimeType) = 0;
};

// Over QDesktopServices with the file's local address (the system picks the program by the
// file's name).
class DesktopFileOpener final : public FileOpener {
public:
    QCoro::Task<QString> open(QString path, QString mimeType) override;
};

// The opener in force: the desktop one unless a test installed another.
FileOpener &fileOpener();

// Installs an opener for the lifetime of the object (tests).
class ScopedFileOpener {
public:
    explicit ScopedFileOpener(FileOpener &opener);
    ~ScopedFileOpener();
    ScopedFileOpener(const ScopedFileOpener &) = delete;
    ScopedFileOpener &operator=(const ScopedFileOpener &) = delete;

private:
    FileOpener *m_previous;
};

} // namespace platform
