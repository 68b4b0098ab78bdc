#pragma once

// The organisation's extension configurations (hooks) for the signed-in session. The sign-in
// loads them right after it created the session; the record service reads them through
// record::extensionConfigurations(), which always holds the same result, and reloads them
// after a save. Listeners are not told about a load: readers read when they need it.
//
// A session starts without hooks until its own load succeeds: the held result is cleared
// (clearExtensionConfiguration) on sign-out, on a return to the environment choice, on a
// disconnect, and when another session than the one it was loaded for is selected.

#include "meta/results/result.h"
#include "meta/runtime/store.h"

#include "miravolt_software/api_v4/extension.pb.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace api {
class MiravoltApiSession;
}

namespace explorers {

// Clears the held result in place (every field unset).
extern const meta::Action<> clearExtensionConfiguration;

class ExtensionStore final : public meta::StoreBase {
    Q_OBJECT
public:
    using Result = miravolt_api::GetExtensionConfigurationsResult;
    // ExtensionService.GetExtensionConfigurations on the given session, or without one through
    // the session store's current session.
    using Loader = std::function<QCoro::Task<meta::Result<Result>>(const api::MiravoltApiSession *session)>;

    ExtensionStore();

    const Result &result() const { return m_result; }
    // A success replaces the held result; a failure keeps it and reports nothing.
    QCoro::Task<void> loadGetExtensionConfigurations(const api::MiravoltApiSession *apiSession = nullptr);

    // The running client's loader is the default; tests install a fake.
    void setLoader(Loader loader) { m_loader = std::move(loader); }
    static Loader defaultLoader();

private:
    void set(Result result, std::optional<QString> owner);

    Result m_result;
    // The access token of the session the held result was loaded for.
    std::optional<QString> m_owner;
    Loader m_loader;
};

// The one store of the run, made at first use.
ExtensionStore &extensionStore();

// Lets the sign-in await the store's load and the record service reload it after a save.
void installExtensionStore();

} // namespace explorers
