#pragma once

#include "form/generate_token_model.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace form {

// Tells whether an API token is set, never the token; a tap opens the dialog that has a
// new one issued. The owner stores the new token and rebuilds the input.
class TokenInput final : public QWidget {
    Q_OBJECT
public:
    using TokenCallback = std::function<void(const std::optional<QString> &)>;

    TokenInput(const std::optional<QString> &token, TokenCallback onToken, QWidget *parent = nullptr);

    static QString hintFor(const std::optional<QString> &token);
    QLineEdit *field() const { return m_field; }
    // Opens the dialog; its messages show on this input's page for 3 seconds.
    class GenerateTokenDialog *openDialog();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TokenCallback m_onToken;
    QLineEdit *m_field;
};

// Asks for an application name and has a token issued for it.
class GenerateTokenDialog final : public QDialog {
    Q_OBJECT
public:
    GenerateTokenDialog(GenerateTokenModel::Callbacks callbacks, QWidget *parent = nullptr);

    GenerateTokenModel &model() { return *m_model; }
    QPushButton *generateButton() const { return m_generate; }
    QPushButton *cancelButton() const { return m_cancel; }
    // 36 % of the screen's available width.
    static int widthFor(const QRect &available) { return available.width() * 36 / 100; }

private:
    void refresh();

    GenerateTokenModel *m_model;
    QPushButton *m_generate;
    QPushButton *m_cancel;
};

} // namespace form
