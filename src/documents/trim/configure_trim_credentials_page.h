#pragma once

// "HP Record Manager Connection": the records-management connection's status and the account
// the server reaches the records manager with. The typed values live only in the two inputs
// of the open page and are handed to the call as they stand.

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace form {
class RecordGroup;
class TextEditingController;
} // namespace form

namespace widgets {
class LoadableTextField;
class ButtonsBar;
} // namespace widgets

namespace documents::trim {

class TrimConnectionState;
struct TrimService;

class ConfigureTrimCredentialsPage final : public QWidget {
    Q_OBJECT
public:
    explicit ConfigureTrimCredentialsPage(QWidget *parent = nullptr);
    ConfigureTrimCredentialsPage(TrimService service, QWidget *parent);
    ~ConfigureTrimCredentialsPage() override;

    TrimConnectionState &state() const { return *m_state; }
    form::TextEditingController &userName() const { return *m_userName; }
    form::TextEditingController &password() const { return *m_password; }
    widgets::LoadableTextField *statusField() const;
    form::RecordGroup *group() const { return m_group; }
    QWidget *credentialsBox() const { return m_credentials; }
    QWidget *connectingPill() const { return m_pill; }
    widgets::ButtonsBar *buttonsBar() const;
    // What "Connect" does.
    void submit();

private:
    void refresh();
    void refreshStatus();
    void refreshBar();

    TrimConnectionState *m_state;
    std::unique_ptr<form::TextEditingController> m_userName;
    std::unique_ptr<form::TextEditingController> m_password;
    QVBoxLayout *m_statusSlot = nullptr;
    QPointer<widgets::LoadableTextField> m_status;
    form::RecordGroup *m_group = nullptr;
    QWidget *m_credentials = nullptr;
    QWidget *m_pill = nullptr;
    QVBoxLayout *m_barSlot = nullptr;
    QPointer<widgets::ButtonsBar> m_bar;
};

} // namespace documents::trim
