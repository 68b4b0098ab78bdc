/*
 * Holds the open, hover and layout state of the search bar and derives widths, rows and panel from
 * it and from the model's results. Typed text goes to the model, whose changed() is passed on as
 * the presenter's own, so a listener needs only this object.
 */
#include "map/search/location_search_bar_presenter.h"

#include "map/search/location_search_model.h"

#include <QPointer>
#include <QString>

#include <algorithm>

namespace map {

LocationSearchBarPresenter::LocationSearchBarPresenter(LocationSearchModel &model, QObject *parent)
    : QObject(parent), m_model(&model)
{
    connect(m_model, &LocationSearchModel::changed, this, &LocationSearchBarPresenter::changed);
}

LocationSearchBarPresenter::~LocationSearchBarPresenter() = default;

void LocationSearchBarPresenter::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    Q_EMIT expandedChanged(expanded);
    Q_EMIT changed();
}

void LocationSearchBarPresenter::setLayout(bool desktopLayout, std::optional<SearchBarWidthClass> scaffold, int screenWidth)
{
    m_desktopLayout = desktopLayout;
    m_scaffold = scaffold;
    m_screenWidth = screenWidth;
    Q_EMIT changed();
}

int LocationSearchBarPresenter::expandedWidth() const
{
    // An absent scaffold compares unequal to narrow and so counts as wide. On a 400 wide screen
    // without the desktop layout the answer is 370.
    if (m_desktopLayout && m_scaffold != SearchBarWidthClass::narrow)
        return 500;
    return m_screenWidth - 30;
}

void LocationSearchBarPresenter::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    Q_EMIT changed();
}

int LocationSearchBarPresenter::locationResultCount() const
{
    return int(std::min<std::size_t>(m_model->results().size(), kLocationSearchMaxRows));
}

std::vector<LocationSearchResult> LocationSearchBarPresenter::shownResults() const
{
    const auto &results = m_model->results();
    // The count never exceeds the size of the results, so the end iterator stays in range.
    return {results.begin(), results.begin() + locationResultCount()};
}

LocationSearchPanel LocationSearchBarPresenter::panel() const
{
    // The searched text is set only once a search has finished, so "no addresses" cannot show
    // before the first answer.
    if (!m_expanded || m_model->searchedText().empty())
        return LocationSearchPanel::nothing;
    return m_model->results().empty() ? LocationSearchPanel::noAddresses : LocationSearchPanel::results;
}

void LocationSearchBarPresenter::fieldChanged(const QString &text)
{
    m_model->search(text.toStdString());
}

bool LocationSearchBarPresenter::toggle()
{
    setExpanded(!m_expanded);
    return m_expanded;
}

QCoro::Task<void> LocationSearchBarPresenter::choose(LocationSearchResult result)
{
    // The presenter may be destroyed during the wait. The model looks the id up in its current
    // results, so a result since replaced gives none and the bar stays open.
    QPointer<LocationSearchBarPresenter> self(this);
    const std::optional<LocationSearchResult> filled = co_await m_model->withLocation(result.placeId);
    if (!self || !filled)
        co_return;
    setExpanded(false);
    Q_EMIT locationSelected(*filled);
}

} // namespace map

#include "moc_location_search_bar_presenter.cpp"
