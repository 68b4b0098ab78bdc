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

// A lasting stop above one object, for as long as the mark lives: a search from the object or
// from below it finds what they provide and nothing above it, as if the object had no parent.
// The mark is a child of the object, so it goes with it at the latest. A page made in its
// place in the window while it waits to be shown finds what it would out of the window.
class ProviderRoot final : public QObject {
public:
    explicit ProviderRoot(QObject *at);
    ~ProviderRoot() override;

private:
    const QObject *m_at;
};

} // namespace meta
