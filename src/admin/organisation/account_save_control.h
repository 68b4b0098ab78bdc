#pragma once

// The save control of the account forms: the text button "Save" under the new brand theme,
// else a tick icon button that turns busy while the form is sent.

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace widgets {
class MiravoltTick;
}

namespace admin {

class AccountSaveControl final : public QWidget {
    Q_OBJECT
public:
    AccountSaveControl(std::function<void()> onPressed, QColor completeColour, QColor incompleteColour,
                       QWidget *parent = nullptr);

    QAbstractButton *button() const { return m_button; }
    void update(bool enabled, bool complete, const QString &toolTip, bool busy);

private:
    QAbstractButton *m_button = nullptr;
    widgets::MiravoltTick *m_tick = nullptr;
    QColor m_complete;
    QColor m_incomplete;
};

// An account form's scaffold: `title` in the bar, whose action is a save control (handed to
// `made` each time the bar builds it, running `onSave` when pressed), over `body`.
QWidget *accountFormScaffold(const QString &title, QWidget *body, std::function<void()> onSave, QColor completeColour,
                             QColor incompleteColour, std::function<void(AccountSaveControl *)> made,
                             QWidget *parent);

} // namespace admin
