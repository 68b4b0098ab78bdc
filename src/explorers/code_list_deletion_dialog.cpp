/*
 * Asks for confirmation before a code list is deleted and returns the answer as a bool. The shared
 * confirmation object holds the choice and the dialog only mirrors it: ticking the option calls
 * choose(), and its changed signal leads back to refresh(). The coroutine opens the dialog, waits
 * for it to finish and gives true only for an accepted result.
 */
#include "explorers/code_list_deletion_dialog.h"

#include "commands/delete_code_list_command.h"

#include "widgets/buttons/text_button.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <qcorosignal.h>

#include <algorithm>

namespace explorers {

namespace {

QWidget *windowAbove(QObject *context)
{
    // The context need not be a widget: the search starts at the object itself and climbs its
    // parents to the first widget. Without one, or with a null context, the active window is used,
    // which can be null too.
    for (QObject *at = context; at; at = at->parent())
        if (auto *widget = qobject_cast<QWidget *>(at))
            return widget->window();
    return QApplication::activeWindow();
}

} // namespace

CodeListDeletionDialog::CodeListDeletionDialog(std::shared_ptr<commands::CodeListDeletionConfirmation> confirmation,
                                               QWidget *parent)
    : QDialog(parent), m_confirmation(std::move(confirmation))
{
    setObjectName(QStringLiteral("confirmationDialog"));
    setModal(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    auto *text = new QLabel(this);
    text->setObjectName(QStringLiteral("consequence"));
    text->setTextFormat(Qt::MarkdownText);
    text->setWordWrap(true);
    // The constructor's parameter has been moved from, so the text must come from the member.
    text->setText(QString::fromStdString(m_confirmation->text()));
    column->addWidget(text);
    column->addSpacing(10);

    // The option's title wraps beside its radio button, so that the dialog keeps its width;
    // a click on the title ticks it too.
    auto *row = new QHBoxLayout;
    m_option = new QRadioButton(this);
    m_option->setObjectName(QStringLiteral("continueAndRemoveReference"));
    m_option->setAccessibleName(QString::fromStdString(m_confirmation->optionTitle()));
    m_title = new QLabel(QString::fromStdString(m_confirmation->optionTitle()), this);
    m_title->setObjectName(QStringLiteral("optionTitle"));
    m_title->setWordWrap(true);
    QFont font = m_title->font();
    font.setPixelSize(14);
    m_title->setFont(font);
    m_title->installEventFilter(this);
    row->addWidget(m_option, 0, Qt::AlignTop);
    row->addWidget(m_title, 1);
    // Once ticked it stays ticked: there is no way back to no choice.
    connect(m_option, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_confirmation->choose();
        refresh();
    });
    connect(m_confirmation.get(), &commands::CodeListDeletionConfirmation::changed, this, &CodeListDeletionDialog::refresh);
    column->addLayout(row);
    column->addSpacing(20);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new widgets::SecondaryButton(QStringLiteral("Cancel"), [this] { reject(); }, this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    auto *ok = new widgets::PrimaryButton(QStringLiteral("Ok"), [this] {
        // The confirmation decides what Ok means: when it answers no, the dialog is rejected and
        // the caller gets false, as after Cancel.
        if (m_confirmation->okAnswer())
            accept();
        else
            reject();
    }, this);
    ok->setObjectName(QStringLiteral("Ok"));
    buttons->addWidget(cancel);
    buttons->addSpacing(4);
    buttons->addWidget(ok);
    column->addLayout(buttons);

    // At most 40 % of the screen wide (and no wider than reads well); as high as the wrapped
    // texts need at that width.
    const QScreen *screen = parent ? parent->screen() : QApplication::primaryScreen();
    // A screen 1000 pixels wide gives 400; at 1920 the share would be 768, so 480 applies.
    const int width = std::min(480, screen ? int(screen->availableGeometry().width() * 0.4) : 480);
    setFixedWidth(width);
    // Must follow the adding of all rows, since the height is worked out from the layout's
    // contents.
    setMinimumHeight(column->heightForWidth(width));
    refresh();
}

bool CodeListDeletionDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::MouseButtonRelease)
        m_option->click();
    return QDialog::eventFilter(watched, event);
}

void CodeListDeletionDialog::refresh()
{
    const bool chosen = m_confirmation->choice() == commands::ConfirmationChoice::continueAndRemoveReference;
    // Setting the button emits toggled, which calls this method again; the comparison ends that
    // round trip once button and choice agree.
    if (m_option->isChecked() != chosen)
        m_option->setChecked(chosen);
}

QCoro::Task<bool> showCodeListDeletionDialog(QObject *context, std::shared_ptr<commands::CodeListDeletionConfirmation> confirmation)
{
    // The parent window owns the dialog and may destroy it during the wait, hence the QPointer; a
    // dialog that is gone counts as a no.
    QPointer<CodeListDeletionDialog> dialog = new CodeListDeletionDialog(std::move(confirmation), windowAbove(context));
    dialog->open();
    const int outcome = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return false;
    // Deletion is deferred because this code can resume while the dialog is still emitting
    // finished.
    dialog->deleteLater();
    co_return outcome == QDialog::Accepted;
}

void installCodeListDeletionDialog()
{
    commands::installCodeListDeletionDialog(showCodeListDeletionDialog);
}

} // namespace explorers

#include "moc_code_list_deletion_dialog.cpp"
