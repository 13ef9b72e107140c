// Script text and the bootloader image header without a window.
#include "config/k41_script.h"
#include "link/k41_fwup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the text form of a radio configuration and the binary framing of a firmware upload
// through plain function calls. The script tests parse text into a model, keep the routing tables
// beside it as rows, and turn both back into text; k41_script_apply_rows moves route and append
// lines from the model's keys into those rows, so it must run between parsing and comparing rows.
// The firmware tests feed byte vectors to the header parser and compare built packets byte by
// byte.
k41_config_model model_of(const char* script) {
  k41_config_model m;
  m.console_line = [](const std::string&) {};
  m.config_script_parse(script);
  return m;
}

TEST(K41Script, FiveLineExample) {
  k41_config_model m = model_of("baud 9600\nident \n");
  // The key with an empty value keeps its trailing space, and untouched rows yield no route or
  // append lines with either interface flag.
  EXPECT_EQ(k41_script_text(m, k41_zero_rows(), false), "zerotables\nbaud 9600\nident \nsave\nreset\n");
  EXPECT_EQ(k41_script_text(m, k41_zero_rows(), true), "zerotables\nbaud 9600\nident \nsave\nreset\n");
}

TEST(K41Script, RowsInUse) {
  k41_config_model m;
  k41_table_rows rows = k41_zero_rows();
  rows.routes[0].repeater3 = 7;
  rows.routes[1].repeater1 = std::nullopt;  // an emptied cell counts as 0
  rows.appends[2].use_group = true;         // on by itself with a serial interface
  rows.appends[3].third_octet = 9;
  rows.appends[4].start_id = 3;
  // With the flag false the fifth value is use_group, so appends[2] prints as row 3 while
  // appends[3], where just the third octet changed, is left out.
  EXPECT_EQ(k41_script_text(m, rows, false),
            "zerotables\nroute 1 0 0 7\nappend 3 0 0 0 1 0\nappend 5 0 3 0 0 0\nsave\nreset\n");
  // Ethernet: the third octet is the fifth value; 255 alone is an empty row.
  EXPECT_EQ(k41_script_text(m, rows, true),
            "zerotables\nroute 1 0 0 7\nappend 4 0 0 0 9 0\nappend 5 0 3 0 255 0\nsave\nreset\n");
}

TEST(K41Script, LoadAppliesRowLinesAndKeepsTheBadOnes) {
  k41_config_model m = model_of(
      "zerotables\r\nbaud 9600\r\nroute 2 1 2 3\r\nroute 3 1 2 x\r\nroute 65 1 1 1\r\nroute 4 1 2\r\n"
      "append 1 2 3 4 1 5\r\nappend 1 2 3 4 0 6\r\nbaud 4800\r\nsave\r\nreset\r\n");
  k41_table_rows rows = k41_zero_rows();
  k41_script_apply_rows(m.keys, rows, false);
  std::string left;
  for (const config_entry_t& e : m.keys) left += e.key + "=" + e.value + ";";
  // Applied row lines leave the keys. Those that stay have a non-number (x), a row number past the
  // table (65) or too few values (4 1 2).
  EXPECT_EQ(left, "baud=9600;route=3 1 2 x;route=65 1 1 1;route=4 1 2;baud=4800;");
  // Of two entries with the same key, config_find returns the first.
  EXPECT_EQ(m.config_find("baud").value, "9600");
  EXPECT_EQ(*rows.routes[1].repeater3, 3);
  // A refused line changes nothing in its row, not even the values before the bad one.
  EXPECT_EQ(*rows.routes[2].repeater1, 0);
  // A later line for the same row wins.
  EXPECT_FALSE(rows.appends[0].use_group);
  EXPECT_EQ(*rows.appends[0].group_destination, 6);
  EXPECT_EQ(*rows.appends[0].third_octet, 255);
}

TEST(K41Script, SaveLoadSaveGivesTheSameBytes) {
  k41_config_model m = model_of("model 1\nbaud 9600\nident \npassp secret\n");
  k41_table_rows rows = k41_zero_rows();
  rows.routes[5] = {1, 2, 3};
  rows.appends[5].route_number = 6;
  rows.appends[5].start_id = 10;
  rows.appends[5].end_id = 20;
  rows.appends[5].use_group = true;
  rows.appends[5].group_destination = 44;
  const std::string first = k41_script_text(m, rows, false);
  k41_config_model back = model_of(first.c_str());
  k41_table_rows back_rows = k41_zero_rows();
  k41_script_apply_rows(back.keys, back_rows, false);
  // Comparing text rather than fields also covers key order and the empty ident value.
  EXPECT_EQ(k41_script_text(back, back_rows, false), first);
}

TEST(K41FirmwareHeader, Layouts) {
  struct row {
    const char* name;
    std::vector<uint8_t> image;
    std::size_t header;
    uint32_t crc;
    bool refused;
  };
  std::vector<uint8_t> a(1040, 0);
  // With the 16-byte header the checksum is read big-endian from bytes 4 to 7.
  a[4] = 0xde, a[5] = 0xad, a[6] = 0xbe, a[7] = 0xef;
  std::vector<uint8_t> b(1049, 0);
  // Byte 3 set to 1 is the marker for the 24-byte header, whose checksum sits in bytes 8 to 11: 12
  // 00 00 34 gives 0x12000034.
  b[3] = 1, b[8] = 0x12, b[11] = 0x34;
  std::vector<uint8_t> c(1049, 7);
  std::vector<uint8_t> short_marker(10, 0);
  short_marker[3] = 1;
  const row rows[] = {
      {"1040 bytes", a, 16, 0xdeadbeef, false},       {"1049 bytes with the marker", b, 24, 0x12000034, false},
      {"1049 bytes without", c, 0, 0, false},         {"10 bytes with the marker", short_marker, 24, 0, true},
      {"3 bytes", std::vector<uint8_t>(3, 1), 0, 0, true}, {"header alone", std::vector<uint8_t>(16, 1), 16, 0, true},
  };
  for (const row& r : rows) {
    const k41_fwup_header h = k41_fwup_parse_header(r.image.data(), r.image.size());
    EXPECT_EQ(!h.error.empty(), r.refused) << r.name;
    // A refused image has no layout worth comparing, so its header and crc columns are
    // placeholders.
    if (r.refused) continue;
    EXPECT_EQ(h.header_length, r.header) << r.name;
    EXPECT_EQ(h.crc, r.crc) << r.name;
  }
}

TEST(K41FirmwareHeader, BlocksAndCommandsOnTheWire) {
  k41_fwup_t f;
  std::vector<uint8_t> img(1040, 5);
  ASSERT_EQ(fwup_init(f, -1, "10.0.0.1", "", 1000, img, {}), "");
  EXPECT_EQ(f.block_count, 2);
  // 1040 bytes less the 16-byte header leave 1024.
  EXPECT_EQ(f.data_length, 1024);
  const std::vector<uint8_t> v = k41_fwup_command(f, "version");
  // The explicit length 8 keeps the closing NUL, which is part of the command on the wire.
  EXPECT_EQ(std::string(v.begin(), v.end()), std::string("version\0", 8));
  f.route_text = "0,1,2,3,4";
  const std::vector<uint8_t> r = k41_fwup_command(f, "version");
  EXPECT_EQ(std::string(r.begin(), r.end()), std::string("cmd,0,1,2,3,4,version\0", 22));
  const uint8_t data[3] = {9, 8, 7};
  const std::vector<uint8_t> blk = k41_fwup_block(f, 2, 3, data, 3);
  // After the 18 characters of text come 2 and 3 as little-endian 32-bit numbers, then the data
  // with no closing NUL: 18 + 4 + 4 + 3 = 29.
  EXPECT_EQ(std::string(blk.begin(), blk.end()), std::string("cmd,0,1,2,3,4,wsec\x02\0\0\0\x03\0\0\0\x09\x08\x07", 29));
  fwup_free(f);
  EXPECT_FALSE(f.active);
}

}  // namespace
