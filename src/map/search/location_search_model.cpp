/*
 * Chooses the first usable provider and runs one search loop at a time against it. search() only
 * stores the newest text and, when ready, starts the loop; the loop waits, takes the text, asks
 * the provider and repeats until no new text has come. The state says whether a loop runs, and
 * m_generation lets configure() cut off a loop that is still waiting. Coroutines hold a QPointer
 * to the model and check it after each wait before touching members.
 */
#include "map/search/location_search_model.h"

#include "meta/log/logging_client.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"

#include <QPointer>
#include <QString>

#include <algorithm>
#include <exception>
#include <utility>

namespace map {

std::string toString(LocationSearchModelState state)
{
    switch (state) {
    case LocationSearchModelState::notLoaded:
        return "LocationSearchModelState.notLoaded";
    case LocationSearchModelState::notConfigured:
        return "LocationSearchModelState.notConfigured";
    case LocationSearchModelState::ready:
        return "LocationSearchModelState.ready";
    case LocationSearchModelState::busy:
        return "LocationSearchModelState.busy";
    }
    return "LocationSearchModelState.notLoaded";
}

LocationSearchModel::LocationSearchModel(std::vector<LocationSearchProviderPtr> providers, QObject *parent)
    : QObject(parent), m_providers(std::move(providers))
{
}

LocationSearchModel::~LocationSearchModel() = default;

void LocationSearchModel::setState(LocationSearchModelState state)
{
    m_state = state;
    Q_EMIT changed();
}

QCoro::Task<void> LocationSearchModel::configure(bool force)
{
    if (!force && m_provider)
        co_return;
    QPointer<LocationSearchModel> self(this);
    // A search still running belongs to the provider let go here: it ends at its next step.
    ++m_generation;
    // The state is assigned directly here, so listeners are told only of the outcome, through
    // setState() below.
    m_state = LocationSearchModelState::notLoaded;
    m_provider.reset();
    // The loop runs over a local copy, because the model and its list may be gone when a provider
    // answers.
    const std::vector<LocationSearchProviderPtr> providers = m_providers;
    for (const LocationSearchProviderPtr &provider : providers) {
        const bool usable = co_await provider->configure(force);
        if (!self)
            co_return;
        if (usable) {
            m_provider = provider;
            setState(LocationSearchModelState::ready);
            co_return;
        }
    }
    setState(LocationSearchModelState::notConfigured);
}

void LocationSearchModel::search(std::string text)
{
    switch (m_state) {
    case LocationSearchModelState::ready:
        m_text = std::move(text);
        performSearch();
        break;
    // A running loop picks this text up on its next round; starting a second loop would break the
    // spacing between requests.
    case LocationSearchModelState::busy:
        m_text = std::move(text);
        break;
    case LocationSearchModelState::notLoaded:
    case LocationSearchModelState::notConfigured:
        break;
    }
}

void LocationSearchModel::performSearch()
{
    // The length counts UTF-16 units, not bytes: "Main" is searched, "Mai" is not.
    if (QString::fromStdString(m_text).size() <= 3 || !m_location || !m_provider)
        return;
    // The loop runs by itself; it ends quietly when the model goes.
    [[maybe_unused]] QCoro::Task<void> loop = searchLoop();
}

QCoro::Task<void> LocationSearchModel::searchLoop()
{
    QPointer<LocationSearchModel> self(this);
    const LocationSearchProviderPtr provider = m_provider;
    const std::uint64_t generation = m_generation;
    // The QPointer is tested first because m_generation is read through the model itself.
    const auto current = [&] { return self && m_generation == generation; };
    setState(LocationSearchModelState::busy);
    while (true) {
        // The wait comes before the request, so typing "Main" and, one second later, "Main St"
        // sends only "Main St". After the last answer the state stays busy for one more wait.
        if (!co_await meta::delay(kLocationSearchWait, this) || !current())
            co_return;
        // Emptying m_text marks it as taken: text typed during the request refills it and is
        // searched next, while an empty text ends the loop.
        const std::string taken = std::exchange(m_text, std::string());
        if (taken.empty())
            break;
        try {
            std::vector<LocationSearchResult> found = co_await provider->search(m_location.value_or(meta::LatLng{}), taken);
            if (!current())
                co_return;
            m_results = std::move(found);
            m_searchedText = taken;
            Q_EMIT changed();
        } catch (...) {
            // The failures of the providers name the service's host and path, never the query.
            meta::debugLog()(meta::Result<>(meta::Err::coerce(std::current_exception())));
            // A loop that is no longer current leaves the state alone, since it now belongs to the
            // later configure().
            if (current())
                setState(LocationSearchModelState::ready);
            co_return;
        }
    }
    setState(LocationSearchModelState::ready);
}

QCoro::Task<std::optional<LocationSearchResult>> LocationSearchModel::withLocation(std::string placeId)
{
    if (!m_provider)
        co_return std::nullopt;
    const auto found = std::find_if(m_results.begin(), m_results.end(),
                                    [&](const LocationSearchResult &result) { return result.placeId == placeId; });
    if (found == m_results.end())
        co_return std::nullopt;
    if (found->location)
        co_return *found;
    // A search may replace m_results during the wait and invalidate the iterator, so the index is
    // kept and checked again, with the id, before the write. Without coordinates the result is
    // still returned, its location empty.
    const std::size_t index = std::size_t(found - m_results.begin());
    LocationSearchResult filled = *found;
    QPointer<LocationSearchModel> self(this);
    const LocationSearchProviderPtr provider = m_provider;
    filled.location = co_await provider->getCoordinates(placeId);
    if (self && filled.location && index < m_results.size() && m_results[index].placeId == placeId)
        m_results[index] = filled;
    co_return filled;
}

} // namespace map

#include "moc_location_search_model.cpp"
