#pragma once

// What the record and field command registries share in making their lists: building a list's
// items, factories over items built before, and the rows made from the server extensions.

#include "record/extension_configurations.h"

#include "miravolt_software/api_v4/extension.pb.h"

#include <functional>
#include <utility>
#include <vector>

namespace commands::lists {

using ExtensionList = google::protobuf::RepeatedPtrField<miravolt_api::ExtensionConfiguration>;

// The extension configurations as they are now.
inline const ExtensionList &extensions()
{
    return record::extensionConfigurations().result().getextensionconfigurations().extensions();
}

template <typename T>
std::vector<T> buildAll(const std::vector<std::function<T()>> &factories)
{
    std::vector<T> items;
    items.reserve(factories.size());
    for (const std::function<T()> &factory : factories)
        items.push_back(factory());
    return items;
}

// Factories that answer items built before (immutable commands).
template <typename T>
std::vector<std::function<T()>> keptFactories(const std::vector<T> &items)
{
    std::vector<std::function<T()>> factories;
    factories.reserve(items.size());
    for (const T &item : items)
        factories.push_back([item] { return item; });
    return factories;
}

// `before`, then one factory per configuration that `takes` accepts, in the configurations'
// order, then `after`. Each extension factory makes its item from the configuration at its
// position in the list as it is when the factory is called (the configuration seen now, should
// the list have shrunk by then).
template <typename T>
std::vector<std::function<T()>> withExtensionRows(std::vector<std::function<T()>> before,
                                                  const std::vector<std::function<T()>> &after,
                                                  bool (*takes)(const miravolt_api::ExtensionConfiguration &),
                                                  T (*make)(const miravolt_api::ExtensionConfiguration &))
{
    std::vector<std::function<T()>> factories = std::move(before);
    const ExtensionList &list = extensions();
    for (int position = 0; position < list.size(); ++position) {
        if (!takes(list.Get(position)))
            continue;
        factories.push_back([position, make, seen = list.Get(position)] {
            const ExtensionList &now = extensions();
            return make(position < now.size() ? now.Get(position) : seen);
        });
    }
    factories.insert(factories.end(), after.begin(), after.end());
    return factories;
}

// Whether any configuration is one `takes` accepts.
inline bool anyExtension(bool (*takes)(const miravolt_api::ExtensionConfiguration &))
{
    for (const miravolt_api::ExtensionConfiguration &extension : extensions())
        if (takes(extension))
            return true;
    return false;
}

} // namespace commands::lists
