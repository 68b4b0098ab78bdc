#include "meta/runtime/provider.h"
#include "meta/runtime/provider_boundary.h"

#include <algorithm>
#include <map>
#include <vector>

namespace meta {

namespace {

// Kept as a child of the owner, so provided entries end with it.
class ProvidedObjects final : public QObject {
public:
    using QObject::QObject;
    std::map<std::type_index, void *> entries;
};

constexpr const char *kProvidedName = "miravolt.provided";

ProvidedObjects *providedOf(const QObject *owner)
{
    // While an owner deletes its children, the places of those already gone hold null.
    for (QObject *child : owner->children()) {
        if (child && child->objectName() == QLatin1String(kProvidedName))
            return static_cast<ProvidedObjects *>(child);
    }
    return nullptr;
}

// The boundaries in force, innermost last; UI-thread only, as the parent chains are.
std::vector<const QObject *> &boundaries()
{
    static std::vector<const QObject *> list;
    return list;
}

// The objects above which no search goes while their ProviderRoot lives; UI-thread only.
std::vector<const QObject *> &roots()
{
    static std::vector<const QObject *> list;
    return list;
}

} // namespace

ProviderRoot::ProviderRoot(QObject *at) : QObject(at), m_at(at) { roots().push_back(at); }

ProviderRoot::~ProviderRoot()
{
    std::vector<const QObject *> &list = roots();
    if (const auto it = std::find(list.rbegin(), list.rend(), m_at); it != list.rend())
        list.erase(std::next(it).base());
}

ProviderBoundary::ProviderBoundary(const QObject *at) : m_at(at) { boundaries().push_back(at); }

ProviderBoundary::~ProviderBoundary()
{
    std::vector<const QObject *> &list = boundaries();
    if (const auto it = std::find(list.rbegin(), list.rend(), m_at); it != list.rend())
        list.erase(std::next(it).base());
}

namespace detail {

void provideObject(QObject *owner, std::type_index type, void *object)
{
    ProvidedObjects *provided = providedOf(owner);
    if (!provided) {
        provided = new ProvidedObjects(owner);
        provided->setObjectName(QLatin1String(kProvidedName));
    }
    provided->entries[type] = object;
}

void *findObject(const QObject *from, std::type_index type)
{
    const std::vector<const QObject *> &stops = boundaries();
    const std::vector<const QObject *> &tops = roots();
    for (const QObject *o = from; o; o = o->parent()) {
        if (o != from && !stops.empty() && std::find(stops.begin(), stops.end(), o) != stops.end())
            return nullptr;
        if (const ProvidedObjects *provided = providedOf(o)) {
            auto it = provided->entries.find(type);
            if (it != provided->entries.end())
                return it->second;
        }
        if (!tops.empty() && std::find(tops.begin(), tops.end(), o) != tops.end())
            return nullptr;
    }
    return nullptr;
}

} // namespace detail

} // namespace meta
