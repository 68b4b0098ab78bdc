#pragma once

// "New API Token": the application's name, the token's lifetime and "Create Token" (then
// "Copy Token"), with "Create PowerBI Connector" where Power BI support is on. The rules live
// in CreateTokenState.

#include <QWidget>

class QAbstractButton;
class QLineEdit;
class QVBoxLayout;

namespace form {
class ComboBoxBase;
}

namespace admin {

class CreateTokenState;

class CreateTokenPage final : public QWidget {
    Q_OBJECT
public:
    explicit CreateTokenPage(QWidget *parent = nullptr);

    CreateTokenState &state() { return *m_state; }
    QLineEdit *nameInput() const { return m_name; }
    form::ComboBoxBase *expiryBox() const { return m_expiry; }
    // "Create Token" or "Copy Token".
    QAbstractButton *tokenButton() const { return m_tokenButton; }
    // Null while Power BI support is off or a token exists.
    QAbstractButton *connectorButton() const { return m_connectorButton; }

private:
    void refresh();
    void rebuildButtons();

    CreateTokenState *m_state;
    QLineEdit *m_name = nullptr;
    form::ComboBoxBase *m_expiry = nullptr;
    QVBoxLayout *m_buttons = nullptr;
    QAbstractButton *m_tokenButton = nullptr;
    QAbstractButton *m_connectorButton = nullptr;
    bool m_shownWithToken = false;
};

} // namespace admin
