/*
 * Answers yes-or-no questions about the current API session by weighing its version together with
 * a permission or a feature flag. The session is fetched anew for every question and tested for
 * null before it is read, so the order of the operands matters. With a missing or too old session
 * the resources, reports and preview gates answer false, while the knowledge and code editor gates
 * answer true.
 */
#include "api/session/version_gates.h"

#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"

namespace api {

namespace {

const MiravoltApiSession *currentSession()
{
    return SessionDependencies::current().currentApiSession();
}

bool readable(miravolt_api::Permission permission)
{
    return permission == miravolt_api::Permission_ReadOnly || permission == miravolt_api::Permission_Edit;
}

bool previewWorkOrder(const MiravoltApiSession &session)
{
    return session.availableFeatures() && session.availableFeatures()->previewworkorder();
}

} // namespace

bool equalOrNewerThanApiVersion(std::string_view version)
{
    const MiravoltApiSession *session = currentSession();
    return session && session->equalOrNewerThan(version);
}

bool olderThanApiVersion(std::string_view version)
{
    return !equalOrNewerThanApiVersion(version);
}

bool reportsFunctionalityVersionCheck()
{
    const MiravoltApiSession *session = currentSession();
    // On a 4.4.1 session with the feature on this is false, while the preview gate below, open
    // from 4.4.0, is true.
    return session && session->equalOrNewerThan("4.4.2") && previewWorkOrder(*session);
}

bool previewWorkOrderFunctionalityVersionCheck()
{
    const MiravoltApiSession *session = currentSession();
    return session && session->equalOrNewerThan("4.4.0") && previewWorkOrder(*session);
}

bool canEditResources()
{
    const MiravoltApiSession *session = currentSession();
    return session && session->equalOrNewerThan("4.3.10") &&
           session->resourcesPermission() == miravolt_api::Permission_Edit;
}

bool canReadResources()
{
    const MiravoltApiSession *session = currentSession();
    return session && session->equalOrNewerThan("4.3.10") && readable(session->resourcesPermission());
}

bool canEditKnowledge()
{
    const MiravoltApiSession *session = currentSession();
    // The permission counts only from 4.3.8 on: a 4.3.7 session passes whatever its permission
    // says, a 4.3.8 one needs Permission_Edit.
    return !session || !session->equalOrNewerThan("4.3.8") ||
           session->knowledgePermission() == miravolt_api::Permission_Edit;
}

bool isKnowledgeBasePermitted()
{
    const MiravoltApiSession *session = currentSession();
    return !session || !session->equalOrNewerThan("4.3.8") || readable(session->knowledgePermission());
}

bool isCodeEditorPermitted()
{
    const MiravoltApiSession *session = currentSession();
    return !session || !session->equalOrNewerThan("4.3.8") || readable(session->codesPermission());
}

} // namespace api
