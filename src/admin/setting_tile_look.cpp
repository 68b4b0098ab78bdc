/*
 * Remembers the last flag read and updates it before emitting changed(), so a slot that calls
 * material2() already gets the new value.
 */
#include "admin/setting_tile_look.h"

#include "admin/settings_rules.h"

#include "meta/settings/settings_store.h"

namespace admin {

SettingTileLook::SettingTileLook(QObject *parent)
    : QObject(parent)
    , m_material2(material2Look())
{
    meta::settingsStoreToken.listen(this, [this] {
        const bool now = material2Look();
        if (now == m_material2)
            return;
        m_material2 = now;
        Q_EMIT changed();
    });
}

} // namespace admin

#include "moc_setting_tile_look.cpp"
