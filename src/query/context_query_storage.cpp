/*
 * Keeps state per query as one file per field, addressed by a path built from the query's id and
 * the field's name. Saving, loading and clearing a field go through toStoreFileName, whose empty
 * result turns each of them into a no-op. Writers replace the file through a temporary one, while
 * readers treat a file they cannot use as absent and delete it. The folder is process-wide state
 * that initData must set first.
 */
#include "query/context_query_storage.h"

#include "platform/app_paths.h"
#include "wire/json_limits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace query {

namespace {

std::optional<QString> &folder()
{
    static std::optional<QString> path;
    return path;
}

// The enumerator's own name becomes part of the file name, so renaming an enumerator leaves files
// saved under the old name unread.
QString fieldName(ContextQueryStorage::Field field)
{
    return QString::fromLatin1(QMetaEnum::fromType<ContextQueryStorageField::Value>().valueToKey(field));
}

void removeFile(const QString &path)
{
    if (QFile::exists(path) && !QFile::remove(path))
        throw std::runtime_error("cannot delete " + path.toStdString());
}

} // namespace

QCoro::Task<void> ContextQueryStorage::initData()
{
    // QCoro tasks start eagerly and nothing is awaited here, so the folder is set before the
    // caller gets the task back.
    folder() = platform::applicationDataFolder() + QStringLiteral("/query_data");
    co_return;
}

void ContextQueryStorage::forgetFolder()
{
    folder().reset();
}

QString ContextQueryStorage::fieldText(Field field)
{
    return QStringLiteral("ContextQueryStorageField.") + fieldName(field);
}

std::optional<QString> ContextQueryStorage::toStoreFileName(const ContextQuery &query, Field field)
{
    if (!folder())
        return std::nullopt;
    // The filter id wins when a query has both ids: filter 12 with map view 5 gives
    // for_filter/12-map_objects.
    if (query.filterID())
        return *folder() + QStringLiteral("/for_filter/") + QString::number(*query.filterID()) + u'-' + fieldName(field);
    if (query.mapViewID())
        return *folder() + QStringLiteral("/for_mapview/") + QString::number(*query.mapViewID()) + u'-' +
               fieldName(field);
    return std::nullopt;
}

void ContextQueryStorage::save(const ContextQuery &query, const nlohmann::ordered_json &value, Field field,
                               const std::function<bool(const nlohmann::ordered_json &)> &skip)
{
    // The path is checked first, so neither skip nor the serialisation runs for a query without
    // files.
    if (!toStoreFileName(query, field) || (skip && skip(value)))
        return;
    saveText(query, value.dump(), field);
}

namespace {

// The file of the query's field with its folder made; none for a query without files.
std::optional<QString> fileToWrite(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    const QString parent = QFileInfo(*path).absolutePath();
    if (!QDir().mkpath(parent))
        throw std::runtime_error("cannot create " + parent.toStdString());
    return path;
}

} // namespace

void ContextQueryStorage::saveText(const ContextQuery &query, std::string_view text, Field field)
{
    const std::optional<QString> path = fileToWrite(toStoreFileName(query, field));
    if (!path)
        return;
    QSaveFile file(*path);
    // commit renames the finished temporary file over the target and is reached only after a full
    // write; if an earlier step fails, the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit())
        throw std::runtime_error("cannot write " + path->toStdString() + ": " + file.errorString().toStdString());
}

void ContextQueryStorage::saveCacheText(const ContextQuery &query, std::string_view text, Field field)
{
    const std::optional<QString> path = fileToWrite(toStoreFileName(query, field));
    if (!path)
        return;
    // A new file renamed over the old one, so a reader never sees half a file; not synced to
    // the disk, unlike QSaveFile's commit.
    QTemporaryFile file(*path + QStringLiteral(".XXXXXX"));
    // Written bytes may still sit in Qt's buffer, so flush is checked here; a full disk could
    // otherwise go unnoticed before the rename publishes the file.
    if (!file.open() || file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.flush())
        throw std::runtime_error("cannot write " + path->toStdString() + ": " + file.errorString().toStdString());
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(*path).constData()) != 0)
        throw std::runtime_error("cannot write " + path->toStdString() + ": " + std::strerror(errno));
    // The temporary name is gone after the rename, so the destructor has nothing left to delete.
    // When an error throws earlier, auto-removal still cleans up.
    file.setAutoRemove(false);
}

std::optional<QByteArray> ContextQueryStorage::readBytes(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        discard(path);
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<nlohmann::ordered_json> ContextQueryStorage::readObject(const QString &path)
{
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes)
        return std::nullopt;
    nlohmann::ordered_json json = wire::parseJsonOrDiscarded(std::string_view(bytes->constData(), std::size_t(bytes->size())));
    if (!json.is_object()) {
        discard(path);
        return std::nullopt;
    }
    return json;
}

void ContextQueryStorage::discard(const QString &path)
{
    // The result is ignored on purpose of the loading path, which reports a bad file as no value;
    // removeFile is the variant that throws.
    QFile::remove(path);
}

void ContextQueryStorage::clear(const ContextQuery &query, Field field)
{
    if (const std::optional<QString> path = toStoreFileName(query, field))
        removeFile(*path);
}

void ContextQueryStorage::clearAll(const ContextQuery &query)
{
    // The fields are listed by hand, so a new enumerator must be added here too. A deletion that
    // throws ends the loop and leaves the later files in place.
    for (Field field : {ContextQueryStorageField::map_objects, ContextQueryStorageField::selected_layers,
                        ContextQueryStorageField::selected_filters})
        clear(query, field);
}

void ContextQueryStorage::deleteAllData()
{
    if (!folder())
        return;
    QDir dir(*folder());
    // The folder path stays set afterwards, so a later save works and creates the directories
    // again.
    if (dir.exists() && !dir.removeRecursively())
        throw std::runtime_error("cannot delete " + folder()->toStdString());
}

} // namespace query

#include "moc_context_query_storage.cpp"
