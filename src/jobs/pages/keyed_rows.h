#pragma once

// What the job lists share: rows kept by a key and updated in place (a row still listed is
// changed where it stands or moved to its new place, a row gone leaves, a new one is inserted),
// so that a view's selection and scroll position stay; and the set-up of a card list view.

#include <QAbstractListModel>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

class QListView;

namespace jobs_pages {

// The model's announcements around each step (its protected begin/end calls, handed in by the
// model itself).
struct KeyedRowSteps {
    std::function<void(int row)> beginRemove, beginInsert;
    std::function<void(int from, int to)> beginMove;
    std::function<void()> endRemove, endInsert, endMove;
    std::function<void(int row)> changed;
};

// Makes `held` into `next`, row by row. `keep` (optional) carries over what the new row lacks
// from the row it replaces.
template <typename Row, typename KeyOf, typename Keep = std::nullptr_t>
void updateKeyedRows(std::vector<Row> &held, std::vector<Row> next, KeyOf keyOf, const KeyedRowSteps &steps, Keep keep = nullptr)
{
    const auto rowOf = [&](const std::string &key) {
        for (std::size_t at = 0; at < held.size(); ++at)
            if (keyOf(held[at]) == key)
                return int(at);
        return -1;
    };
    for (int at = int(held.size()) - 1; at >= 0; --at) {
        const std::string key = keyOf(held[std::size_t(at)]);
        if (std::none_of(next.begin(), next.end(), [&](const Row &r) { return keyOf(r) == key; })) {
            steps.beginRemove(at);
            held.erase(held.begin() + at);
            steps.endRemove();
        }
    }
    for (std::size_t at = 0; at < next.size(); ++at) {
        const int row = int(at);
        const int found = rowOf(keyOf(next[at]));
        if (found > row) {
            steps.beginMove(found, row);
            std::rotate(held.begin() + row, held.begin() + found, held.begin() + found + 1);
            steps.endMove();
        }
        if (found >= row) {
            if constexpr (!std::is_null_pointer_v<Keep>)
                keep(held[at], next[at]);
            held[at] = std::move(next[at]);
            steps.changed(row);
            continue;
        }
        steps.beginInsert(row);
        held.insert(held.begin() + row, std::move(next[at]));
        steps.endInsert();
    }
}

// A list model whose rows are updated by key: it hands updateKeyedRows its announcements.
class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    KeyedRowSteps keyedRowSteps();
};

// A list of cards: no item selection, smooth scrolling with the bar always shown, rows of their
// own heights that follow the width, dragged by touch.
void setUpCardList(QListView &view);

} // namespace jobs_pages
