/*
 * Lays out a fixed-height coloured bar above a scrolling label and fills both from the
 * constructor's arguments. The same text goes to the label, the copy button and the text()
 * accessor, so copying yields the Markdown source and not the rendered form. A clicked link leaves
 * the label as a signal and is passed to a detached coroutine that checks and launches it.
 */
#include "shell/views/display_text.h"

#include "platform/url_launcher.h"
#include "shell/start_up.h"
#include "shell/views/shell_views.h"
#include "widgets/buttons/icon_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace shell {

namespace {

// Texts shown here may come from the server: a link opens only when the user clicks it, and
// only through the system's launcher.
QCoro::Task<void> launchLink(QString link)
{
    // The link is taken by value because the coroutine can outlive the string the signal passed.
    // Strict parsing refuses malformed text, and then nothing is launched.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        co_return;
    QCoro::Task<bool> launch = platform::urlLauncher().launch(url);
    co_await std::move(launch);
}

} // namespace

DisplayTextPage::DisplayTextPage(const QString &title, const QString &text, QWidget *parent)
    : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("DisplayTextPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("displayTextAppBar"));
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, primaryColour());
    bar->setPalette(palette);
    bar->setFixedHeight(56);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 0, 8, 0);
    // An empty title creates no label at all; the stretch below still keeps the copy button at the
    // right.
    if (!title.isEmpty()) {
        m_title = new QLabel(title, bar);
        m_title->setObjectName(QStringLiteral("displayTextTitle"));
        m_title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 500;"));
        barLayout->addWidget(m_title);
    }
    barLayout->addStretch(1);
    const QString shown = text;
    m_copy = new widgets::CopyButton([shown]() -> QCoro::Task<QString> { co_return shown; }, bar);
    m_copy->setIconColor(Qt::white);
    barLayout->addWidget(m_copy);
    layout->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    // Lets the label follow the viewport's width, which its word wrap needs.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent: setWidget below gives it to the scroll area.
    m_body = new QLabel;
    m_body->setObjectName(QStringLiteral("displayTextBody"));
    m_body->setTextFormat(Qt::MarkdownText);
    m_body->setText(text);
    m_body->setWordWrap(true);
    m_body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_body->setMargin(16);
    // Off, so that a click emits linkActivated and reaches launchLink instead of being opened by
    // the label itself.
    m_body->setOpenExternalLinks(false);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    connect(m_body, &QLabel::linkActivated, this, [](const QString &link) { runDetached(launchLink(link)); });
    scroll->setWidget(m_body);
    layout->addWidget(scroll, 1);
}

} // namespace shell

#include "moc_display_text.cpp"
