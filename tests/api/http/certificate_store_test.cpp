// The certificate store: file names of authorities, the order of sources and the caches.
#include "api/http/certificate_store.h"
#include "api/http/http_client_options.h"
#include "api/http/transfer_http_client.h"
#include "meta/log/console.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using testing_support::runTask;

// Runs the certificate store on a replaced asset loader and a temporary data folder, so that a
// test decides which chain is found and where. Cache and loader are static state of the store,
// which is why the fixture resets both before and after a test. The count of loader calls tells a
// remembered answer from a new look-up. The last test goes on to the store's users and checks how
// a chain without a certificate reaches the REST options and the transfer client.
const QUrl server(QStringLiteral("https://srv.example:8443/api"));

class CertificateStoreTest : public testing::Test {
protected:
    CertificateStoreTest()
    {
        api::CertificateStore::resetCache();
        // The path is taken by value because a coroutine keeps its own copy of a parameter, while
        // a reference could dangle after a suspension. The captured this stays in the lambda
        // object, which therefore has to live as long as a look-up runs.
        api::CertificateStore::setAssetLoader([this](QString path) -> QCoro::Task<QByteArray> {
            ++assetLoads;
            if (auto found = assets.find(path); found != assets.end())
                co_return QByteArray(found->second);
            // A missing asset is told by an exception, not by empty bytes; the store has to catch
            // it and go on to the file.
            throw std::runtime_error("path not found: " + path.toStdString());
        });
    }
    ~CertificateStoreTest() override
    {
        // The loader points into this fixture, so it is taken out before the members are
        // destroyed.
        api::CertificateStore::setAssetLoader({});
        api::CertificateStore::resetCache();
    }

    void writeFile(const QString &path, const QByteArray &bytes)
    {
        const QString target = appData.path() + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile file(target);
        // A failing ASSERT leaves just this helper; the test itself runs on without the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    std::optional<QByteArray> select(const QUrl &address = server)
    {
        return runTask(api::CertificateStore::selectCertificate(address));
    }

    testing_support::TempAppData appData;
    std::map<QString, QByteArray> assets;
    int assetLoads = 0;
};

TEST_F(CertificateStoreTest, TheFileNameIsTheAuthorityWithoutTheDefaultPort)
{
    using api::CertificateStore;
    EXPECT_EQ(CertificateStore::certificatePath(server), "developer/certificate_chains/srv-example_8443.pem");
    EXPECT_EQ(CertificateStore::certificatePath(QUrl("https://srv.example/api")),
              "developer/certificate_chains/srv-example.pem");
    EXPECT_EQ(CertificateStore::certificatePath(QUrl("https://srv.example:443/api")),
              "developer/certificate_chains/srv-example.pem");
    // Dots turn into hyphens and colons into underscores while brackets stay, so [::1] with port
    // 8443 gives [__1]_8443.
    EXPECT_EQ(CertificateStore::certificatePath(QUrl("https://[::1]:8443")),
              "developer/certificate_chains/[__1]_8443.pem");
}

TEST_F(CertificateStoreTest, AnAssetBeatsAFileForTheSameAuthority)
{
    assets["developer/certificate_chains/srv-example_8443.pem"] = "asset chain";
    writeFile("developer/certificate_chains/srv-example_8443.pem", "file chain");

    // Once found, the chain is remembered and answered whole on every later look-up.
    for (int lookUp = 0; lookUp < 3; ++lookUp)
        EXPECT_EQ(select(), QByteArray("asset chain")) << "look-up " << lookUp;
    EXPECT_EQ(assetLoads, 1);
}

TEST_F(CertificateStoreTest, AFailedLookUpIsNotRetriedUntilAChainIsSaved)
{
    EXPECT_EQ(select(), std::nullopt);
    EXPECT_EQ(select(), std::nullopt);
    // The second look-up did not reach the loader: finding nothing is remembered as well.
    EXPECT_EQ(assetLoads, 1);

    runTask(api::CertificateStore::saveCertificate(server, "saved chain"));

    EXPECT_EQ(select(), QByteArray("saved chain"));
    // Saving forgets the remembered failure, so the loader is asked a second time before the saved
    // file is found. The look-up after that comes from the cache and leaves the count at 2.
    EXPECT_EQ(assetLoads, 2);
    EXPECT_EQ(select(), QByteArray("saved chain"));
    EXPECT_EQ(assetLoads, 2);
}

TEST_F(CertificateStoreTest, BytesThatAreNotUtf8AnswerNone)
{
    // C3 opens a two-byte UTF-8 sequence, but 28 is no continuation byte, so decoding must fail.
    writeFile("developer/certificate_chains/srv-example_8443.pem", QByteArray("\xC3\x28", 2));
    meta::ConsoleCapture console;

    EXPECT_EQ(select(), std::nullopt);
    EXPECT_TRUE(console.contains("not UTF-8"));
}

TEST_F(CertificateStoreTest, AStoredChainWithoutCertificateFailsTheRestAndTransferSetUp)
{
    writeFile("developer/certificate_chains/srv-example_8443.pem", "-----BEGIN NOTHING-----\n");
    const api::HttpClientOptions options{server, {}};

    EXPECT_THROW(runTask(options.loadSecurityContext()), std::runtime_error);
    // Making the client does not throw here as loading the context does; the error is kept in the
    // client and comes back as the failure of a later send.
    const api::TransferHttpClient transfer = runTask(api::makeTransferHttpClient([&] { return std::optional(options); }));
    ASSERT_TRUE(transfer.setupError());
    const auto result = runTask(transfer.send(QNetworkRequest(QUrl("https://srv.example:8443/file")), "GET"));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error()->toString(), "Bad certificate data");
}

} // namespace
