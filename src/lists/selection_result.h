#pragma once

// The outcome of every selector: the caption of the action that ended it and, when something
// was chosen, the chosen item. Free of widgets.

#include <QString>

#include <variant>

namespace lists {

template <typename T>
struct SelectionMade {
    T value;
    QString action;
};

struct SelectionCancelled {
    QString action = QStringLiteral("Cancel");
};

template <typename T>
using SelectionResult = std::variant<SelectionMade<T>, SelectionCancelled>;

template <typename T>
QString actionOf(const SelectionResult<T> &result)
{
    return std::visit([](const auto &outcome) { return outcome.action; }, result);
}

template <typename T>
const SelectionMade<T> *selectionMade(const SelectionResult<T> &result)
{
    return std::get_if<SelectionMade<T>>(&result);
}

} // namespace lists
