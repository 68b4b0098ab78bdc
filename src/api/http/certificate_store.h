#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace api {

// The per-server certificate chains: a PEM file shipped as an asset
// ("developer/certificate_chains/<authority>.pem") or saved by the user under the application
// data folder. A chain, when there is one, is the only trust for that server. Found chains and
// failed look-ups are remembered for the run, until resetCache().
class CertificateStore {
public:
    // Reads a chain by path; fails (or answers empty bytes) when there is none.
    using Loader = std::function<QCoro::Task<QByteArray>(QString path)>;

    // The chain for the authority of `address`, as UTF-8 bytes, or none.
    static QCoro::Task<std::optional<QByteArray>> selectCertificate(QUrl address);
    // Stores `chain` for the authority of `address` (replacing an earlier file) and forgets the
    // caches, so that the next look-up reads it.
    static QCoro::Task<void> saveCertificate(QUrl address, QByteArray chain);
    static void resetCache();

    // "developer/certificate_chains/<file name>", or none for an address whose host holds other
    // characters than letters, digits, "-", "." and those of an IPv6 literal.
    static std::optional<QString> certificatePath(const QUrl &address);

    // Replaces the asset loader (tests); a null loader restores meta::getAsset.
    static void setAssetLoader(Loader loader);
};

} // namespace api
