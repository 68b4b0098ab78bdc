/*
 * Holds the changed settings in memory and keeps their saved copy in step. Actions reach the
 * handlers set up in the constructor, which replace the SettingsMap and then ask for a save;
 * saveSettings queues the request and writeUntilCurrent does the writing, one write at a time.
 * loadSessionSettings goes the other way, from the saved JSON to the map. The pointer
 * g_installedSettings decides which store is in force, and a store that is not installed ignores
 * the actions.
 */
#include "meta/settings/settings_store.h"

#include "meta/log/console.h"
#include "meta/results/stack_trace.h"

#include <algorithm>
#include <exception>

namespace meta {

namespace {

SettingsStore *g_installedSettings = nullptr;

void printFailure(const std::exception &e)
{
    std::optional<StackTrace> trace = StackTrace::current();
    consolePrint(std::string(e.what()) + " " + (trace ? trace->text() : std::string()));
}

bool isDatabasePreference(const ISetting &setting)
{
    return setting.kind() == SettingKind::SystemDatabasePreference ||
           setting.kind() == SettingKind::UserDatabasePreference;
}

} // namespace

const Action<ISettingPtr> setSetting{"setSetting"};
const Action<> clearSettings{"clearSettings"};
const Action<> clearSystemSettings{"clearSystemSettings"};

namespace detail {

// `make` runs on the first lookup of a factory; later calls answer from the table, even when the
// registry had no such id. References to unordered_map elements survive a rehash, so the returned
// handle stays valid as more are added.
const FactoryHandle &factoryHandle(std::uintptr_t factory, ISettingPtr (*make)(std::uintptr_t))
{
    static std::unordered_map<std::uintptr_t, FactoryHandle> handles;
    auto it = handles.find(factory);
    if (it == handles.end()) {
        std::string id = make(factory)->id();
        ISettingPtr registered = settingsRegistry()[id];
        it = handles.emplace(factory, FactoryHandle{std::move(id), std::move(registered)}).first;
    }
    return it->second;
}

} // namespace detail

// A replaced setting keeps its position, so the saved order does not change. The id is copied
// first because `setting` is moved from below, and a new entry's index is the size before the
// push.
void SettingsMap::put(ISettingPtr setting)
{
    const std::string id = setting->id();
    auto it = m_index.find(id);
    if (it != m_index.end()) {
        m_items[it->second] = std::move(setting);
        return;
    }
    m_index.emplace(id, m_items.size());
    m_items.push_back(std::move(setting));
}

// Needed after a removal because later items shift: taking a out of [a, b, c] moves b from 1 to 0.
void SettingsMap::reindex()
{
    m_index.clear();
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_index[m_items[i]->id()] = i;
}

SettingsStore::SettingsStore(PreferenceStore &preferences) : SettingsStore()
{
    m_preferences = &preferences;
}

// The other constructor delegates here, so both kinds of store get the same handlers. Each handler
// answers false without touching the state when another store is installed.
SettingsStore::SettingsStore() : Store(SettingsMap{})
{
    onConditional(setSetting, [this](const ISettingPtr &setting) {
        if (!isInstalled())
            return false;
        if (setting) {
            SettingsMap next = state();
            next.put(setting);
            setState(std::move(next));
            saveSettings(); // not awaited
        }
        return true;
    });
    onConditional(clearSettings, [this]() -> QCoro::Task<bool> {
        if (!isInstalled())
            co_return false;
        // The state is replaced before the save, since the write takes its content from the state.
        setState(SettingsMap{});
        co_await saveSettings();
        co_return true;
    });
    onConditional(clearSystemSettings, [this]() -> QCoro::Task<bool> {
        if (!isInstalled())
            co_return false;
        SettingsMap next = state();
        next.removeIf(isDatabasePreference);
        setState(std::move(next));
        co_await saveSettings();
        co_return true;
    });
}

SettingsStore::~SettingsStore()
{
    if (g_installedSettings == this)
        g_installedSettings = nullptr;
}

SettingsStore &SettingsStore::instance()
{
    // The store of the run lives until the process ends.
    if (!g_installedSettings)
        g_installedSettings = new SettingsStore();
    return *g_installedSettings;
}

PreferenceStore &SettingsStore::preferences() const
{
    return m_preferences ? *m_preferences : preferencesStore();
}

bool SettingsStore::isInstalled() const
{
    return g_installedSettings == this;
}

std::vector<ISettingPtr> SettingsStore::handledSettings() const
{
    return settingsRegistry().where([](const ISetting &s) { return s.kind() == SettingKind::DevicePreference; });
}

// A held setting wins over the default, so the result has one entry for each device preference.
std::vector<ISettingPtr> SettingsStore::settings() const
{
    std::vector<ISettingPtr> out;
    for (const ISettingPtr &setting : handledSettings()) {
        if (ISettingPtr held = state().find(setting->id()))
            out.push_back(held);
        else
            out.push_back(setting->updateAny(setting->anyDefaultValue()));
    }
    return out;
}

QCoro::Task<void> SettingsStore::loadSessionSettings()
{
    std::optional<nlohmann::ordered_json> stored;
    try {
        stored = co_await preferences().read(sessionSettingsKey);
    } catch (const std::exception &e) {
        printFailure(e);
        co_return;
    }
    if (!stored || stored->is_null())
        co_return;
    if (!stored->is_object()) {
        consolePrint("the stored " + sessionSettingsKey + " are not a map of settings");
        co_return;
    }
    const std::vector<ISettingPtr> devices = settings();
    // Read after the await, so settings put in place while the file was being read are kept unless
    // the saved map has the same id.
    SettingsMap next = state();
    for (const auto &[name, value] : stored->items()) {
        // Caught per entry: one value that cannot be decoded is printed and the remaining ones are
        // still restored.
        try {
            auto it = std::find_if(devices.begin(), devices.end(), [&](const ISettingPtr &s) { return s->id() == name; });
            if (it == devices.end())
                continue;
            next.put((*it)->updateFromJson(value));
        } catch (const std::exception &e) {
            printFailure(e);
        }
    }
    setState(std::move(next));
}

nlohmann::ordered_json SettingsStore::persistedForm() const
{
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    for (const ISettingPtr &setting : state().items())
        map[setting->id()] = setting->persistedJson();
    return map;
}

// Each call takes the next generation number and waits for a write that covers it. The request is
// queued before the writer starts, because the writer compares m_requested with m_written.
QCoro::Task<void> SettingsStore::saveSettings()
{
    Completion<> landed;
    m_pendingSaves.emplace_back(++m_requested, landed);
    if (!m_writing)
        writeUntilCurrent(); // runs to its end by itself
    co_await landed;
}

// Saves asked for during a write share the next one: if 2 and 3 arrive while 1 is being written,
// the loop then writes once as generation 3 and completes both. A failed write is printed and
// completes its waiters too.
QCoro::Task<void> SettingsStore::writeUntilCurrent()
{
    m_writing = true;
    while (m_written < m_requested) {
        // Taken together with the map, with no suspension between them, so the map holds the
        // changes of each request up to this number.
        const std::uint64_t generation = m_requested;
        nlohmann::ordered_json map = persistedForm();
        try {
            co_await preferences().write(sessionSettingsKey, std::move(map));
        } catch (const std::exception &e) {
            printFailure(e);
        }
        m_written = generation;
        // Requests newer than this write move to the front and stay queued; those from `landed` on
        // are covered by it.
        auto landed = std::stable_partition(m_pendingSaves.begin(), m_pendingSaves.end(),
                                            [&](const auto &pending) { return pending.first > generation; });
        // The completions are copied out and erased first, because a resumed caller may save again
        // and add to m_pendingSaves. m_writing is still true then, so the loop picks that request
        // up.
        std::vector<Completion<>> done;
        for (auto it = landed; it != m_pendingSaves.end(); ++it)
            done.push_back(it->second);
        m_pendingSaves.erase(landed, m_pendingSaves.end());
        for (Completion<> &completion : done)
            completion.complete();
    }
    m_writing = false;
}

// The new store is not installed by being built, so m_previous records the one in force before, or
// null. Nested scopes must end in reverse order.
ScopedSettingsStore::ScopedSettingsStore(PreferenceStore &preferences)
    : m_store(std::make_unique<SettingsStore>(preferences)), m_previous(g_installedSettings)
{
    g_installedSettings = m_store.get();
}

ScopedSettingsStore::~ScopedSettingsStore()
{
    m_store.reset();
    g_installedSettings = m_previous;
}

} // namespace meta
