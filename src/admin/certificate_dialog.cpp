/*
 * Takes a certificate chain as PEM text for one server address, checks it and stores it.
 * addCertificate() turns away production addresses and opens the dialog for others; the text is
 * typed in or read by openFile(), and save() checks it, closes the dialog and hands the chain to
 * writeChain(). The write outlives the dialog, so it works on copies and reports a failure over
 * the calling page.
 */
#include "admin/certificate_dialog.h"

#include "admin/certificate_rules.h"

#include "api/http/certificate_store.h"
#include "meta/results/err.h"
#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/files/file_chooser.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/theme/miravolt_theme.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

namespace admin {

namespace {

constexpr int textLines = 15;

// Writes the chain in the background; a failure reaches the user once it is known.
QCoro::Task<void> writeChain(QPointer<QWidget> context, QUrl address, QByteArray chain)
{
    // A coroutine cannot wait inside a catch handler, so the failure is kept here and shown after
    // the try block.
    meta::FailurePtr failure;
    try {
        QCoro::Task<void> saving = api::CertificateStore::saveCertificate(address, chain);
        co_await std::move(saving);
    } catch (const std::exception &error) {
        failure = std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition,
            std::string("The certificate chain was not saved: ") + error.what());
    }
    if (!failure)
        co_return;
    // The calling page may be gone by the time the write fails; the active window then carries the
    // message.
    QWidget *shown = context ? context.data() : QApplication::activeWindow();
    QCoro::Task<void> showing = widgets::showError(shown, failure);
    co_await std::move(showing);
}

} // namespace

CertificateDialog::CertificateDialog(QUrl address, QWidget *caller, QWidget *parent)
    : QWidget(parent)
    , m_address(std::move(address))
    , m_caller(caller)
{
    setObjectName(QStringLiteral("CertificateDialog"));
    setAutoFillBackground(true);
    // The theme is read from the caller because the dialog may have no parent yet.
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(caller);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 8);

    auto *area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("certificateContent"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(8, 8, 8, 8);
    m_text = new QPlainTextEdit(content);
    m_text->setObjectName(QStringLiteral("pemData"));
    m_text->setPlaceholderText(QStringLiteral("PEM data"));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit#pemData { border: 1px solid %1; border-radius: 4px; }")
                              .arg(theme.borderColor().name(QColor::HexArgb)));
    const QFontMetrics metrics(m_text->font());
    // Room for the lines, the document's margin above and below, and 4 pixels more. With a line
    // spacing of 16 and a margin of 4 that is 240 + 8 + 4 = 252.
    m_text->setMinimumHeight(metrics.lineSpacing() * textLines + 2 * int(m_text->document()->documentMargin()) + 4);
    // A PEM line holds up to 64 characters, so 64 of the wide letter M fit one without wrapping.
    m_text->setMinimumWidth(std::max(600, metrics.horizontalAdvance(QLatin1Char('M')) * 64));
    contentLayout->addWidget(m_text);
    m_message = new QLabel(content);
    m_message->setObjectName(QStringLiteral("certificateMessage"));
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, theme.theme().colorScheme.error);
    m_message->setPalette(palette);
    m_message->hide();
    contentLayout->addWidget(m_message);
    area->setWidget(content);
    // The whole field shows; the content scrolls only upwards and downwards.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the horizontal bar off, a narrower area would cut the field. The width therefore adds
    // the layout's margins and the vertical bar: 600 + 8 + 8 and a bar of 14 give 630.
    area->setMinimumWidth(m_text->minimumWidth() + contentLayout->contentsMargins().left()
        + contentLayout->contentsMargins().right() + area->verticalScrollBar()->sizeHint().width());
    column->addWidget(area, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPointer<CertificateDialog> self(this);
    m_open = new widgets::TertiaryButton(
        QStringLiteral("Open File"),
        [self] {
            if (self)
                self->openFile();
        },
        this);
    m_open->setObjectName(QStringLiteral("openFileButton"));
    m_save = new widgets::TertiaryButton(
        QStringLiteral("Save"),
        [self] {
            if (self)
                self->save();
        },
        this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    actions->addWidget(m_open);
    actions->addWidget(m_save);
    column->addLayout(actions);
}

// Only fills the text field; whether the file holds a certificate is checked in save(), as for
// typed text.
QCoro::Task<void> CertificateDialog::openFile()
{
    QPointer<CertificateDialog> self(this);
    QCoro::Task<std::optional<QString>> choosing = widgets::fileChooser().chooseFile(this, { QStringLiteral("pem") });
    const std::optional<QString> path = co_await std::move(choosing);
    // The dialog may have been closed while the file chooser was open. A cancelled choice leaves
    // the text and any message as they are.
    if (!self || !path)
        co_return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The text already in the field stays when the file cannot be opened.
        m_message->setText(QStringLiteral("The file could not be read: ") + file.errorString());
        m_message->show();
        co_return;
    }
    // Replaces the whole text instead of adding to it, and the message about an earlier attempt
    // goes with it.
    m_text->setPlainText(QString::fromUtf8(file.readAll()));
    m_message->hide();
}

void CertificateDialog::save()
{
    // Three outcomes: no chain closes the dialog without writing, a chain without a certificate
    // keeps it open with a message, and any other chain is written after closing.
    const std::optional<QByteArray> chain = chainToStore(m_text->toPlainText());
    if (chain && !holdsCertificate(*chain)) {
        // A text without a certificate would replace a working chain and fail every sign-in.
        m_message->setText(noCertificateInText);
        m_message->show();
        return;
    }
    // The dialog goes first: a failed write reports over the page, not under the dialog.
    const QPointer<QWidget> caller(m_caller);
    // Copied before the close, since the dialog and its members may not outlast it.
    const QUrl address = m_address;
    widgets::handleCloseNavigation(this);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs to its end
    // without an owner.
    if (chain)
        writeChain(caller, address, *chain);
}

QCoro::Task<void> addCertificate(QWidget *context, QUrl address)
{
    if (!context)
        context = QApplication::activeWindow();
    // Checked before the dialog is made, so a production address never gets as far as entering a
    // text.
    if (isProductionServicesAddress(address)) {
        QCoro::Task<void> refusing = widgets::showError(context,
            std::make_shared<const meta::Err>(
                meta::ErrStatusCode::invalid_argument, productionCertificateRefusal.toStdString()));
        co_await std::move(refusing);
        co_return;
    }
    widgets::Navigator *navigator = widgets::Navigator::of(context);
    // The context becomes the dialog's caller: it supplies the theme and later the place where a
    // failed write is shown.
    auto *dialog = new CertificateDialog(address, context);
    co_await navigator->push(dialog, { .dialog = true });
}

} // namespace admin

#include "moc_certificate_dialog.cpp"
