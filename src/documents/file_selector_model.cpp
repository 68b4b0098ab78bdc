/*
 * Carries a chosen file or link from its source to the stored selection and the command being
 * edited. Both request methods hand a running choice to accept, which awaits it and passes the
 * result to updateSelection. That changes a copy of the command, lets prepareNewSelection copy the
 * file, and then replaces command and selection together. The default dialog only records a
 * caption and closes; the source itself runs afterwards through runSelector.
 */
#include "documents/file_selector_model.h"

#include "documents/files/local_document_files.h"

#include "meta/log/logging_client.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "widgets/buttons/button_dialog_body.h"
#include "widgets/dialogs/dialog_panel.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/navigator.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QSaveFile>

namespace documents {

namespace {

void postInvalidArgument(const std::string &message)
{
    meta::sendNotification(meta::UnknownErrorNotification::of(
        std::make_shared<const meta::Err>(meta::ErrStatusCode::invalid_argument, message)));
}

// A choice without content is refused silently; a file of no supported type with a notice.
bool reportUnsupportedContentType(const SelectedFile &chosen)
{
    // Links pass before the file checks, which do not apply to them: updateSelection gives them an
    // empty content type.
    if (chosen.link())
        return false;
    if (!chosen.file())
        return true;
    if (chosen.contentType())
        return false;
    const std::optional<std::string> extension =
        meta::SupportedContentType::getFileExtension(chosen.fileName().toStdString());
    postInvalidArgument("File type '" + extension.value_or("null") + "' is not supported");
    return true;
}

// Reads the type from the command and not from the chosen file, so the command must carry the new
// type before this is asked. An empty type means none and is not looked up.
std::optional<meta::SupportedContentType> contentTypeOf(const miravolt_api::AddDocumentCommand &command)
{
    if (command.contenttype().empty())
        return std::nullopt;
    return meta::SupportedContentType::selectContentTypeForMimeType(command.contenttype());
}

// Needs a choice that reportUnsupportedContentType let through: what is not a link must have a
// file, since the path is dereferenced unchecked. An empty result means the reason was already
// posted, so the caller only has to stop.
std::optional<SelectedFile> prepareNewSelection(const miravolt_api::AddDocumentCommand &command,
                                                const SelectedFile &previous, const SelectedFile &chosen)
{
    if (chosen.link())
        return chosen;
    const QString source = QFileInfo(*chosen.file()).absoluteFilePath();
    // Paths are compared in absolute form, so choosing the current local copy again does not
    // delete the source before it is copied.
    if (const std::optional<QString> earlier = previous.file()) {
        // Only the earlier local copy goes; one already gone is no failure.
        if (QFileInfo(*earlier).absoluteFilePath() != source)
            QFile::remove(*earlier);
    }
    const meta::Result<QString> relative = relativeDocumentFilePathForNewDocument(command, chosen.fileName());
    if (relative.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(relative.error()));
        return std::nullopt;
    }
    const QString destination = QFileInfo(localDocumentBasePath(false, true, *relative.value())).absoluteFilePath();
    if (const std::optional<QString> failure = copyIntoDocumentDirectory(source, destination)) {
        postInvalidArgument("Could not copy the selected file: " + failure->toStdString());
        return std::nullopt;
    }
    meta::debugLog().debug("copied selected file " + source.toStdString() + " (" +
                           std::to_string(QFileInfo(source).size()) + " bytes) -> " + destination.toStdString() +
                           " ((" + std::to_string(QFileInfo(destination).size()) + " bytes))");
    return SelectedFile::ofCopy(destination, contentTypeOf(command), chosen.metadata());
}

ContentTypes contentTypesOf(const FileSelector &selector)
{
    if (selector.supportedContentTypes.empty())
        return std::nullopt;
    return selector.supportedContentTypes;
}

// A caption that matches no offered source ends as an empty selection, which updateSelection
// refuses without a notice. The selector found stays in this coroutine's frame, so it lives until
// its select has finished.
QCoro::Task<SelectedFile> runSelector(QWidget *context, QString caption)
{
    const std::optional<FileSelector> selector = FileSelector::find(caption);
    if (!selector)
        co_return SelectedFile();
    QCoro::Task<SelectedFile> selecting = selector->select(context, contentTypesOf(*selector));
    co_return co_await std::move(selecting);
}

// The dialog's rows, one per offered source; a choice is kept in `chosen` and closes the
// dialog. Built outside the coroutine: GCC mishandles brace-initialised lists inside
// coroutine bodies.
QWidget *selectorDialogPanel(const std::shared_ptr<std::optional<QString>> &chosen,
                             const QPointer<widgets::Navigator> &shownOn)
{
    std::vector<widgets::ButtonDialogAction> rows;
    for (const FileSelector &selector : FileSelector::selectors()) {
        auto *icon = new QLabel;
        icon->setPixmap(widgets::glyphPixmap(widgets::Glyph{widgets::IconFont::Material, selector.icon}, 24,
                                             QColor(0x42, 0x42, 0x42)));
        rows.push_back({icon, selector.caption});
    }
    auto *body = new widgets::ButtonDialogBody(std::move(rows), [chosen, shownOn](const QString &caption) {
        // Only the first click counts: a second one before the panel is gone would pop the
        // navigator again.
        if (*chosen)
            return;
        *chosen = caption;
        // The caption is stored before the pop, because closing the panel lets
        // defaultFileSelectorDialog resume and read it.
        if (shownOn)
            shownOn->pop();
    });
    body->setStyleSheet(QStringLiteral("QLabel { color: #212121; }"));
    // The dialog's own "Ok" dismisses it without a choice.
    return new widgets::DialogPanel(body, widgets::DialogActions());
}

// Runs the source only once the panel has closed. Without a navigator, or when no caption was
// recorded, the result is an empty selection.
QCoro::Task<SelectedFile> defaultFileSelectorDialog(QWidget *context)
{
    widgets::Navigator *navigator = widgets::Navigator::of(context);
    if (!navigator)
        co_return SelectedFile();
    // The context can be destroyed while the panel is open; runSelector then gets a null pointer
    // instead of a dangling one.
    const QPointer<QWidget> guard(context);
    const QPointer<widgets::Navigator> shownOn(navigator);
    auto chosen = std::make_shared<std::optional<QString>>();
    QWidget *panel = selectorDialogPanel(chosen, shownOn);
    panel->setObjectName(QStringLiteral("FileSelectorDialog"));
    meta::Completion<> closed = navigator->push(panel, {.dialog = true, .barrierDismissible = true});
    co_await closed;
    if (!*chosen)
        co_return SelectedFile();
    try {
        QCoro::Task<SelectedFile> selecting = runSelector(guard.data(), **chosen);
        co_return co_await std::move(selecting);
    } catch (const PlatformError &) {
        co_return SelectedFile();
    } catch (const std::exception &e) {
        // The request completes; the user still learns what went wrong.
        postInvalidArgument(e.what());
        co_return SelectedFile();
    }
}

FileSelectorDialog &installedDialog()
{
    static FileSelectorDialog dialog;
    return dialog;
}

} // namespace

// Common end of both request methods. QCoro tasks start at once, so the choosing has already run
// to its first wait when the first notify goes out. Each return and rethrow below has its own
// notify, and a new early return needs one as well.
QCoro::Task<void> FileSelectorModel::accept(QCoro::Task<SelectedFile> choosing, AddDocumentCommandPtr command)
{
    notify();
    SelectedFile chosen;
    try {
        chosen = co_await std::move(choosing);
    } catch (const PlatformError &e) {
        meta::debugLog().debug(std::string("PlatformException occurred during file selection: ") + e.what());
        notify();
        co_return;
    } catch (...) {
        notify();
        throw;
    }
    // The result is ignored: a notice is posted inside, and a refusal leaves the selection as it
    // was.
    updateSelection(*command, chosen);
    notify();
}

QCoro::Task<void> FileSelectorModel::selectFile(QWidget *context, AddDocumentCommandPtr command, QString caption)
{
    QCoro::Task<void> accepting = accept(runSelector(context, std::move(caption)), std::move(command));
    co_await std::move(accepting);
}

QCoro::Task<void> FileSelectorModel::selectFileUsingDialog(QWidget *context, AddDocumentCommandPtr command)
{
    QCoro::Task<void> accepting = accept(showFileSelectorDialog(context), std::move(command));
    co_await std::move(accepting);
}

bool FileSelectorModel::updateSelection(miravolt_api::AddDocumentCommand &command, const SelectedFile &chosen)
{
    if (reportUnsupportedContentType(chosen))
        return false;
    // The command changes only once the choice is prepared, so a failed copy leaves it as it was.
    miravolt_api::AddDocumentCommand next = command;
    // The new type has to be in the copy before prepareNewSelection, which reads it back through
    // contentTypeOf.
    if (const std::optional<meta::SupportedContentType> type = chosen.contentType())
        next.set_contenttype(type->mimeType);
    if (chosen.link())
        next.set_contenttype(std::string());
    if (const auto description = chosen.metadata().find(QString::fromLatin1(kDocumentDescriptionKey)); description != chosen.metadata().end())
        next.set_documentdescription(description->second.toStdString());
    std::optional<SelectedFile> prepared = prepareNewSelection(next, m_selection, chosen);
    if (!prepared)
        return false;
    // Nothing can refuse between these two steps, so the command and the selection go on
    // describing the same content.
    command = std::move(next);
    m_selection = std::move(*prepared);
    return true;
}

void FileSelectorModel::loadExistingSelection(const miravolt_api::AddDocumentCommand &command)
{
    // A create time is needed, and either a type or the link flag: a type without a create time
    // gives an empty selection.
    if (!command.has_createtime() || (command.contenttype().empty() && !command.linkexistingdocument())) {
        m_selection = {};
    } else if (command.linkexistingdocument()) {
        // Every stored link reopens as a link, a web address with dots in its host too.
        m_selection = SelectedFile::ofLink(QString::fromStdString(command.address()));
    } else {
        const meta::Result<QString> relative = relativeDocumentFilePathForNewDocument(command);
        m_selection = relative.isSuccess()
                          ? SelectedFile::ofStoredPath(localDocumentBasePath(false, true, *relative.value()),
                                                       contentTypeOf(command))
                          : SelectedFile();
    }
    notify();
}

FileSelectorModel &fileSelectorModel()
{
    // Made on first use and never deleted, so references to it stay valid while other statics are
    // destroyed at exit.
    static FileSelectorModel *model = new FileSelectorModel;
    return *model;
}

QCoro::Task<SelectedFile> showFileSelectorDialog(QWidget *context)
{
    // A copy is called, so installing another dialog while this one is open does not destroy the
    // function object still running.
    const FileSelectorDialog dialog = installedDialog() ? installedDialog() : FileSelectorDialog(defaultFileSelectorDialog);
    QCoro::Task<SelectedFile> showing = dialog(context);
    co_return co_await std::move(showing);
}

FileSelectorDialog setFileSelectorDialog(FileSelectorDialog dialog)
{
    std::swap(installedDialog(), dialog);
    return dialog;
}

std::optional<QString> copyIntoDocumentDirectory(const QString &source, const QString &destination)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return input.errorString();
    // The result is not checked, as a directory that could not be made shows up as a failure to
    // open the output.
    QDir().mkpath(QFileInfo(destination).absolutePath());
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly))
        return output.errorString();
    QByteArray block;
    // Reads up to 65536 bytes at a time: a 150000-byte file goes in blocks of 65536, 65536 and
    // 18928. An empty block means the end or a read error, which the check after the loop tells
    // apart.
    while (!(block = input.read(1 << 16)).isEmpty()) {
        if (output.write(block) != block.size()) {
            output.cancelWriting();
            return output.errorString();
        }
    }
    if (input.error() != QFileDevice::NoError) {
        output.cancelWriting();
        return input.errorString();
    }
    // Until the commit, an existing file at the destination keeps its content.
    if (!output.commit())
        return output.errorString();
    return std::nullopt;
}

} // namespace documents

#include "moc_file_selector_model.cpp"
