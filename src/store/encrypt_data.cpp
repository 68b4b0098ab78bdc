/*
 * Turns text into encrypted Base64 and back, reaching the cipher through a table of C functions in
 * a module loaded at first use. Encryption pads, ciphers and encodes; decryption decodes, runs the
 * same cipher and checks the padding before it removes it. Both share applyCtr(), which refuses a
 * key of the wrong length before it touches the module and turns the module's failure texts into
 * exceptions.
 */
#include "store/encrypt_data.h"

#include "platform/module_loader.h"
#include "store/crypto_module.h"
#include "store/crypto_module_path.h"

#include <stdexcept>
#include <string>

namespace store {

namespace {

constexpr int kBlock = 16;

// Null `functions` means that loading failed, and `failure` then holds the loader's reason.
struct CryptoModule {
    const crypto_module::Functions *functions = nullptr;
    QString failure;
};

// The cryptography module, loaded once by whichever thread asks first.
const CryptoModule &cryptoModule()
{
    // Initialization of a local static runs once, and other threads wait for it. A failed load is
    // kept as well: later calls report the same failure without trying again.
    static const CryptoModule module = [] {
        CryptoModule loaded;
        const QStringList paths = platform::modulePaths(QStringLiteral(MIRAVOLT_CRYPTO_MODULE));
        if (const QFunctionPointer entry = platform::loadModuleEntry(paths, crypto_module::functionsSymbol, loaded.failure))
            loaded.functions = reinterpret_cast<crypto_module::GetFunctions>(entry)();
        return loaded;
    }();
    return module;
}

// AES-256-CTR over `input` from a zero counter block; encryption and decryption are the same.
QByteArray applyCtr(const QByteArray &input, const QByteArray &key)
{
    if (key.size() != 32)
        throw std::invalid_argument("the secure preferences key must be 32 bytes");
    const CryptoModule &module = cryptoModule();
    if (!module.functions)
        throw std::runtime_error("the cryptography module cannot be loaded: " + module.failure.toStdString());
    // The module's contract asks for a block of room beyond the input; truncate() below cuts the
    // result to the bytes written.
    QByteArray output(input.size() + kBlock, '\0');
    int written = 0;
    if (const char *failure = module.functions->applyCtr(reinterpret_cast<const unsigned char *>(key.constData()),
                                                          reinterpret_cast<const unsigned char *>(input.constData()),
                                                          int(input.size()),
                                                          reinterpret_cast<unsigned char *>(output.data()), &written))
        throw std::runtime_error(failure);
    output.truncate(written);
    return output;
}

} // namespace

QString EncryptData::encryptAES(const QString &text, const QByteArray &key)
{
    QByteArray plain = text.toUtf8();
    // Between 1 and 16 bytes are added: 20 bytes get 12 bytes of value 12, while 32 bytes, or an
    // empty text, get a full block of 16. Decryption can thus rely on the last byte being a count.
    const int padding = kBlock - int(plain.size() % kBlock);
    plain.append(QByteArray(padding, char(padding)));
    return QString::fromLatin1(applyCtr(plain, key).toBase64());
}

QString EncryptData::decryptAES(const QString &base64, const QByteArray &key)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Refusing empty input here keeps plain.back() below valid, and whole blocks ensure at least
    // 16 bytes for the padding check.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % kBlock != 0)
        throw std::invalid_argument("the encrypted text is no Base64 of whole blocks");
    QByteArray plain = applyCtr(decoded.decoded, key);
    const int padding = static_cast<unsigned char>(plain.back());
    if (padding < 1 || padding > kBlock)
        throw std::invalid_argument("the decrypted text has no valid padding");
    // Each padding byte must repeat the count: a last byte of 3 requires the last three bytes to
    // be 3.
    for (int i = 1; i <= padding; ++i) {
        if (static_cast<unsigned char>(plain.at(plain.size() - i)) != padding)
            throw std::invalid_argument("the decrypted text has no valid padding");
    }
    plain.chop(padding);
    return QString::fromUtf8(plain);
}

void EncryptData::prepare()
{
    // A module that does not load is reported by the first encryption or decryption.
    if (const crypto_module::Functions *functions = cryptoModule().functions)
        functions->prepare();
}

} // namespace store
