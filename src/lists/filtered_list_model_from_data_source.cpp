/*
 * Adapts a record data source to the filter controller, so that typed text searches what the rows
 * display. The model's callbacks share ownership of the source and read it when called, not when
 * the model is built. After a reorder, a fresh model is set first and fetched second, which makes
 * the controller index the rows again.
 */
#include "lists/filtered_list_model_from_data_source.h"

#include "record/object_summary.h"

namespace lists {

std::shared_ptr<FilteredListModel> filteredListModelFromDataSource(
    std::shared_ptr<RecordDataSource> source, std::function<void(std::vector<std::string>)> onSelectionChanged)
{
    auto model = std::make_shared<FilteredListModel>();
    model->fetch = [source](QString) -> QCoro::Task<std::vector<TrigramIndex::ItemNumber>> {
        std::vector<TrigramIndex::ItemNumber> rows(std::size_t(source->count()));
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = TrigramIndex::ItemNumber(i);
        co_return rows;
    };
    model->keys = [source](TrigramIndex::ItemNumber item) {
        const int row = int(item);
        std::vector<QString> texts;
        // Indexing runs later than the fetch, so the source may have fewer rows by now; such a row
        // gets no texts instead of being looked up.
        if (row >= source->count())
            return texts;
        for (const DisplayFieldState &field : source->lookupFields(row, source->recordSet().rows(row).group()))
            texts.push_back(QString::fromStdString(field.value ? field.value->formattedValue() : std::string()));
        const record::ObjectSummary rowSummary = record::ObjectSummary::fromListModel(*source, row);
        texts.push_back(QString::fromStdString(rowSummary.title));
        for (const std::string &subtitle : rowSummary.subtitles)
            texts.push_back(QString::fromStdString(subtitle));
        return texts;
    };
    model->filters = source->filters();
    model->selectedFilters = source->selectedFilters();
    model->onSelectionChanged = std::move(onSelectionChanged);
    // Serves only as an identity to compare. The callbacks above hold the source, so its address
    // cannot pass to another source while they live.
    model->origin = source.get();
    return model;
}

QCoro::Task<void> refilterDataSource(FilteredListController *controller, std::shared_ptr<RecordDataSource> source)
{
    if (!controller || !controller->model())
        co_return;
    // A list superseded by a reload (its sort button tapped as the new rows landed) leaves the
    // controller with the rows that are shown now.
    if (controller->model()->origin && controller->model()->origin != source.get())
        co_return;
    // The selection callback is copied into the new model before setModel releases the old one.
    // The new model is a different pointer, so setModel does not take it for the current one.
    controller->setModel(filteredListModelFromDataSource(std::move(source), controller->model()->onSelectionChanged));
    co_await controller->fetch();
}

} // namespace lists
