/*
 * Checks AES-256 ECB encryption, 16-byte padding and PBKDF2-HMAC-SHA1 key derivation against known
 * answers. The helpers turn hex text into bytes and back, so expected values stay readable and a
 * mismatch prints as hex. Each test builds its own contexts, and a key must be set before a
 * context encrypts or decrypts. The tests share only the constant vector table, which lets them
 * run in any order. Python 3 must be on the path, because one test runs it to compute reference
 * digests.
 */
#include "modules/ecrypt/ecrypt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

#include "radio/magic_null.h"

using namespace orvane;

namespace {

std::vector<uint8_t> unhex(const std::string& hex) {
  // The bound is i + 1 < size, not i < size - 1, which would wrap around for an empty string. It
  // also drops an odd last digit, so "abc" gives the single byte 0xab.
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string tohex(const uint8_t* p, std::size_t n) {
  std::string s;
  // Two hex digits and the terminating NUL.
  char b[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof(b), "%02x", p[i]);
    s += b;
  }
  return s;
}

// "0a1b..." -> "0a:1b:..."
std::string colons(const std::string& hex) {
  std::string s;
  for (std::size_t i = 0; i < hex.size(); i += 2) s += (i ? ":" : "") + hex.substr(i, 2);
  return s;
}

// Reads an object as raw bytes, so leftovers in any member or padding byte count as well.
bool all_zero(const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

// All fields but the source label are hex text. The label names the failing row in the trace.
struct aes_vector_t {
  const char* source;
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS-197 appendix C.3 and SP 800-38A F.1.5 (ECB-AES256), several blocks in one buffer.
const aes_vector_t aes_vectors[] = {
    {"FIPS-197 C.3", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"SP 800-38A F.1.5", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "6bc1bee22e409f96e93d7e117393172a"
     "ae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52ef"
     "f69f2445df4f9b17ad2b417be66c3710",
     "f3eed1bdb5d2a03c064b5a7e3db181f8"
     "591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d"
     "23304b7a39f9f3ff067d8d8f9e24ecc7"},
};

TEST(Ecrypt, Aes256EcbMatchesPublishedVectors) {
  for (const aes_vector_t& v : aes_vectors) {
    SCOPED_TRACE(v.source);
    const auto key = unhex(v.key);
    const auto plain = unhex(v.plain);
    ecrypt_t e;
    // One set_key call has to serve both directions, since the same context decrypts below without
    // being keyed again.
    ASSERT_EQ(e.set_key(key.data()), 0);
    std::vector<uint8_t> out(plain.size());
    ASSERT_EQ(e.encrypt(plain.data(), out.data(), out.size()), 0);
    EXPECT_EQ(tohex(out.data(), out.size()), v.cipher);
    std::vector<uint8_t> back(out.size());
    // The first argument of crypt picks the direction: true decrypts, false encrypts.
    ASSERT_EQ(e.crypt(true, out.data(), back.data(), back.size()), 0);
    EXPECT_EQ(back, plain);

    // The single-block operations agree with the buffer ones.
    uint8_t block[16];
    ASSERT_EQ(e.crypt_block(false, plain.data(), block), 0);
    // 32 hex digits are the first 16-byte block of the expected ciphertext.
    EXPECT_EQ(tohex(block, 16), std::string(v.cipher).substr(0, 32));
    ASSERT_EQ(e.decrypt_block(block, block), 0);  // in place
    EXPECT_EQ(std::memcmp(block, plain.data(), 16), 0);
    ASSERT_EQ(e.crypt(false, plain.data(), out.data(), out.size()), 0);
    EXPECT_EQ(tohex(out.data(), out.size()), v.cipher);
  }
}

TEST(Ecrypt, EqualBlocksEncryptEqually) {
  const auto key = unhex(aes_vectors[1].key);
  ecrypt_t e;
  ASSERT_EQ(e.set_key(key.data()), 0);
  std::vector<uint8_t> in(48, 0x5a), out(48);
  // Index 40 lies in the third block (bytes 32 to 47), so blocks one and two stay identical while
  // the third differs.
  in[40] = 1;
  ASSERT_EQ(e.encrypt(in.data(), out.data(), in.size()), 0);
  EXPECT_EQ(std::memcmp(out.data(), out.data() + 16, 16), 0);
  EXPECT_NE(std::memcmp(out.data(), out.data() + 32, 16), 0);
}

// Length 0 succeeds and writes nothing. A partial block fails with -5 before any output, even when
// whole blocks precede it: 33 bytes must not leave two encrypted blocks behind.
TEST(Ecrypt, LengthsThatAreNoWholeBlocksAreRefusedUntouched) {
  const auto key = unhex(aes_vectors[0].key);
  ecrypt_t e;
  ASSERT_EQ(e.set_key(key.data()), 0);
  struct row_t {
    std::size_t length;
    int code;
  };
  for (const row_t r : {row_t{0, 0}, {1, -5}, {15, -5}, {17, -5}, {31, -5}, {33, -5}}) {
    SCOPED_TRACE(r.length);
    // The buffers are larger than any tested length, so a stray write past the length lands inside
    // the vector and shows up against the 0xee fill.
    std::vector<uint8_t> in(64, 0x11), out(64, 0xee);
    EXPECT_EQ(e.encrypt(in.data(), out.data(), r.length), r.code);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xee));
    EXPECT_EQ(e.decrypt(in.data(), out.data(), r.length), r.code);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xee));
  }
}

TEST(Ecrypt, ClearAndDestructionWipeTheKeySchedules) {
  const auto key = unhex(aes_vectors[0].key);
  // Placement new into a local buffer keeps the bytes readable after the destructor has run, which
  // an ordinary local object would not allow.
  alignas(ecrypt_t) unsigned char storage[sizeof(ecrypt_t)];
  auto* e = new (storage) ecrypt_t;
  EXPECT_TRUE(all_zero(storage, sizeof(storage)));
  ASSERT_EQ(e->set_key(key.data()), 0);
  EXPECT_FALSE(all_zero(storage, sizeof(storage)));
  e->clear();
  EXPECT_TRUE(all_zero(storage, sizeof(storage)));

  // A wiped context takes a new key and works again.
  ASSERT_EQ(e->set_key(key.data()), 0);
  const auto plain = unhex(aes_vectors[0].plain);
  uint8_t out[16];
  ASSERT_EQ(e->encrypt(plain.data(), out, 16), 0);
  EXPECT_EQ(tohex(out, 16), aes_vectors[0].cipher);

  // The explicit call is the only destruction, since the buffer itself is a plain array.
  e->~ecrypt_t();
  EXPECT_TRUE(all_zero(storage, sizeof(storage)));
}

TEST(Ecrypt, FirstUseFromManyThreadsAtOnce) {
  const auto key = unhex(aes_vectors[0].key);
  const auto plain = unhex(aes_vectors[0].plain);
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // i is captured by value because the loop changes it while threads run. Each thread writes
    // only its own element of results, so no lock is needed.
    threads.emplace_back([&, i] {
      ecrypt_t e;
      uint8_t out[16];
      if (e.set_key(key.data()) == 0 && e.encrypt(plain.data(), out, 16) == 0) results[i] = tohex(out, 16);
      // Appended even if encryption failed. The result then begins with "/" and the comparison
      // after the joins reports it.
      results[i] += "/" + pbkdf2_sha1_hex("IEEE", "password", 32);
    });
  }
  for (auto& t : threads) t.join();
  for (const std::string& r : results) EXPECT_EQ(r, std::string(aes_vectors[0].cipher) + "/f4:2c:6f:c5");
}

TEST(Ecrypt, Pad16FillsUpToAWholeBlock) {
  struct row_t {
    std::size_t length;
    std::size_t padded;
  };
  for (const row_t r : {row_t{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {20, 32}, {32, 32}, {33, 48}}) {
    SCOPED_TRACE(r.length);
    std::vector<uint8_t> data(r.length);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    // A starting value no row expects, so the zero-length row proves that pad16 stores 0.
    std::size_t padded = 12345;
    // The caller owns the returned buffer and releases it with free, not delete. Even length 0
    // must give a non-null pointer.
    std::unique_ptr<uint8_t, decltype(&std::free)> buf(pad16(data.data(), data.size(), &padded, 0x0C),
                                                        &std::free);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(padded, r.padded);
    EXPECT_EQ(std::vector<uint8_t>(buf.get(), buf.get() + r.length), data);
    // For length 17 the padded size is 32, so bytes 17 to 31 must hold the fill value.
    for (std::size_t i = r.length; i < r.padded; ++i) EXPECT_EQ(buf.get()[i], 0x0C) << i;
  }
}

TEST(Ecrypt, Pbkdf2MatchesIeee80211iPassphraseVectors) {
  struct row_t {
    const char* passphrase;
    const char* ssid;
    const char* psk;
  };
  const row_t rows[] = {
      {"password", "IEEE", "f4283b8e6940bc1d97d04814799eeff98ed1b904ac01079fbff2591de6862e91"},
      {"ThisIsAPassword", "ThisIsASSID", "0dc6e368c20ad8b091d39484626366da2481302443ee8419b473201c1b64a0b6"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ",
       "becb93866bb8c3832cb777c2f559807c8c59afcb6eae734885001300a981cc62"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.passphrase);
    const std::string psk = pbkdf2_sha1_hex(r.ssid, r.passphrase, 256);
    // 256 bits are 32 bytes: 64 hex digits plus 31 colons make 95 characters.
    EXPECT_EQ(psk.size(), 95u);
    EXPECT_EQ(psk, colons(r.psk));
  }
}

// Python's hashlib is the outside reference for other lengths and byte values.
TEST(Ecrypt, Pbkdf2AgreesWithPythonHashlib) {
  struct row_t {
    std::string passphrase;
    std::string salt;
    int bits;
  };
  const std::vector<row_t> rows = {
      {"password", "IEEE", 8},
      {"password", "IEEE", 128},
      {"password", "IEEE", 255},  // whole bytes only: 31 of them
      {"p", "", 256},
      {std::string("\xff\x00\x80 spaced \"quoted\"", 19), std::string("\x00\x01ssid", 6), 160},
      {std::string(63, 'x'), std::string(32, 'S'), 256},
      {std::string(100, 'L'), "long passphrase hashed first", 64},
  };
  std::string script = "import hashlib\n";
  for (const row_t& r : rows) {
    const auto* p = reinterpret_cast<const uint8_t*>(r.passphrase.data());
    const auto* s = reinterpret_cast<const uint8_t*>(r.salt.data());
    // Passing the bytes as hex keeps quotes, NULs and non-ASCII values from breaking the Python
    // source.
    script += "print(hashlib.pbkdf2_hmac('sha1', bytes.fromhex('" + tohex(p, r.passphrase.size()) +
              "'), bytes.fromhex('" + tohex(s, r.salt.size()) + "'), 4096, " + std::to_string(r.bits / 8) +
              ").hex())\n";
  }
  // A name of its own: the normal and sanitizer suites may run at the same time.
  std::string path = ::testing::TempDir() + "pbkdf2_reference_XXXXXX";
  // mkstemp replaces the X characters in path itself, so the later uses of path see the real file
  // name.
  const int fd = mkstemp(path.data());
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  ASSERT_NE(f, nullptr);
  std::fputs(script.c_str(), f);
  // Closing flushes the script to disk before Python opens it, and also closes fd, which the
  // stream took over.
  std::fclose(f);
  FILE* p = popen(("python3 '" + path + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> expected;
  char line[512];
  while (std::fgets(line, sizeof(line), p) != nullptr) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    expected.push_back(s);
  }
  // A non-zero status means Python failed to start or the script raised an error.
  ASSERT_EQ(pclose(p), 0);
  std::remove(path.c_str());
  ASSERT_EQ(expected.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    // The SSID or salt comes first and the passphrase second. Both are strings, so swapping them
    // would still compile.
    EXPECT_EQ(pbkdf2_sha1_hex(rows[i].salt, rows[i].passphrase, rows[i].bits), colons(expected[i]));
  }
}

TEST(Ecrypt, Pbkdf2RefusesLengthsOutside8To256Bits) {
  for (int bits : {-256, -8, 0, 1, 7, 257, 264, 512, 100000}) {
    EXPECT_EQ(pbkdf2_sha1_hex("IEEE", "password", bits), MAGIC_NULL) << bits;
  }
  // libtomcrypt refuses an empty HMAC key; WPA passphrases have 8 to 63 characters anyway.
  EXPECT_EQ(pbkdf2_sha1_hex("IEEE", "", 256), MAGIC_NULL);
  // The two ends of the accepted range, 8 and 256 bits, must still work.
  EXPECT_EQ(pbkdf2_sha1_hex("IEEE", "password", 8), "f4");
  EXPECT_EQ(pbkdf2_sha1_hex("IEEE", "password", 256).size(), 95u);
}

}  // namespace
