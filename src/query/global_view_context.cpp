/*
 * Holds one stored object type for the whole process and lets request mode override it on reading
 * only. Changes come through setValue, which notifies by itself, or reset, which leaves the
 * notification to its caller.
 */
#include "query/global_view_context.h"

#include "meta/future/clear_session_cache.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/context_query.h"

namespace query {

GlobalViewContext &GlobalViewContext::current()
{
    // Allocated and not deleted, so it stays usable while other static objects are destroyed at
    // exit.
    static GlobalViewContext *instance = new GlobalViewContext();
    return *instance;
}

GlobalViewContext::GlobalViewContext()
{
    onConditional(meta::clearSessionCache, [this] { return reset(); });
}

miravolt_api::ObjectType GlobalViewContext::value() const
{
    // The stored type is untouched and shows again when the mode is switched off.
    if (meta::getSetting(meta::enableRequestMode).value_or(false))
        return miravolt_api::ObjectType_Request;
    return m_value;
}

void GlobalViewContext::setValue(miravolt_api::ObjectType type)
{
    // Setting the same type again emits nothing.
    if (!ContextQuery::selectContextForObjectType(type) || type == m_value)
        return;
    m_value = type;
    Q_EMIT changed();
}

bool GlobalViewContext::reset()
{
    if (m_value == miravolt_api::ObjectType_Asset)
        return false;
    m_value = miravolt_api::ObjectType_Asset;
    return true;
}

void resetGlobalViewContext()
{
    if (GlobalViewContext::current().reset())
        Q_EMIT GlobalViewContext::current().changed();
}

void setViewContextObjectType(miravolt_api::ObjectType type)
{
    GlobalViewContext::current().setValue(type);
}

} // namespace query

#include "moc_global_view_context.cpp"
