// gzip members made and read against GNU gzip: what we compress it expands, what it compresses
// (with or without the file name in the header) we inflate, and damaged members are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/egzip.h"

namespace {

using orvane::gzip_inflate_result;

struct temp_file {
  // Tests keep the plain text at path and the packed member at path + ".gz".
  std::string path;
  temp_file() {
    char t[] = "/tmp/orvane_gzip_XXXXXX";
    // mkstemp creates the file and so reserves the name; only the name is needed, so the
    // descriptor is closed at once.
    const int fd = ::mkstemp(t);
    if (fd >= 0) ::close(fd);
    path = t;
  }
  ~temp_file() {
    // Either file may be gone or may not have been made, so the results of both removals are
    // ignored.
    std::remove(path.c_str());
    std::remove((path + ".gz").c_str());
  }
};

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string sample() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "KEY_" + std::to_string(i) + "='value " + std::to_string(i * 7) + "'\n";
  return text;
}

// Replaces out with whatever bytes were produced, also when the result is an error. With the
// default cap of 0 the tests expect the whole text.
gzip_inflate_result inflate(const std::string& member, std::string& out, uint64_t cap = 0) {
  std::vector<uint8_t> bytes;
  const gzip_inflate_result r =
      orvane::gzip_inflate(reinterpret_cast<const uint8_t*>(member.data()), member.size(), bytes, cap);
  out.assign(bytes.begin(), bytes.end());
  return r;
}

TEST(Gzip, OurMemberExpandsWithGnuGzip) {
  const std::string text = sample();
  std::vector<uint8_t> packed;
  ASSERT_EQ(orvane::gzip_deflate(text.data(), text.size(), 9, packed), orvane::gzip_deflate_result::ok);
  temp_file f;
  write(f.path + ".gz", std::string(packed.begin(), packed.end()));
  ASSERT_EQ(std::system(("gzip -t '" + f.path + ".gz'").c_str()), 0);
  ASSERT_EQ(std::system(("gzip -dc '" + f.path + ".gz' > '" + f.path + "'").c_str()), 0);
  EXPECT_EQ(read(f.path), text);
}

TEST(Gzip, GnuGzipMembersInflate) {
  const std::string text = sample();
  for (const char* flags : {"-9 -n", "-1 -N"}) {  // without and with the file name in the header
    SCOPED_TRACE(flags);
    temp_file f;
    write(f.path, text);
    // gzip replaces the plain file with one ending in .gz, so the member is read from there.
    ASSERT_EQ(std::system(("gzip -f " + std::string(flags) + " '" + f.path + "'").c_str()), 0);
    const std::string member = read(f.path + ".gz");
    std::string out;
    ASSERT_EQ(inflate(member, out), gzip_inflate_result::ok);
    EXPECT_EQ(out, text);
  }
}

TEST(Gzip, DamagedMembersAndTheSizeField) {
  const std::string text = sample();
  std::vector<uint8_t> packed;
  ASSERT_EQ(orvane::gzip_deflate(text.data(), text.size(), 6, packed), orvane::gzip_deflate_result::ok);
  const std::string good(packed.begin(), packed.end());
  // The last four bytes of a member hold the unpacked size, low byte first: with_isize(1) ends in
  // 01 00 00 00.
  auto with_isize = [&](uint32_t v) {
    std::string m = good;
    for (int i = 0; i < 4; ++i) m[m.size() - 4 + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return m;
  };
  std::string crc = good;
  // The checksum fills the four bytes before the size field, so the sixth byte from the end lies
  // inside it. One flipped bit must be enough for a refusal.
  crc[crc.size() - 6] = static_cast<char>(crc[crc.size() - 6] ^ 1);
  std::string method = good;
  // Byte 2 names the compression method, and 8 is deflate. The two magic bytes before it stay
  // whole, so this is bad data and not a foreign file.
  method[2] = 7;
  struct row_t {
    const char* what;
    std::string member;
    gzip_inflate_result result;
  };
  // A wrong size field is tolerated: the output must still be the whole text. The 17-byte row is
  // one short of the smallest frame, a 10-byte header and an 8-byte trailer.
  const row_t rows[] = {
      {"whole", good, gzip_inflate_result::ok},
      {"size field 1", with_isize(1), gzip_inflate_result::ok},
      {"size field 0", with_isize(0), gzip_inflate_result::ok},
      {"size field huge", with_isize(0xFFFFFFFFu), gzip_inflate_result::ok},
      {"crc", crc, gzip_inflate_result::bad_data},
      {"method", method, gzip_inflate_result::bad_data},
      {"cut", good.substr(0, good.size() / 2), gzip_inflate_result::bad_data},
      {"17 bytes", good.substr(0, 17), gzip_inflate_result::not_gzip},
      {"no magic", "x" + good.substr(1), gzip_inflate_result::not_gzip},
      {"empty", "", gzip_inflate_result::not_gzip},
  };
  for (const row_t& r : rows) {
    std::string out;
    EXPECT_EQ(inflate(r.member, out), r.result) << r.what;
    if (r.result == gzip_inflate_result::ok) {
      EXPECT_EQ(out, text) << r.what;
    }
  }
  std::string out;
  // The cap counts the bytes really produced: one byte too few stops it, exactly the text size
  // passes, even though the size field claims 1.
  EXPECT_EQ(inflate(good, out, text.size() - 1), gzip_inflate_result::cap_reached);
  EXPECT_EQ(inflate(with_isize(1), out, text.size()), gzip_inflate_result::ok);
  EXPECT_EQ(out, text);
}

}  // namespace
