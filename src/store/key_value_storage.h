#pragma once

// Keys mapped to non-empty texts: one plain JSON file, one encrypted file, or memory. Every
// read after the first load is answered from memory, and memory changes only once the file
// holds the change. Reports never carry values or file contents.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace store {

class KeyValueStorage {
public:
    virtual ~KeyValueStorage() = default;

    // Nothing when the key is absent.
    virtual std::optional<std::string> read(const std::string &key) = 0;
    // A non-empty value replaces the key's; an empty value deletes the key. Throws
    // std::runtime_error when the file cannot be written; the old file then stays whole.
    virtual void write(const std::string &key, const std::string &value) = 0;
    virtual void remove(const std::string &key) = 0;
    virtual std::vector<std::string> keys() = 0;
    // Drops every value (a file storage deletes its file; the next use makes it anew).
    virtual void destroy() = 0;
    // "FileStorage", "EncryptedFileStorage", "MapKeyValueStorage".
    virtual std::string kind() const = 0;
};

// Writes `bytes` to `path` whole or not at all; false (with `error` set) on failure.
using FileWriter = std::function<bool(const QString &path, const QByteArray &bytes, QString &error)>;
// Through a temporary file in the same folder renamed over the old one (QSaveFile).
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString &error);

// The common part of the two file storages: a JSON object of texts, loaded at first use. A
// file whose content does not read is set aside (store/file_notices.h) and the storage starts
// empty on a fresh file; the user is told, with `resetNotice` saying what that means.
class JsonFileStorage : public KeyValueStorage {
public:
    std::optional<std::string> read(const std::string &key) override;
    // One rewrite of the file; memory keeps the old value when it fails.
    void write(const std::string &key, const std::string &value) override;
    void remove(const std::string &key) override;
    // Replaces the value of `key` and moves the key to the end, in one rewrite of the file.
    void writeAtEnd(const std::string &key, const std::string &value);
    std::vector<std::string> keys() override;
    // Throws std::runtime_error when the file is there and cannot be deleted.
    void destroy() override;

    const std::string &name() const { return m_name; }
    // The application data folder joined with the name.
    QString fullPath() const;

protected:
    JsonFileStorage(std::string name, FileWriter writer, std::string resetNotice);
    // The file's bytes for the JSON text, and back; decoding throws for unreadable content.
    virtual QByteArray encode(const std::string &json) const = 0;
    virtual std::string decode(const QByteArray &content) const = 0;

private:
    nlohmann::ordered_json &values();
    void load();
    // Sets the unreadable file aside; a file that stays where it is blocks every write.
    void setAside(const std::string &why);
    // Writes `next` to the file, then keeps it as the values.
    void save(nlohmann::ordered_json next);

    std::string m_name;
    FileWriter m_writer;
    std::string m_resetNotice;
    std::optional<nlohmann::ordered_json> m_values;
    QString m_path;
    // Why nothing may be written: the unreadable file could not be set aside.
    std::optional<std::string> m_blocked;
};

// A plain UTF-8 file holding one JSON object of texts in insertion order.
class FileStorage final : public JsonFileStorage {
public:
    // `resetNotice`: what the user is told it means when the file is found damaged.
    explicit FileStorage(std::string name, FileWriter writer = writeFileAtomically, std::string resetNotice = {});
    std::string kind() const override { return "FileStorage"; }

protected:
    QByteArray encode(const std::string &json) const override;
    std::string decode(const QByteArray &content) const override;
};

// "todo_preferences.db": the same JSON object encrypted with EncryptData under `key`.
class EncryptedFileStorage final : public JsonFileStorage {
public:
    static constexpr const char *kFileName = "todo_preferences.db";
    explicit EncryptedFileStorage(QByteArray key, FileWriter writer = writeFileAtomically, std::string resetNotice = {});
    std::string kind() const override { return "EncryptedFileStorage"; }

protected:
    QByteArray encode(const std::string &json) const override;
    std::string decode(const QByteArray &content) const override;

private:
    QByteArray m_key;
};

// Values in memory only.
class MapKeyValueStorage final : public KeyValueStorage {
public:
    std::optional<std::string> read(const std::string &key) override;
    void write(const std::string &key, const std::string &value) override;
    void remove(const std::string &key) override;
    std::vector<std::string> keys() override;
    void destroy() override { m_values = nlohmann::ordered_json::object(); }
    std::string kind() const override { return "MapKeyValueStorage"; }

private:
    nlohmann::ordered_json m_values = nlohmann::ordered_json::object();
};

// The text of a caught exception that cannot carry stored data: the text of our own errors,
// the kind and number of a JSON library error (whose text may quote the input).
std::string safeErrorText(const std::exception &error);

} // namespace store
