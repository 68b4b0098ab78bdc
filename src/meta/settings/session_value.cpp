/*
 * Lists the session values built so far and resets them together when the session cache is
 * cleared. A value joins the list in its base constructor, which for the accessors here runs on
 * their first call; one not yet asked for has nothing to reset. Two accessors propose a default
 * that is read from the session at each read, not remembered.
 */
#include "meta/settings/session_value.h"

#include "meta/future/clear_session_cache.h"
#include "meta/settings/session_access.h"
#include "meta/runtime/store.h"

#include <vector>

namespace meta {

namespace {

std::vector<SessionValueBase *> &allSessionValues()
{
    static std::vector<SessionValueBase *> values;
    return values;
}

// Resets the session values when the session cache is cleared.
class SessionValueSubscription final : public StoreBase {
public:
    SessionValueSubscription() { on(clearSessionCache, [] { resetSessionValues(); }); }
};

} // namespace

SessionValueBase::SessionValueBase()
{
    // Nothing takes the pointer out again, so a session value must live as long as resets can run;
    // the ones here are statics.
    allSessionValues().push_back(this);
    // One subscription per session value, as each value subscribes when it is made; they
    // live until the process ends.
    new SessionValueSubscription();
}

void resetSessionValues()
{
    for (SessionValueBase *value : allSessionValues())
        value->reset();
}

SessionValue<int> &lastEnteredInspectionType()
{
    static SessionValue<int> value;
    return value;
}

SessionValue<std::string> &lastEnteredInspectorOrganisation()
{
    static SessionValue<std::string> value([] { return sessionAccess().profileOrganisationName(); });
    return value;
}

SessionValue<std::string> &lastEnteredInspector()
{
    static SessionValue<std::string> value([]() -> std::optional<std::string> {
        auto summary = sessionAccess().sessionSummary();
        if (!sessionAccess().hasApiSession() || !summary)
            return std::nullopt;
        return summary->applicationusername();
    });
    return value;
}

SessionValue<miravolt_api::AssetTypeEntity> &lastEnteredAssetType()
{
    static SessionValue<miravolt_api::AssetTypeEntity> value;
    return value;
}

SessionValue<AssetIdentity> &lastEnteredAssetID()
{
    static SessionValue<AssetIdentity> value;
    return value;
}

} // namespace meta
