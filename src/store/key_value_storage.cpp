#include "store/key_value_storage.h"

#include "wire/json_limits.h"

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
    if (const auto *json = dynamic_cast<const nlohmann::json::exception *>(&error))
        return "JSON error " + std::to_string(json->id);
    return error.what();
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString &error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

JsonFileStorage::JsonFileStorage(std::string name, FileWriter writer)
    : m_name(std::move(name)), m_writer(std::move(writer))
{
}

QString JsonFileStorage::fullPath() const
{
    return QDir(platform::applicationDataFolder()).filePath(QString::fromStdString(m_name));
}

Json &JsonFileStorage::values()
{
    if (!m_values)
        load();
    return *m_values;
}

void JsonFileStorage::load()
{
    m_path = fullPath();
    meta::consolePrint("open: " + m_path.toStdString());
    m_values = Json::object();
    QFile file(m_path);
    if (!file.exists()) {
        try {
            save();
        } catch (...) {
            m_values.reset();
            throw;
        }
        return;
    }
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray content = file.readAll();
        const std::string text = content.isEmpty() ? std::string() : decode(content);
        if (!text.empty()) {
            const Json stored = wire::parseJson(text);
            if (!stored.is_object())
                throw std::runtime_error("the file holds no JSON object");
            for (const auto &[key, value] : stored.items()) {
                if (value.is_string())
                    (*m_values)[key] = value;
            }
        }
    } catch (const std::exception &error) {
        meta::consolePrint(kind() + ": cannot read " + m_path.toStdString() + ": " + safeErrorText(error));
        m_values = Json::object();
    }
    if (m_values->empty())
        meta::consolePrint("empty: " + m_path.toStdString());
}

void JsonFileStorage::save()
{
    QString error;
    if (!m_writer(m_path, encode(m_values->dump()), error))
        throw std::runtime_error(kind() + ": cannot write " + m_path.toStdString() + ": " + error.toStdString());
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
    values()[key] = value;
    save();
}

void JsonFileStorage::remove(const std::string &key)
{
    values().erase(key);
    save();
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
    m_values.reset();
    m_path = fullPath();
    QFile::remove(m_path);
}

FileStorage::FileStorage(std::string name, FileWriter writer) : JsonFileStorage(std::move(name), std::move(writer)) {}

QByteArray FileStorage::encode(const std::string &json) const
{
    return QByteArray::fromStdString(json);
}

std::string FileStorage::decode(const QByteArray &content) const
{
    return QString::fromUtf8(content).toStdString();
}

EncryptedFileStorage::EncryptedFileStorage(QByteArray key, FileWriter writer)
    : JsonFileStorage(kFileName, std::move(writer)), m_key(std::move(key))
{
}

QByteArray EncryptedFileStorage::encode(const std::string &json) const
{
    return EncryptData::encryptAES(QString::fromStdString(json), m_key).toLatin1();
}

std::string EncryptedFileStorage::decode(const QByteArray &content) const
{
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
