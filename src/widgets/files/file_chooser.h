#pragma once

// The platform's file-open dialog, behind an interface so that tests answer it themselves.

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace widgets {

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The path of the file the user picked among the files of `extensions` (without their
    // dots; empty: any file); none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseFile(QWidget *context, QStringList extensions) = 0;
};

// Over QFileDialog, opened window-modal without an event loop of its own.
class DesktopFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<QString>> chooseFile(QWidget *context, QStringList extensions) override;
};

// The chooser in force: the desktop one unless a test installed another.
FileChooser &fileChooser();

// Installs a chooser for the lifetime of the object (tests).
class ScopedFileChooser {
public:
    explicit ScopedFileChooser(FileChooser &chooser);
    ~ScopedFileChooser();
    ScopedFileChooser(const ScopedFileChooser &) = delete;
    ScopedFileChooser &operator=(const ScopedFileChooser &) = delete;

private:
    FileChooser *m_previous;
};

} // namespace widgets
