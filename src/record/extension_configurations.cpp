#include "record/extension_configurations.h"

namespace record {

QCoro::Task<void> ExtensionConfigurations::reload()
{
    if (m_reload) {
        const Reload reload = m_reload;
        co_await reload();
    }
}

ExtensionConfigurations &extensionConfigurations()
{
    static ExtensionConfigurations holder;
    return holder;
}

} // namespace record
