#pragma once

// The interface of the cryptography module (miravolt_crypto.so, target store_crypto): the
// OpenSSL side of the secure preference file's cipher, loaded with QLibrary at its first use
// (the start-up loads it on a worker thread), so that libcrypto is not mapped and relocated
// before main() at every start. Only C types cross it; store::EncryptData adapts it. The
// module is never unloaded.

namespace store::crypto_module {

struct Functions {
    // Loads OpenSSL's configuration and its AES implementation, which the first cipher loads
    // otherwise. Safe on any thread, any number of times.
    void (*prepare)();
    // AES-256 in counter mode from a zero counter block over the `size` bytes of `input`, into
    // `output` (room for `size` + 16 bytes), under the 32 bytes of `key`; encryption and
    // decryption are the same. Gives null and the bytes written in `written`, or what failed.
    const char *(*applyCtr)(const unsigned char *key, const unsigned char *input, int size, unsigned char *output,
                            int *written);
};

// The module's one entry point: its functions, which live as long as the program.
using GetFunctions = const Functions *(*)();
inline constexpr char functionsSymbol[] = "miravoltCryptoFunctions";

} // namespace store::crypto_module
