#pragma once

// The encryption of the secure preference file: AES-256 in counter mode with a zero IV (the
// counter block a 128-bit big-endian number), PKCS #7 padding, Base64 text.

#include <QByteArray>
#include <QString>

namespace store {

class EncryptData {
public:
    // `key` must hold 32 bytes; std::invalid_argument otherwise. std::runtime_error when the
    // cryptography module cannot be loaded or its cipher fails.
    static QString encryptAES(const QString &text, const QByteArray &key);
    // Throws std::invalid_argument for text that is no Base64 of whole blocks or whose padding
    // is wrong (a file made with another key, usually). Malformed UTF-8 is replaced.
    static QString decryptAES(const QString &base64, const QByteArray &key);

    // Loads the cryptography module (crypto_module.h), the cryptography library's configuration
    // and its AES implementation, which the first encryption or decryption loads otherwise.
    // Safe on any thread, any number of times: the start-up runs it on a worker thread before
    // the UI thread reads the secure preferences.
    static void prepare();
};

} // namespace store
