/*
 * Shows Markdown text in a frameless, non-scrolling browser that grows to its content, and routes
 * taps on its links. A tap goes through onDocumentLinkTapped to the installed link handler; the
 * default one passes deep links to objects on to the installed opener and copies other targets to
 * the clipboard. Both hooks are process-wide. Around this sit a scrolling dialog for such a text,
 * which installFormattedTextDialog registers with the widgets library, and a separate loading
 * overlay.
 */
#include "form/formatted_text.h"

#include "api/helpers/info_notification.h"
#include "api/helpers/markdown_sanitiser.h"
#include "api/session/deployment_configuration.h"
#include "meta/keys/deep_link.h"
#include "meta/log/console.h"
#include "widgets/dialogs/dialog_action_buttons.h"
#include "widgets/display/progress_circle.h"
#include "widgets/widget_hooks.h"

#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

namespace form {

namespace {

DeepLinkOpener &deepLinkOpener()
{
    static DeepLinkOpener opener;
    return opener;
}

void defaultLinkHandler(QWidget *context, const QString &target)
{
    const QString host = api::DeploymentConfiguration::current().deepLinkHost().value_or(QString());
    if (meta::tryParseDeepLinkForObject(target.toStdString(), host.toStdString())) {
        openDeepLink(context, target);
        return;
    }
    QGuiApplication::clipboard()->setText(target);
    api::sendInfoNotification({QStringLiteral("Copied Link!")});
}

DocumentLinkHandler &linkHandler()
{
    static DocumentLinkHandler handler = defaultLinkHandler;
    return handler;
}

} // namespace

void onDocumentLinkTapped(QWidget *context, const QString &target)
{
    if (target.isEmpty())
        return;
    linkHandler()(context, target);
}

DocumentLinkHandler setDocumentLinkHandler(DocumentLinkHandler handler)
{
    // An empty handler is replaced by the default, so onDocumentLinkTapped can call the installed
    // one without a test.
    return std::exchange(linkHandler(), handler ? std::move(handler) : DocumentLinkHandler(defaultLinkHandler));
}

DeepLinkOpener setDeepLinkOpener(DeepLinkOpener opener) { return std::exchange(deepLinkOpener(), std::move(opener)); }

void openDeepLink(QWidget *context, const QString &link)
{
    if (deepLinkOpener())
        deepLinkOpener()(context, link);
    else
        meta::consolePrint("no route to open " + link.toStdString());
}

FormattedText::FormattedText(const QString &text, QWidget *parent) : QTextBrowser(parent)
{
    // With link opening off the browser does not navigate away from the text; it still emits
    // anchorClicked, which the connection below hands to the link handler.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(12, 4, 12, 12);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    document()->setMarkdown(api::sanitiseMarkdownContent(text));
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &url) { onDocumentLinkTapped(this, url.toString()); });
}

QSize FormattedText::sizeHint() const
{
    // As wide as the text wants (within the width given), as high as its lines.
    const int ideal = int(document()->idealWidth()) + 25;
    // The extra 17 covers the viewport margins above and below, 4 + 12 = 16, plus one pixel; the
    // 25 above is likewise 12 + 12 + 1. A document 100 wide and 40 high asks for 125 by 57.
    return {ideal, int(document()->size().height()) + 17};
}

void FormattedText::resizeEvent(QResizeEvent *event)
{
    // The base class must run first: it lays the text out at the new width, and the height below
    // is read from that layout.
    QTextBrowser::resizeEvent(event);
    const int height = int(document()->size().height()) + 17;
    // Setting the height causes another resize event; the comparison ends the cycle once the
    // height and the text agree.
    if (height != this->height())
        setFixedHeight(height);
}

FormattedTextDialog::FormattedTextDialog(const QString &text, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormattedTextDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("FormattedTextScroll"));
    // The body follows the viewport's width, so the text wraps instead of running off a side that
    // has no scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(5, 10, 0, 0);
    m_text = new FormattedText(text, body);
    bodyLayout->addWidget(m_text);
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    QPointer<FormattedTextDialog> self(this);
    layout->addWidget(widgets::dialogActionButtons({{QStringLiteral("Ok"), [self] {
                                                         if (self)
                                                             self->accept();
                                                     }}},
                                                   this));
}

OverlayProgressWidget::OverlayProgressWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OverlayProgressWidget"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 100, 0, 0);
    auto *circle = new QWidget(this);
    circle->setObjectName(QStringLiteral("OverlayBusyCircle"));
    circle->setStyleSheet(QStringLiteral("#OverlayBusyCircle { background: #FAFAFA; border-radius: 24px; }"));
    auto *circleLayout = new QVBoxLayout(circle);
    // Padding of 12 on each side of the 24-pixel circle makes 48, and the border radius of 24 is
    // half of that, so the background is a round disc.
    circleLayout->setContentsMargins(12, 12, 12, 12);
    circleLayout->addWidget(new widgets::ProgressCircle(24, 3, QColor(0x21, 0x96, 0xF3), circle));
    auto *shadow = new QGraphicsDropShadowEffect(circle);
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(8);
    shadow->setColor(QColor(0, 0, 0, 13));
    circle->setGraphicsEffect(shadow);
    layout->addWidget(circle, 0, Qt::AlignHCenter);
    // This stretch and the equal one after the band share the free height, so the band sits midway
    // in the space below the circle.
    layout->addStretch(1);

    auto *band = new QLabel(QStringLiteral("loading ..."), this);
    band->setObjectName(QStringLiteral("OverlayLoadingBand"));
    band->setAlignment(Qt::AlignCenter);
    band->setStyleSheet(QStringLiteral("#OverlayLoadingBand { background: #EEEEEE; color: rgba(0, 0, 0, 179); "
                                       "font-size: 18px; padding: 16px 0px; }"));
    layout->addWidget(band);
    layout->addStretch(1);
}

void installFormattedTextDialog()
{
    widgets::setFormattedTextOpener([](QWidget *context, const QString &text) {
        // open() returns at once, so the dialog lives on the heap and deletes itself on closing;
        // without a context it has no parent.
        auto *dialog = new FormattedTextDialog(text, context ? context->window() : nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
}

} // namespace form

#include "moc_formatted_text.cpp"
