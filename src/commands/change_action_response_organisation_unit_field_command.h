#pragma once

// The state of the request's standard-action input: a request given another standard action
// takes over that standard action's organisation unit, and the user is asked whether the
// recipient is to be e-mailed. The input widget binds it to its field state.

#include "meta/values/value.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>

namespace meta {
class FieldState;
} // namespace meta

namespace commands {

// Whether the recipient of a new organisation unit is to be e-mailed: below API 4.1.21 no,
// without a question; yes under "AutoSend"; otherwise the user's answer to the question.
QCoro::Task<bool> askToEmailOnUnitChange(QObject *context);

class ClearOrganisationUnitInputState : public QObject {
    Q_OBJECT

public:
    // Follows `state` (the request's StdActionID) until destroyed; dialogs show over `context`.
    ClearOrganisationUnitInputState(std::shared_ptr<meta::FieldState> state, QObject *context);
    ~ClearOrganisationUnitInputState() override;

    // A value other than the last seen that holds a key loads that standard action; a cleared
    // one changes nothing.
    void onFieldStateChanged();
    // The standard action's Department (> 0) becomes the request's OrganisationUnitID, else the
    // unit is cleared (also when the call fails); then the e-mail question. A failure to load
    // is printed and leaves the fields.
    QCoro::Task<void> loadStandardActionAndUpdateOrgUnit(miravolt_api::ObjectKey key);
    // While StdActionID holds a pending change, the e-mail question, its answer to sendEmail.
    QCoro::Task<void> handleOrganisationUnitChangeDialog();

Q_SIGNALS:
    // The request's organisation unit and e-mail flag have followed a standard action.
    void organisationUnitFollowed();

private:
    std::shared_ptr<meta::FieldState> m_state;
    QPointer<QObject> m_context;
    meta::ValuePtr m_lastSeen;
    int m_listener = 0;
};

} // namespace commands
