// What the program's start-up installs for the maps: the address-search providers in the
// shell's order, and a position service.
#include "app/start_up_steps.h"

#include "map/search/azure_location_search_provider.h"
#include "map/search/google_location_search_provider.h"
#include "map/search/location_search_provider.h"
#include "shell/start_up.h"

#include <gtest/gtest.h>

namespace {

TEST(StartUpWiring, TheAddressSearchProvidersFollowTheShellsOrder)
{
    shell::locationSearchProviders().clear();
    map::locationSearchProviderList().clear();
    app::startUpSteps({}).appendLocationSearchProviders();
    const auto &providers = map::locationSearchProviderList();
    ASSERT_EQ(providers.size(), 2u);
    EXPECT_TRUE(dynamic_cast<map::GoogleLocationSearchProvider *>(providers[0].get()));
    EXPECT_TRUE(dynamic_cast<map::AzureLocationSearchProvider *>(providers[1].get()));
    shell::locationSearchProviders().clear();
    map::locationSearchProviderList().clear();
}

} // namespace
