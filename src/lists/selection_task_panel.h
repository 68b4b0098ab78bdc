#pragma once

// The task panel of a page's multiple selection as the list pages and the filter builder page
// place it: the record tasks of the selection, read through a selection source over the
// MultipleSelectionController the host provides.

class QWidget;

namespace lists {

// A panel in `parent` for the selection provided above `parent`; `filterId` is the filterID of
// the listed query (0 without one). The panel keeps its own selection source, so it reads the
// host's selection controller even where a page above provides a source of its own.
QWidget *selectionTaskPanel(QWidget *parent, int filterId);

} // namespace lists
