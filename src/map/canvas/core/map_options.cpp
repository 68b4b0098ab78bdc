/*
 * Supplies the default rotation keys and the zoom limiting.
 */
#include "map/canvas/core/map_options.h"

#include <QtGlobal>

#include <algorithm>

namespace map {

std::set<int> CursorKeyboardRotationOptions::defaultTriggerKeys()
{
    return {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt};
}

double MapOptions::clampZoom(double zoom) const
{
    // A maxZoom below minZoom yields minZoom; std::clamp requires ordered bounds.
    return std::clamp(zoom, minZoom, std::max(minZoom, maxZoom));
}

} // namespace map
