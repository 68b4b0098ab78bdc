/*
 * Asks for a date in a dialog with a message and a date input, and hands the answer to the
 * caller's callback. A picked date goes from the input into the state object, whose change signal
 * rebuilds the input one frame later from the date now chosen. Both ways out close the dialog
 * first and call back afterwards. The free function at the end wraps the body in a view with
 * buttons and sizes it to the screen.
 */
#include "actions/transaction_date_dialog.h"

#include "actions/cancel_ok_buttons.h"
#include "commands/asset_dialog_states.h"
#include "form/date_inputs.h"
#include "meta/runtime/async.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/close_navigation.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace actions {

TransactionDateDialog::TransactionDateDialog(widgets::TransactionDateDialogArgs args, std::function<void()> onClose,
                                             QWidget *parent)
    : QWidget(parent), m_args(std::move(args)), m_onClose(std::move(onClose)),
      m_state(new commands::TransactionDateDialogState(this))
{
    setObjectName(QStringLiteral("transactionDateDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(16);
    // Line breaks of the caller's text kept, a carriage return and line feed as one.
    QString text = m_args.message;
    // The pair is replaced first; otherwise "a\r\nb" would end up with two line breaks instead of
    // one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    m_message = new QLabel(text, this);
    m_message->setObjectName(QStringLiteral("transactionDateMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    buildInput();
    layout->addStretch();
    connect(m_state, &commands::TransactionDateDialogState::pickedDateChanged, this, [this] {
        // Not from inside the input's own report.
        meta::afterFrame(this, [this] { buildInput(); });
    });
}

QDateTime TransactionDateDialog::chosenDate() const
{
    if (m_state->pickedDate())
        return *m_state->pickedDate();
    return m_args.initialDate;
}

void TransactionDateDialog::buildInput()
{
    const form::LocalDateTime value = form::LocalDateTime::fromDateTime(chosenDate());
    auto *input = new form::SimpleDateInput(
        value,
        [state = QPointer<commands::TransactionDateDialogState>(m_state)](const form::LocalDateTime &picked) {
            // A report without a UTC value is dropped, so the earlier choice stands.
            if (state && picked.utc())
                state->onChanged(*picked.utc());
        },
        form::SimpleDateInput::Options{.dateField = true}, this);
    input->setObjectName(QStringLiteral("transactionDateInput"));
    // The first call comes from the constructor, before the stretch is added. Later calls swap the
    // input in place, since appending would put it below that stretch.
    if (m_input) {
        layout()->replaceWidget(m_input, input);
        m_input->deleteLater();
    } else {
        layout()->addWidget(input);
    }
    m_input = input;
}

void TransactionDateDialog::cancel()
{
    // Copied before closing, because closing may destroy this widget and its members.
    const auto onDate = m_args.onDate;
    if (m_onClose)
        m_onClose();
    if (onDate)
        onDate(QDateTime());
}

void TransactionDateDialog::accept()
{
    const auto onDate = m_args.onDate;
    // Read while the state is sure to exist; after closing, neither it nor the offered date may be
    // touched.
    const QDateTime chosen = chosenDate();
    if (m_onClose)
        m_onClose();
    if (onDate)
        onDate(chosen);
}

widgets::ResponsiveDialogView *newTransactionDateDialog(const widgets::TransactionDateDialogArgs &args)
{
    // The close function is needed to construct the body, yet must refer to it. The shared pointer
    // is therefore filled in afterwards, and it turns null once the body is destroyed.
    auto holder = std::make_shared<QPointer<TransactionDateDialog>>();
    auto close = [holder] {
        if (*holder)
            widgets::handleCloseNavigation(holder->data());
    };
    auto *body = new TransactionDateDialog(args, close);
    *holder = body;
    widgets::ButtonsBar *bar = cancelOkButtons(holder);
    bar->setObjectName(QStringLiteral("transactionDateButtons"));
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->size().width() : 1280;
    auto *view = new widgets::ResponsiveDialogView(body, {.title = args.title,
                                                          .buttonBar = bar,
                                                          .buttonsInDialog = true,
                                                          .dialogWidth = int(screenWidth * 0.36)});
    view->setObjectName(QStringLiteral("transactionDateDialogView"));
    // The body scrolls in the dialog box: room for the whole message and the date input.
    const int textWidth = int(screenWidth * 0.36) - 48 - 16;
    body->setMinimumHeight(body->message()->heightForWidth(textWidth) + body->dateInput()->sizeHint().height() + 64);
    view->setMinimumHeight(body->minimumHeight() + view->appBar()->sizeHint().height() + bar->sizeHint().height());
    return view;
}

} // namespace actions

#include "moc_transaction_date_dialog.cpp"
