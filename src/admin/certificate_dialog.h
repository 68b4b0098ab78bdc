#pragma once

// The dialog that takes the certificate chain a server address should be trusted with: pasted,
// or read from a PEM file, and stored by the certificate store.

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace widgets {
class TextButton;
}

namespace admin {

class CertificateDialog final : public QWidget {
    Q_OBJECT
public:
    explicit CertificateDialog(QUrl address, QWidget *caller, QWidget *parent = nullptr);

    QPlainTextEdit *textField() const { return m_text; }
    widgets::TextButton *openFileButton() const { return m_open; }
    widgets::TextButton *saveButton() const { return m_save; }
    // The reason "Save" did not store the text; hidden while there is none.
    QLabel *messageLabel() const { return m_message; }

private:
    QCoro::Task<void> openFile();
    void save();

    QUrl m_address;
    QWidget *m_caller;
    QPlainTextEdit *m_text;
    QLabel *m_message;
    widgets::TextButton *m_open;
    widgets::TextButton *m_save;
};

// Refuses the production services environment's address with the error dialog; otherwise
// shows the dialog on the navigator nearest to `context`. Completes once the refusal or the
// dialog has closed. A chain whose write fails is reported afterwards in the error dialog.
QCoro::Task<void> addCertificate(QWidget *context, QUrl address);

} // namespace admin
