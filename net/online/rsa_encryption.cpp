/*
 * Encrypts a short text with an RSA public key given as XML and returns the result as base64.
 * KeyNumber cuts the modulus and exponent out of the XML, OpenSSL builds a key from them, and the
 * text is encrypted as one padded block. Each step that fails sets its own error text and returns
 * false with the output left empty; on success the error text is not touched. The OpenSSL objects
 * sit in unique pointers, so the early returns free them.
 */
#include "net/online/rsa_encryption.h"

#include "foundation/base64.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>
#include <vector>

namespace {

// 1024 bytes are 8192 bits. The limit also keeps the casts to int in range.
constexpr size_t kLargestModulusBytes = 1024;

// The base64 text between <tag> and </tag>, decoded; empty when the key has no such element.
std::vector<uint8_t> KeyNumber(const qzSharedString& key, std::u16string_view tag) {
    // This is a plain text search, not an XML parser: the first match counts, the case must agree,
    // and a tag with attributes is not found.
    const std::u16string_view text = key.View();
    const std::u16string open = u"<" + std::u16string(tag) + u">";
    const std::u16string close = u"</" + std::u16string(tag) + u">";
    const size_t start = text.find(open);
    if (start == std::u16string_view::npos) {
        return {};
    }
    const size_t from = start + open.size();
    const size_t end = text.find(close, from);
    if (end == std::u16string_view::npos) {
        return {};
    }
    const std::u16string_view digits = text.substr(from, end - from);
    return Base64Decode(qzSharedString::FromWide(digits.data(), static_cast<int32_t>(digits.size())));
}

// The deleters let unique_ptr release each OpenSSL type with its own free function.
struct FreeNumber {
    void operator()(BIGNUM* number) const { BN_free(number); }
};
struct FreeParamsBuilder {
    void operator()(OSSL_PARAM_BLD* builder) const { OSSL_PARAM_BLD_free(builder); }
};
struct FreeParams {
    void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
struct FreeContext {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct FreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

}  // namespace

bool RsaEncryptWithXmlKey(const qzSharedString& xmlKey, const std::string& plain,
                          qzSharedString& base64Out, qzSharedString& error) {
    base64Out = qzSharedString();
    const std::vector<uint8_t> modulus = KeyNumber(xmlKey, u"Modulus");
    const std::vector<uint8_t> exponent = KeyNumber(xmlKey, u"Exponent");
    if (modulus.empty() || exponent.empty()) {
        error = u"the key has no Modulus or no Exponent";
        return false;
    }
    if (modulus.size() > kLargestModulusBytes || exponent.size() > kLargestModulusBytes) {
        error = u"the key is larger than 8192 bits";
        return false;
    }
    // The bytes are read most significant first: an exponent of 01 00 01 becomes 65537.
    std::unique_ptr<BIGNUM, FreeNumber> n(
        BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
    std::unique_ptr<BIGNUM, FreeNumber> e(
        BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr));
    std::unique_ptr<OSSL_PARAM_BLD, FreeParamsBuilder> builder(OSSL_PARAM_BLD_new());
    // The builder keeps pointers to the numbers, so n and e must live until
    // OSSL_PARAM_BLD_to_param has run.
    if (!n || !e || !builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
        error = u"the key could not be read";
        return false;
    }
    std::unique_ptr<OSSL_PARAM, FreeParams> params(OSSL_PARAM_BLD_to_param(builder.get()));
    std::unique_ptr<EVP_PKEY_CTX, FreeContext> maker(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    // OpenSSL hands the key back through a raw pointer; the unique pointer below takes it over
    // once the call has succeeded.
    EVP_PKEY* made = nullptr;
    if (!params || !maker || EVP_PKEY_fromdata_init(maker.get()) <= 0 ||
        EVP_PKEY_fromdata(maker.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        error = u"the key is not a valid RSA public key";
        return false;
    }
    std::unique_ptr<EVP_PKEY, FreeKey> key(made);
    const int size = EVP_PKEY_get_size(key.get());
    // PKCS #1 v1.5 padding needs at least 11 bytes of the block. A 1024-bit key has 128-byte
    // blocks and takes up to 117 bytes of text; 118 are refused. Testing the size first keeps the
    // subtraction from going negative and wrapping in the cast.
    if (size <= 11 || plain.size() > static_cast<size_t>(size - 11)) {
        error = u"the text is too long for one block of the key";
        return false;
    }
    std::unique_ptr<EVP_PKEY_CTX, FreeContext> context(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    size_t length = 0;
    // With a null output the call only reports the buffer size needed, which the block below is
    // allocated with.
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &length,
                         reinterpret_cast<const unsigned char*>(plain.data()), plain.size()) <= 0) {
        error = u"the encryption could not be prepared";
        return false;
    }
    std::vector<unsigned char> block(length);
    // The call sets length to the bytes really written, and that count is what gets encoded. The
    // padding is random, so the same text gives a different result each time.
    if (EVP_PKEY_encrypt(context.get(), block.data(), &length,
                         reinterpret_cast<const unsigned char*>(plain.data()), plain.size()) <= 0) {
        error = u"the encryption failed";
        return false;
    }
    base64Out = Base64Encode(block.data(), static_cast<int32_t>(length));
    return true;
}
