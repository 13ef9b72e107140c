/*
 * Tests a tar reader and writer by building archives on disk or in memory and comparing their
 * bytes, result codes and handle positions with fixed values. The fixture gives a test its own
 * temp folder, and its helpers write a two-member archive and read a member back by name. Other
 * helpers build raw 512-byte headers by hand, so the reader can be fed input that the writer would
 * refuse. The last part swaps archives with GNU tar and Python in both directions, so the tar and
 * python3 commands must be on the path. A member is written as header first, then data, and read
 * as find first, then data.
 */
#include "common/etar.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace orvane;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so callers
// compare the content or size and not just success. Binary mode keeps NUL and newline bytes as
// they are.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces old content, which matters where a test loops over the same path: a shorter text must
// not keep the tail of a longer one.
void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Output of a shell command line built from fixed texts and paths of our own temp dir.
std::string run(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  // Here status keeps the caller's value. Callers start it at -1, so a shell that could not be
  // started does not look like success.
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  // pclose waits for the command and gives a wait status, not a plain exit code: exit 1 arrives as
  // 256 on Linux. Comparing with 0 is enough for the tests.
  const int rc = pclose(p);
  if (status != nullptr) *status = rc;
  return out;
}

// Single quotes keep spaces and other shell characters literal. The path itself must not contain a
// single quote, as that would end the quoting early.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Bytes 0..n-1 of a recognisable pattern.
std::string pattern(std::size_t n, char seed) {
  std::string s(n, '\0');
  // The product and remainder are taken before seed is added, so a byte is seed plus 0 to 60 and
  // the run repeats after 61 bytes. As 512 is not a multiple of 61, data read one record too early
  // or too late does not match.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 % 61);
  return s;
}

// Stores a valid checksum for the header's other bytes, as GNU tar writes it.
void seal(std::string& raw) {
  // The checksum is taken as if its own eight bytes, 148 to 155, were spaces: 8 * 32 = 256. The
  // loop then skips those bytes, so the result is the same whatever they held and a sealed header
  // can be sealed again.
  unsigned sum = 256;
  for (std::size_t i = 0; i < 512; ++i)
    if (i < 148 || i >= 156) sum += static_cast<unsigned char>(raw[i]);
  char text[8];
  // The largest sum is 504 * 255 + 256 = 128776, octal 373410, so six digits are enough. With the
  // closing NUL that makes the seven bytes copied below, and the space fills the eighth.
  std::snprintf(text, sizeof(text), "%06o", sum);
  std::memcpy(raw.data() + 148, text, 7);
  raw[155] = ' ';
}

// A raw header with the given size field and a valid checksum.
std::string raw_header(const char* name, const char* size_field) {
  // The zero fill ends the name and number fields, since the copies below leave out the NUL. An
  // 11-digit size fills bytes 124 to 134 and byte 135 stays NUL.
  std::string raw(512, '\0');
  std::memcpy(raw.data(), name, std::strlen(name));
  std::memcpy(raw.data() + 100, "644", 3);
  std::memcpy(raw.data() + 124, size_field, std::strlen(size_field));
  raw[156] = '0';
  // Must come last: a byte changed outside the checksum field after this makes the header invalid.
  seal(raw);
  return raw;
}

class TarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "orvane-tar-XXXXXX").string();
    // mkdtemp replaces the X characters inside tmpl, so dir_ can take the name only after the
    // call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // With an error code, a folder that cannot be removed does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The export's two-member archive.
  fs::path write_cfg(const std::string& build, const std::string& config, bool finalize = false) {
    // The path is the same for each call within a test, so a second call overwrites the first
    // archive. The checks are EXPECT and not ASSERT because an ASSERT needs a function that
    // returns void.
    const fs::path p = dir_ / "radio.cfg";
    tar_t t;
    EXPECT_EQ(tar_open(&t, p.c_str(), "w"), 0);
    EXPECT_EQ(tar_write_file_header(&t, "build", static_cast<uint32_t>(build.size())), 0);
    EXPECT_EQ(tar_write_data(&t, build.data(), build.size()), 0);
    EXPECT_EQ(tar_write_file_header(&t, "config", static_cast<uint32_t>(config.size())), 0);
    EXPECT_EQ(tar_write_data(&t, config.data(), config.size()), 0);
    // Finalizing adds 1024 zero bytes, two null records. Without them the file ends right after
    // the padding of config, and a search for an absent name ends with a different code.
    if (finalize) {
      EXPECT_EQ(tar_finalize(&t), 0);
    }
    EXPECT_EQ(tar_close(&t), 0);
    return p;
  }

  // Member by name through the handle, as the configuration upload reads it.
  static int read_member(tar_t* t, const char* name, std::string* out) {
    tar_header_t h;
    // A failed search returns before out is touched, so out may still hold the previous member's
    // bytes.
    if (const int err = tar_find(t, name, &h)) return err;
    // The buffer takes its length from the header just found, so the read below asks for exactly
    // the whole member. An empty member leads to a read of zero bytes, which must succeed.
    out->assign(h.size, '\0');
    return tar_read_data(t, out->data(), out->size());
  }

  static int read_member_file(const fs::path& p, const char* name, std::string* out) {
    tar_t t;
    if (const int err = tar_open(&t, p.c_str(), "r")) return err;
    // The result is kept across tar_close so that a failed lookup or read still closes the handle.
    // A failed open returns earlier, without a close.
    const int err = read_member(&t, name, out);
    tar_close(&t);
    return err;
  }

  fs::path dir_;
};

std::string field(const std::string& raw, std::size_t off, std::size_t len) { return raw.substr(off, len); }

TEST_F(TarTest, HeaderFieldsAreOldStyleOctalTextWithChecksum) {
  const fs::path p = dir_ / "h.tar";
  tar_t t;
  ASSERT_EQ(tar_open(&t, p.c_str(), "w"), 0);
  ASSERT_EQ(tar_write_file_header(&t, "build", 10), 0);
  ASSERT_EQ(tar_write_data(&t, "0123456789", 10), 0);
  ASSERT_EQ(tar_close(&t), 0);

  const std::string raw = slurp(p);
  // One header record plus ten data bytes padded to 512.
  ASSERT_EQ(raw.size(), 1024u);
  // The explicit length keeps the NUL in the expected string; built from the literal alone it
  // would stop at "build" and the terminator would go unchecked.
  EXPECT_EQ(field(raw, 0, 6), std::string("build\0", 6));
  EXPECT_EQ(field(raw, 100, 4), std::string("664\0", 4));
  EXPECT_EQ(field(raw, 108, 2), std::string("0\0", 2));
  EXPECT_EQ(field(raw, 116, 8), std::string(8, '\0'));
  // Ten is 12 in octal, written without leading zeros, unlike the checksum with its six fixed
  // digits.
  EXPECT_EQ(field(raw, 124, 3), std::string("12\0", 3));
  EXPECT_EQ(field(raw, 136, 2), std::string("0\0", 2));
  EXPECT_EQ(raw[156], '0');
  EXPECT_EQ(field(raw, 257, 255), std::string(255, '\0'));  // no "ustar" magic
  const std::string sum = field(raw, 148, 8);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(sum[i] >= '0' && sum[i] <= '7') << sum;
  EXPECT_EQ(sum[6], '\0');
  EXPECT_EQ(sum[7], ' ');
  // Computes the checksum again with the independent code in seal. Equality shows that the writer
  // stored the same sum in the same layout.
  std::string resealed = raw.substr(0, 512);
  seal(resealed);
  EXPECT_EQ(resealed, raw.substr(0, 512));

  ASSERT_EQ(tar_open(&t, p.c_str(), "r"), 0);
  tar_header_t h;
  ASSERT_EQ(tar_read_header(&t, &h), 0);
  EXPECT_EQ(t.position, 0u);  // reading a header does not move
  EXPECT_EQ(h.mode, 0664u);
  EXPECT_EQ(h.size, 10u);
  EXPECT_EQ(h.type, static_cast<uint32_t>('0'));
  EXPECT_STREQ(h.name, "build");
  EXPECT_STREQ(h.link_name, "");
  EXPECT_EQ(tar_close(&t), 0);
}

TEST_F(TarTest, MemberDataIsPaddedToWholeRecords) {
  struct row_t {
    std::size_t size;
    std::size_t padding;
  };
  // The sizes lie on and beside the record edges. Size 0 has no data record, so config starts at
  // 512; 512 needs no padding; 513 needs 511 bytes, which puts config at 512 + 1024 = 1536.
  for (const row_t r : {row_t{0, 0}, {1, 511}, {10, 502}, {511, 1}, {512, 0}, {513, 511}, {1024, 0}}) {
    SCOPED_TRACE(r.size);
    const std::string data = pattern(r.size, 'a');
    const fs::path p = write_cfg(data, "x");
    const std::string raw = slurp(p);
    const std::size_t second = 512 + r.size + r.padding;
    // After the first member come one header and one padded record for the single byte "x", 1024
    // bytes together, with no end records.
    ASSERT_EQ(raw.size(), second + 1024);
    EXPECT_EQ(raw.substr(512, r.size), data);
    EXPECT_EQ(raw.substr(512 + r.size, r.padding), std::string(r.padding, '\0'));
    EXPECT_EQ(raw.substr(second, 7), std::string("config\0", 7));

    std::string got;
    EXPECT_EQ(read_member_file(p, "build", &got), 0);
    EXPECT_EQ(got, data);
    EXPECT_EQ(read_member_file(p, "config", &got), 0);
    EXPECT_EQ(got, "x");
  }
}

TEST_F(TarTest, AnyChangedHeaderByteOutsideChecksumIsBadChecksum) {
  const std::string good = slurp(write_cfg("0123456789", "cfg"));
  // Offsets 147 and 156 are the neighbours of the checksum field, and 0 and 511 the ends of the
  // header. Flipping the lowest bit moves a byte by exactly one, so the sum is off by one, the
  // smallest error there is.
  for (std::size_t off : {0u, 5u, 99u, 100u, 120u, 124u, 147u, 156u, 157u, 300u, 511u}) {
    SCOPED_TRACE(off);
    std::string bad = good;
    bad[off] = static_cast<char>(bad[off] ^ 0x01);
    tar_t t;
    EXPECT_EQ(tar_open_mem(&t, bad.data(), bad.size()), TAR_EBADCHKSUM);
  }
}

TEST_F(TarTest, OpenReportsMissingEmptyAndNullRecordFiles) {
  struct row_t {
    const char* what;
    const char* file;
    std::string content;
    int code;
  };
  const row_t rows[] = {
      {"missing", "missing.tar", "", TAR_EOPENFAIL},
      {"empty", "empty.tar", "", TAR_EREADFAIL},
      {"short", "short.tar", std::string(100, 'x'), TAR_EREADFAIL},
      {"zeros", "zeros.tar", std::string(512, '\0'), TAR_ENULLRECORD},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    const fs::path p = dir_ / r.file;
    // The missing row must leave no file at all, since an empty file gives a read failure and not
    // an open failure.
    if (std::strcmp(r.what, "missing") != 0) spit(p, r.content);
    tar_t t;
    // Opening for reading already looks at the first header, so these codes come from tar_open and
    // not from a later call.
    EXPECT_EQ(tar_open(&t, p.c_str(), "r"), r.code);
  }
}

TEST_F(TarTest, FindOfMissingNameEndsAtNullRecordOrEndOfFile) {
  std::string got;
  EXPECT_EQ(read_member_file(write_cfg("b", "c", true), "nothere", &got), TAR_ENOTFOUND);
  // The programs write no end records: the search runs off the end.
  EXPECT_EQ(read_member_file(write_cfg("b", "c", false), "nothere", &got), TAR_EREADFAIL);
  // Names match exactly, case included.
  EXPECT_EQ(read_member_file(write_cfg("b", "c", true), "Config", &got), TAR_ENOTFOUND);
  // "conf" is the start of "config", so this would find a member if names were compared by prefix.
  EXPECT_EQ(read_member_file(write_cfg("b", "c", true), "conf", &got), TAR_ENOTFOUND);
}

TEST_F(TarTest, FindLeavesPositionAtFoundHeaderAndDataCanBeReadInPieces) {
  const std::string config = pattern(1300, 'k');
  const fs::path p = write_cfg("build-1", config);
  tar_t t;
  ASSERT_EQ(tar_open(&t, p.c_str(), "r"), 0);
  tar_header_t h;
  ASSERT_EQ(tar_find(&t, "config", &h), 0);
  // "build-1" takes a header and one padded record, so the header of config is at 1024.
  EXPECT_EQ(t.position, 1024u);
  EXPECT_EQ(h.size, 1300u);
  // The header argument may be null when only the position is wanted.
  EXPECT_EQ(tar_find(&t, "config", nullptr), 0);
  std::string got(1300, '\0');
  // The first read takes 100 of 1300 bytes and leaves 1200. The next one goes on at byte 100, so
  // remaining_data carries the progress between calls while position stays at the header.
  ASSERT_EQ(tar_read_data(&t, got.data(), 100), 0);
  EXPECT_EQ(t.remaining_data, 1200u);
  ASSERT_EQ(tar_read_data(&t, got.data() + 100, 1200), 0);
  EXPECT_EQ(got, config);
  EXPECT_EQ(t.remaining_data, 0u);
  EXPECT_EQ(t.position, 1024u);  // back at the member's header
  EXPECT_EQ(tar_close(&t), 0);
}

TEST_F(TarTest, ReadBeyondTheMemberIsRefused) {
  const fs::path p = write_cfg("abc", "def");
  tar_t t;
  ASSERT_EQ(tar_open(&t, p.c_str(), "r"), 0);
  ASSERT_EQ(tar_find(&t, "build", nullptr), 0);
  char buf[600];
  // The file is 2048 bytes long, so 600 bytes do exist after the header of build. The refusal has
  // to come from the member's size of 3, not from the end of the file.
  EXPECT_EQ(tar_read_data(&t, buf, sizeof(buf)), TAR_EREADFAIL);
  EXPECT_EQ(tar_close(&t), 0);
}

TEST_F(TarTest, NextStepsOverEachMember) {
  const fs::path p = write_cfg(pattern(700, 'q'), "cfg", true);
  tar_t t;
  ASSERT_EQ(tar_open(&t, p.c_str(), "r"), 0);
  ASSERT_EQ(tar_next(&t), 0);
  // 700 bytes are padded to 1024, so the step is a header plus two records. The second step is a
  // header plus one record and lands on the first null record, at 2560.
  EXPECT_EQ(t.position, 512u + 1024u);
  ASSERT_EQ(tar_next(&t), 0);
  EXPECT_EQ(t.position, 512u + 1024u + 1024u);
  EXPECT_EQ(tar_next(&t), TAR_ENULLRECORD);
  EXPECT_EQ(tar_rewind(&t), 0);
  EXPECT_EQ(t.position, 0u);
  EXPECT_EQ(tar_close(&t), 0);
}

TEST_F(TarTest, DirectoryHeaderHasTypeFiveAndMode775) {
  const fs::path p = dir_ / "d.tar";
  tar_t t;
  ASSERT_EQ(tar_open(&t, p.c_str(), "w"), 0);
  ASSERT_EQ(tar_write_dir_header(&t, "sub/"), 0);
  ASSERT_EQ(tar_finalize(&t), 0);
  ASSERT_EQ(tar_close(&t), 0);
  // A directory has no data record: one header, then the two null records.
  EXPECT_EQ(slurp(p).size(), 512u + 1024u);
  ASSERT_EQ(tar_open(&t, p.c_str(), "r"), 0);
  tar_header_t h;
  ASSERT_EQ(tar_find(&t, "sub/", &h), 0);
  EXPECT_EQ(h.type, static_cast<uint32_t>('5'));
  EXPECT_EQ(h.mode, 0775u);
  EXPECT_EQ(h.size, 0u);
  EXPECT_EQ(tar_close(&t), 0);
}

TEST_F(TarTest, FullHeaderRoundTripKeepsEveryField) {
  tar_header_t in{};
  in.mode = 0755;
  // Seven octal digits, the most the owner field takes.
  in.owner = 01234567;
  in.size = 3;
  // The largest 32-bit value is 37777777777 in octal, 11 digits, which fills the 12-byte time
  // field up to its NUL.
  in.mtime = 0xFFFFFFFFu;
  in.type = '0';
  // 99 characters are the longest name that still leaves room for a NUL in the 100-byte field.
  std::strcpy(in.name, std::string(99, 'n').c_str());
  std::strcpy(in.link_name, "target");
  const fs::path p = dir_ / "f.tar";
  tar_t t;
  ASSERT_EQ(tar_open(&t, p.c_str(), "w"), 0);
  ASSERT_EQ(tar_write_header(&t, &in), 0);
  ASSERT_EQ(tar_write_data(&t, "xyz", 3), 0);
  ASSERT_EQ(tar_close(&t), 0);
  ASSERT_EQ(tar_open(&t, p.c_str(), "r"), 0);
  tar_header_t out;
  ASSERT_EQ(tar_read_header(&t, &out), 0);
  EXPECT_EQ(out.mode, in.mode);
  EXPECT_EQ(out.owner, in.owner);
  EXPECT_EQ(out.size, in.size);
  EXPECT_EQ(out.mtime, in.mtime);
  EXPECT_EQ(out.type, in.type);
  EXPECT_STREQ(out.name, in.name);
  EXPECT_STREQ(out.link_name, "target");
  EXPECT_EQ(tar_close(&t), 0);
}

TEST_F(TarTest, WritesThatCannotBeRepresentedAreRefused) {
  const fs::path p = dir_ / "w.tar";
  tar_t t;
  ASSERT_EQ(tar_open(&t, p.c_str(), "w"), 0);
  // A name of 100 characters would leave no room for the NUL.
  EXPECT_EQ(tar_write_file_header(&t, std::string(100, 'n').c_str(), 1), TAR_EFAILURE);
  tar_header_t h{};
  std::strcpy(h.name, "x");
  h.owner = 010000000;  // eight octal digits do not fit the owner field
  EXPECT_EQ(tar_write_header(&t, &h), TAR_EFAILURE);
  // Both refused headers left the position at the start, so the next header goes to the front of
  // the file.
  EXPECT_EQ(t.position, 0u);
  ASSERT_EQ(tar_write_file_header(&t, "build", 2), 0);
  EXPECT_EQ(tar_write_data(&t, "abc", 3), TAR_EWRITEFAIL);  // more than announced
  // The full two bytes are still accepted, so the refused write used up none of the announced
  // size.
  EXPECT_EQ(tar_write_data(&t, "ab", 2), 0);
  EXPECT_EQ(tar_close(&t), 0);
  // One header and one padded record: the refused calls left no bytes behind.
  EXPECT_EQ(slurp(p).size(), 1024u);
}

TEST_F(TarTest, CloseReportsAFailedFlush) {
  // /dev/full takes the buffered writes and fails when they are flushed.
  tar_t t;
  ASSERT_EQ(tar_open(&t, "/dev/full", "w"), 0);
  EXPECT_EQ(tar_write_file_header(&t, "config", 4), 0);
  EXPECT_EQ(tar_write_data(&t, "data", 4), 0);
  // The earlier calls report success, so the lost data shows up only in this result. A caller that
  // ignores it would take the archive as written.
  EXPECT_EQ(tar_close(&t), TAR_EWRITEFAIL);
}

TEST_F(TarTest, MemoryArchiveReadsInsideItsBufferAndRefusesWrites) {
  const std::string raw = slurp(write_cfg("b1", pattern(600, 'm')));
  tar_t t;
  ASSERT_EQ(tar_open_mem(&t, raw.data(), raw.size()), 0);
  std::string got;
  ASSERT_EQ(read_member(&t, "config", &got), 0);
  EXPECT_EQ(got, pattern(600, 'm'));
  EXPECT_EQ(tar_write_file_header(&t, "x", 0), TAR_EWRITEFAIL);
  // The archive has no end records, so a search in memory runs off the buffer and gives the same
  // code as one in a file.
  EXPECT_EQ(read_member(&t, "nothere", &got), TAR_EREADFAIL);
  EXPECT_EQ(tar_close(&t), 0);

  // Cut inside the second member's data: the header's size is more than the buffer holds.
  const std::string cut = raw.substr(0, 1024 + 100);
  ASSERT_EQ(tar_open_mem(&t, cut.data(), cut.size()), 0);
  // The header of config starts at byte 1024, so the 1124-byte buffer holds its first 100 bytes
  // and no more.
  EXPECT_EQ(read_member(&t, "config", &got), TAR_EREADFAIL);
  // build lies before config, so this needs a search that can return to the start after a failed
  // one.
  EXPECT_EQ(read_member(&t, "build", &got), 0);
  EXPECT_EQ(got, "b1");
}

TEST_F(TarTest, HugeOrWrappingSizesEndTheSearch) {
  // 0xFFFFFE00 wraps a 32-bit position back onto the same header.
  for (const char* size : {"37777777000", "37777777777", "77777777777", "1001"}) {
    SCOPED_TRACE(size);
    // Octal 37777777000 is 0xFFFFFE00, and with the 512-byte header it makes exactly 2^32, which
    // is 0 in 32 bits: a search without a check would loop forever. 77777777777 is 2^33 - 1 and
    // does not fit 32 bits. 1001 is 513, one byte more than the 512 that follow the header.
    const std::string raw = raw_header("first", size) + std::string(512, 'z');
    tar_t t;
    std::string got;
    EXPECT_EQ(tar_open_mem(&t, raw.data(), raw.size()), TAR_EREADFAIL);
    // The handle is used although its open failed; the search must then end with an error as well.
    EXPECT_EQ(read_member(&t, "config", &got), TAR_EREADFAIL);
    const fs::path p = dir_ / "huge.tar";
    spit(p, raw);
    EXPECT_EQ(read_member_file(p, "config", &got), TAR_EREADFAIL);
  }
}

TEST_F(TarTest, NumericFieldsStopAtTheirOwnEnd) {
  // Mode field full of digits, owner field right behind it: they must not run together.
  std::string raw = raw_header("n", "3");
  std::memset(raw.data() + 100, '7', 8);
  std::memset(raw.data() + 108, '1', 8);
  std::memset(raw.data() + 0, 'N', 100);  // name without a NUL
  std::memset(raw.data() + 157, 'L', 100);  // link name without a NUL
  // The fields were overwritten after raw_header had sealed them, so the sum has to be stored
  // again or the open fails with a bad checksum.
  seal(raw);
  raw += "abc" + std::string(509, '\0');
  tar_t t;
  ASSERT_EQ(tar_open_mem(&t, raw.data(), raw.size()), 0);
  tar_header_t h;
  ASSERT_EQ(tar_read_header(&t, &h), 0);
  // Eight digits and no more: reading on into the owner field would add its ones to the number.
  EXPECT_EQ(h.mode, 077777777u);
  EXPECT_EQ(h.owner, 011111111u);
  EXPECT_EQ(h.size, 3u);
  // The field holds 100 characters, but the name in the struct needs its NUL, so the last one is
  // dropped.
  EXPECT_EQ(std::string(h.name), std::string(99, 'N'));
  EXPECT_EQ(std::string(h.link_name), std::string(99, 'L'));
}

TEST(TarStrerror, EveryCodeHasItsText) {
  // The numbers are written out to pin the values as well as the texts. -9 lies just past the last
  // known code and 1 just above success, so both sides of the range fall back to the unknown text.
  const std::pair<int, const char*> rows[] = {
      {0, "success"},          {-1, "failure"},       {-2, "could not open"},
      {-3, "could not read"},  {-4, "could not write"}, {-5, "could not seek"},
      {-6, "bad checksum"},    {-7, "null record"},   {-8, "file not found"},
      {-9, "unknown error"},   {1, "unknown error"},  {-1000, "unknown error"},
  };
  for (const auto& [code, text] : rows) EXPECT_STREQ(tar_strerror(code), text) << code;
}

// What GNU tar and Python's tarfile make of an archive written here.
TEST_F(TarTest, GnuTarAndPythonReadOurArchive) {
  const std::string build = "1.4.2 (r123)\n";
  const std::string config = pattern(1500, 'c');
  const fs::path p = dir_ / "export.cfg";
  tar_t t;
  ASSERT_EQ(tar_open(&t, p.c_str(), "w"), 0);
  ASSERT_EQ(tar_write_dir_header(&t, "sub/"), 0);
  ASSERT_EQ(tar_write_file_header(&t, "build", static_cast<uint32_t>(build.size())), 0);
  ASSERT_EQ(tar_write_data(&t, build.data(), build.size()), 0);
  ASSERT_EQ(tar_write_file_header(&t, "config", static_cast<uint32_t>(config.size())), 0);
  ASSERT_EQ(tar_write_data(&t, config.data(), config.size()), 0);
  // Closed without tar_finalize, so both tools must accept an archive that ends without null
  // records.
  ASSERT_EQ(tar_close(&t), 0);

  int rc = -1;
  const std::string listing = run("tar -tvf " + quoted(p) + " 2>&1", &rc);
  EXPECT_EQ(rc, 0) << listing;
  EXPECT_NE(listing.find("drwxrwxr-x"), std::string::npos) << listing;
  EXPECT_NE(listing.find("-rw-rw-r--"), std::string::npos) << listing;
  EXPECT_NE(listing.find(" 1500 "), std::string::npos) << listing;

  const fs::path gnu = dir_ / "gnu";
  // tar -C needs an existing folder, whereas extractall creates the py folder by itself.
  fs::create_directory(gnu);
  const std::string out = run("tar -xf " + quoted(p) + " -C " + quoted(gnu) + " 2>&1", &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(slurp(gnu / "build"), build);
  EXPECT_EQ(slurp(gnu / "config"), config);
  EXPECT_TRUE(fs::is_directory(gnu / "sub"));

  const fs::path py = dir_ / "py";
  const std::string script =
      "import sys, tarfile\n"
      "with tarfile.open(sys.argv[1]) as t:\n"
      "    for m in t: print(m.name, m.size, m.type.decode(), oct(m.mode))\n"
      "    t.extractall(sys.argv[2])\n";
  spit(dir_ / "list.py", script);
  const std::string pylist =
      run("python3 " + quoted(dir_ / "list.py") + " " + quoted(p) + " " + quoted(py) + " 2>&1", &rc);
  EXPECT_EQ(rc, 0) << pylist;
  // Python drops the slash from "sub/". Type 5 is a directory and 0 a file, and build has 13 bytes
  // including its newline.
  EXPECT_EQ(pylist, "sub 0 5 0o775\nbuild 13 0 0o664\nconfig 1500 0 0o664\n");
  EXPECT_EQ(slurp(py / "build"), build);
  EXPECT_EQ(slurp(py / "config"), config);
}

struct outside_writer_t {
  const char* name;
  const char* command;  // %1 archive path, %2 folder holding "build" and "config"
};

// GoogleTest finds this overload through the type's namespace and prints the name in place of the
// struct's raw bytes.
void PrintTo(const outside_writer_t& w, std::ostream* os) { *os << w.name; }

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second Test base.
class TarOutsideArchive : public TarTest, public ::testing::WithParamInterface<outside_writer_t> {};

std::string expand(std::string cmd, const fs::path& archive, const fs::path& folder) {
  for (auto [key, value] : {std::pair{"%1", quoted(archive)}, std::pair{"%2", quoted(folder)}}) {
    // The search starts again from the front after a replacement, so a path must not contain %1 or
    // %2 itself: with its own key inside, the loop would not end.
    for (std::size_t at; (at = cmd.find(key)) != std::string::npos;) cmd.replace(at, 2, value);
  }
  return cmd;
}

TEST_P(TarOutsideArchive, MembersAreFoundAndRead) {
  const outside_writer_t w = GetParam();
  // Covers no data, part of a record, exactly one record and ten records, as 5000 is padded to
  // 5120. The passes share the same paths, and each overwrites the files of the one before.
  for (std::size_t config_size : {0u, 10u, 512u, 5000u}) {
    SCOPED_TRACE(config_size);
    const fs::path src = dir_ / "src";
    fs::create_directories(src);
    const std::string build = "build 7\n";
    const std::string config = pattern(config_size, 'A');
    spit(src / "build", build);
    spit(src / "config", config);
    const fs::path archive = dir_ / "outside.tar";
    int rc = -1;
    const std::string out = run(expand(w.command, archive, src) + " 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;

    std::string got;
    EXPECT_EQ(read_member_file(archive, "config", &got), 0);
    EXPECT_EQ(got, config);
    EXPECT_EQ(read_member_file(archive, "build", &got), 0);
    EXPECT_EQ(got, build);
    // These tools end their archives with null records, so the search stops there with not found
    // and not with a read failure.
    EXPECT_EQ(read_member_file(archive, "missing", &got), TAR_ENOTFOUND);
  }
}

// The rows cover the old, ustar and GNU header styles. The Python commands change into the folder
// first, so that the members carry the bare names build and config. The closing lambda makes the
// row name part of the test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Writers, TarOutsideArchive,
    ::testing::Values(
        outside_writer_t{"gnutar_v7", "tar --format=v7 -cf %1 -C %2 build config"},
        outside_writer_t{"gnutar_ustar", "tar --format=ustar -cf %1 -C %2 build config"},
        outside_writer_t{"gnutar_gnu", "tar --format=gnu -cf %1 -C %2 build config"},
        outside_writer_t{"python_ustar",
                         "cd %2 && python3 -c \"import tarfile,sys; t=tarfile.open(sys.argv[1],'w',"
                         "format=tarfile.USTAR_FORMAT); t.add('build'); t.add('config'); t.close()\" %1"},
        outside_writer_t{"python_gnu",
                         "cd %2 && python3 -c \"import tarfile,sys; t=tarfile.open(sys.argv[1],'w',"
                         "format=tarfile.GNU_FORMAT); t.add('build'); t.add('config'); t.close()\" %1"}),
    [](const ::testing::TestParamInfo<outside_writer_t>& i) { return std::string(i.param.name); });

}  // namespace
