#pragma once

// SHA-256 of a stream of bytes, by OpenSSL's libcrypto: the checksum a card copy is verified by
// and its manifest lists, as sha256sum prints it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct evp_md_ctx_st;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False when the library could not set up (out of memory): no digest is then given.
  bool ok() const { return ok_; }
  void Update(const uint8_t* bytes, size_t count);
  // The digest in lower-case hexadecimal; the object is spent after it.
  std::string HexDigest();

 private:
  struct ContextFree {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, ContextFree> context_;
  bool ok_ = false;
};
