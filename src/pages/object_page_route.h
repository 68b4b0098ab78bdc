#pragma once

// The object page as the route table builds it.

#include "shell/models/routes.h"

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace pages {

struct ObjectTabBuilderData;

// A new ObjectPage for the route's arguments (record key, view, new-action and e-mail flags,
// vertical tabs, the resource library's key); the caller takes ownership. Opened in a desktop
// tab, it is made in the tab's place (shell::takeNewTabPlace).
QWidget *buildObjectPage(QWidget *context, const shell::PageFactories::ObjectPageArguments &arguments);

// The tabs of the "Resource Library" page (the vertical-tab page of a resource record), given
// the key of the resource to show first; src/app installs the explorers' tabs. None
// installed: the page shows the record's own tabs.
using ResourceLibraryTabs = std::function<std::vector<ObjectTabBuilderData>(std::optional<miravolt_api::ObjectKey>)>;
void setResourceLibraryTabs(ResourceLibraryTabs tabs);

} // namespace pages
