#pragma once

#include "lists/filtered_list_controller.h"
#include "lists/record_data_source.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lists {

// The title and subtitles a card shows for a row.
struct RowSummaryTexts {
    std::string title;
    std::vector<std::string> subtitles;
};
using RowSummaryReader = std::function<RowSummaryTexts(const RecordDataSource &source, int row)>;

// The row's "__TITLE" and "__SUBTITLE1", "__SUBTITLE2", … cells: what a list row's object
// summary shows until the record library's summary reads rows itself.
RowSummaryTexts listRowSummary(const RecordDataSource &source, int row);

// The filter model of a loaded list: the rows 0 to count - 1; the texts of a row are the
// formatted values of its fields (in its own column group, in column order), then its
// summary's title and subtitles; the data source's predefined filters, with `onSelectionChanged`
// told of a new selection. The model keeps the data source alive.
std::shared_ptr<FilteredListModel> filteredListModelFromDataSource(
    std::shared_ptr<RecordDataSource> source, std::function<void(std::vector<std::string>)> onSelectionChanged,
    RowSummaryReader summary = &listRowSummary);

} // namespace lists
