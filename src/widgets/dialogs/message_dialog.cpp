/*
 * Renders a Markdown message into rich text, sizes a scroll area around it and pushes the result
 * with its buttons on a navigator as a modal panel. The functions are coroutines, so a caller that
 * awaits them resumes once the dialog has closed. The yes/no question runs through the same path:
 * its button callback writes to a shared flag, which is read after the dialog's coroutine has
 * finished.
 */
#include "widgets/dialogs/message_dialog.h"

#include "widgets/dialogs/dialog_panel.h"
#include "widgets/navigation/navigator.h"

#include "api/helpers/markdown_sanitiser.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace widgets {

QString messageDialogHtml(const QString &message)
{
    QTextDocument document;
    document.setMarkdown(api::sanitiseMarkdownContent(message),
                         QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    // MarkdownNoHTML drops only raw HTML, while Markdown's own image syntax still becomes an img
    // tag, so images are cut from the generated HTML.
    QString html = document.toHtml();
    // Server texts load no images.
    static const QRegularExpression image(QString::fromUtf8("<img[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    html.remove(image);
    return html;
}

QCoro::Task<void> displayOptions(QWidget *context, QString message, MessageDialogOptions options)
{
    Navigator *navigator = Navigator::of(context);
    auto *content = new QScrollArea;
    content->setObjectName(QString::fromUtf8("messageDialogContent"));
    content->setFrameShape(QFrame::NoFrame);
    content->setWidgetResizable(true);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    if (options.icon)
        layout->addWidget(options.icon, 0, Qt::AlignHCenter);
    auto *text = new QLabel(messageDialogHtml(message), column);
    text->setObjectName(QString::fromUtf8("message"));
    text->setTextFormat(Qt::RichText);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    text->setOpenExternalLinks(false);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(text);
    content->setWidget(column);
    int width = 0;
    if (options.isFromStash && context && context->window()) {
        width = int(context->window()->width() * 0.4);
        content->setFixedWidth(width);
    } else {
        // The text's natural width is that of its longest line unwrapped; a word-wrapped label's
        // size hint is a guess that broke a short sentence over four lines.
        text->setWordWrap(false);
        // Caps the natural width: a 300-pixel line gives 300, a 900-pixel line gives 560 and
        // wraps.
        width = std::min(text->sizeHint().width(), 560);
        text->setWordWrap(true);
        content->setMinimumWidth(width);
    }
    // Wrapping must be back on here, because the height depends on the lines the text takes at
    // this width. Above 400 pixels the content scrolls.
    const int height = column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height();
    content->setMinimumHeight(std::min(height, 400));

    auto *panel = new DialogPanel(content, options.actions);
    panel->setProperty("dialogKind", QString::fromUtf8("message"));
    co_await navigator->push(panel, {.dialog = true, .barrierDismissible = options.barrierDismissible});
}

namespace {

// Built outside the coroutine: GCC mishandles brace-initialised lists inside coroutine bodies.
MessageDialogOptions confirmingYesNo(std::shared_ptr<bool> confirmed)
{
    MessageDialogOptions options;
    // "No" has an empty callback and leaves the flag as it was.
    options.actions = {{QStringLiteral("Yes"), [confirmed] { *confirmed = true; }}, {QStringLiteral("No"), {}}};
    return options;
}

} // namespace

QCoro::Task<bool> confirmationDialog(QWidget *context, QString message)
{
    // Shared with the button's callback, so the flag lives as long as either holder. It starts
    // false, which is also the answer when no button is pressed.
    auto confirmed = std::make_shared<bool>(false);
    co_await displayOptions(context, std::move(message), confirmingYesNo(confirmed));
    co_return bool(*confirmed);
}

} // namespace widgets
