#pragma once
// AES-256 in ECB mode over whole 16-byte blocks, and WPA pre-shared keys from a passphrase.
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane {

class ecrypt_t {
 public:
  ecrypt_t();
  ~ecrypt_t();
  // Key schedules are secrets: they are never copied, only wiped.
  ecrypt_t(const ecrypt_t&) = delete;
  ecrypt_t& operator=(const ecrypt_t&) = delete;

  // Wipes both key schedules.
  void clear();
  // 32-byte key. 0, or -1 .. -4 with a line on standard output.
  int set_key(const uint8_t* key);
  int encrypt_block(const uint8_t* in, uint8_t* out);
  int decrypt_block(const uint8_t* in, uint8_t* out);
  int crypt_block(bool decrypt, const uint8_t* in, uint8_t* out);
  // length must be a multiple of 16, else -5.
  int encrypt(const uint8_t* in, uint8_t* out, std::size_t length);
  int decrypt(const uint8_t* in, uint8_t* out, std::size_t length);
  int crypt(bool decrypt, const uint8_t* in, uint8_t* out, std::size_t length);

  // Room for one libtomcrypt ECB state; the library's own size is checked where it is known.
  static constexpr std::size_t state_size = 4352;

 private:
  // First state keyed for encryption, second for decryption.
  alignas(16) unsigned char ecb_[2][state_size];
};

// Copy of data padded with fill bytes to a multiple of 16; the caller frees it with free().
// Null when memory runs out (padded_length is then left alone).
uint8_t* pad16(const void* data, std::size_t length, std::size_t* padded_length, uint8_t fill);

// PBKDF2-HMAC-SHA1, 4096 iterations, as colon-separated lower-case hex bytes.
// bits must be 8 to 256, else MAGIC_NULL.
std::string pbkdf2_sha1_hex(const std::string& salt, const std::string& passphrase, int bits);

}  // namespace orvane
