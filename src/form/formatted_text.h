#pragma once

// A Markdown text with links (help texts, descriptions, notes), the dialog that shows one,
// and the overlay that covers a form while its record loads.

#include <QDialog>
#include <QString>
#include <QTextBrowser>
#include <QWidget>

#include <functional>

namespace form {

// A tapped link: a deep link to an object opens the object (through the object opener),
// any other link is copied with "Copied Link!". Installable; the documents library installs
// its own.
using DocumentLinkHandler = std::function<void(QWidget *context, const QString &target)>;
void onDocumentLinkTapped(QWidget *context, const QString &target);
DocumentLinkHandler setDocumentLinkHandler(DocumentLinkHandler handler);
// Opens a deep link's object; none installed: the link is printed.
using DeepLinkOpener = std::function<void(QWidget *context, const QString &link)>;
DeepLinkOpener setDeepLinkOpener(DeepLinkOpener opener);
// Hands a deep link to the installed opener.
void openDeepLink(QWidget *context, const QString &link);

// The text after the Markdown sanitiser, rendered as small as its content, not selectable.
class FormattedText final : public QTextBrowser {
    Q_OBJECT
public:
    explicit FormattedText(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
};

// The text in a scrolling body with one "Ok" button.
class FormattedTextDialog final : public QDialog {
    Q_OBJECT
public:
    explicit FormattedTextDialog(const QString &text, QWidget *parent = nullptr);

    FormattedText *text() const { return m_text; }

private:
    FormattedText *m_text;
};

// A white cover with a busy indicator and the band "loading ...".
class OverlayProgressWidget final : public QWidget {
    Q_OBJECT
public:
    explicit OverlayProgressWidget(QWidget *parent = nullptr);
};

// Installs the formatted text dialog as the opener of help texts.
void installFormattedTextDialog();

} // namespace form
