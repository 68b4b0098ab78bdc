// The encrypted preference file ("todo_preferences.db") as its storage reads it at first use,
// from a temporary application data folder under a fixed 32-byte key. The first byte picks the
// case: odd, the rest is the file's content as it stands (Base64, blocks, padding); even, the
// rest is a JSON text written through the storage's own encryption first, so that the JSON
// reader behind a successful decryption is reached too. An unreadable file is reported, set
// aside and read as empty; nothing may escape.
#include "store/encrypt_data.h"
#include "store/key_value_storage.h"

#include "meta/log/console.h"

#include "app_data_folder.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

bool noWrite(const QString &, const QByteArray &, QString &)
{
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const meta::ConsoleSink quiet = meta::setConsoleSink([](std::string_view) {});
    if (size == 0)
        return 0;
    const QByteArray key(32, 'k');
    const QByteArray body(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const QByteArray content =
        (data[0] & 1) ? body : store::EncryptData::encryptAES(QString::fromUtf8(body), key).toLatin1();
    const QDir dir(fuzzing::temporaryAppDataFolder());
    // The copies earlier cases set aside.
    for (const QString &aside : dir.entryList({QStringLiteral("todo_preferences.db.*.damaged*")}, QDir::Files))
        QFile::remove(dir.filePath(aside));
    QFile file(dir.filePath(QString::fromLatin1(store::EncryptedFileStorage::kFileName)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(content);
    file.close();

    store::EncryptedFileStorage storage(key, noWrite);
    for (const std::string &name : storage.keys())
        (void)storage.read(name);
    return 0;
}
