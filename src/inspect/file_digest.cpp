/*
 * Wraps libcrypto's digest context: the constructor sets it up for SHA-256, Update feeds it bytes,
 * and HexDigest finishes it; any failing call clears ok_, after which Update does nothing and
 * HexDigest gives an empty string.
 */
#include "inspect/file_digest.h"

#include <openssl/evp.h>

void Sha256::ContextFree::operator()(evp_md_ctx_st* context) const {
  EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() = default;

void Sha256::Update(const uint8_t* bytes, size_t count) {
  if (ok_ && EVP_DigestUpdate(context_.get(), bytes, count) != 1) ok_ = false;
}

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok_ || EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) return {};
  // Finishing spends the context, so a second call gives an empty string.
  ok_ = false;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int index = 0; index < length; ++index) {
    text += kHex[digest[index] >> 4];
    text += kHex[digest[index] & 15];
  }
  return text;
}
