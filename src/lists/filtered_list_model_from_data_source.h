#pragma once

#include "lists/filtered_list_controller.h"
#include "lists/record_data_source.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lists {

// The filter model of a loaded list: the rows 0 to count - 1; the texts of a row are the
// formatted values of its fields (in its own column group, in column order), then the title
// and the subtitles of its object summary; the data source's predefined filters, with
// `onSelectionChanged` told of a new selection. The model keeps the data source alive.
std::shared_ptr<FilteredListModel> filteredListModelFromDataSource(
    std::shared_ptr<RecordDataSource> source, std::function<void(std::vector<std::string>)> onSelectionChanged);

// After the rows of `source` were reordered or extended: gives the controller a model of the
// rows as they stand now (with the old model's `onSelectionChanged`) and awaits its fetch, so a
// filter text finds the rows at their places. Nothing without a controller or model.
QCoro::Task<void> refilterDataSource(FilteredListController *controller, std::shared_ptr<RecordDataSource> source);

} // namespace lists
