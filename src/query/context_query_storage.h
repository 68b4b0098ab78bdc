#pragma once

// The state kept per saved filter or map view in files under "query_data" in the
// application data folder, so that a map screen shows its last objects and layer choice at
// once when it opens again. Each file holds one JSON value written by the screen that owns
// it. Every operation does nothing until initData has set the folder; context queries have
// no files. All file access is synchronous, on the UI thread.

#include "query/context_query.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string_view>

namespace query {

class ContextQueryStorageField {
    Q_GADGET
public:
    enum Value { map_objects, selected_layers, selected_filters };
    Q_ENUM(Value)
};

class ContextQueryStorage {
public:
    using Field = ContextQueryStorageField::Value;

    // Sets the folder: the application data folder + "/query_data". Run at start-up.
    static QCoro::Task<void> initData();
    // Forgets the folder, as before initData (tests).
    static void forgetFolder();

    // "ContextQueryStorageField.map_objects"
    static QString fieldText(Field field);
    // The file of the query's field: folder/for_filter/<filterID>-<field> for a query with a
    // filter id, folder/for_mapview/<mapViewID>-<field> for one with a map view id; none for
    // a context query or before initData.
    static std::optional<QString> toStoreFileName(const ContextQuery &query, Field field);

    // Writes `value` as the file's JSON text, replacing it, unless `skip` holds for the value
    // (an existing file then stays). Throws std::runtime_error when the file cannot be written.
    static void save(const ContextQuery &query, const nlohmann::ordered_json &value, Field field,
                     const std::function<bool(const nlohmann::ordered_json &)> &skip = {});
    // The same for a value its owner wrote as JSON text itself (a large value written without
    // building it as a document first).
    static void saveText(const ContextQuery &query, std::string_view text, Field field);
    // The same for a cache of what the server sends (the map objects): the new file replaces
    // the old at once but is not synced to the disk, so a save costs no wait for the disk; a
    // file a power cut tears fails to read and `loadText` deletes it.
    static void saveCacheText(const ContextQuery &query, std::string_view text, Field field);

    // The stored value as `convert` makes it from the file's JSON object; none without a
    // file. A file that cannot be read, is no JSON object, that `convert` throws on, or whose
    // value `invalid` rejects is deleted, and none is given. Never throws.
    template <typename T>
    static std::optional<T> load(const ContextQuery &query, Field field,
                                 const std::function<T(const nlohmann::ordered_json &)> &convert,
                                 const std::function<bool(const T &)> &invalid = {})
    {
        const std::optional<QString> path = toStoreFileName(query, field);
        if (!path)
            return std::nullopt;
        const std::optional<nlohmann::ordered_json> object = readObject(*path);
        if (!object)
            return std::nullopt;
        return converted<T>(*path, *object, convert, invalid);
    }

    // The same for a value `convert` reads from the file's text itself (a large value read
    // without building it as a JSON document first).
    template <typename T>
    static std::optional<T> loadText(const ContextQuery &query, Field field,
                                     const std::function<T(std::string_view)> &convert,
                                     const std::function<bool(const T &)> &invalid = {})
    {
        const std::optional<QString> path = toStoreFileName(query, field);
        if (!path)
            return std::nullopt;
        const std::optional<QByteArray> bytes = readBytes(*path);
        if (!bytes)
            return std::nullopt;
        return converted<T>(*path, std::string_view(bytes->constData(), std::size_t(bytes->size())), convert, invalid);
    }

    // Deletes the file of the query's field when it exists.
    static void clear(const ContextQuery &query, Field field);
    // Deletes the files of the three fields.
    static void clearAll(const ContextQuery &query);
    // Deletes the folder with everything below it.
    static void deleteAllData();

private:
    // The file's JSON object; none when the file does not exist. A file that cannot be read
    // or holds no JSON object is deleted.
    static std::optional<nlohmann::ordered_json> readObject(const QString &path);
    // The file's bytes; none when the file does not exist. A file that cannot be read is
    // deleted.
    static std::optional<QByteArray> readBytes(const QString &path);
    // Deletes a damaged file, quietly.
    static void discard(const QString &path);
    // The value `convert` makes of the file's contents; none, and the file deleted, when it
    // throws or `invalid` rejects the value.
    template <typename T, typename Contents, typename Convert>
    static std::optional<T> converted(const QString &path, const Contents &contents, const Convert &convert,
                                      const std::function<bool(const T &)> &invalid)
    {
        try {
            T value = convert(contents);
            if (invalid && invalid(value)) {
                discard(path);
                return std::nullopt;
            }
            return value;
        } catch (...) {
            discard(path);
            return std::nullopt;
        }
    }
};

} // namespace query
