/*
 * Encrypts a zero-padded copy of the data with OpenSSL's two-key triple DES. The public function
 * checks the arguments and the room, pads, and leaves the cipher work to a helper that accepts
 * whole blocks only. Invalid arguments leave the output length as it was, while too little room or
 * a cipher failure sets it to 0.
 */
#include "machine/card/CardCipher.h"

#include "machine/card/CardTrace.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

bool encryptBlocks(const std::uint8_t key[16], const std::uint8_t* in, int length, std::uint8_t* out)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_des_ede_ecb(), nullptr, key, nullptr) != 1)
        return false;
    // The input is already padded; with OpenSSL's own padding on, the final call would write eight
    // more bytes than the caller made room for.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    int written = 0;
    int tail = 0;
    return EVP_EncryptUpdate(context.get(), out, &written, in, length) == 1 &&
           EVP_EncryptFinal_ex(context.get(), out + written, &tail) == 1 && written + tail == length;
}
} // namespace

bool CPU3DESencrypt(const std::uint8_t* data, int length, std::uint8_t* out, int* outLength, const std::uint8_t* key,
                    int keyLength)
{
    if (!data || length < 0 || !out || !outLength || !key || (keyLength != 8 && keyLength != 16)) {
        cardTrace("CPU3DESencrypt: invalid arguments\n");
        return false;
    }
    // The size always grows to the next multiple of eight: 5 becomes 8, 8 becomes 16 and 16
    // becomes 24.
    const int padded = length / 8 * 8 + 8;
    if (*outLength < padded) {
        cardTrace("CPU3DESencrypt: destdata is too small\n");
        *outLength = 0;
        return false;
    }
    std::uint8_t keys[16] = {};
    std::memcpy(keys, key, std::size_t(keyLength));
    std::vector<std::uint8_t> plain(std::size_t(padded), 0);
    std::memcpy(plain.data(), data, std::size_t(length));

    const bool encrypted = encryptBlocks(keys, plain.data(), padded, out);
    // Wiped before the result is looked at, so the key copy goes on both paths.
    OPENSSL_cleanse(keys, sizeof keys);
    if (!encrypted) {
        *outLength = 0;
        return false;
    }
    *outLength = padded;
    return true;
}
