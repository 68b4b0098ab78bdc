#pragma once

// The extension configurations last loaded from the server (empty at start). The explorers'
// extension store loads them and installs its reload; the record services read them.

#include "miravolt_software/api_v4/extension.pb.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>

namespace record {

class ExtensionConfigurations {
public:
    using Reload = std::function<QCoro::Task<void>()>;

    const miravolt_api::GetExtensionConfigurationsResult &result() const { return m_result; }
    void setResult(miravolt_api::GetExtensionConfigurationsResult result)
    {
        m_result = std::move(result);
        ++m_generation;
    }
    // Counts the results set: what is made from a result is good while the count stays.
    std::uint64_t generation() const { return m_generation; }

    // Loads the configurations again through the installed reload (none: nothing to do).
    QCoro::Task<void> reload();
    void setReload(Reload reload) { m_reload = std::move(reload); }

private:
    miravolt_api::GetExtensionConfigurationsResult m_result;
    std::uint64_t m_generation = 0;
    Reload m_reload;
};

// The holder of the run.
ExtensionConfigurations &extensionConfigurations();

} // namespace record
