#pragma once

// The add-document panel ("New Document") and the file selector tile it shows. The tile shows
// the chosen content (the picture of an image, else the file-kind icon and text) or the
// offered sources; the panel holds the tile, the folder label, the description and the submit
// button, and follows AddDocumentPanelState.

#include "documents/add_document_panel_state.h"
#include "documents/document_image.h"
#include "documents/file_selector_model.h"

#include "shell/models/page_navigation_controller.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace documents {

class DocumentImage;

// The content type the tile shows: "TRIM document" for "trim://", the formatted address for
// "https", the blob file's type for "blob://", else the selection's type.
std::optional<meta::SupportedContentType> tileContentType(const SelectedFile &selection);
// scheme "://" host path, without query and fragment; "invalid link" when it does not parse.
QString formattedLink(const QString &link);

class FileSelectorTile final : public QWidget {
    Q_OBJECT
public:
    FileSelectorTile(SelectedFile selection, bool iconOnly, bool selectable, AddDocumentCommandPtr command,
                     std::function<void(const SelectedFile &)> onSelected, QWidget *parent = nullptr);

    const SelectedFile &selection() const { return m_selection; }
    // The image shown for an image selection; null otherwise.
    DocumentImage *image() const { return m_image; }
    // Runs the source of `caption` as its row in the tile does.
    QCoro::Task<void> choose(QString caption);
    // Opens the selection dialog as a press on the tile does.
    QCoro::Task<void> chooseUsingDialog();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();
    QWidget *buildContent();
    QWidget *buildSelectorPanel();

    SelectedFile m_selection;
    bool m_iconOnly;
    bool m_selectable;
    AddDocumentCommandPtr m_command;
    std::function<void(const SelectedFile &)> m_onSelected;
    std::optional<ImageSource> m_imageSource;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    DocumentImage *m_image = nullptr;
};

// In the desktop layout the tab's close button follows the back button's rules.
class AddDocumentPanel final : public QWidget, public shell::TabClosedPage {
    Q_OBJECT
public:
    explicit AddDocumentPanel(AddDocumentPanelParams params, QWidget *parent = nullptr);

    void invertTabClosed() override;
    bool hasUnsavedChanges() const override;
    QCoro::Task<bool> leaveByOwnRules() override;

    AddDocumentPanelState &state() { return *m_state; }
    QWidget *backButton() const { return m_back; }
    QWidget *cancelButton() const { return m_cancel; }
    QWidget *ownerButton() const { return m_owner; }
    QPushButton *submitButton() const { return m_submit; }
    QLineEdit *descriptionInput() const { return m_description; }
    QToolButton *locationButton() const { return m_location; }
    // The caption's two parts.
    QLabel *locationFirstPart() const { return m_locationFirst; }
    QLabel *locationSecondPart() const { return m_locationSecond; }
    FileSelectorTile *contentTile() const { return m_contentTile; }
    FileSelectorTile *iconTile() const { return m_iconTile; }

    // The back button: closes at once, or asks "Document not saved." first.
    QCoro::Task<void> leave();
    QCoro::Task<void> submit();
    QCoro::Task<void> chooseFolder();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void close();
    void openOwner();

    AddDocumentPanelState *m_state;
    QWidget *m_back = nullptr;
    QWidget *m_cancel = nullptr;
    QWidget *m_owner = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_ring = nullptr;
    FileSelectorTile *m_contentTile = nullptr;
    FileSelectorTile *m_iconTile = nullptr;
    QVBoxLayout *m_barLayout = nullptr;
    QWidget *m_row = nullptr;
    QToolButton *m_location = nullptr;
    QLabel *m_locationFirst = nullptr;
    QLabel *m_locationSecond = nullptr;
    QLineEdit *m_description = nullptr;
    QPushButton *m_submit = nullptr;
    QString m_tileKey;
    bool m_refreshed = false;
    bool m_closing = false;
};

// Puts the panel behind the add-document command and the records-management source's hook
// in the running client.
void installAddDocumentPanel();

} // namespace documents
