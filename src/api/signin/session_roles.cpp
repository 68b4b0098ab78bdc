/*
 * Derives the user's roles and the available features from the session store's current model. Most
 * answers come from the API session's summary or feature flags, reached through helpers that give
 * null when the session or that part is absent, which the callers turn into false or 0. The
 * organisation role comes from the services profile instead, and the installation test from the
 * version gates.
 */
#include "api/signin/session_roles.h"

#include "api/http/role.h"
#include "api/session/version_gates.h"
#include "api/signin/session_store.h"

namespace api {

namespace {

const std::optional<MiravoltApiSession> &currentApi()
{
    return SessionStore::instance().model().apiSession();
}

const miravolt_api::SessionSummary *summary()
{
    const std::optional<MiravoltApiSession> &api = currentApi();
    return api && api->summary() ? api->summary().get() : nullptr;
}

const miravolt_api::AvailableFeatures *features()
{
    const std::optional<MiravoltApiSession> &api = currentApi();
    return api && api->availableFeatures() ? api->availableFeatures().get() : nullptr;
}

} // namespace

bool isApplicationAdmin()
{
    const miravolt_api::SessionSummary *s = summary();
    return s && s->isadmin();
}

bool isOrganisationAdmin()
{
    const std::optional<MiravoltServicesSession> &services = SessionStore::instance().model().servicesSession();
    if (!services || !services->profile())
        return false;
    const int position = roleIndex(services->profile()->role);
    // Positions 1 to 4 count as administrators; 0 and anything from 5 up do not.
    return position >= 1 && position <= 4;
}

bool isUserContractor()
{
    return userContractorId() > 0;
}

int userContractorId()
{
    const miravolt_api::SessionSummary *s = summary();
    // An absent id becomes 0, which isUserContractor relies on: id 17 makes a contractor, 0 does
    // not.
    return s && s->has_contractorid() ? s->contractorid().value() : 0;
}

bool hasConfiguredDocuments()
{
    const miravolt_api::AvailableFeatures *f = features();
    return f && (f->trimdocuments() || f->documents());
}

bool isZirePlusConfigured()
{
    const miravolt_api::AvailableFeatures *f = features();
    return f && f->zireplus();
}

bool onPremiseInstallation()
{
    // Also true while there is no API session, because olderThanApiVersion negates a gate that is
    // then closed.
    return olderThanApiVersion("4.0.2");
}

} // namespace api
