/*
 * Keeps keyed texts in one JSON file, plain or encrypted, or purely in memory. The two file
 * storages share JsonFileStorage and differ in how encode() and decode() turn JSON text into file
 * bytes and back. The first access goes through values(), which loads the file into m_values. A
 * change copies that object, edits the copy and passes it to save(), which replaces the cache
 * after the file is written. While m_blocked is set, save() throws and reads answer from an empty
 * object; destroy() clears the block.
 */
#include "store/key_value_storage.h"

#include "wire/json_limits.h"

#include "store/file_notices.h"
#include "store/encrypt_data.h"

#include "meta/log/console.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace store {

using Json = nlohmann::ordered_json;

std::string safeErrorText(const std::exception &error)
{
    // A parse error with id 101 comes out as "JSON error 101", without its message.
    if (const auto *json = dynamic_cast<const nlohmann::json::exception *>(&error))
        return "JSON error " + std::to_string(json->id);
    return error.what();
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString &error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // The tests stop at the first failure. Without commit(), QSaveFile discards its temporary file
    // when destroyed, so a short write leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

JsonFileStorage::JsonFileStorage(std::string name, FileWriter writer, std::string resetNotice)
    : m_name(std::move(name)), m_writer(std::move(writer)), m_resetNotice(std::move(resetNotice))
{
}

QString JsonFileStorage::fullPath() const
{
    return QDir(platform::applicationDataFolder()).filePath(QString::fromStdString(m_name));
}

Json &JsonFileStorage::values()
{
    // m_values stays unset when load() throws, as when a missing file cannot be created, so the
    // next access tries again.
    if (!m_values)
        load();
    return *m_values;
}

void JsonFileStorage::load()
{
    m_path = fullPath();
    m_blocked.reset();
    meta::consolePrint("open: " + m_path.toStdString());
    QFile file(m_path);
    if (!file.exists()) {
        save(Json::object());
        return;
    }
    Json values = Json::object();
    if (!file.open(QIODevice::ReadOnly)) {
        // Not read, so not to be overwritten either.
        m_blocked = "the file cannot be read: " + file.errorString().toStdString();
        meta::consolePrint(kind() + ": cannot read " + m_path.toStdString() + ": " + *m_blocked);
        m_values = Json::object();
        return;
    }
    const QByteArray content = file.readAll();
    file.close();
    try {
        // An empty file counts as an empty object, not as damage; the parser would reject empty
        // text.
        const std::string text = content.isEmpty() ? std::string() : decode(content);
        if (!text.empty()) {
            const Json stored = wire::parseJson(text);
            if (!stored.is_object())
                throw std::invalid_argument("the file holds no JSON object");
            // Entries that are not texts are left out: {"a":"x","b":3} loads as "a" alone, and the
            // next save drops "b" from the file.
            for (const auto &[key, value] : stored.items()) {
                if (value.is_string())
                    values[key] = value;
            }
        }
    } catch (const std::exception &error) {
        const std::string why = safeErrorText(error);
        meta::consolePrint(kind() + ": cannot read " + m_path.toStdString() + ": " + why);
        // Set before setAside(), whose own save() may fail; reads need an object to answer from
        // either way.
        m_values = Json::object();
        // These types mean the content itself did not read. Any other exception leaves the file in
        // place and blocks writing.
        const bool damaged = dynamic_cast<const nlohmann::json::exception *>(&error) ||
                             dynamic_cast<const std::invalid_argument *>(&error) ||
                             dynamic_cast<const wire::JsonLimitError *>(&error);
        if (damaged)
            setAside(why);
        else
            m_blocked = why; // the cipher is unavailable: the content may be sound
        return;
    }
    if (values.empty())
        meta::consolePrint("empty: " + m_path.toStdString());
    m_values = std::move(values);
}

void JsonFileStorage::setAside(const std::string &why)
{
    QString error;
    const std::optional<QString> aside = setFileAside(m_path, error);
    const std::string notice = m_resetNotice.empty() ? std::string() : " " + m_resetNotice;
    if (!aside) {
        m_blocked = "the unreadable file " + m_path.toStdString() + " could not be set aside: " + error.toStdString();
        tellFileSetAside("The file " + m_name + " could not be read (" + why + ") and could not be set aside (" +
                         error.toStdString() + "); nothing is written to it." + notice);
        return;
    }
    tellFileSetAside("The file " + m_name + " could not be read (" + why + "). It was kept as " +
                     QFileInfo(*aside).fileName().toStdString() + " and a new one started." + notice);
    // A failure is only logged: m_values is already empty and m_blocked unset, so the next change
    // tries to write the file again.
    try {
        save(Json::object());
    } catch (const std::exception &error) {
        meta::consolePrint(safeErrorText(error));
    }
}

void JsonFileStorage::save(Json next)
{
    if (m_blocked)
        throw std::runtime_error(kind() + ": cannot write " + m_path.toStdString() + ": " + *m_blocked);
    QString error;
    // dump() and encode() run before the writer, so a value that is not valid UTF-8 makes dump()
    // throw before the file is touched.
    if (!m_writer(m_path, encode(next.dump()), error))
        throw std::runtime_error(kind() + ": cannot write " + m_path.toStdString() + ": " + error.toStdString());
    m_values = std::move(next);
}

std::optional<std::string> JsonFileStorage::read(const std::string &key)
{
    const Json &all = values();
    const auto found = all.find(key);
    if (found == all.end())
        return std::nullopt;
    return found->get<std::string>();
}

void JsonFileStorage::write(const std::string &key, const std::string &value)
{
    if (value.empty()) {
        remove(key);
        return;
    }
    Json next = values();
    // An existing key keeps its place in the order, unlike in writeAtEnd().
    next[key] = value;
    save(std::move(next));
}

void JsonFileStorage::writeAtEnd(const std::string &key, const std::string &value)
{
    Json next = values();
    // ordered_json appends new keys, so erasing first moves the key: with a, b, c stored, writing
    // "a" gives b, c, a. An empty value leaves just the erasure.
    next.erase(key);
    if (!value.empty())
        next[key] = value;
    save(std::move(next));
}

void JsonFileStorage::remove(const std::string &key)
{
    // An absent key still costs one rewrite of the file.
    Json next = values();
    next.erase(key);
    save(std::move(next));
}

std::vector<std::string> JsonFileStorage::keys()
{
    std::vector<std::string> all;
    for (const auto &[key, value] : values().items())
        all.push_back(key);
    return all;
}

void JsonFileStorage::destroy()
{
    // Memory is dropped first, so if a deletion throws, the next access loads what is still on
    // disk. The path is computed again because load() may not have run yet.
    m_values.reset();
    m_blocked.reset();
    m_path = fullPath();
    // The copies set aside hold earlier contents of this storage, so they are deleted with it.
    std::vector<QString> files = asideCopiesOf(m_path);
    files.insert(files.begin(), m_path);
    for (const QString &path : files) {
        QFile file(path);
        if (file.exists() && !file.remove())
            throw std::runtime_error(kind() + ": cannot delete " + path.toStdString() + ": " +
                                     file.errorString().toStdString());
    }
}

FileStorage::FileStorage(std::string name, FileWriter writer, std::string resetNotice)
    : JsonFileStorage(std::move(name), std::move(writer), std::move(resetNotice))
{
}

QByteArray FileStorage::encode(const std::string &json) const
{
    return QByteArray::fromStdString(json);
}

std::string FileStorage::decode(const QByteArray &content) const
{
    return QString::fromUtf8(content).toStdString();
}

EncryptedFileStorage::EncryptedFileStorage(QByteArray key, FileWriter writer, std::string resetNotice)
    : JsonFileStorage(kFileName, std::move(writer), std::move(resetNotice)), m_key(std::move(key))
{
}

QByteArray EncryptedFileStorage::encode(const std::string &json) const
{
    return EncryptData::encryptAES(QString::fromStdString(json), m_key).toLatin1();
}

std::string EncryptedFileStorage::decode(const QByteArray &content) const
{
    // Latin-1 maps each byte to one character, which mirrors encode(); trimming tolerates
    // whitespace around the text, such as a final newline.
    return EncryptData::decryptAES(QString::fromLatin1(content.trimmed()), m_key).toStdString();
}

std::optional<std::string> MapKeyValueStorage::read(const std::string &key)
{
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return found->get<std::string>();
}

void MapKeyValueStorage::write(const std::string &key, const std::string &value)
{
    if (value.empty())
        m_values.erase(key);
    else
        m_values[key] = value;
}

void MapKeyValueStorage::remove(const std::string &key)
{
    m_values.erase(key);
}

std::vector<std::string> MapKeyValueStorage::keys()
{
    std::vector<std::string> all;
    for (const auto &[key, value] : m_values.items())
        all.push_back(key);
    return all;
}

} // namespace store
