/*
 * Keeps preferences as JSON text in a key-value storage and sets up the plain and the encrypted
 * store for the program. Reads parse the text back, and writes encode before they touch the
 * storage. Standard exceptions are printed to the console and not raised, so callers see a failed
 * read as a missing value and get no sign of a failed write or removal.
 */
#include "store/preferences.h"

#include "wire/json_limits.h"

#include "meta/log/console.h"
#include "wire/forms/numbered_json.h"

namespace store {

// Takes over the storage, which must not be null because the methods use it unchecked.
StoragePreferenceStore::StoragePreferenceStore(std::string name, std::unique_ptr<KeyValueStorage> storage)
    : m_name(std::move(name)), m_storage(std::move(storage))
{
}

std::string StoragePreferenceStore::prefix() const
{
    return m_name + " (" + m_storage->kind() + ")";
}

QCoro::Task<std::optional<nlohmann::ordered_json>> StoragePreferenceStore::read(std::string key)
{
    std::optional<std::string> text;
    try {
        text = m_storage->read(key);
    } catch (const std::exception &error) {
        meta::consolePrint(prefix() + ": failed to read value with key " + key + ": " + safeErrorText(error));
    }
    if (!text)
        co_return std::nullopt;
    try {
        nlohmann::ordered_json value = wire::parseJson(*text);
        // A stored JSON null counts as no value, so callers cannot tell it from a missing key.
        if (value.is_null())
            co_return std::nullopt;
        co_return value;
    } catch (const std::exception &error) {
        meta::consolePrint(prefix() + ": failed to decode the value with key " + key + ": " + safeErrorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<void> StoragePreferenceStore::write(std::string key, nlohmann::ordered_json value)
{
    std::string text;
    try {
        // Encoding can throw, for instance on text that is not valid UTF-8. Doing it first leaves
        // the stored value as it was.
        text = value.dump();
    } catch (const std::exception &error) {
        meta::consolePrint(prefix() + ": failed to encode the value with key " + key + ": " + safeErrorText(error));
        co_return;
    }
    try {
        m_storage->write(key, text);
        meta::consolePrint(prefix() + ": wrote " + key);
    } catch (const std::exception &error) {
        meta::consolePrint(prefix() + ": failed to encode or write the value with key " + key + ": " + safeErrorText(error));
    }
    co_return;
}

QCoro::Task<void> StoragePreferenceStore::remove(std::string key)
{
    try {
        m_storage->remove(key);
    } catch (const std::exception &error) {
        meta::consolePrint(prefix() + ": failed to delete the value with key " + key + ": " + safeErrorText(error));
    }
    co_return;
}

nlohmann::ordered_json messagePreference(const google::protobuf::Message &message)
{
    return wire::toNumberedJson(message);
}

PreferenceFiles makePreferenceFiles(const QByteArray &secureKey)
{
    return PreferenceFiles{
        std::make_unique<StoragePreferenceStore>(
            "preferences", std::make_unique<FileStorage>("preferences.db", writeFileAtomically,
                                                         "The device settings were reset to their defaults.")),
        std::make_unique<StoragePreferenceStore>(
            "secure preferences",
            std::make_unique<EncryptedFileStorage>(secureKey, writeFileAtomically,
                                                   "The saved session was reset: sign in again."))};
}

void installPreferenceStores(const QByteArray &secureKey)
{
    // The preference setters receive bare pointers, so this static has to own the stores beyond
    // the end of the call.
    static PreferenceFiles files;
    files = makePreferenceFiles(secureKey);
    meta::setPreferencesStore(files.plain.get());
    meta::setSecurePreferencesStore(files.secure.get());
}

} // namespace store
