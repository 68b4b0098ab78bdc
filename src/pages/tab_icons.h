#pragma once

// The icons of an object page's tabs: the factories the object view builder gives its tabs,
// and the icons of the page's own form tabs.

#include "pages/object_page_dependencies.h"
#include "pages/tab_set.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "widgets/icons/icon_glyphs.h"

#include <QColor>

namespace pages {

// The size every tab icon is drawn at.
inline constexpr int tabIconSize = 20;

ViewBuilder glyphIconOf(widgets::Glyph glyph, QColor colour = QColor());
ViewBuilder materialIconOf(const char *name, QColor colour = QColor());
ViewBuilder imageIconOf(const char *asset);
ViewBuilder objectTypeIconOf(miravolt_api::ObjectType type);

// The icon of one of the page's own tabs; none for a tab that brings its own (`Given`).
ViewBuilder fixedTabIcon(TabIcon icon);

} // namespace pages
