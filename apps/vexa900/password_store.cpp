/*
 * Encrypts a login password for storage and decrypts it again, using AES in GCM mode with a random
 * 32-byte key kept in a file under the program's config folder. Protecting reads that key or makes
 * one, draws a new nonce for each call, and base64-encodes nonce, tag and ciphertext behind a
 * mark. Unprotecting takes the same layout apart and gives out text only when the recomputed tag
 * equals the stored one.
 */
#include "password_store.h"

#include <sys/random.h>
#include <tomcrypt.h>

#include <QByteArray>
#include <QFile>

#include <cstring>

#include "shell/save_file.h"
#include "shell/settings.h"

namespace {

constexpr char kMark[] = "gcm1:";
constexpr std::size_t kKey = 32, kNonce = 12, kTag = 16;

std::string key_path(const std::string& program) { return orvane::shell::config_folder(program) + "/passphrase.key"; }

bool random_bytes(unsigned char* p, std::size_t n) {
  // getrandom may deliver fewer bytes than asked for, so the loop goes on until n is used up.
  while (n) {
    const ssize_t r = ::getrandom(p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool read_key(const std::string& program, unsigned char key[kKey]) {
  QFile f(QString::fromStdString(key_path(program)));
  if (!f.open(QIODevice::ReadOnly)) return false;
  // One byte more than a key is asked for, so that a longer file shows: a 40-byte file yields 33
  // bytes and is refused.
  const QByteArray k = f.read(kKey + 1);
  if (k.size() != static_cast<int>(kKey)) return false;
  std::memcpy(key, k.constData(), kKey);
  return true;
}

// The key file is made once, whole, readable by its owner alone.
bool make_key(const std::string& program, unsigned char key[kKey]) {
  if (!orvane::shell::make_config_folder(program) || !random_bytes(key, kKey)) return false;
  return orvane::shell::save_file_whole(QString::fromStdString(key_path(program)),
                                       std::string_view(reinterpret_cast<const char*>(key), kKey),
                                       true) == orvane::shell::save_result::ok;
}

// Runs GCM over data in place; the tag comes out in tag.
bool gcm_run(const unsigned char* key, const unsigned char* nonce, unsigned char* in, unsigned char* out,
             std::size_t n, unsigned char tag[kTag], int direction) {
  if (register_cipher(&aes_desc) < 0) return false;
  const int cipher = find_cipher("aes");
  if (cipher < 0) return false;
  gcm_state gcm;
  unsigned long taglen = kTag;
  // gcm_process takes the plaintext pointer first and the ciphertext second in both directions,
  // which is why in and out change places for decryption.
  bool ok = gcm_init(&gcm, cipher, key, kKey) == CRYPT_OK && gcm_add_iv(&gcm, nonce, kNonce) == CRYPT_OK &&
            gcm_add_aad(&gcm, nullptr, 0) == CRYPT_OK &&
            (n == 0 || gcm_process(&gcm, direction == GCM_ENCRYPT ? in : out, static_cast<unsigned long>(n),
                                   direction == GCM_ENCRYPT ? out : in, direction) == CRYPT_OK) &&
            gcm_done(&gcm, tag, &taglen) == CRYPT_OK;
  zeromem(&gcm, sizeof gcm);
  return ok && taglen == kTag;
}

}  // namespace

std::optional<std::string> password_protect(const std::string& program, const std::string& plain) {
  unsigned char key[kKey];
  if (!read_key(program, key) && !make_key(program, key)) return std::nullopt;
  // A 10-byte password gives 12 + 16 + 10 = 38 bytes, which is 52 base64 characters and 57 with
  // the mark.
  QByteArray blob(static_cast<int>(kNonce + kTag + plain.size()), '\0');
  auto* b = reinterpret_cast<unsigned char*>(blob.data());
  std::string work = plain;
  bool ok = random_bytes(b, kNonce) &&
            gcm_run(key, b, reinterpret_cast<unsigned char*>(work.data()), b + kNonce + kTag, plain.size(),
                    b + kNonce, GCM_ENCRYPT);
  zeromem(key, sizeof key);
  zeromem(work.data(), work.size());
  if (!ok) return std::nullopt;
  return std::string(kMark) + blob.toBase64().toStdString();
}

std::optional<std::string> password_unprotect(const std::string& program, const std::string& stored) {
  if (stored.rfind(kMark, 0) != 0) return stored;
  const QByteArray blob = QByteArray::fromBase64(QByteArray::fromStdString(stored.substr(sizeof kMark - 1)),
                                                 QByteArray::AbortOnBase64DecodingErrors);
  // Bad base64 decodes to an empty array and stops here too. Without this check the subtraction
  // for n below would wrap around.
  if (blob.size() < static_cast<int>(kNonce + kTag)) return std::nullopt;
  unsigned char key[kKey];
  // No key is made here, since a new one could not open an old value.
  if (!read_key(program, key)) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(blob.constData());
  const std::size_t n = static_cast<std::size_t>(blob.size()) - kNonce - kTag;
  std::string plain(n, '\0');
  std::string cipher(reinterpret_cast<const char*>(b + kNonce + kTag), n);
  unsigned char tag[kTag];
  const bool ok = gcm_run(key, b, reinterpret_cast<unsigned char*>(cipher.data()),
                          reinterpret_cast<unsigned char*>(plain.data()), n, tag, GCM_DECRYPT);
  zeromem(key, sizeof key);
  // Differences are gathered over the whole tag, so the time taken does not depend on where the
  // first mismatch lies.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < kTag; ++i) diff |= tag[i] ^ b[kNonce + i];
  if (!ok || diff != 0) {
    zeromem(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}
