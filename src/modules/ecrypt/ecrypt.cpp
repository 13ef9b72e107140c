/*
 * Wraps libtomcrypt for AES on 16-byte blocks, pads buffers to that block size and derives a hex
 * key from a passphrase. set_key fills two cipher states from one key, and must succeed before any
 * block call: encryption then reads the first state and decryption the second. Multi-block calls
 * check the length and feed crypt_block one block at a time. The library's cipher and hash are
 * registered on first use and shared by all objects.
 */
#include "modules/ecrypt/ecrypt.h"

#include <tomcrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "common/estring.h"
#include "radio/magic_null.h"

namespace orvane {

// The header reserves raw bytes without knowing the library's type; the constructor builds the
// states in them, so size and alignment must hold.
static_assert(sizeof(symmetric_ECB) <= ecrypt_t::state_size, "ECB state does not fit");
static_assert(alignof(symmetric_ECB) <= 16, "ECB state needs a stronger alignment");

namespace {

constexpr int KEY_BYTES = 32;
constexpr std::size_t BLOCK = 16;
constexpr int WPA_ITERATIONS = 4096;

struct lookup_t {
  bool registered;
  int index;  // -1 when not found
};

// libtomcrypt's descriptor table is process-wide and not safe to fill from two threads:
// register once, whoever asks first.
lookup_t aes_cipher() {
  // A static local is initialised once even when threads race for it. A failed registration is
  // remembered too, and is not tried again.
  static const lookup_t r = [] {
    if (register_cipher(&aes_desc) == -1) return lookup_t{false, -1};
    return lookup_t{true, find_cipher("aes")};
  }();
  return r;
}

lookup_t sha1_hash() {
  static const lookup_t r = [] {
    if (register_hash(&sha1_desc) == -1) return lookup_t{false, -1};
    return lookup_t{true, find_hash("sha1")};
  }();
  return r;
}

symmetric_ECB* state(unsigned char* storage) { return std::launder(reinterpret_cast<symmetric_ECB*>(storage)); }

}  // namespace

ecrypt_t::ecrypt_t() {
  clear();
  // Placement new makes real state objects in the byte arrays, which state() then reaches through
  // launder. They need no destructor call, so wiping is enough at the end.
  for (auto& s : ecb_) new (s) symmetric_ECB{};
}

ecrypt_t::~ecrypt_t() { clear(); }

void ecrypt_t::clear() {
  // zeromem writes through a volatile pointer, so the wipe is not optimised away.
  for (auto& s : ecb_) zeromem(s, sizeof(s));
}

int ecrypt_t::set_key(const uint8_t* key) {
  const lookup_t aes = aes_cipher();
  if (!aes.registered) {
    std::printf("Error registering AES cipher\n");
    return -1;
  }
  if (aes.index == -1) {
    std::printf("AES cipher not found\n");
    return -2;
  }
  // The 0 asks the library for its default number of rounds for this key size.
  int err = ecb_start(aes.index, key, KEY_BYTES, 0, state(ecb_[0]));
  if (err != CRYPT_OK) {
    std::printf("ecb_start0 error: %s\n", error_to_string(err));
    return -3;
  }
  err = ecb_start(aes.index, key, KEY_BYTES, 0, state(ecb_[1]));
  if (err != CRYPT_OK) {
    std::printf("ecb_start1 error: %s\n", error_to_string(err));
    return -4;
  }
  return 0;
}

// Encryption uses the first state, decryption the second; each reports its own code.
int ecrypt_t::crypt_block(bool decrypt, const uint8_t* in, uint8_t* out) {
  const int err = decrypt ? ecb_decrypt(in, out, BLOCK, state(ecb_[1])) : ecb_encrypt(in, out, BLOCK, state(ecb_[0]));
  if (err != CRYPT_OK) {
    std::printf(decrypt ? "ecb_decrypt error: %s\n" : "ecb_encrypt error: %s\n", error_to_string(err));
    return decrypt ? -1 : -3;
  }
  return 0;
}

int ecrypt_t::encrypt_block(const uint8_t* in, uint8_t* out) { return crypt_block(false, in, out); }
int ecrypt_t::decrypt_block(const uint8_t* in, uint8_t* out) { return crypt_block(true, in, out); }

int ecrypt_t::crypt(bool decrypt, const uint8_t* in, uint8_t* out, std::size_t length) {
  // Checked before anything is written. A length of 0 succeeds and does nothing; an error further
  // on leaves the earlier blocks already written.
  if (length % BLOCK != 0) return -5;
  for (std::size_t i = 0; i < length; i += BLOCK)
    if (const int err = crypt_block(decrypt, in + i, out + i)) return err;
  return 0;
}

int ecrypt_t::encrypt(const uint8_t* in, uint8_t* out, std::size_t length) { return crypt(false, in, out, length); }
int ecrypt_t::decrypt(const uint8_t* in, uint8_t* out, std::size_t length) { return crypt(true, in, out, length); }

uint8_t* pad16(const void* data, std::size_t length, std::size_t* padded_length, uint8_t fill) {
  // A length of 20 gets 12 fill bytes, making 32; 16 gets none. The result does not show where the
  // data ended, so the caller must keep the original length.
  const std::size_t pad = length % BLOCK != 0 ? BLOCK - length % BLOCK : 0;
  if (length > std::numeric_limits<std::size_t>::max() - pad) return nullptr;
  const std::size_t total = length + pad;
  // At least one byte, so even an empty input gives a buffer the caller can free.
  auto* buf = static_cast<uint8_t*>(std::calloc(total != 0 ? total : 1, 1));
  if (buf == nullptr) return nullptr;
  *padded_length = total;
  std::memset(buf + length, fill, pad);
  // The test lets an empty input come with a null pointer.
  if (length != 0) std::memcpy(buf, data, length);
  return buf;
}

std::string pbkdf2_sha1_hex(const std::string& salt, const std::string& passphrase, int bits) {
  // The derived key must fit the 32-byte buffer.
  if (bits < 8 || bits > 256) return MAGIC_NULL;
  const lookup_t sha1 = sha1_hash();
  if (!sha1.registered || sha1.index == -1) return MAGIC_NULL;
  unsigned char key[32];
  // Whole bytes only: 256 bits give 32 bytes, printed as 95 characters with the colons, and 12
  // bits give 1 byte.
  unsigned long key_len = static_cast<unsigned long>(bits / 8);
  const int err = pkcs_5_alg2(reinterpret_cast<const unsigned char*>(passphrase.data()), passphrase.size(),
                              reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), WPA_ITERATIONS,
                              sha1.index, key, &key_len);
  std::string hex = err == CRYPT_OK ? bytes_to_hex(key, key_len, ":", false) : MAGIC_NULL;
  // The raw key is wiped on failure as well; the returned text still holds the secret.
  zeromem(key, sizeof(key));
  return hex;
}

}  // namespace orvane
