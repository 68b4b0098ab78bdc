#include "lists/filtered_list_model_from_data_source.h"

namespace lists {

RowSummaryTexts listRowSummary(const RecordDataSource &source, int row)
{
    auto text = [&](const std::string &alias) -> std::optional<std::string> {
        const std::optional<DisplayFieldState> state = source.get(row, alias);
        if (!state || !state->value)
            return std::nullopt;
        return state->value->formattedValue();
    };
    RowSummaryTexts summary;
    summary.title = text("__TITLE").value_or("");
    for (int n = 1;; ++n) {
        const std::optional<std::string> subtitle = text("__SUBTITLE" + std::to_string(n));
        if (!subtitle)
            break;
        summary.subtitles.push_back(*subtitle);
    }
    return summary;
}

std::shared_ptr<FilteredListModel> filteredListModelFromDataSource(
    std::shared_ptr<RecordDataSource> source, std::function<void(std::vector<std::string>)> onSelectionChanged,
    RowSummaryReader summary)
{
    auto model = std::make_shared<FilteredListModel>();
    model->fetch = [source](QString) -> QCoro::Task<std::vector<TrigramIndex::ItemNumber>> {
        std::vector<TrigramIndex::ItemNumber> rows(std::size_t(source->count()));
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = TrigramIndex::ItemNumber(i);
        co_return rows;
    };
    model->keys = [source, summary = std::move(summary)](TrigramIndex::ItemNumber item) {
        const int row = int(item);
        std::vector<QString> texts;
        if (row >= source->count())
            return texts;
        for (const DisplayFieldState &field : source->lookupFields(row, source->recordSet().rows(row).group()))
            texts.push_back(QString::fromStdString(field.value ? field.value->formattedValue() : std::string()));
        const RowSummaryTexts rowSummary = summary(*source, row);
        texts.push_back(QString::fromStdString(rowSummary.title));
        for (const std::string &subtitle : rowSummary.subtitles)
            texts.push_back(QString::fromStdString(subtitle));
        return texts;
    };
    model->filters = source->filters();
    model->selectedFilters = source->selectedFilters();
    model->onSelectionChanged = std::move(onSelectionChanged);
    return model;
}

} // namespace lists
