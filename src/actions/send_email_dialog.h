#pragma once

// The send-email dialog: To, Subject, the optional Attachments line with its "View" menu and
// the rich-text body over an EmailController; "Cancel" and "Send" hand back nothing or the
// composed e-mail.

#include "widgets/dialogs/dialog_launchers.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace widgets {
class ResponsiveDialogView;
}

namespace actions {

class EmailController;

// The form of a loaded e-mail: the three text fields and the body, 15 pixels apart.
class EmailEditor final : public QWidget {
    Q_OBJECT

public:
    EmailEditor(EmailController *controller, std::function<void()> onView, QWidget *parent = nullptr);

    QLineEdit *toField() const { return m_to; }
    QLineEdit *subjectField() const { return m_subject; }
    // Null without an attached report.
    QLineEdit *attachmentsField() const { return m_attachments; }
    QLabel *toProblem() const { return m_toProblem; }

private:
    void showHighlights();

    EmailController *m_controller;
    QLineEdit *m_to;
    QLineEdit *m_subject;
    QLineEdit *m_attachments = nullptr;
    // Names the first entry of To that is no address.
    QLabel *m_toProblem = nullptr;
    QWidget *m_body = nullptr;
};

// The dialog's content: a progress ring in a box 70 % of the screen high while the e-mail
// loads, then the EmailEditor.
class SendEmailView final : public QWidget {
    Q_OBJECT

public:
    explicit SendEmailView(const widgets::EmailEditorArgs &args, QWidget *parent = nullptr);

    EmailController *controller() const { return m_controller; }
    EmailEditor *editor() const { return m_editor; }

    // "Cancel" and "Send": call back once, then close.
    void cancel();
    void send();

private:
    void showLoaded();
    void close(std::optional<miravolt_api::EmailData> email);

    widgets::EmailEditorArgs m_args;
    EmailController *m_controller;
    QStackedLayout *m_stack;
    EmailEditor *m_editor = nullptr;
    bool m_closed = false;
};

// The dialog titled "Send Email" with "Cancel" and "Send" ("Send" only while the To field
// holds addresses).
widgets::ResponsiveDialogView *newSendEmailDialog(const widgets::EmailEditorArgs &args);

} // namespace actions
