#pragma once

// A stop for the search of provided objects (provider.h): while a boundary lives, a search
// that comes up to its object from below ends there and finds nothing. A view made in its
// place under that object then finds what a view made out of the window would, and is not
// moved in afterwards (a widget moved to another parent is styled again with all in it). A
// search from the object itself or from outside it is not affected.

#include <QObject>

namespace meta {

class ProviderBoundary {
public:
    explicit ProviderBoundary(const QObject *at);
    ~ProviderBoundary();
    ProviderBoundary(const ProviderBoundary &) = delete;
    ProviderBoundary &operator=(const ProviderBoundary &) = delete;

private:
    const QObject *m_at;
};

} // namespace meta
