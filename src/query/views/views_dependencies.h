#pragma once

// What the condition editors need from screens built later (the object selector dialog of
// the lists and its filtered list controller). The client installs the real ones at
// start-up; tests install fakes. Each has a working default.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace query {

// One row of a selector dialog: its title, an optional second line, and the text the
// dialog's search box matches.
struct SelectorRow {
    QString title;
    QString subtitle;
    QString searchText;
};

struct SelectorDialogRequest {
    QString title;
    std::vector<SelectorRow> rows;
    // The row first marked as chosen; none for no row.
    std::optional<int> selectedRow;
    // A chosen row that counts as no choice (the Select button stays off).
    std::function<bool(int row)> isEmptySelection;
    int rowHeight = 56;
};

struct ViewsDependencies {
    // Shows a dialog over `parent` listing the rows with a search box; answers the chosen
    // row, or none when the dialog was cancelled. Default: a dialog with a search box and
    // "Select"/"Cancel".
    std::function<QCoro::Task<std::optional<int>>(QWidget *parent, SelectorDialogRequest request)> showSelectorDialog;

    static const ViewsDependencies &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(ViewsDependencies dependencies);
};

// Marks a filter-builder condition container: inputs below one are in filter-builder mode,
// inputs below none in find-tool mode. The container provides it with meta::provide.
struct FilterConditionContainerMarker {};
// Marks the inside of a find-condition input, where the date and code inputs drop their own
// frame. CriterionInput provides it.
struct FindConditionInputMarker {};

} // namespace query
