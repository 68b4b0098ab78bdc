#pragma once

// A small selection of items of one type with a stream of events: the rows chosen in selector
// dialogs, the one expanded card of a narrow list, any single or multiple choice. Events are
// delivered after the operation that caused them has returned (after the current event-loop
// turn), to the listeners subscribed when it happened.

#include "meta/runtime/async.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QObject>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace lists {

// How the selection compares its items: == for most, the key's type and value for object keys
// (wire messages have no ==).
template <typename T>
bool sameSelectionItem(const T &a, const T &b)
{
    return a == b;
}
bool sameSelectionItem(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b);

template <typename T>
struct SelectionEvent {
    enum class Kind { ItemsSelected, SelectionCleared };
    Kind kind = Kind::ItemsSelected;
    // The items of an ItemsSelected event.
    std::vector<T> items;

    static SelectionEvent itemsSelected(std::vector<T> items) { return {Kind::ItemsSelected, std::move(items)}; }
    static SelectionEvent selectionCleared() { return {Kind::SelectionCleared, {}}; }
};

template <typename T>
class SelectionController {
public:
    using Event = SelectionEvent<T>;
    using Listener = std::function<void(const Event &)>;

    explicit SelectionController(bool multiSelect = false) : m_multiSelect(multiSelect) {}
    SelectionController(const SelectionController &) = delete;
    SelectionController &operator=(const SelectionController &) = delete;
    ~SelectionController() { dispose(); }

    bool multiSelect() const { return m_multiSelect; }

    // Nothing for a selected item. In single mode the selection is cleared first (an event
    // even when it was empty); then the item is added and announced alone.
    void select(const T &item)
    {
        if (isSelected(item))
            return;
        if (!m_multiSelect)
            clear();
        m_selection.push_back(item);
        emitEvent(Event::itemsSelected({item}));
    }

    // Nothing for an item not selected; else it is removed and an empty ItemsSelected follows.
    void deselect(const T &item)
    {
        const auto it = std::find_if(m_selection.begin(), m_selection.end(),
                                     [&](const T &held) { return sameSelectionItem(held, item); });
        if (it == m_selection.end())
            return;
        m_selection.erase(it);
        emitEvent(Event::itemsSelected({}));
    }

    // Replaces the selection, without a SelectionCleared.
    void setSelection(std::vector<T> items)
    {
        m_selection.clear();
        for (T &item : items)
            if (!isSelected(item))
                m_selection.push_back(item);
        emitEvent(Event::itemsSelected(m_selection));
    }

    void clear()
    {
        m_selection.clear();
        emitEvent(Event::selectionCleared());
    }

    bool isSelected(const T &item) const
    {
        return std::any_of(m_selection.begin(), m_selection.end(),
                           [&](const T &held) { return sameSelectionItem(held, item); });
    }
    // In selection order.
    const std::vector<T> &selection() const { return m_selection; }

    // Listens to the events from now on; answers the subscription for `unsubscribe`.
    int subscribe(Listener listener)
    {
        if (!m_context)
            return 0;
        const int id = ++m_lastId;
        (*m_listeners)[id] = std::move(listener);
        return id;
    }
    void unsubscribe(int subscription) { m_listeners->erase(subscription); }

    // Ends the stream: no event is delivered after it, also none already on its way.
    void dispose()
    {
        m_listeners->clear();
        m_context.reset();
    }

private:
    void emitEvent(Event event)
    {
        if (!m_context || m_listeners->empty())
            return;
        std::vector<int> ids;
        for (const auto &entry : *m_listeners)
            ids.push_back(entry.first);
        meta::afterFrame(m_context.get(), [listeners = m_listeners, ids = std::move(ids), event = std::move(event)] {
            for (const int id : ids) {
                const auto it = listeners->find(id);
                if (it != listeners->end())
                    it->second(event);
            }
        });
    }

    const bool m_multiSelect;
    std::vector<T> m_selection;
    std::shared_ptr<std::map<int, Listener>> m_listeners = std::make_shared<std::map<int, Listener>>();
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    int m_lastId = 0;
};

} // namespace lists
