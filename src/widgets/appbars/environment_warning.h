#pragma once

// The environment warning and the dialog that shows where the user is connected and offers
// to switch to another database.

#include "api/session/session_model.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;

namespace widgets {

// The amber warning icon, followed by the session's warning text when there is one. It
// follows the session store.
class EnvironmentWarning final : public QWidget {
    Q_OBJECT
public:
    explicit EnvironmentWarning(QWidget *parent = nullptr);

    // The text shown; empty for the bare icon.
    QString text() const;

private:
    void refresh();

    QLabel *m_text;
};

// Nothing unless the session is connected. Otherwise the dialog on the root navigator (a tap
// outside closes it): the organisation, application and connection of the session, the
// warning when there is one, "Cancel" and "Switch Database", which ends the API session and
// asks for another environment. Completes when the dialog has closed.
QCoro::Task<void> showSwitchEnvironmentDialog(QWidget *context, api::SessionModel model);

} // namespace widgets
