#pragma once

// Icons the list cards and the record grids both draw.

#include "miravolt_software/api_v4/enums.pb.h"

#include <QColor>
#include <QPixmap>
#include <QRect>

class QPainter;

namespace lists {

// The object type icon at `size`, in its done variant with `done`; drawn once per type, state
// and size.
QPixmap typeIcon(miravolt_api::ObjectType type, bool done, int size = 16);
// The new-object glyph of the application's icon font, filling `box`.
void paintNewObjectGlyph(QPainter *painter, const QRect &box);
// A 16 × 16 check box centred in `box`: filled in `color` with a tick, or an empty outline.
void paintCheckBox(QPainter *painter, const QRect &box, bool ticked, const QColor &color);

} // namespace lists
