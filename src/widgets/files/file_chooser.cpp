/*
 * Opens the platform's file dialog as a coroutine and keeps one process-wide slot that can
 * override the chooser callers get. fileChooser() reads the slot on each call and falls back to a
 * static desktop chooser while it is null. ScopedFileChooser writes the slot and later puts the
 * earlier value back, so nested scopes must end in reverse order of their creation.
 */
#include "widgets/files/file_chooser.h"

#include "meta/runtime/async.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

namespace widgets {

namespace {

FileChooser *&installedChooser()
{
    static FileChooser *chooser = nullptr;
    return chooser;
}

// "Files (*.pem)"; every file without extensions.
QString nameFilter(const QStringList &extensions)
{
    if (extensions.isEmpty())
        return QStringLiteral("All files (*)");
    QStringList patterns;
    // The extensions "pem" and "crt" give "Files (*.pem *.crt)".
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    return QStringLiteral("Files (%1)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

QCoro::Task<std::optional<QString>> DesktopFileChooser::chooseFile(QWidget *context, QStringList extensions)
{
    QWidget *parent = context ? context->window() : QApplication::activeWindow();
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(nameFilter(extensions));
    meta::Completion<std::optional<QString>> chosen;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &path) mutable {
        chosen.complete(path.isEmpty() ? std::nullopt : std::optional(path));
    });
    // A cancelled dialog emits no fileSelected, so its destruction, which WA_DeleteOnClose brings
    // about, ends the wait with none. After a pick this runs too, as a second completion.
    QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable { chosen.complete(std::nullopt); });
    dialog->open();
    std::optional<QString> path = co_await chosen;
    co_return path;
}

FileChooser &fileChooser()
{
    static DesktopFileChooser desktop;
    return installedChooser() ? *installedChooser() : desktop;
}

ScopedFileChooser::ScopedFileChooser(FileChooser &chooser)
    : m_previous(installedChooser())
{
    installedChooser() = &chooser;
}

ScopedFileChooser::~ScopedFileChooser()
{
    installedChooser() = m_previous;
}

} // namespace widgets
