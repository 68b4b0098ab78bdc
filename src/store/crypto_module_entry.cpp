// The cryptography module (miravolt_crypto.so); see crypto_module.h.
#include "store/crypto_module.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace {

void prepare()
{
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    // The first fetch of a cipher loads the default provider and fills its method cache.
    EVP_CIPHER_free(EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr));
}

// The failure texts are string literals, so the caller must not free them. On failure `written`
// keeps its former value.
const char *applyCtr(const unsigned char *key, const unsigned char *input, int size, unsigned char *output,
                     int *written)
{
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  &EVP_CIPHER_CTX_free);
    const unsigned char iv[16] = {};
    // Encryption is set up for decryption as well: counter mode XORs the input with a key stream,
    // and doing so twice restores it.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, key, iv) != 1)
        return "cannot start the cipher";
    int updated = 0;
    if (EVP_EncryptUpdate(context.get(), output, &updated, input, size) != 1)
        return "cannot run the cipher";
    int tail = 0;
    // Counter mode holds back no partial block, so 32 input bytes give updated = 32 and tail = 0.
    if (EVP_EncryptFinal_ex(context.get(), output + updated, &tail) != 1)
        return "cannot end the cipher";
    *written = updated + tail;
    return nullptr;
}

constexpr store::crypto_module::Functions functions{&prepare, &applyCtr};

} // namespace

// C linkage keeps the name unmangled, so that the lookup by functionsSymbol finds it; the
// visibility attribute exports it even from a build that hides symbols.
extern "C" __attribute__((visibility("default"))) const store::crypto_module::Functions *miravoltCryptoFunctions()
{
    return &functions;
}
