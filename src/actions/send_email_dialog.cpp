/*
 * Lets the user edit and send a prepared e-mail in a dialog. The view creates the controller and
 * shows a progress ring until the e-mail is loaded, then puts the editor in its place. Edits in
 * the fields go to the controller, whose change signal brings back the highlights, the recipient
 * problem and the state of the Send button. Cancel and Send both end in one close step, which
 * hands the result to the caller's callback before it closes the dialog.
 */
#include "actions/send_email_dialog.h"

#include "actions/email_controller.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/email/email_body.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/theme/miravolt_theme.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QStackedLayout>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace actions {

namespace {

int screenHeight()
{
    // Without a primary screen a height of 800 is assumed, which makes the loading box 560 pixels
    // high.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size().height() : 800;
}

// The caption over a field; with `menu`, a "more" button beside it.
QWidget *fieldLabel(const QString &caption, QMenu *menu)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(caption));
    if (menu) {
        auto *more = new QToolButton;
        more->setObjectName(caption.toLower() + QStringLiteral("Menu"));
        more->setText(QStringLiteral("⋮"));
        more->setPopupMode(QToolButton::InstantPopup);
        more->setMenu(menu);
        // The menu arrives without a parent and setMenu() does not take ownership, so the button
        // is made its parent here. Passing the window flags along keeps it a popup; setParent()
        // without them would clear the flags and make it an ordinary child widget.
        menu->setParent(more, menu->windowFlags());
        layout->addWidget(more);
    }
    layout->addStretch();
    return row;
}

} // namespace

EmailEditor::EmailEditor(EmailController *controller, std::function<void()> onView, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_to(new QLineEdit), m_subject(new QLineEdit)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    const auto addField = [layout](QWidget *label, QLineEdit *field, const QString &name) {
        field->setObjectName(name);
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(label);
        column->addWidget(field);
        layout->addWidget(box);
    };
    // The fields are filled before their textChanged signals are connected below, so the initial
    // texts do not travel back to the controller as edits.
    m_to->setText(controller->to());
    m_subject->setText(controller->subject());
    addField(fieldLabel(QStringLiteral("To"), nullptr), m_to, QStringLiteral("emailTo"));
    m_toProblem = new QLabel;
    m_toProblem->setObjectName(QStringLiteral("emailToProblem"));
    m_toProblem->setTextFormat(Qt::PlainText);
    m_toProblem->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_toProblem->hide();
    layout->addWidget(m_toProblem);
    addField(fieldLabel(QStringLiteral("Subject"), nullptr), m_subject, QStringLiteral("emailSubject"));
    if (controller->hasAttachments()) {
        auto *menu = new QMenu;
        menu->addAction(QStringLiteral("View"), this, [onView] {
            if (onView)
                onView();
        });
        m_attachments = new QLineEdit(controller->attachments());
        m_attachments->setReadOnly(true);
        addField(fieldLabel(QStringLiteral("Attachments"), menu), m_attachments, QStringLiteral("emailAttachments"));
    }
    connect(m_to, &QLineEdit::textChanged, controller, &EmailController::setTo);
    connect(m_subject, &QLineEdit::textChanged, controller, &EmailController::setSubject);
    // The first body is built without a highlight and without the "highlighted" property;
    // showHighlights() exchanges it if the controller already reports a changed body.
    m_body = new widgets::EmailBody(controller->body(), false, {});
    layout->addWidget(m_body, 1);
    connect(controller, &EmailController::changed, this, &EmailEditor::showHighlights);
    // The connection covers later changes only, so the state at construction is drawn by this
    // direct call.
    showHighlights();
}

// Redraws the marks from the controller's current state, so it can run after every change. The
// line edits only get another style sheet, where an empty one restores the normal look, but the
// body is exchanged as a whole widget.
void EmailEditor::showHighlights()
{
    const QString highlighted = QStringLiteral("QLineEdit { background: %1; }")
                                    .arg(widgets::MiravoltTheme::of(this).highlightedListItemColor().name());
    m_to->setStyleSheet(m_controller->toChanged() ? highlighted : QString());
    m_subject->setStyleSheet(m_controller->subjectChanged() ? highlighted : QString());
    const QString invalid = m_controller->invalidRecipient();
    m_toProblem->setText(invalid.isEmpty() ? QString() : QStringLiteral("Not an e-mail address: ") + invalid);
    m_toProblem->setVisible(!invalid.isEmpty());
    auto *body = qobject_cast<widgets::EmailBody *>(m_body);
    // A property that was never set reads as false, so the first body counts as not highlighted.
    // Leaving when the state is unchanged avoids a new body on each keystroke.
    if (!body || body->property("highlighted").toBool() == m_controller->bodyChanged())
        return;
    // The body's box is drawn once per highlight: a new one replaces it, keeping the caret.
    const bool focused = body->editor()->hasFocus();
    // Caret and focus are read before the exchange, while the old editor still has them.
    const int position = body->editor()->textCursor().position();
    auto *replacement = new widgets::EmailBody(m_controller->body(), m_controller->bodyChanged(), {});
    replacement->setProperty("highlighted", m_controller->bodyChanged());
    layout()->replaceWidget(body, replacement);
    // replaceWidget() takes the old body out of the layout but leaves it a child of this form, so
    // it is hidden until it is deleted. Deletion waits for the event loop, because typing in that
    // very body may have led to this call.
    body->hide();
    body->deleteLater();
    m_body = replacement;
    QTextCursor cursor(m_controller->body());
    cursor.setPosition(position);
    replacement->editor()->setTextCursor(cursor);
    // Focus moves to the new body only if the old one had it; otherwise a redraw would pull the
    // user out of another field.
    if (focused)
        replacement->editor()->setFocus();
}

SendEmailView::SendEmailView(const widgets::EmailEditorArgs &args, QWidget *parent)
    : QWidget(parent), m_args(args), m_controller(new EmailController(args.objectKey, args.recordKey, args.result, this)),
      m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("sendEmailView"));
    auto *loading = new QWidget;
    loading->setObjectName(QStringLiteral("emailLoading"));
    loading->setFixedHeight(int(screenHeight() * 0.7));
    auto *centre = new QVBoxLayout(loading);
    auto *ring = new QProgressBar;
    // An equal minimum and maximum of 0 makes the bar a busy indicator with no percentage.
    ring->setRange(0, 0);
    ring->setTextVisible(false);
    ring->setMaximumWidth(80);
    centre->addWidget(ring, 0, Qt::AlignCenter);
    m_stack->addWidget(loading);
    connect(m_controller, &EmailController::loaded, this, &SendEmailView::showLoaded);
    // The signal is connected first and the state checked afterwards, so an e-mail that finished
    // loading inside the controller's constructor is shown as well.
    if (!m_controller->loading())
        showLoaded();
}

void SendEmailView::showLoaded()
{
    // The editor is built once; a further loaded signal must not replace the form the user is
    // typing in.
    if (m_editor)
        return;
    QPointer<SendEmailView> self(this);
    m_editor = new EmailEditor(m_controller, [self] {
        if (self)
            widgets::openReportViewerInDialog(self, self->m_args.result);
    });
    m_stack->addWidget(m_editor);
    m_stack->setCurrentWidget(m_editor);
    // To, Subject and Attachments are line edits, so the search for a QTextEdit finds the body's
    // editor. The caret starts behind the loaded text.
    if (auto *body = m_editor->findChild<QTextEdit *>())
        body->moveCursor(QTextCursor::End);
}

void SendEmailView::close(std::optional<miravolt_api::EmailData> email)
{
    if (m_closed)
        return;
    // Set before the callback runs, so a second cancel or send made from inside it returns at the
    // check above.
    m_closed = true;
    if (m_args.onClose)
        m_args.onClose(std::move(email));
    widgets::handleCloseNavigation(this);
}

void SendEmailView::cancel()
{
    close(std::nullopt);
}

void SendEmailView::send()
{
    // Checked here too, so a call that does not come through the button cannot close the dialog
    // with an e-mail that is not ready.
    if (m_controller->sendEnabled())
        close(m_controller->emailToSend());
}

widgets::ResponsiveDialogView *newSendEmailDialog(const widgets::EmailEditorArgs &args)
{
    auto *body = new SendEmailView(args);
    // The button handlers hold the view weakly and do nothing once it is gone.
    QPointer<SendEmailView> holder(body);
    widgets::ButtonsBar *bar = widgets::BuildButtonsBar(
        {{QStringLiteral("Cancel"), widgets::ButtonType::secondary,
          [holder] {
              if (holder)
                  holder->cancel();
          }},
         {QStringLiteral("Send"), widgets::ButtonType::primary, [holder] {
              if (holder)
                  holder->send();
          }}});
    bar->setObjectName(QStringLiteral("sendEmailButtons"));
    QPointer<widgets::ButtonsBar> barHolder(bar);
    const auto showSend = [holder, barHolder] {
        // Index 1 is Send, following the order of the list above; a change of that order must be
        // repeated here.
        if (holder && barHolder && barHolder->buttons().size() == 2)
            barHolder->buttons()[1]->setEnabled(holder->controller()->sendEnabled());
    };
    QObject::connect(body->controller(), &EmailController::changed, bar, showSend);
    showSend();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The dialog takes half the screen's width but at least 600 pixels: 1280 gives 640, while 1000
    // would give 500 and is raised to 600.
    const int screenWidth = screen ? screen->size().width() : 1280;
    auto *view = new widgets::ResponsiveDialogView(body, {.title = QStringLiteral("Send Email"),
                                                          .buttonBar = bar,
                                                          .buttonsInDialog = true,
                                                          .dialogWidth = std::max(600, int(screenWidth * 0.5))});
    view->setObjectName(QStringLiteral("sendEmailDialog"));
    // The box is as high as the loading box: the form fits without scrolling.
    body->setMinimumHeight(int(screenHeight() * 0.7));
    // The view must hold the title bar and the buttons besides the body, so their heights are
    // added to the body's minimum.
    view->setMinimumHeight(body->minimumHeight() + view->appBar()->sizeHint().height() + bar->sizeHint().height());
    return view;
}

} // namespace actions

#include "moc_send_email_dialog.cpp"
