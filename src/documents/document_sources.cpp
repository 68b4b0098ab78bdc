/*
 * Each way of picking a document's content ends in one value type, SelectedFile, so callers handle
 * a local file, a link and a cancelled choice alike. A FileSelector pairs a caption and icon with
 * an availability check and a coroutine; the list of offered sources is rebuilt from those checks
 * at each request. Local files go through the chooser and get their name as proposed description,
 * while the link dialog and the blob browser yield links. The records-management search runs
 * through a process-wide hook that must be installed before that source can return anything.
 * Cancelling comes back as an empty selection, not as an error.
 */
#include "documents/document_sources.h"

#include "api/session/version_gates.h"
#include "form/hierarchy_inputs.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/runtime/async.h"
#include "meta/settings/session_access.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/dialogs/dialog_panel.h"
#include "widgets/files/file_chooser.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace documents {

namespace {

TrimSearch &installedTrimSearch()
{
    // Created on first use, so a hook can be installed even during static initialisation. Callers
    // get a reference to the one shared instance, which is what lets setTrimSearch exchange it in
    // place.
    static TrimSearch search;
    return search;
}

QStringList toQStrings(const std::vector<std::string> &texts)
{
    QStringList list;
    for (const std::string &text : texts)
        list << QString::fromStdString(text);
    return list;
}

// Runs a chooser and prints what it chose.
QCoro::Task<SelectedFile> selectFile(QCoro::Task<SelectedFile> chooser)
{
    SelectedFile chosen = co_await std::move(chooser);
    const std::optional<QString> path = chosen.filepath();
    // A selection without a path, such as a cancelled one, is printed as "null".
    meta::consolePrint("Selected " + (path ? path->toStdString() : std::string("null")));
    co_return chosen;
}

bool trimDocumentsAvailable()
{
    // The features may be absent; the source then counts as unavailable.
    const std::optional<miravolt_api::AvailableFeatures> features = meta::sessionAccess().availableFeatures();
    return features && features->trimdocuments();
}

// The file with its name as the proposed description.
SelectedFile chosenFile(const QString &path)
{
    // A temporary selection is built just to reuse fileName's splitting at both kinds of
    // separator.
    const QString name = SelectedFile::ofFile(path).fileName();
    FileMetadata metadata;
    metadata.emplace(QString::fromLatin1(kDocumentDescriptionKey), name);
    return SelectedFile::ofFile(path, std::move(metadata));
}

} // namespace

SelectedFile SelectedFile::ofFile(QString path, FileMetadata metadata)
{
    SelectedFile file;
    file.m_file = std::move(path);
    file.m_metadata = std::move(metadata);
    return file;
}

SelectedFile SelectedFile::ofLink(QString link, FileMetadata metadata)
{
    SelectedFile file;
    file.m_link = std::move(link);
    file.m_metadata = std::move(metadata);
    return file;
}

SelectedFile SelectedFile::ofStoredPath(QString path, std::optional<meta::SupportedContentType> contentType)
{
    SelectedFile file;
    // Kept in m_path, not m_file: file() drops an empty stored path, whereas an empty m_file would
    // be returned as it is.
    file.m_path = std::move(path);
    file.m_contentType = std::move(contentType);
    return file;
}

SelectedFile SelectedFile::ofCopy(QString path, std::optional<meta::SupportedContentType> contentType,
                                  FileMetadata metadata)
{
    SelectedFile file;
    file.m_file = std::move(path);
    file.m_contentType = std::move(contentType);
    file.m_metadata = std::move(metadata);
    return file;
}

SelectedFile SelectedFile::ofMetadata(FileMetadata metadata)
{
    // With no path and no link set, hasSelection() stays false however much metadata is carried.
    SelectedFile file;
    file.m_metadata = std::move(metadata);
    return file;
}

std::optional<QString> SelectedFile::filepath() const
{
    // m_file wins as soon as it is set, even if it holds an empty string; m_path is then not
    // looked at.
    return m_file ? m_file : m_path;
}

std::optional<QString> SelectedFile::file() const
{
    if (m_file)
        return m_file;
    if (m_path && !m_path->isEmpty())
        return m_path;
    return std::nullopt;
}

QString SelectedFile::fileName() const
{
    const std::optional<QString> path = filepath();
    if (!path)
        return {};
    // The later of the two separators counts, so "C:\docs/plan.pdf" gives "plan.pdf". A separator
    // that does not occur yields -1; when both are missing the cut is -1 and mid(0) returns the
    // whole text. A path ending in a separator gives an empty name.
    const qsizetype cut = std::max(path->lastIndexOf(QLatin1Char('\\')), path->lastIndexOf(QLatin1Char('/')));
    return path->mid(cut + 1);
}

std::optional<meta::SupportedContentType> SelectedFile::contentType() const
{
    const std::optional<QString> path = filepath();
    // Testing m_link for presence, not for text, means that even an empty link suppresses the
    // type.
    if (!path || path->isEmpty() || m_link)
        return std::nullopt;
    // A type fixed at creation takes precedence over the extension, so a copy whose name has a
    // misleading or missing extension keeps the type found for it.
    if (m_contentType)
        return m_contentType;
    const std::optional<std::string> extension = meta::SupportedContentType::getFileExtension(fileName().toStdString());
    if (!extension)
        return std::nullopt;
    // Lower-casing makes "PDF" and "pdf" find the same types. Several types may list one
    // extension; the order of the returned list decides which one is used.
    const std::vector<meta::SupportedContentType> types =
        meta::SupportedContentType::selectContentTypeForFileExtension(QString::fromStdString(*extension).toLower().toStdString());
    if (types.empty())
        return std::nullopt;
    return types.front();
}

bool SelectedFile::hasSelection() const
{
    const std::optional<QString> path = filepath();
    return (path && !path->isEmpty()) || m_link.has_value();
}

QCoro::Task<SelectedFile> chooseAnyFile(QWidget *context, QStringList extensions)
{
    // The list was taken by value, so the caller's strings stay as they are. One leading dot is
    // removed: ".pdf" and "pdf" both reach the chooser as "pdf".
    for (QString &extension : extensions)
        if (extension.startsWith(QLatin1Char('.')))
            extension.remove(0, 1);
    QCoro::Task<std::optional<QString>> choosing = widgets::fileChooser().chooseFile(context, extensions);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path || path->isEmpty())
        co_return SelectedFile();
    co_return chosenFile(*path);
}

FileSelector FileSelector::camera()
{
    // No camera on the desktop: the source is never offered and yields nothing.
    return {QStringLiteral("Camera"), 0xe3b0,
            [](QWidget *, ContentTypes) -> QCoro::Task<SelectedFile> {
                // The inner lambda is a coroutine called on a temporary closure. It captures
                // nothing; a capture read after a suspension would refer to a closure that is
                // already destroyed.
                QCoro::Task<SelectedFile> taking = selectFile([]() -> QCoro::Task<SelectedFile> { co_return SelectedFile(); }());
                co_return co_await std::move(taking);
            },
            [] { return false; }, {}};
}

FileSelector FileSelector::chooseImage()
{
    return {QStringLiteral("Image"), 0xe3f4,
            [](QWidget *context, ContentTypes) -> QCoro::Task<SelectedFile> {
                // The caller's content types are not consulted here: the filter is the full list
                // of image extensions.
                const QStringList extensions = toQStrings(meta::SupportedContentType::allImageFileExtensions());
                QCoro::Task<SelectedFile> choosing = selectFile(chooseAnyFile(context, extensions));
                co_return co_await std::move(choosing);
            },
            [] { return true; }, {}};
}

FileSelector FileSelector::chooseFile()
{
    return {QStringLiteral("File"), 0xe226,
            [](QWidget *context, ContentTypes contentTypes) -> QCoro::Task<SelectedFile> {
                // Given content types narrow the filter to their extensions; without them all
                // non-image extensions are offered. An empty but present list counts as given.
                const QStringList extensions =
                    toQStrings(contentTypes ? meta::SupportedContentType::toFileExtensions(*contentTypes)
                                            : meta::SupportedContentType::allNonImageFileExtensions());
                QCoro::Task<SelectedFile> choosing = selectFile(chooseAnyFile(context, extensions));
                co_return co_await std::move(choosing);
            },
            [] { return true; }, {}};
}

FileSelector FileSelector::addLink()
{
    return {QStringLiteral("Link"), 0xe157,
            [](QWidget *context, ContentTypes) { return showHyperLinkTextBox(context); },
            [] { return api::equalOrNewerThanApiVersion("4.1.5"); }, {}};
}

FileSelector FileSelector::addTrimLink()
{
    return {QStringLiteral("Search TRIM document"), 0xe24d,
            [](QWidget *context, ContentTypes) -> QCoro::Task<SelectedFile> {
                // Works on a copy of the hook, so replacing it through setTrimSearch while this
                // search is suspended does not destroy the callable in use.
                const TrimSearch search = installedTrimSearch();
                if (!search)
                    co_return SelectedFile();
                QCoro::Task<SelectedFile> searching = search(context);
                co_return co_await std::move(searching);
            },
            trimDocumentsAvailable, {}};
}

FileSelector FileSelector::addBlobLink()
{
    return {QStringLiteral("Search Blob document"), 0xe157,
            [](QWidget *context, ContentTypes) -> QCoro::Task<SelectedFile> {
                QCoro::Task<std::optional<form::HierarchySelection>> browsing =
                    form::showHierarchyBrowser(blobFileBrowserRequest(context));
                const std::optional<form::HierarchySelection> chosen = co_await std::move(browsing);
                if (!chosen)
                    co_return SelectedFile();
                co_return blobFileSelection(chosen->header);
            },
            [] { return api::equalOrNewerThanApiVersion("4.3.1"); }, {}};
}

std::vector<FileSelector> FileSelector::selectors()
{
    std::vector<FileSelector> offered;
    // Elements of an initializer list are const, so the loop takes a copy of each selector, which
    // can then be moved into the result. The order written here is the order the user sees.
    for (FileSelector selector : {camera(), chooseImage(), chooseFile(), addLink(), addTrimLink(), addBlobLink()})
        if (selector.isAvailable())
            offered.push_back(std::move(selector));
    return offered;
}

std::optional<FileSelector> FileSelector::find(const QString &caption)
{
    // The temporary vector lives until the loop ends, so the match can be moved out of it.
    // Captions are compared exactly, including case.
    for (FileSelector &selector : selectors())
        if (selector.caption == caption)
            return std::move(selector);
    return std::nullopt;
}

TrimSearch setTrimSearch(TrimSearch search)
{
    // After the swap the parameter holds the former hook, which is returned so that a caller can
    // put it back later. Passing an empty function uninstalls the search.
    std::swap(installedTrimSearch(), search);
    return search;
}

form::HierarchyBrowserRequest blobFileBrowserRequest(QWidget *context)
{
    // Falls back to a default-constructed key when no root is known for the container type.
    const miravolt_api::ObjectKey root =
        meta::rootObjectKeyForType(miravolt_api::ObjectType_DocumentContainer).value_or(miravolt_api::ObjectKey());
    form::HierarchyBrowserRequest request;
    request.context = context;
    request.rootKey = root;
    request.value = root;
    request.caption = QStringLiteral("Find File");
    request.includeFiles = true;
    request.collapsedChildren = true;
    // Folders can be browsed but not chosen; the root is excluded even if its header were marked
    // as a file.
    request.headerActionEnabled = [](const miravolt_api::ObjectHeader &header, const QString &) {
        return !meta::isRootObjectKey(header.objectkey()) && header.isfile();
    };
    return request;
}

SelectedFile blobFileSelection(const miravolt_api::ObjectHeader &header)
{
    const QString path = QString::fromStdString(header.objectkey().stringvalue());
    if (path.isEmpty())
        return {};
    const QString name = path.section(QLatin1Char('/'), -1);
    // For "plans/Site.PDF" the name is "Site.PDF" and the extension ".pdf". Without a dot,
    // section() returns the whole name, so "README" would become ".readme"; the contains() test
    // below catches that case.
    const QString extension = QStringLiteral(".") + name.section(QLatin1Char('.'), -1).toLower();
    if (!name.contains(QLatin1Char('.')) ||
        meta::SupportedContentType::selectContentTypeForFileExtension(extension.toStdString()).empty()) {
        // The same notice as a local file of that type: nothing is linked.
        meta::sendNotification(meta::UnknownErrorNotification::of(std::make_shared<const meta::Err>(
            meta::ErrStatusCode::invalid_argument,
            "File type '" + (name.contains(QLatin1Char('.')) ? extension.toStdString() : std::string("null")) +
                "' is not supported")));
        return {};
    }
    // The link keeps the full path, while the description is just its last segment.
    return SelectedFile::ofLink(path, {{QString::fromLatin1(kDocumentDescriptionKey), name}});
}

std::optional<QString> validateUri(const QString &text)
{
    // Strict mode reports malformed text as invalid where the default tolerant mode would try to
    // repair it.
    const QUrl url(text, QUrl::StrictMode);
    // An address typed without a scheme parses as a valid relative reference, so the empty scheme
    // has to be tested separately. A well-formed http address passes this step and gets the scheme
    // message below instead.
    if (text.trimmed().isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("Input is not valid as a URI or URI reference");
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return QStringLiteral("Invalid https:// scheme");
}

// Builds the column of title, input and error line and wires it up. The dialog does not close
// itself: both buttons and the return key end in pressOk or pressCancel, which report through
// finished().
AddLinkDialogBox::AddLinkDialogBox(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AddLinkDialogBox"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("Add a link"));
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    title->setFont(font);
    m_input = new QLineEdit;
    m_input->setPlaceholderText(QStringLiteral("i.e. https://www.example.com/manual.pdf"));
    m_input->setMinimumWidth(360);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("linkError"));
    m_error->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    m_error->hide();
    column->addWidget(title);
    column->addWidget(m_input);
    column->addWidget(m_error);
    // m_text mirrors the input on each change and is what pressOk checks. Editing leaves a shown
    // error in place.
    connect(m_input, &QLineEdit::textChanged, this, [this](const QString &text) { m_text = text; });
    connect(m_input, &QLineEdit::returnPressed, this, &AddLinkDialogBox::pressOk);
    auto *panel = new widgets::DialogPanel(
        content, {{QStringLiteral("Cancel"), [this] { pressCancel(); }}, {QStringLiteral("OK"), [this] { pressOk(); }}});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
}

void AddLinkDialogBox::pressOk()
{
    // Each press replaces the previous result, so a valid address also clears and hides an earlier
    // error. finished() is emitted only without an error; otherwise the dialog stays open for
    // correction.
    m_errorText = validateUri(m_text);
    m_error->setText(m_errorText.value_or(QString()));
    m_error->setVisible(m_errorText.has_value());
    if (!m_errorText)
        Q_EMIT finished(QUrl(m_text, QUrl::StrictMode));
}

void AddLinkDialogBox::pressCancel()
{
    Q_EMIT finished(std::nullopt);
}

QCoro::Task<SelectedFile> showHyperLinkTextBox(QWidget *context)
{
    widgets::Navigator *navigator = widgets::Navigator::of(context);
    if (!navigator)
        co_return SelectedFile();
    auto *dialog = new AddLinkDialogBox;
    // Shared between the slot and this coroutine, because the result is read after the dialog has
    // been closed and may no longer exist.
    auto address = std::make_shared<std::optional<QUrl>>();
    QPointer<widgets::Navigator> guard(navigator);
    // The result is stored before the pop, since the pop is what lets the waiting coroutine go on.
    // Popping only while the dialog is the top route keeps a second finished() from closing the
    // page beneath, and the guard covers a navigator that has been destroyed. With the dialog as
    // context object, the connection ends with it.
    QObject::connect(dialog, &AddLinkDialogBox::finished, dialog, [address, guard, dialog](std::optional<QUrl> url) {
        *address = std::move(url);
        if (guard && guard->topRoute() == dialog)
            guard->pop();
    });
    meta::Completion<> closed = navigator->push(dialog, {.dialog = true, .barrierDismissible = true});
    co_await closed;
    // Dismissing by the barrier emits no finished(), so the address is still unset and the outcome
    // equals "Cancel".
    if (!*address)
        co_return SelectedFile();
    // Going through QUrl normalises the text; a scheme typed as "HTTPS", for instance, comes out
    // in lower case.
    co_return SelectedFile::ofLink(address->value().toString());
}

QWidget *closeButton(QWidget *parent)
{
    auto *button = new widgets::IconButton(widgets::materialIcon(QStringLiteral("close")), Qt::black,
                                           QStringLiteral("Close"), nullptr, 20, parent);
    // The slot holds a guarded pointer, which turns null when the button is destroyed, instead of
    // a raw one.
    QPointer<widgets::IconButton> guard(button);
    QObject::connect(button, &QAbstractButton::clicked, button, [guard] {
        if (guard)
            widgets::handleCloseNavigation(guard);
    });
    button->setObjectName(QStringLiteral("closeButton"));
    return button;
}

} // namespace documents

#include "moc_document_sources.cpp"
