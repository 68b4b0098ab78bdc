/*
 * Exercises the preference storages on files in a temporary application data folder: the plain
 * JSON file, its encrypted counterpart, and the asynchronous stores that makePreferenceFiles
 * builds over both. The tests go through a storage and also read or plant the raw bytes behind it,
 * so that both the answers and the file format are checked. Injected writers imitate a full disk,
 * and a recorder collects what the user is told when a file is set aside. A storage answers from
 * memory after its first load, so planted bytes are checked through a newly built storage or
 * store.
 */
#include "store/encrypt_data.h"
#include "store/key_value_storage.h"
#include "store/preferences.h"

#include "support/fake_clock.h"
#include "support/file_notice_recorder.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "meta/log/console.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace store;
using testing_support::runTask;

namespace {

// 32 bytes, the longest AES key length. The expected ciphertexts below belong to this key, so
// changing it means computing them again.
const QByteArray kKey = QByteArrayLiteral("test-dummy-secure-preferences-k1");

class PreferenceFilesTest : public ::testing::Test {
protected:
    // A file that cannot be opened reads as empty, so a comparison with expected content fails on
    // its own; an absent and an empty file look the same here.
    QByteArray read(const QString &name) const
    {
        QFile file(QDir(appData.path()).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }
    // Opening with WriteOnly truncates, so the bytes replace the whole file. ASSERT_TRUE needs the
    // void return type and ends this helper only, not the test that called it.
    void put(const QString &name, const QByteArray &bytes) const
    {
        QFile file(QDir(appData.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    testing_support::TempAppData appData;
};

TEST_F(PreferenceFilesTest, PlainFileKeepsTextsInInsertionOrder)
{
    FileStorage storage("preferences.db");
    // Looking up a key in an absent file also creates the file, holding an empty object.
    EXPECT_EQ(storage.read("a"), std::nullopt);
    EXPECT_EQ(read("preferences.db"), "{}");
    storage.write("a", "true");
    storage.write("b", "\"x\"");
    // Values are JSON texts kept as strings, so the quotes of "x" appear escaped in the file.
    EXPECT_EQ(read("preferences.db"), R"({"a":"true","b":"\"x\""})");
    // Writing an empty text removes the key instead of storing an empty value.
    storage.write("a", "");
    EXPECT_EQ(read("preferences.db"), R"({"b":"\"x\""})");
    put("preferences.db", R"({"a":"1"})");
    EXPECT_EQ(storage.read("b"), "\"x\"") << "reads after the first load come from memory";

    put("other.db", R"({"n":5,"s":"t"})");
    FileStorage other("other.db");
    EXPECT_EQ(other.keys(), std::vector<std::string>{"s"}) << "a member that is no text is dropped";
    other.remove("absent");
    // The rewrite shows because the numeric member n, dropped on loading, is no longer in the
    // file.
    EXPECT_EQ(read("other.db"), R"({"s":"t"})") << "deleting an absent key still rewrites the file";
}

TEST_F(PreferenceFilesTest, FailedWriteLeavesTheOldFileWhole)
{
    bool fail = false;
    // The flag is captured by reference, so the same storage can first write normally and then
    // meet a full disk.
    const FileWriter writer = [&](const QString &path, const QByteArray &bytes, QString &error) {
        if (fail) {
            error = QStringLiteral("disk full");
            return false;
        }
        return writeFileAtomically(path, bytes, error);
    };
    FileStorage storage("preferences.db", writer);
    storage.write("a", "1");
    fail = true;
    EXPECT_THROW(storage.write("b", "2"), std::runtime_error);
    EXPECT_EQ(read("preferences.db"), R"({"a":"1"})");
    // What the storage answers follows the file, not the write that failed.
    EXPECT_THROW(storage.write("a", "2"), std::runtime_error);
    EXPECT_THROW(storage.remove("a"), std::runtime_error);
    EXPECT_EQ(storage.read("a"), "1");
    // Neither the refused write of b nor the refused removal of a may leave a trace in memory.
    EXPECT_EQ(storage.keys(), std::vector<std::string>{"a"});
}

TEST_F(PreferenceFilesTest, EncryptedFileUsesCounterModeWithPadding)
{
    // Equal text and key give equal output, which lets the whole file be compared with a literal
    // below. Padding fills up to 16 bytes: the 2 bytes here become 16, or 24 Base64 characters;
    // the 20 bytes of the next text become 32, or 44 characters.
    EXPECT_EQ(EncryptData::encryptAES("{}", kKey), "MZ/+IZpwGFl7a+Kb06TR7Q==");
    EXPECT_EQ(EncryptData::encryptAES(R"({"__SESSION__":"{}"})", kKey), "McCvcMc7RQQ8KqLKgojlwQTJpwNHLsVyjuB7kW4CLwk=");
    EXPECT_EQ(EncryptData::decryptAES("McCvcMc7RQQ8KqLKgojlwQTJpwNHLsVyjuB7kW4CLwk=", kKey), R"({"__SESSION__":"{}"})");
    const QString sixteen = QStringLiteral("0123456789abcdef");
    const QString whole = EncryptData::encryptAES(sixteen, kKey);
    EXPECT_EQ(QByteArray::fromBase64(whole.toLatin1()).size(), 32) << "a whole block of padding";
    EXPECT_EQ(EncryptData::decryptAES(whole, kKey), sixteen);

    {
        EncryptedFileStorage storage(kKey);
        EXPECT_EQ(storage.read("x"), std::nullopt);
        EXPECT_EQ(read("todo_preferences.db"), "MZ/+IZpwGFl7a+Kb06TR7Q==");
        storage.write("__SESSION__", "{}");
        EXPECT_EQ(read("todo_preferences.db"), "McCvcMc7RQQ8KqLKgojlwQTJpwNHLsVyjuB7kW4CLwk=");
    }
    // A new storage has nothing in memory, so this answer has to come from decrypting the file.
    EXPECT_EQ(EncryptedFileStorage(kKey).read("__SESSION__"), "{}");
    testing_support::FileNoticeRecorder notices;
    const QByteArray underOurKey = read("todo_preferences.db");
    EncryptedFileStorage otherKey(QByteArrayLiteral("another-secure-preferences-key-2"));
    EXPECT_TRUE(otherKey.keys().empty()) << "a file under another key gives an empty store";
    EXPECT_EQ(notices.notices.size(), 1u) << "and is set aside, not overwritten";
    // This test runs on the real clock, so the time in the name is matched with a wildcard.
    const QStringList aside = QDir(appData.path()).entryList({QStringLiteral("todo_preferences.db.*.damaged")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(read(aside.front()), underOurKey);
}

// A file whose content does not read is renamed aside, never overwritten, and the user is told
// what that means: the settings, or the saved session, start afresh.
TEST_F(PreferenceFilesTest, ADamagedFileIsKeptAsideAndTheUserIsToldOnce)
{
    // The fixed time makes the names of the set-aside files predictable: 2024-06-15 09:30:05
    // becomes 20240615-093005.
    testing_support::FakeClock clock{QDateTime(QDate(2024, 6, 15), QTime(9, 30, 5), Qt::UTC)};
    testing_support::FileNoticeRecorder notices;
    const QByteArray broken = R"({"session_settings":"{\"show\":true}", )";
    put("preferences.db", broken);
    {
        EncryptedFileStorage secure(kKey);
        secure.write("__SESSION__", R"({"token":"t"})");
    }
    QByteArray damaged = read("todo_preferences.db");
    // Swapping in another Base64 letter keeps the text decodable. In counter mode the change
    // reaches just the first plain byte, the opening brace, so it is the JSON that no longer
    // reads.
    damaged[0] = damaged[0] == 'A' ? 'B' : 'A';
    put("todo_preferences.db", damaged);

    PreferenceFiles files = makePreferenceFiles(kKey);
    EXPECT_EQ(runTask(files.plain->read("session_settings")), std::nullopt);
    EXPECT_EQ(runTask(files.secure->read("__SESSION__")), std::nullopt);
    runTask(files.plain->write("session_settings", {{"show", false}}));
    runTask(files.secure->write("__SESSION__", {{"token", "u"}}));
    EXPECT_EQ(read("preferences.db.20240615-093005.damaged"), broken) << "kept as it was, not overwritten";
    EXPECT_EQ(read("todo_preferences.db.20240615-093005.damaged"), damaged);
    EXPECT_EQ(runTask(files.plain->read("session_settings")), (nlohmann::ordered_json{{"show", false}}))
        << "a fresh file takes the new values";
    // Building the stores anew makes the value come from the file, not from the memory of the
    // store that wrote it.
    EXPECT_EQ(runTask(makePreferenceFiles(kKey).secure->read("__SESSION__")), (nlohmann::ordered_json{{"token", "u"}}));

    const std::vector<std::string> told = notices.messages();
    ASSERT_EQ(told.size(), 2u) << "once for each file";
    EXPECT_NE(told[0].find("preferences.db.20240615-093005.damaged"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("The device settings were reset to their defaults."), std::string::npos) << told[0];
    EXPECT_NE(told[1].find("todo_preferences.db.20240615-093005.damaged"), std::string::npos) << told[1];
    EXPECT_NE(told[1].find("The saved session was reset: sign in again."), std::string::npos) << told[1];
    EXPECT_EQ(notices.notices[0].title, "A damaged file was set aside");

    // A second damage the same second is kept apart from the first.
    put("preferences.db", broken);
    EXPECT_EQ(runTask(makePreferenceFiles(kKey).plain->read("session_settings")), std::nullopt);
    EXPECT_EQ(read("preferences.db.20240615-093005-2.damaged"), broken);
}

TEST_F(PreferenceFilesTest, ValuesNeverReachTheConsole)
{
    testing_support::FileNoticeRecorder notices;
    const std::string secret = "SECRET-TOKEN-123";
    meta::ConsoleCapture console;
    {
        PreferenceFiles files = makePreferenceFiles(kKey);
        runTask(files.secure->write("__SESSION__", secret));
        EXPECT_EQ(runTask(files.secure->read("__SESSION__")), nlohmann::ordered_json(secret));
        // The byte 0xff never occurs in valid UTF-8, so the value cannot be written as JSON text.
        runTask(files.secure->write("bad", std::string("\xff") + secret));
        EXPECT_TRUE(console.contains("failed to encode")) << console.text();
    }
    // A value that does not decode.
    put("preferences.db", QByteArray::fromStdString(R"({"k":"not json )" + secret + R"("})"));
    PreferenceFiles files = makePreferenceFiles(kKey);
    EXPECT_EQ(runTask(files.plain->read("k")), std::nullopt);
    EXPECT_TRUE(console.contains("failed to decode")) << console.text();
    // A value nested past the JSON readers' limit.
    put("preferences.db", QByteArray::fromStdString(R"({"k":")" + std::string(65, '[') + std::string(65, ']') + "\"}"));
    EXPECT_EQ(runTask(makePreferenceFiles(kKey).plain->read("k")), std::nullopt);
    EXPECT_TRUE(console.contains("failed to decode the value with key k: the JSON text has more than 64 levels"))
        << console.text();
    // An undecryptable and an unreadable file.
    put("todo_preferences.db", "not base64 " + QByteArray::fromStdString(secret));
    EXPECT_EQ(runTask(makePreferenceFiles(kKey).secure->read("__SESSION__")), std::nullopt);
    put("preferences.db", QByteArray::fromStdString("{\"k\": " + secret));
    EXPECT_EQ(runTask(makePreferenceFiles(kKey).plain->read("k")), std::nullopt);
    // A failing storage.
    const FileWriter refuse = [](const QString &, const QByteArray &, QString &error) {
        error = QStringLiteral("disk full");
        return false;
    };
    // Unlike FileStorage, the store must not throw: the refusal becomes a console line and an
    // empty answer. The read fails as well, because an absent file is created on first use.
    StoragePreferenceStore failing("preferences", std::make_unique<FileStorage>("failing.db", refuse));
    runTask(failing.write("k", secret));
    EXPECT_EQ(runTask(failing.read("k")), std::nullopt);
    EXPECT_TRUE(console.contains("failed to read value with key")) << console.text();
    EXPECT_EQ(console.text().find(secret), std::string::npos) << console.text();
    for (const std::string &told : notices.messages())
        EXPECT_EQ(told.find(secret), std::string::npos) << told;
}

} // namespace
