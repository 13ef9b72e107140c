/*
 * Reads and writes tar archives through four function pointers in tar_t, filled with either stdio
 * or memory functions. Archive bytes pass through tread and twrite, which advance position, and
 * the other functions compute their steps from it. Reading a header leaves the position at that
 * header, so tar_next and tar_read_data step over its record themselves. On the writing side a
 * header sets remaining_data, tar_write_data uses it up and pads the member, and tar_finalize ends
 * the archive after the last member.
 */
#include "common/etar.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

namespace orvane {

namespace {

constexpr std::size_t RECORD = 512;
// For this size tar_read_header leaves out its bounds check, as with a pipe, which has no size to
// check against.
constexpr uint64_t UNKNOWN_SIZE = std::numeric_limits<uint64_t>::max();

using raw_header_t = std::array<unsigned char, RECORD>;

// Field offsets and lengths of the raw header.
struct field_t {
  std::size_t offset;
  std::size_t length;
};
constexpr field_t F_NAME{0, 100};
constexpr field_t F_MODE{100, 8};
constexpr field_t F_OWNER{108, 8};
constexpr field_t F_SIZE{124, 12};
constexpr field_t F_MTIME{136, 12};
constexpr field_t F_CHECKSUM{148, 8};
constexpr std::size_t F_TYPE = 156;
constexpr field_t F_LINK{157, 100};

// 0 stays 0, 1 gives 512 and 513 gives 1024. The 64-bit type keeps a member size near the 32-bit
// limit from wrapping when it is rounded.
uint64_t round_up(uint64_t n) { return (n + RECORD - 1) / RECORD * RECORD; }

// Octal number as "%o" reads it, but never past the field: leading blanks, then digits.
uint64_t parse_octal(const raw_header_t& raw, field_t f) {
  std::size_t i = f.offset;
  const std::size_t end = f.offset + f.length;
  while (i < end && (raw[i] == ' ' || raw[i] == '\t')) ++i;
  uint64_t v = 0;
  // The first character that is no octal digit ends the number, so an empty field reads as 0.
  // Twelve digits make 36 bits at most, so v cannot overflow.
  for (; i < end && raw[i] >= '0' && raw[i] <= '7'; ++i) v = v * 8 + (raw[i] - '0');
  return v;
}

// "%o" into a field, NUL-terminated; false when the number does not fit.
bool put_octal(raw_header_t& raw, field_t f, uint64_t v) {
  // 64 bits need at most 22 octal digits.
  char digits[24];
  std::size_t n = 0;
  // The test comes last so that the value 0 still yields one digit.
  do {
    digits[n++] = static_cast<char>('0' + (v & 7));
    v >>= 3;
  } while (v != 0);
  // One byte is kept for the NUL: an 8-byte field takes seven digits, up to 2097151, and a 12-byte
  // field takes eleven, enough for any 32-bit number.
  if (n + 1 > f.length) return false;
  for (std::size_t i = 0; i < n; ++i) raw[f.offset + i] = static_cast<unsigned char>(digits[n - 1 - i]);
  raw[f.offset + n] = 0;
  return true;
}

// A field filled to its last byte carries no NUL, so the copy stops after 99 characters and adds
// its own terminator.
void copy_text_out(const raw_header_t& raw, field_t f, char (&out)[100]) {
  std::size_t n = 0;
  while (n < f.length && n + 1 < sizeof(out) && raw[f.offset + n] != 0) ++n;
  std::memcpy(out, raw.data() + f.offset, n);
  out[n] = 0;
}

// Copies the characters without a terminator and relies on encode_header having zeroed the record.
// A text with no NUL in its 100 bytes is refused.
bool copy_text_in(raw_header_t& raw, field_t f, const char (&in)[100]) {
  const std::size_t n = strnlen(in, sizeof(in));
  if (n >= f.length) return false;
  std::memcpy(raw.data() + f.offset, in, n);
  return true;
}

unsigned checksum(const raw_header_t& raw) {
  // The checksum field itself counts as eight blanks, 8 * 32 = 256, because its final content is
  // not known while the sum is formed.
  unsigned sum = 256;
  for (std::size_t i = 0; i < RECORD; ++i)
    if (i < F_CHECKSUM.offset || i >= F_CHECKSUM.offset + F_CHECKSUM.length) sum += raw[i];
  return sum;
}

int decode_header(const raw_header_t& raw, tar_header_t* h) {
  // Tested before the checksum: an all-zero end record would sum to 256 against a stored 0 and be
  // reported as damaged instead of as the end.
  if (raw[F_CHECKSUM.offset] == 0) return TAR_ENULLRECORD;
  if (parse_octal(raw, F_CHECKSUM) != checksum(raw)) return TAR_EBADCHKSUM;
  const uint64_t size = parse_octal(raw, F_SIZE);
  // The 12-byte field can hold more than the 32-bit size member, so a larger number is refused
  // rather than cut.
  if (size > std::numeric_limits<uint32_t>::max()) return TAR_EREADFAIL;
  *h = tar_header_t{};
  h->mode = static_cast<uint32_t>(parse_octal(raw, F_MODE));
  h->owner = static_cast<uint32_t>(parse_octal(raw, F_OWNER));
  h->size = static_cast<uint32_t>(size);
  h->mtime = static_cast<uint32_t>(parse_octal(raw, F_MTIME));
  h->type = raw[F_TYPE];
  copy_text_out(raw, F_NAME, h->name);
  copy_text_out(raw, F_LINK, h->link_name);
  return TAR_ESUCCESS;
}

int encode_header(const tar_header_t& h, raw_header_t& raw) {
  raw.fill(0);
  if (!copy_text_in(raw, F_NAME, h.name) || !copy_text_in(raw, F_LINK, h.link_name) ||
      !put_octal(raw, F_MODE, h.mode) || !put_octal(raw, F_OWNER, h.owner) ||
      !put_octal(raw, F_SIZE, h.size) || !put_octal(raw, F_MTIME, h.mtime))
    return TAR_EFAILURE;
  raw[F_TYPE] = h.type != 0 ? static_cast<unsigned char>(h.type) : '0';
  // Must come after all other fields are set. The largest possible sum is 256 + 504 * 255 =
  // 128776, which fits in six octal digits.
  const unsigned sum = checksum(raw);
  char text[8];
  std::snprintf(text, sizeof(text), "%06o", sum & 0777777u);
  std::memcpy(raw.data() + F_CHECKSUM.offset, text, 6);
  raw[F_CHECKSUM.offset + 6] = 0;
  raw[F_CHECKSUM.offset + 7] = ' ';
  return TAR_ESUCCESS;
}

// Every read and write moves the position by the full length, whatever happens.
int tread(tar_t* t, void* buf, std::size_t len) {
  const int err = t->read(t, buf, len);
  t->position += len;
  return err;
}

int twrite(tar_t* t, const void* data, std::size_t len) {
  const int err = t->write(t, data, len);
  t->position += len;
  return err;
}

int write_zeros(tar_t* t, uint64_t n) {
  static const unsigned char zeros[RECORD] = {};
  while (n > 0) {
    const std::size_t chunk = n < RECORD ? static_cast<std::size_t>(n) : RECORD;
    if (const int err = twrite(t, zeros, chunk)) return err;
    n -= chunk;
  }
  return TAR_ESUCCESS;
}

FILE* file_of(tar_t* t) { return static_cast<FILE*>(t->stream); }

int file_read(tar_t* t, void* buf, std::size_t len) {
  return std::fread(buf, 1, len, file_of(t)) == len ? TAR_ESUCCESS : TAR_EREADFAIL;
}

int file_write(tar_t* t, const void* data, std::size_t len) {
  return std::fwrite(data, 1, len, file_of(t)) == len ? TAR_ESUCCESS : TAR_EWRITEFAIL;
}

int file_seek(tar_t* t, uint64_t pos) {
  // Checked before the cast, which could otherwise turn a huge position into a negative offset.
  if (pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return TAR_ESEEKFAIL;
  return fseeko(file_of(t), static_cast<off_t>(pos), SEEK_SET) == 0 ? TAR_ESUCCESS : TAR_ESEEKFAIL;
}

// A full disk often shows only when the buffered tail is flushed: report it, or a
// truncated archive would pass as saved.
int file_close(tar_t* t) {
  FILE* f = file_of(t);
  if (f == nullptr) return TAR_ESUCCESS;
  // Clearing the stream first makes a second close do nothing and return success.
  t->stream = nullptr;
  const bool flushed = std::fflush(f) == 0 && std::ferror(f) == 0;
  // Runs even when the flush failed, since the FILE must be released either way.
  const bool closed = std::fclose(f) == 0;
  return flushed && closed ? TAR_ESUCCESS : TAR_EWRITEFAIL;
}

int mem_read(tar_t* t, void* buf, std::size_t len) {
  // A position beyond the end leaves 0 bytes instead of a wrapped difference. A read is then
  // served in full or refused without copying.
  const uint64_t avail = t->position < t->stream_size ? t->stream_size - t->position : 0;
  if (len > avail) return TAR_EREADFAIL;
  if (len == 0) return TAR_ESUCCESS;
  std::memcpy(buf, static_cast<const unsigned char*>(t->stream) + t->position, len);
  return TAR_ESUCCESS;
}

int mem_write(tar_t*, const void*, std::size_t) { return TAR_EWRITEFAIL; }
// Nothing to move: tar_seek stores the position, and mem_read checks it at the next read.
int mem_seek(tar_t*, uint64_t) { return TAR_ESUCCESS; }
int mem_close(tar_t*) { return TAR_ESUCCESS; }

}  // namespace

// When reading, the first header is checked at once, so a file that is no archive, or one that
// begins with an end record, fails here and is closed again. On success the position is back at 0.
int tar_open(tar_t* tar, const char* path, const char* mode) {
  *tar = tar_t{};
  tar->read = file_read;
  tar->write = file_write;
  tar->seek = file_seek;
  tar->close = file_close;
  tar->stream_size = UNKNOWN_SIZE;
  // Close-on-exec ("e"), so a started program never inherits the archive.
  const char* fmode = mode;
  if (std::strchr(mode, 'r') != nullptr) fmode = "rbe";
  if (std::strchr(mode, 'w') != nullptr) fmode = "wbe";
  if (std::strchr(mode, 'a') != nullptr) fmode = "abe";
  FILE* f = std::fopen(path, fmode);
  if (f == nullptr) return TAR_EOPENFAIL;
  tar->stream = f;
  if (fmode[0] == 'r') {
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) tar->stream_size = static_cast<uint64_t>(st.st_size);
    tar_header_t h;
    if (const int err = tar_read_header(tar, &h)) {
      tar_close(tar);
      return err;
    }
  }
  return TAR_ESUCCESS;
}

// The archive refers to the caller's buffer without copying it, so the buffer must outlive its
// use. The const_cast is never followed by a write, because mem_write refuses.
int tar_open_mem(tar_t* tar, const void* buffer, std::size_t size) {
  *tar = tar_t{};
  tar->read = mem_read;
  tar->write = mem_write;
  tar->seek = mem_seek;
  tar->close = mem_close;
  tar->stream = const_cast<void*>(buffer);
  tar->stream_size = size;
  tar_header_t h;
  return tar_read_header(tar, &h);
}

int tar_close(tar_t* tar) { return tar->close != nullptr ? tar->close(tar) : TAR_ESUCCESS; }

int tar_seek(tar_t* tar, uint64_t position) {
  const int err = tar->seek(tar, position);
  // The position takes the target even when the seek fails; the error code is the only sign of it.
  tar->position = position;
  return err;
}

int tar_rewind(tar_t* tar) {
  // Without this, the next tar_read_data would go on with a half-read member instead of reading a
  // header.
  tar->remaining_data = 0;
  tar->last_header = 0;
  return tar_seek(tar, 0);
}

// Looks at the header without moving on: the position returns to its start. The caller's header is
// filled only on success.
int tar_read_header(tar_t* tar, tar_header_t* header) {
  tar->last_header = tar->position;
  raw_header_t raw;
  if (const int err = tread(tar, raw.data(), raw.size())) return err;
  if (const int err = tar_seek(tar, tar->last_header)) return err;
  tar_header_t h;
  if (const int err = decode_header(raw, &h)) return err;
  // A size beyond the end of the archive can only be corrupt; refusing it keeps every
  // step inside the archive.
  if (tar->stream_size != UNKNOWN_SIZE) {
    // The comparison subtracts from the archive size instead of adding to the start, and the first
    // test keeps that difference from wrapping.
    const uint64_t data_start = tar->last_header + RECORD;
    if (data_start > tar->stream_size || h.size > tar->stream_size - data_start) return TAR_EREADFAIL;
  }
  *header = h;
  return TAR_ESUCCESS;
}

// Expects the position at a header. With a header at 0 and 700 data bytes, the next one is at 0 +
// 512 + 1024 = 1536.
int tar_next(tar_t* tar) {
  tar_header_t h;
  if (const int err = tar_read_header(tar, &h)) return err;
  return tar_seek(tar, tar->position + RECORD + round_up(h.size));
}

// Starts from the beginning, giving up a half-read member, and stops at the first exact name. The
// position stays at the found header, ready for tar_read_data.
int tar_find(tar_t* tar, const char* name, tar_header_t* header) {
  if (const int err = tar_rewind(tar)) return err;
  tar_header_t h;
  for (;;) {
    int err = tar_read_header(tar, &h);
    if (err == TAR_ENULLRECORD) return TAR_ENOTFOUND;
    if (err != TAR_ESUCCESS) return err;
    if (std::strcmp(h.name, name) == 0) break;
    const uint64_t before = tar->position;
    tar_next(tar);
    // The loop ends only if each round moves forward.
    if (tar->position <= before) return TAR_EREADFAIL;
  }
  if (header != nullptr) *header = h;
  return TAR_ESUCCESS;
}

// The first call for a member reads its header; later calls continue from remaining_data. After
// the last byte the position returns to the header, so another call reads the same member again
// and tar_next is needed to move on.
int tar_read_data(tar_t* tar, void* buffer, std::size_t length) {
  if (tar->remaining_data == 0) {
    tar_header_t h;
    if (const int err = tar_read_header(tar, &h)) return err;
    if (const int err = tar_seek(tar, tar->position + RECORD)) return err;
    tar->remaining_data = h.size;
  }
  // Reading past the member would run into the next header.
  if (length > tar->remaining_data) return TAR_EREADFAIL;
  if (const int err = tread(tar, buffer, length)) return err;
  tar->remaining_data -= length;
  if (tar->remaining_data == 0) return tar_seek(tar, tar->last_header);
  return TAR_ESUCCESS;
}

int tar_write_header(tar_t* tar, const tar_header_t* header) {
  raw_header_t raw;
  if (const int err = encode_header(*header, raw)) return err;
  tar->remaining_data = header->size;
  return twrite(tar, raw.data(), raw.size());
}

namespace {
int write_simple_header(tar_t* tar, const char* name, uint32_t size, uint32_t type, uint32_t mode) {
  tar_header_t h{};
  // Checked before strcpy, which needs room for the terminator too.
  if (strnlen(name, sizeof(h.name)) >= sizeof(h.name)) return TAR_EFAILURE;
  std::strcpy(h.name, name);
  h.size = size;
  h.type = type;
  h.mode = mode;
  return tar_write_header(tar, &h);
}
}  // namespace

int tar_write_file_header(tar_t* tar, const char* name, uint32_t size) {
  return write_simple_header(tar, name, size, '0', 0664);
}

int tar_write_dir_header(tar_t* tar, const char* name) {
  return write_simple_header(tar, name, 0, '5', 0775);
}

// Data may come in several pieces; the one that completes the member adds the padding. With 700
// bytes from position 512, the end is 1212 and 324 zeros lead to 1536.
int tar_write_data(tar_t* tar, const void* data, std::size_t length) {
  // More than the header announced would overwrite where the next header belongs.
  if (length > tar->remaining_data) return TAR_EWRITEFAIL;
  if (const int err = twrite(tar, data, length)) return err;
  tar->remaining_data -= length;
  if (tar->remaining_data == 0) return write_zeros(tar, round_up(tar->position) - tar->position);
  return TAR_ESUCCESS;
}

// Two zero records mark the end, and tar_find stops at the first. Call it after the last member is
// complete; the stream stays open.
int tar_finalize(tar_t* tar) { return write_zeros(tar, 2 * RECORD); }

const char* tar_strerror(int code) {
  switch (code) {
    case TAR_ESUCCESS: return "success";
    case TAR_EFAILURE: return "failure";
    case TAR_EOPENFAIL: return "could not open";
    case TAR_EREADFAIL: return "could not read";
    case TAR_EWRITEFAIL: return "could not write";
    case TAR_ESEEKFAIL: return "could not seek";
    case TAR_EBADCHKSUM: return "bad checksum";
    case TAR_ENULLRECORD: return "null record";
    case TAR_ENOTFOUND: return "file not found";
    default: return "unknown error";
  }
}

}  // namespace orvane
