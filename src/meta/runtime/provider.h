#pragma once

// How a screen finds the controllers and services handed down by the views above it: an
// owner QObject (the root view, a page) provides an object under its type, and any QObject
// below it in the parent chain finds the nearest one. The provider does not own what it
// provides; the owner keeps it alive at least as long as itself.

#include <QObject>

#include <typeindex>

namespace meta {

namespace detail {
void provideObject(QObject *owner, std::type_index type, void *object);
void *findObject(const QObject *from, std::type_index type);
} // namespace detail

template <typename T>
void provide(QObject *owner, T *object)
{
    detail::provideObject(owner, std::type_index(typeid(T)), object);
}

// The nearest object of type T provided by `from` or one of its ancestors, or nullptr.
template <typename T>
T *find(const QObject *from)
{
    return static_cast<T *>(detail::findObject(from, std::type_index(typeid(T))));
}

} // namespace meta
