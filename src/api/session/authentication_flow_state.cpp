/*
 * Builds the text forms of the flow's status and state, the state's text being made from the
 * status text and, if there is one, the error's.
 */
#include "api/session/authentication_flow_state.h"

namespace api {

QString toString(AuthenticationFlowStatus status)
{
    // A value outside the enumeration matches no case and keeps this name.
    const char *name = "authentication_expected";
    switch (status) {
    case AuthenticationFlowStatus::authentication_expected: name = "authentication_expected"; break;
    case AuthenticationFlowStatus::password_required: name = "password_required"; break;
    case AuthenticationFlowStatus::refresh_required: name = "refresh_required"; break;
    case AuthenticationFlowStatus::creating_services_session: name = "creating_services_session"; break;
    case AuthenticationFlowStatus::application_selection_required: name = "application_selection_required"; break;
    case AuthenticationFlowStatus::creating_application_session: name = "creating_application_session"; break;
    }
    return QStringLiteral("AuthenticationFlowStatus.") + QString::fromLatin1(name);
}

QString AuthenticationFlowState::toString() const
{
    // The api:: is needed: inside the class a plain toString finds the member, which takes no
    // argument. With password_required and no error the result is
    // "AuthenticationFlowState(AuthenticationFlowStatus.password_required)".
    QString text = QStringLiteral("AuthenticationFlowState(") + api::toString(m_status);
    if (m_error)
        text += QStringLiteral(", ") + QString::fromStdString(m_error->toString());
    return text + u')';
}

} // namespace api
