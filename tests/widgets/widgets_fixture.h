#pragma once

// The settings and layout state the widget tests start from: an empty settings store with
// the brand, layout and label settings set explicitly (their catalogue defaults differ), the
// old brand, outside workstation mode, no installed theme.

#include "support/run_task.h"
#include "widgets/observable_values.h"
#include "widgets/theme/theme_scope.h"

#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <gtest/gtest.h>

namespace widgets_testing {

template <typename T>
void setSetting(meta::SettingFactory<T> factory, T value)
{
    meta::setSetting.dispatch(meta::ISettingPtr(factory()->update(value)));
    testing_support::processPendingEvents();
}

class WidgetsTest : public ::testing::Test {
protected:
    WidgetsTest() : m_settings(m_preferences), m_layout(false)
    {
        setSetting(&meta::changeToNewBrandTheme, false);
        setSetting(&meta::showMaterial2UI, false);
        setSetting(&meta::enableDesktopLayout, false);
        setSetting(&meta::showHelpText, false);
        setSetting(&meta::showCompactView, false);
        setSetting(&meta::explorerFontSize, 14.0);
        widgets::clearInstalledTheme();
    }
    ~WidgetsTest() override { widgets::clearInstalledTheme(); }

    // Both the brand setting and the flag the root copies it into.
    void useBrand(bool newBrand)
    {
        setSetting(&meta::changeToNewBrandTheme, newBrand);
        widgets::newBrandThemeActive().set(newBrand);
    }

private:
    meta::InMemoryPreferenceStore m_preferences;
    meta::ScopedSettingsStore m_settings;
    widgets::ScopedLayoutState m_layout;
};

} // namespace widgets_testing
