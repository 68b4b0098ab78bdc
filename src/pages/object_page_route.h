#pragma once

// The object page as the route table builds it.

#include "shell/models/routes.h"

class QWidget;

namespace pages {

// A new ObjectPage for the route's arguments (record key, view, new-action and e-mail flags,
// vertical tabs); the caller takes ownership.
QWidget *buildObjectPage(QWidget *context, const shell::PageFactories::ObjectPageArguments &arguments);

} // namespace pages
