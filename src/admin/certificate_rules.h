#pragma once

// The rules of the certificate chain dialog, widget-free: which addresses it refuses and what
// it stores.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace admin {

inline const QString productionCertificateRefusal
    = QStringLiteral("You cannot replace the certificate for the production Miravolt Services environment");
inline const QString noCertificateInText = QStringLiteral("The PEM data holds no certificate");

// Scheme and host compared ignoring case, ports with the scheme's default port (443 for
// https, 80 for http) where none is given.
bool sameOrigin(const QUrl &a, const QUrl &b);
// The services address of the default (first) services environment of the deployment.
QUrl productionServicesAddress();
bool isProductionServicesAddress(const QUrl &address);
// What "Save" hands to the certificate store: the text as UTF-8; none for an empty text.
std::optional<QByteArray> chainToStore(const QString &text);
// The bytes hold at least one PEM certificate.
bool holdsCertificate(const QByteArray &chain);

} // namespace admin
