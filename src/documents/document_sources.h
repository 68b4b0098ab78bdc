#pragma once

// What a user can choose as the content of a new document, and the value that carries the
// choice: a local file, a link, or nothing. The six sources ("Camera", "Image", "File",
// "Link", "Search TRIM document", "Search Blob document") come in a fixed order; `selectors`
// lists those offered now. `chooseAnyFile` is the plain file-open choice other screens use
// too. The records-management search reaches the sources through a hook its page installs.

#include "meta/json/supported_content_type.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QLineEdit;
class QLabel;

namespace miravolt_api {
class ObjectHeader;
class ObjectKey;
} // namespace miravolt_api

namespace form {
struct HierarchyBrowserRequest;
}

namespace documents {

using FileMetadata = std::map<QString, QString>;
// The metadata key of the proposed description.
inline constexpr char kDocumentDescriptionKey[] = "DocumentDescription";

// A failure the platform's pickers report; the callers log it and keep the previous choice.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The content chosen for a new document. A link, even an empty one, makes it a link.
class SelectedFile {
public:
    SelectedFile() = default;
    static SelectedFile ofFile(QString path, FileMetadata metadata = {});
    static SelectedFile ofLink(QString link, FileMetadata metadata = {});
    // A local file known only by its path, with the content type its maker fixed.
    static SelectedFile ofStoredPath(QString path, std::optional<meta::SupportedContentType> contentType);
    // Only metadata (a selection without content).
    static SelectedFile ofMetadata(FileMetadata metadata);
    // A local copy with the content type found for it and the chooser's metadata.
    static SelectedFile ofCopy(QString path, std::optional<meta::SupportedContentType> contentType,
                               FileMetadata metadata);

    const std::optional<QString> &link() const { return m_link; }
    const FileMetadata &metadata() const { return m_metadata; }
    // The stored file's path, else the stored path; none when neither.
    std::optional<QString> filepath() const;
    // The local file: the stored file, else the stored path when it is not empty.
    std::optional<QString> file() const;
    // The last segment of the path, split at "\" and "/"; "" without a path.
    QString fileName() const;
    // For a non-empty path and no link: the fixed type, else the first supported type that
    // lists the path's extension in lower case; none otherwise.
    std::optional<meta::SupportedContentType> contentType() const;
    bool hasSelection() const;

    bool operator==(const SelectedFile &) const = default;

private:
    std::optional<QString> m_file;
    std::optional<QString> m_link;
    FileMetadata m_metadata;
    std::optional<QString> m_path;
    std::optional<meta::SupportedContentType> m_contentType;
};

using ContentTypes = std::optional<std::vector<meta::SupportedContentType>>;

// One source of content.
struct FileSelector {
    QString caption;
    // The Material icon's code point.
    char32_t icon = 0;
    std::function<QCoro::Task<SelectedFile>(QWidget *context, ContentTypes contentTypes)> select;
    std::function<bool()> isAvailable;
    std::vector<meta::SupportedContentType> supportedContentTypes;

    static FileSelector camera();
    static FileSelector chooseImage();
    static FileSelector chooseFile();
    static FileSelector addLink();
    static FileSelector addTrimLink();
    static FileSelector addBlobLink();

    // The sources offered now, in order, evaluated at each call: "Image" and "File" always,
    // "Link" from API 4.1.5, "Search TRIM document" with the TrimDocuments feature, "Search
    // Blob document" from API 4.3.1; "Camera" never.
    static std::vector<FileSelector> selectors();
    // The source of that caption among the offered ones; none when it is not offered.
    static std::optional<FileSelector> find(const QString &caption);
};

// The file-open dialog (widgets::fileChooser) on files of `extensions` (dots optional): the
// file with {"DocumentDescription": its name}; empty when cancelled or the path is empty.
QCoro::Task<SelectedFile> chooseAnyFile(QWidget *context, QStringList extensions);

// The records-management search: the selection made there, empty when it closes without one.
// Until its page installs one, every search yields an empty selection.
using TrimSearch = std::function<QCoro::Task<SelectedFile>(QWidget *context)>;
TrimSearch setTrimSearch(TrimSearch search);

// The browser request of "Search Blob document": the blob root as root and current key,
// "Find File", files included, children collapsed, no view action; choosing only non-root
// files.
form::HierarchyBrowserRequest blobFileBrowserRequest(QWidget *context);
// What a node chosen in that browser gives: the link with its file name as description; empty
// for a node without path or of an unsupported type.
SelectedFile blobFileSelection(const miravolt_api::ObjectHeader &header);

// The link dialog's check of a typed address: none when it is a valid https address, else
// the error line's text.
std::optional<QString> validateUri(const QString &text);

// "Add a link": a line for the address, "Cancel" and "OK". "OK" checks the text typed so far
// and closes with the address when it is valid; the error stays until the next "OK".
class AddLinkDialogBox final : public QWidget {
    Q_OBJECT
public:
    explicit AddLinkDialogBox(QWidget *parent = nullptr);
    QLineEdit *input() const { return m_input; }
    QLabel *errorLabel() const { return m_error; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    void pressOk();
    void pressCancel();

Q_SIGNALS:
    // The address on "OK", none on "Cancel".
    void finished(std::optional<QUrl> address);

private:
    QString m_text;
    std::optional<QString> m_errorText;
    QLineEdit *m_input;
    QLabel *m_error;
};

// Shows the link dialog on the nearest navigator: the link (normalised) without metadata,
// empty when cancelled or dismissed.
QCoro::Task<SelectedFile> showHyperLinkTextBox(QWidget *context);

// A cross with the tooltip "Close" that closes the page or dialog it lies in.
QWidget *closeButton(QWidget *parent);

} // namespace documents
