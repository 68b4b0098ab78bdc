#pragma once

// The small coloured box at the start of status strips, drawn by the settings pages; until
// they install it, an empty 20 by 10 box stands in.

#include <functional>

class QWidget;

namespace widgets {

using ResponseTimeIndicatorFactory = std::function<QWidget *(QWidget *parent)>;
// A new indicator at every call.
QWidget *makeResponseTimeIndicator(QWidget *parent);
// Installs `factory` (empty: the stand-in) and answers the previous one.
ResponseTimeIndicatorFactory setResponseTimeIndicatorFactory(ResponseTimeIndicatorFactory factory);

} // namespace widgets
