#include "store/encrypt_data.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace store {

namespace {

constexpr int kBlock = 16;

// AES-256-CTR over `input` from a zero counter block; encryption and decryption are the same.
QByteArray applyCtr(const QByteArray &input, const QByteArray &key)
{
    if (key.size() != 32)
        throw std::invalid_argument("the secure preferences key must be 32 bytes");
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  &EVP_CIPHER_CTX_free);
    const unsigned char iv[kBlock] = {};
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()), iv) != 1)
        throw std::runtime_error("cannot start the cipher");
    QByteArray output(input.size() + kBlock, '\0');
    int written = 0;
    if (EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char *>(output.data()), &written,
                          reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1)
        throw std::runtime_error("cannot run the cipher");
    int tail = 0;
    if (EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(output.data()) + written, &tail) != 1)
        throw std::runtime_error("cannot end the cipher");
    output.truncate(written + tail);
    return output;
}

} // namespace

QString EncryptData::encryptAES(const QString &text, const QByteArray &key)
{
    QByteArray plain = text.toUtf8();
    const int padding = kBlock - int(plain.size() % kBlock);
    plain.append(QByteArray(padding, char(padding)));
    return QString::fromLatin1(applyCtr(plain, key).toBase64());
}

QString EncryptData::decryptAES(const QString &base64, const QByteArray &key)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % kBlock != 0)
        throw std::invalid_argument("the encrypted text is no Base64 of whole blocks");
    QByteArray plain = applyCtr(decoded.decoded, key);
    const int padding = static_cast<unsigned char>(plain.back());
    if (padding < 1 || padding > kBlock)
        throw std::invalid_argument("the decrypted text has no valid padding");
    for (int i = 1; i <= padding; ++i) {
        if (static_cast<unsigned char>(plain.at(plain.size() - i)) != padding)
            throw std::invalid_argument("the decrypted text has no valid padding");
    }
    plain.chop(padding);
    return QString::fromUtf8(plain);
}

void EncryptData::prepare()
{
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    // The first fetch of a cipher loads the default provider and fills its method cache.
    EVP_CIPHER_free(EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr));
}

} // namespace store
