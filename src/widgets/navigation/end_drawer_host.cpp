/*
 * Climbs the parent chain from a widget to the first one that also implements EndDrawerHost.
 */
#include "widgets/navigation/end_drawer_host.h"

#include <QWidget>

namespace widgets {

EndDrawerHost *nearestEndDrawerHost(const QWidget *context)
{
    for (const QWidget *widget = context; widget; widget = widget->parentWidget()) {
        // EndDrawerHost is no QObject, so the cast has to be a dynamic_cast.
        if (auto *host = dynamic_cast<EndDrawerHost *>(const_cast<QWidget *>(widget)))
            return host;
    }
    return nullptr;
}

} // namespace widgets
