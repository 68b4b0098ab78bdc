/*
 * Keeps the one shared list of address-search providers and builds providers from their names,
 * keeping the order, which decides the one a model tries first.
 */
#include "map/search/location_search_provider.h"

#include "map/search/azure_location_search_provider.h"
#include "map/search/google_location_search_provider.h"

namespace map {

std::vector<LocationSearchProviderPtr> &locationSearchProviderList()
{
    // Created on the first call and returned by reference, so what start-up writes into it is what
    // later callers read.
    static std::vector<LocationSearchProviderPtr> providers;
    return providers;
}

std::vector<LocationSearchProviderPtr> makeLocationSearchProviders(const std::vector<std::string> &names)
{
    std::vector<LocationSearchProviderPtr> providers;
    for (const std::string &name : names) {
        if (name == "GoogleLocationSearchProvider")
            providers.push_back(std::make_shared<GoogleLocationSearchProvider>());
        else if (name == "AzureLocationSearchProvider")
            providers.push_back(std::make_shared<AzureLocationSearchProvider>());
    }
    return providers;
}

} // namespace map
