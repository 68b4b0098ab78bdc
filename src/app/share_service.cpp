/*
 * Connects the admin library's text sharing to a save dialog. The installed callback starts a
 * detached coroutine that asks for a file, encodes the text and replaces the file's content with
 * it. Cancelling ends it silently, while a dialog error or a failed write goes to presentError for
 * the sharing widget.
 */
#include "app/share_service.h"

#include "admin/log_file_model.h"
#include "commands/export_to_excel_command.h"
#include "meta/results/err.h"
#include "shell/start_up.h"
#include "widgets/widget_hooks.h"

#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

namespace app {
namespace {

QCoro::Task<void> saveSharedText(QPointer<QWidget> context, QString text)
{
    commands::SaveFileRequest request;
    request.title = std::string("Share");
    request.extensions.push_back(std::string("txt"));
    request.proposedName = std::string("Application Log.txt");
    request.startFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const meta::Result<std::optional<QString>> picked =
        co_await commands::showSaveFileDialog(context.data(), std::move(request));
    if (picked.error()) {
        widgets::presentError(context.data(), picked.error());
        co_return;
    }
    if (!picked.value() || !*picked.value())
        co_return;
    QFile file(**picked.value());
    // The check below counts bytes, not characters: "é" is one QChar but two bytes in UTF-8, so
    // text.size() would not fit.
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        widgets::presentError(context.data(),
                              std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled,
                                                          "Could not save " + file.fileName().toStdString() + ": " +
                                                              file.errorString().toStdString()));
}

} // namespace

void installShareService()
{
    // The page may be destroyed while the dialog is open: the QPointer then gives null, and the
    // coroutine keeps its own copy of the text.
    admin::setTextShareService([](QWidget *context, const QString &text) {
        shell::runDetached(saveSharedText(QPointer<QWidget>(context), text));
    });
}

} // namespace app
