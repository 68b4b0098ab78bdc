/*
 * Finds the PEM certificate chain kept for a server address and remembers the outcome.
 * certificatePath derives a file name from host and port. selectCertificate then asks the memo,
 * the bundled assets and the application data folder in that order, and records the chain or the
 * failure. saveCertificate writes to the same path in the data folder and empties the caches,
 * since a remembered failure would otherwise hide the new file.
 */
#include "api/http/certificate_store.h"

#include "meta/runtime/assets.h"
#include "meta/log/console.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <map>
#include <stdexcept>

namespace api {

namespace {

const QString chainFolder = QStringLiteral("developer/certificate_chains");

// Process-wide state. The memo is keyed by the plain path, whereas failed also receives "assets/"
// paths from readCert; selectCertificate consults only the plain ones.
struct Caches {
    std::map<QString, QByteArray> memo;
    std::map<QString, bool> failed;
    CertificateStore::Loader assetLoader;
};

Caches &caches()
{
    static Caches instance;
    return instance;
}

QCoro::Task<QByteArray> loadAsset(QString path)
{
    if (caches().assetLoader)
        co_return co_await caches().assetLoader(std::move(path));
    co_return co_await meta::getAsset(std::move(path));
}

QCoro::Task<QByteArray> loadFile(QString path)
{
    QFile file(platform::applicationDataFolder() + QLatin1Char('/') + path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + file.fileName() + ": " + file.errorString()).toStdString());
    co_return file.readAll();
}

// For another scheme the -1 matches no port, so an explicit port always becomes part of the name.
int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

// The chain read through `loader`, re-encoded from strict UTF-8; none (and the path marked as
// failed) when the loader fails or answers nothing.
QCoro::Task<std::optional<QByteArray>> readCert(const CertificateStore::Loader &loader, QString path)
{
    QByteArray bytes;
    try {
        // The loader is held by reference across this wait, so it must live until the caller's
        // co_await on readCert has ended.
        bytes = co_await loader(path);
    } catch (...) {
        caches().failed[path] = true;
        co_return std::nullopt;
    }
    if (bytes.isEmpty()) {
        caches().failed[path] = true;
        co_return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works lazily: turning its result into a QString does the decoding, and only then
    // can hasError() tell anything.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("certificate chain " + path.toStdString() + " is not UTF-8 text");
    co_return text.toUtf8();
}

} // namespace

std::optional<QString> CertificateStore::certificatePath(const QUrl &address)
{
    // The file name is made of a server-supplied host: only plain host characters may reach it.
    static const QRegularExpression plainHost(QStringLiteral("^[A-Za-z0-9.\\-:\\[\\]]+$"));
    // An international host comes in its ASCII form, which the pattern accepts. An IPv6 host comes
    // without brackets, which are put back here.
    QString host = address.host(QUrl::EncodeUnicode);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    if (host.isEmpty() || !plainHost.match(host).hasMatch() || host.contains(QLatin1String("..")))
        return std::nullopt;
    QString authority = host;
    const int port = address.port();
    // For https, "host.test" on port 8443 gives "host-test_8443.pem"; on port 443, or with none
    // given, it gives "host-test.pem".
    if (port >= 0 && port != defaultPort(address.scheme()))
        authority += QLatin1Char(':') + QString::number(port);
    QString name = authority;
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    name.replace(QLatin1Char('.'), QLatin1Char('-'));
    return chainFolder + QLatin1Char('/') + name + QStringLiteral(".pem");
}

QCoro::Task<std::optional<QByteArray>> CertificateStore::selectCertificate(QUrl address)
{
    const std::optional<QString> found = certificatePath(address);
    if (!found)
        co_return std::nullopt;
    const QString path = *found;
    // The reference stays valid across the waits below because the caches are a static object.
    Caches &c = caches();
    // A copy: co_return moves from an lvalue it is given, which would empty the memo.
    if (auto memo = c.memo.find(path); memo != c.memo.end())
        co_return std::optional<QByteArray>(memo->second);
    // A remembered failure spares both look-ups until resetCache is called.
    if (auto failed = c.failed.find(path); failed != c.failed.end() && failed->second)
        co_return std::nullopt;
    try {
        // The prefix keeps the failure mark of the asset apart from that of the data folder; the
        // lambda cuts its seven characters off again.
        const QString assetPath = QStringLiteral("assets/") + path;
        // The bundle's paths are relative to assets/ itself.
        std::optional<QByteArray> chain = co_await readCert(
            [](QString p) { return loadAsset(p.mid(7)); }, assetPath);
        // A bundled chain takes precedence over a saved one, as the data folder is asked only when
        // the bundle has none.
        if (!chain)
            chain = co_await readCert(loadFile, path);
        if (chain) {
            c.memo[path] = *chain;
            co_return chain;
        }
    } catch (const std::exception &e) {
        meta::consolePrint(e.what());
    } catch (...) {
        meta::consolePrint("certificate look-up failed");
    }
    // Also reached after an exception, where readCert has not marked the path itself.
    c.failed[path] = true;
    co_return std::nullopt;
}

QCoro::Task<void> CertificateStore::saveCertificate(QUrl address, QByteArray chain)
{
    const std::optional<QString> path = certificatePath(address);
    if (!path)
        throw std::runtime_error("no certificate file can be named after " + address.host().toStdString());
    const QString target = platform::applicationDataFolder() + QLatin1Char('/') + *path;
    // The folder may not exist before the first save.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(chain) != chain.size())
        throw std::runtime_error(("cannot write " + target + ": " + file.errorString()).toStdString());
    file.close();
    // Done after the file is closed, so that the next look-up reads the complete chain.
    resetCache();
    co_return;
}

void CertificateStore::resetCache()
{
    caches().memo.clear();
    caches().failed.clear();
}

void CertificateStore::setAssetLoader(Loader loader)
{
    // Chains and failures already remembered stay as they are until resetCache.
    caches().assetLoader = std::move(loader);
}

} // namespace api
