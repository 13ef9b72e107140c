// The engine without a network: wire format, target expressions, source selection, the results
// texts, and a run whose sockets cannot send.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/eaddr.h"
#include "ping_files.h"
#include "ping_session_fixture.h"
#include "sim/netns_harness.h"

namespace {

// Two digits make one byte. The bound is written i + 1 < size so that an empty text gives no
// bytes, where size - 1 would wrap around, and so that a single digit left at the end is ignored.
std::vector<uint8_t> hex_bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(IcmpChecksum, MatchesRfc1071AndPython) {
  // Expected values from the RFC's example and from Python, as bytes on the wire.
  const struct {
    // The first row by hand: 0001 + f203 + f4f5 + f6f7 is 2ddf0, the carry folded in gives ddf2,
    // and its complement is 220d. In the rows of odd length the last byte is the high half of a
    // word filled up with 0: 01 counts as 0100, whose complement is feff.
    const char* data;
    const char* sum;
  } rows[] = {{"0001f203f4f5f6f7", "220d"}, {"", "ffff"},         {"01", "feff"},
              {"01020304050607", "eff3"},   {"ffffffffffffffffff", "00ff"}, {"6f7276616e652070696e672121", "99c6"}};
  for (const auto& r : rows) {
    const std::vector<uint8_t> d = hex_bytes(r.data);
    const uint16_t sum = icmp_checksum(d.data(), d.size());
    // The sum is compared as the bytes it has in memory, because it is put into the message as it
    // stands. Comparing it as a number would make the expected value depend on the byte order of
    // the host.
    uint8_t wire[2];
    std::memcpy(wire, &sum, 2);
    EXPECT_EQ(hex_bytes(r.sum), std::vector<uint8_t>(wire, wire + 2)) << r.data;
  }
}

TEST(IcmpEchoBuild, LayoutForSmallestAndLargestSizes) {
  for (uint64_t size : {4u, 1450u}) {
    uint8_t msg[ICMP_MESSAGE_MAX];
    // Each byte of the two numbers differs from its neighbours, so a swapped order would be seen
    // in the stamp. That one is little-endian: 0x01020304 becomes 04 03 02 01, unlike the
    // identifier and sequence, which are passed in already in network order.
    const orvane::time_of_day_t now{0x01020304u, 0x000A0B0Cu};
    ASSERT_TRUE(icmp_echo_build(msg, sizeof msg, htons(0xBEEF), htons(7), now, size, false));
    EXPECT_EQ(8, msg[0]);
    EXPECT_EQ(0, msg[1]);
    EXPECT_EQ(0xBE, msg[4]);
    EXPECT_EQ(0xEF, msg[5]);
    EXPECT_EQ(0, msg[6]);
    EXPECT_EQ(7, msg[7]);
    const uint8_t stamp[8] = {0x04, 0x03, 0x02, 0x01, 0x0C, 0x0B, 0x0A, 0x00};
    EXPECT_EQ(0, std::memcmp(stamp, msg + 8, 8));
    // The filling starts after 8 bytes of ICMP header and 8 of send time, so a message is 16 +
    // size bytes long. It counts up and starts again at 0 after 255, which only the larger size
    // reaches.
    for (uint64_t i = 0; i < size; ++i) ASSERT_EQ(i % 256, msg[16 + i]) << i;
    EXPECT_EQ(0, icmp_checksum(msg, 16 + size)) << "a message with its checksum sums to zero";
  }
}

TEST(IcmpEchoBuild, RefusesSizesOutsideFourTo1450) {
  // The buffer is large enough for any allowed message, so the refusals come from the size alone:
  // 3 and 1451 are the nearest values on either side of the range.
  uint8_t msg[ICMP_MESSAGE_MAX];
  const orvane::time_of_day_t now{};
  EXPECT_FALSE(icmp_echo_build(msg, sizeof msg, 0, 0, now, 3, false));
  EXPECT_FALSE(icmp_echo_build(msg, sizeof msg, 0, 0, now, 1451, false));
}

TEST(IcmpReplyParse, ReadsIdentAndSequenceWithinBounds) {
  // The datagram is the smallest one that can be read: 20 bytes of IPv4 header and 8 of ICMP. In
  // 0x45 the 5 is the header length in words of four bytes, byte 9 is the protocol with 1 for
  // ICMP, and the identifier and sequence follow at 20 + 4 and 20 + 6.
  std::vector<uint8_t> d(28, 0);
  d[0] = 0x45;
  d[9] = 1;
  d[24] = 0x12;
  d[25] = 0x34;
  d[26] = 0x00;
  d[27] = 0x05;
  icmp_reply_t r;
  ASSERT_TRUE(icmp_reply_parse(d.data(), d.size(), &r));
  // The parser leaves both fields in network order, the same form in which icmp_echo_build takes
  // them, so the two can be compared without converting.
  EXPECT_EQ(htons(0x1234), r.ident);
  EXPECT_EQ(htons(5), r.seq);
  EXPECT_FALSE(r.stamped) << "too short to carry the send time";
  // The send time the request carried, little-endian, at ICMP bytes 8 to 15.
  std::vector<uint8_t> stamped = d;
  for (uint8_t b : {0x04, 0x03, 0x02, 0x01, 0x0C, 0x0B, 0x0A, 0x00}) stamped.push_back(b);
  ASSERT_TRUE(icmp_reply_parse(stamped.data(), stamped.size(), &r));
  EXPECT_TRUE(r.stamped);
  EXPECT_EQ(0x01020304u, r.stamp.seconds);
  EXPECT_EQ(0x000A0B0Cu, r.stamp.microseconds);
  EXPECT_FALSE(icmp_reply_parse(d.data(), 27, &r)) << "shorter than header + 8";
  // The claimed length of 15 words is 60 bytes, more than the 28 received. The parser has to check
  // the claim against the size before it looks for the ICMP part.
  d[0] = 0x4F;  // 60-byte header claimed
  EXPECT_FALSE(icmp_reply_parse(d.data(), d.size(), &r));
  d[0] = 0x44;  // 16-byte header: impossible
  EXPECT_FALSE(icmp_reply_parse(d.data(), d.size(), &r));
  // The header byte is put right again first, so that the protocol, now UDP, is the only reason
  // left for the refusal.
  d[0] = 0x45;
  d[9] = 17;
  EXPECT_FALSE(icmp_reply_parse(d.data(), d.size(), &r)) << "not ICMP";
  // No bytes at all must be refused by the size, before the pointer is used.
  EXPECT_FALSE(icmp_reply_parse(nullptr, 0, &r));
}

TEST(Ipv4TextValid, Table) {
  const struct {
    const char* text;
    bool wildcard;
    bool valid;
  } rows[] = {
      {"10.0.0.1", false, true},     {"010.0.0.1", false, false},  {"10.0.0.0", false, false},
      {"10.0.0.255", false, false},  {"0.1.2.3", false, false},    {"10.0.0.300", false, false},
      {"10.0.0", false, false},      {"10.0.0.1.2", false, false}, {"10..0.1", false, false},
      {"", false, false},            {"10.0.0.*", false, false},   {"10.0.0.*", true, true},
      {"10.*.*.*", true, true},      {"*.0.0.1", true, true},      {"10.0.0.**", true, false},
      {"10.0.0.a", false, false},    {"10.0.0.-1", false, false},  {"10.0.0.0001", false, false},
      {"255.255.255.254", false, true},
      // A part with a leading 0 converts in octal (or not at all with an 8 or 9): refused.
      {"10.101.0.08", false, false}, {"10.101.0.08", true, false}, {"09.1.1.1", false, false},
      {"10.0.019.1", false, false},  {"10.0.0.07", false, false},  {"1.2.3", false, false},
      {"256.1.1.1", false, false},   {"010.9.9.1", false, false},  {"10.00.0.1", false, false},
      {"10.0.0.0*", true, false},    {"10.0.*.01", true, false},   {"10.0.0.10", false, true},
      {"100.200.0.1", false, true},
  };
  for (const auto& r : rows) EXPECT_EQ(r.valid, ping_engine::ipv4_text_valid(r.text, r.wildcard)) << r.text;
}

TEST(TargetsCheck, EveryCodeAndItsMessage) {
  const struct {
    const char* text;
    int code;
    const char* message;
  } rows[] = {
      {"10.0.0.1", 0, ""},
      {"10.0.0.1-10.0.0.5", 0, ""},
      {"10.0.0.*", 0, ""},
      {"10.0.0.1, 10.0.0.2", 0, ""},
      {"10.0.0.*-10.0.0.5", -1, "Wildcards are not allowed when using range format"},
      {"10.0.0.1,10.0.0.2-10.0.0.5", -2, "Comma delimination not allowed when using range format"},
      {"10.0.0.1-10.0.0.2-10.0.0.3", -3, "Only one range at a time"},
      {"10.0.0.1-", -4, "Rang is not complete"},
      {"10.0.0.0-10.0.0.5", -5, "10.0.0.0 is invalid(1)"},
      {"10.0.0.1-10.0.0.256", -6, "10.0.0.256 is invalid(2)"},
      {"10.0.0.5-10.0.0.1", -7, "Invalid range 10.0.0.1 is lower than 10.0.0.5"},
      {"10.0.0.*,10.0.0.1", -9, "Comma delimination not allowed when using wildcard format"},
      {"10.0.*.0", -10, "10.0.*.0 is invalid"},
      {"10.0.0.1,10.0.0.0", -14, "10.0.0.1,10.0.0.0 is invalid(3)"},
      {"10.0.0.300", -15, "10.0.0.300 is invalid(4)"},
      {"1 0.0.0.30 0", -15, "10.0.0.300 is invalid(4)"},
      {"10.20.30", -15, "10.20.30 is invalid(4)"},
      {"", -15, " is invalid(4)"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.code, ping_engine::targets_check(r.text)) << r.text;
    // The message is made from the code and the same text again, so the text function has to split
    // the entry as the check did to name the faulty part.
    EXPECT_EQ(r.message, ping_engine::targets_error_text(r.code, r.text)) << r.text;
  }
}

// An engine with one fake adapter (index 7, 10.0.0.100) and a route for 10.0.0.0/8.
struct parse_fixture : ::testing::Test {
  test_engine e;
  void SetUp() override {
    fake_adapter(e, 7, {"10.0.0.100"});
    e.routes = {route_of("10.0.0.0", "255.0.0.0", 7), route_of("0.0.0.0", "0.0.0.0", 7)};
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& s : e.sessions) out.push_back(orvane::ip_u32_to_text(s->target));
    return out;
  }
};

TEST_F(parse_fixture, RangeAddsEveryAddress) {
  e.parse_targets("10.0.0.1-10.0.0.5");
  EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}), targets());
  // The notice that targets were added comes once for an entry, not once for each address.
  EXPECT_EQ(1, e.targets_added_calls);
  EXPECT_TRUE(e.prompts.empty());
  EXPECT_EQ(5u, e.rows.size());
  EXPECT_EQ("10.0.0.100", orvane::ip_u32_to_text(e.sessions[0]->source));
  EXPECT_EQ(4, e.sessions[4]->row);
}

TEST_F(parse_fixture, RangeOverAByteBoundarySkipsInvalidAddresses) {
  e.parse_targets("10.0.0.250-10.0.1.5");
  EXPECT_EQ((std::vector<std::string>{"10.0.0.250", "10.0.0.251", "10.0.0.252", "10.0.0.253", "10.0.0.254",
                                      "10.0.1.1", "10.0.1.2", "10.0.1.3", "10.0.1.4", "10.0.1.5"}),
            targets());
}

TEST_F(parse_fixture, ReversedRangeShowsItsMessageAndAddsNothing) {
  e.parse_targets("10.0.0.5-10.0.0.1");
  EXPECT_TRUE(e.sessions.empty());
  ASSERT_EQ(1u, e.prompts.size());
  EXPECT_EQ("Invalid range 10.0.0.1 is lower than 10.0.0.5", e.prompts[0]);
  EXPECT_EQ(0, e.targets_added_calls);
}

TEST_F(parse_fixture, WildcardsAndLists) {
  e.parse_targets("10.20.30.*");
  EXPECT_EQ(254u, e.sessions.size());
  EXPECT_EQ("10.20.30.1", targets().front());
  EXPECT_EQ("10.20.30.254", targets().back());
  // The list is emptied between the entries because each new one adds to it, and the counts below
  // are totals.
  e.sessions_clear();
  e.parse_targets("10.20.*.1");
  // Every number from 10.20.1.1 to 10.20.254.1 is visited; those ending in 0 or 255 fail.
  const uint64_t visited = ntohl(ip_of("10.20.254.1")) - ntohl(ip_of("10.20.1.1")) + 1;
  // The visited span is 253 * 256 + 1 = 64769 addresses. The 253 ending in 255 and the 253 ending
  // in 0 drop out, leaving 64263. So a wildcard in the middle gives a whole range, not just the
  // addresses ending in .1.
  EXPECT_EQ(visited - 2 * 253, e.sessions.size());
  e.sessions_clear();
  e.parse_targets("10.0.0.1, 10.0.0.2");
  EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "10.0.0.2"}), targets());
}

TEST_F(parse_fixture, NumericHostNamesAreTheFallback) {
  // The strict check refuses these three, as the table above shows, yet they still resolve as
  // numeric host names and are added that way, without a message.
  for (const char* t : {"10.0.0.0", "10.0.0.255", "0.1.2.3"}) e.parse_targets(t);
  EXPECT_EQ((std::vector<std::string>{"10.0.0.0", "10.0.0.255", "0.1.2.3"}), targets());
  EXPECT_TRUE(e.prompts.empty());
  e.parse_targets("10.0.0.300");
  e.parse_targets("");
  EXPECT_EQ((std::vector<std::string>{"10.0.0.300 is invalid(4)", " is invalid(4)"}), e.prompts);
  EXPECT_EQ(3u, e.sessions.size());
}

// What the entry and a list line make of addresses that are not plain dotted decimal.
TEST_F(parse_fixture, AddressesThatDoNotConvertAreRefusedAsEntryAndAsListLine) {
  const struct {
    const char* text;
    const char* added;   // target added from the entry, nullptr for none
    const char* prompt;  // the entry's message, "" for none
    bool list_line;      // a list line with it is taken
  } rows[] = {
      {"10.101.0.08", nullptr, "10.101.0.08 is invalid(4)", false},
      {"010.0.0.1", nullptr, "010.0.0.1 is invalid(4)", false},  // never resolved as the octal 8.0.0.1
      {"010.9.9.1", nullptr, "010.9.9.1 is invalid(4)", false},
      {"10.0.0.01", nullptr, "10.0.0.01 is invalid(4)", false},
      {"1.2.3", "1.2.0.3", "", false},     // a numeric host name for the entry only
      {"256.1.1.1", nullptr, "256.1.1.1 is invalid(4)", false},
  };
  for (const auto& r : rows) {
    // Targets and messages both pile up in the engine, so they are cleared for each row; a
    // duplicate from an earlier row would be refused for the wrong reason.
    e.sessions_clear();
    e.prompts.clear();
    e.parse_targets(r.text);
    EXPECT_EQ(r.added ? std::vector<std::string>{r.added} : std::vector<std::string>{}, targets()) << r.text;
    EXPECT_EQ(*r.prompt ? std::vector<std::string>{r.prompt} : std::vector<std::string>{}, e.prompts) << r.text;
    iplist_entry_t entry;
    EXPECT_EQ(r.list_line, iplist_line_parse(std::string(r.text) + ",10.0.0.100,4,2000,64,1000,500,255,false,false,"
                                                                  "false,false,true",
                                             &entry))
        << r.text;
  }
  // Never a session for 0.0.0.0, whoever asks.
  e.sessions_clear();
  // Calling add_ip directly goes round the check of the entry, so this shows that it refuses such
  // a text by itself.
  EXPECT_FALSE(e.add_ip("10.101.0.08", e.routes));
  EXPECT_TRUE(e.sessions.empty());
}

TEST_F(parse_fixture, TooManyTargetsAddsNothing) {
  e.parse_targets("10.*.*.*");
  EXPECT_TRUE(e.sessions.empty());
  ASSERT_EQ(1u, e.statuses.size());
  EXPECT_EQ("ERROR: too many targets (16645630, at most 65536)", e.statuses[0]);
  // One address over the limit: the span is 65536 plus 1 for counting both ends.
  e.parse_targets("10.1.0.1-10.2.0.1");
  EXPECT_EQ("ERROR: too many targets (65537, at most 65536)", e.statuses.at(1));
  e.parse_targets("10.1.0.1-10.1.255.254");  // allowed; those ending in 0 or 255 fail
  // The span of 65534 is within the limit. It touches 256 blocks of 256 addresses, and each block
  // gives 254 targets.
  EXPECT_EQ(65536u - 2 * 256, e.sessions.size());
}

TEST_F(parse_fixture, DuplicateChangesNothing) {
  e.parse_targets("10.0.0.1");
  e.parse_targets("10.0.0.1");
  EXPECT_EQ(1u, e.sessions.size());
}

TEST_F(parse_fixture, OptionsGoToNewTargets) {
  e.options.count = 9;
  e.options.size = 100;
  e.options.continuous = true;
  e.options.enabled = false;
  e.parse_targets("10.0.0.1");
  ASSERT_EQ(1u, e.sessions.size());
  EXPECT_EQ(9u, e.sessions[0]->settings.count);
  EXPECT_EQ(100u, e.sessions[0]->settings.size);
  EXPECT_TRUE(e.sessions[0]->settings.continuous);
  EXPECT_TRUE(e.sessions[0]->settings.enabled) << "a new target is enabled";
}

TEST(AddIp, SourceSelectionOverCraftedRoutes) {
  const struct {
    const char* name;
    std::vector<route_t> routes;
    const char* target;
    const char* source;  // nullptr: not added
  } rows[] = {
      {"first match wins over a longer prefix after it",
       {route_of("10.0.0.0", "255.0.0.0", 1), route_of("10.1.0.0", "255.255.0.0", 2)}, "10.1.0.9", "10.1.1.1"},
      {"longer prefix first", {route_of("10.1.0.0", "255.255.0.0", 2), route_of("10.0.0.0", "255.0.0.0", 1)},
       "10.1.0.9", "10.2.2.2"},
      {"default route", {route_of("192.168.0.0", "255.255.0.0", 2), route_of("0.0.0.0", "0.0.0.0", 1)}, "10.1.0.9",
       "10.1.1.1"},
      {"first default route", {route_of("0.0.0.0", "0.0.0.0", 2), route_of("0.0.0.0", "0.0.0.0", 1)}, "10.1.0.9",
       "10.2.2.2"},
      {"no route", {route_of("192.168.0.0", "255.255.0.0", 2)}, "10.1.0.9", nullptr},
      {"interface without a usable adapter", {route_of("10.0.0.0", "255.0.0.0", 3)}, "10.1.0.9", nullptr},
      {"invalid adapter", {route_of("10.0.0.0", "255.0.0.0", 4)}, "10.1.0.9", nullptr},
      {"octal part", {route_of("8.0.0.0", "255.0.0.0", 2), route_of("10.0.0.0", "255.0.0.0", 1)}, "010.0.0.1",
       nullptr},
  };
  for (const auto& r : rows) {
    test_engine e;
    // Adapter 1 has two addresses, and the expected source is the first of them. Adapter 4 is
    // marked invalid and index 3 is left out, for the two rows whose route matches but leads to no
    // source.
    fake_adapter(e, 1, {"10.1.1.1", "10.1.1.2"});
    fake_adapter(e, 2, {"10.2.2.2"});
    fake_adapter(e, 4, {"10.4.4.4"}, false);
    const bool added = e.add_ip(r.target, r.routes);
    EXPECT_EQ(r.source != nullptr, added) << r.name;
    // Rows without a source end here, as there is no session to look at and a null text must not
    // be compared.
    if (!added || !r.source) continue;
    ASSERT_EQ(1u, e.sessions.size());
    EXPECT_EQ(r.source, orvane::ip_u32_to_text(e.sessions[0]->source)) << r.name;
    EXPECT_EQ(r.target, e.sessions[0]->row_text) << r.name;
  }
}

// A target is in the list once, however it was written; a part with a leading 0 is never taken.
TEST(AddIp, OctalTextsAreRefusedAndDuplicatesGoByAddress) {
  test_engine e;
  fake_adapter(e, 1, {"10.1.1.1"});
  const std::vector<route_t> routes{route_of("0.0.0.0", "0.0.0.0", 1)};
  EXPECT_FALSE(e.add_ip("010.9.9.1", routes));
  EXPECT_FALSE(e.add_ip("8.9.9.01", routes));
  EXPECT_TRUE(e.sessions.empty());
  ASSERT_TRUE(e.add_ip("8.9.9.1", routes));
  EXPECT_FALSE(e.add_ip("8.9.9.1", routes));
  // A resolved host name arrives as its dotted text: the same address, refused as well.
  EXPECT_FALSE(e.add_ip("8.9.9.1 ", routes));
  ASSERT_EQ(1u, e.sessions.size());
  EXPECT_EQ("8.9.9.1", orvane::ip_u32_to_text(e.sessions[0]->target));
  // Deleting it frees its address.
  ASSERT_TRUE(e.session_remove(e.sessions[0].get()));
  EXPECT_TRUE(e.add_ip("8.9.9.1", routes));
}

TEST(RouteTable, ParsesProcFormatInOrder) {
  const std::string text =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "lo\t00000000\t0102000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
      "lo\t0000000A\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"
      "broken line\n";
  const std::vector<route_t> r = route_table_parse(text);
  ASSERT_EQ(2u, r.size());
  EXPECT_EQ("0.0.0.0", orvane::ip_u32_to_text(r[0].dest));
  // The columns are hex numbers printed from addresses kept in network order, so on a
  // little-endian host the first part of the address is the last pair of digits: 0102000A reads
  // backwards as 0A, 00, 02, 01.
  EXPECT_EQ("10.0.2.1", orvane::ip_u32_to_text(r[0].gateway));
  EXPECT_EQ("10.0.0.0", orvane::ip_u32_to_text(r[1].dest));
  EXPECT_EQ("255.0.0.0", orvane::ip_u32_to_text(r[1].mask));
  // The name is turned into an index by asking the system, so the test uses the loopback
  // interface, which has index 1 on Linux. The order of the lines must survive as well, since
  // add_ip takes the first route that matches.
  EXPECT_EQ(1u, r[0].ifindex) << "lo";
  EXPECT_TRUE(print_route_table("/nonexistent/route").empty());
}

struct results_texts : one_session {
  // The placeholder keeps a cell without a value apart from an empty one, which several columns
  // have on a new session.
  std::string text(int column) { return tbl_ping_results_column_text(e.sessions, column, 0).value_or("<null>"); }
};

TEST_F(results_texts, NewSessionShowsNA) {
  EXPECT_EQ("10.0.0.9", text(0));
  EXPECT_EQ("10.1.1.1", text(1));
  EXPECT_EQ("N/A", text(2));
  EXPECT_EQ("64", text(3));
  EXPECT_EQ("N/A", text(4));
  EXPECT_EQ("255", text(5));
  EXPECT_EQ("", text(6));
  EXPECT_EQ("", text(7));
  // There is one session, so rows 1 and -1 lie just outside the list on either side. They give no
  // value at all, not an empty text.
  EXPECT_FALSE(tbl_ping_results_column_text(e.sessions, 0, 1).has_value());
  EXPECT_FALSE(tbl_ping_results_column_text(e.sessions, 0, -1).has_value());
}

TEST_F(results_texts, StatusWordsAndRoundTrip) {
  const struct {
    uint32_t status;
    // The status is compared as a whole number, not as a set of bits: 3 is "N/A" although 1 and 2
    // both have a word.
    const char* word;
  } rows[] = {{0, "N/A"}, {1, "Received"}, {2, "Waiting"}, {3, "N/A"}, {4, "Lost"}, {5, "N/A"}};
  for (const auto& r : rows) {
    s->last.status = r.status;
    EXPECT_EQ(r.word, text(2));
  }
  s->last.rtt_us = 1234;
  // Microseconds are shown as milliseconds with three decimals.
  EXPECT_EQ("1.234", text(4));
}

TEST_F(results_texts, DetailsWithAndWithoutTime) {
  s->received = 3;
  s->lost = 1;
  s->last.received = 3;
  s->last.lost = 1;
  // The share is lost over received plus lost, so 1 of 3 + 1 is 25 %. No time has been set yet,
  // and a zero time leaves out the whole prefix.
  EXPECT_EQ("lost 1/4 (25.00 %) : 4 of 4", text(6));
  s->last.time = {1700000000u, 42u};
  EXPECT_EQ("2023/11/14 22:13:20.000042 : lost 1/4 (25.00 %) : 4 of 4", text(6));
  s->settings.continuous = true;
  EXPECT_EQ("2023/11/14 22:13:20.000042 : lost 1/4 (25.00 %) : 4 of infinite", text(6));
}

// Sockets that cannot send: no request left, so none is sent or lost, the row and the report
// show nothing received or lost, and the run still ends after its count of tries.
TEST(PingRun, RequestsThatNeverLeftAreNeitherSentNorLostAndTheRunEnds) {
  test_engine e;
  fake_adapter(e, 1, {"10.1.1.1"});
  e.routes = {route_of("0.0.0.0", "0.0.0.0", 1)};
  e.options.count = 3;
  e.options.interval = 5;
  e.options.inner_delay = 0;
  e.parse_targets("10.0.0.1-10.0.0.2");
  e.tracking = true;
  ASSERT_EQ(2u, e.sessions.size());
  EXPECT_TRUE(e.threads_all_idle());
  ASSERT_TRUE(e.run());
  for (const auto& s : e.sessions) {
    EXPECT_EQ(0u, s->sent);
    EXPECT_EQ(0u, s->lost);
    EXPECT_EQ(0u, s->received);
    EXPECT_EQ(3u, s->failed);
    EXPECT_TRUE(s->history.empty()) << "no detail line for a request that never left";
    EXPECT_EQ(8u, s->run_flags);
    EXPECT_EQ("10.0.0.1,10.1.1.1,0,0,\n", report_summary_line(*e.sessions[0]));
  }
  EXPECT_EQ("N/A", tbl_ping_results_column_text(e.sessions, 2, 0).value());
  EXPECT_EQ("N/A", tbl_ping_results_column_text(e.sessions, 4, 0).value());
  EXPECT_EQ("", tbl_ping_results_column_text(e.sessions, 6, 0).value());
  EXPECT_TRUE(e.threads_all_finished());
  EXPECT_EQ(1, e.runnings);
  EXPECT_EQ(1, e.finishes);
  // A second run starts from the finished slots.
  ASSERT_TRUE(e.run());
  // The count is 3 again and not 6, so a start resets the counters of each session.
  EXPECT_EQ(3u, e.sessions[1]->failed);
  EXPECT_EQ(0u, e.sessions[1]->lost);
}

// A start that cannot make its threads: no abort, the reason in the status, the targets and
// their results as they were, and the slots as before, so the next start works.
TEST(PingRun, StartWithoutThreadsStopsCleanlyAndKeepsTheResults) {
  // The ban on new threads set below is never lifted again, so it must not be set in the process
  // that runs the other tests.
  orvane::sim::run_isolated([] {
    test_engine e;
    fake_adapter(e, 1, {"10.1.1.1"});
    e.routes = {route_of("0.0.0.0", "0.0.0.0", 1)};
    e.options.count = 1;
    e.options.inner_delay = 0;
    e.parse_targets("10.0.0.1-10.0.0.3");
    ASSERT_TRUE(e.run());
    ASSERT_TRUE(e.threads_all_finished());
    // After the first run the slots are finished but the results are empty, as nothing could be
    // sent. Results are therefore planted in the middle session, to give the failed start
    // something it could wrongly clear.
    session_t& s = *e.sessions[1];
    s.received = 3;
    s.lost = 1;
    {
      // The last result has a lock of its own, apart from the lock of the session.
      std::lock_guard g(s.last.lock);
      s.last.status = 1;
      s.last.received = 3;
      s.last.lost = 1;
      s.last.rtt_us = 1500;
    }
    const std::string details = tbl_ping_results_column_text(e.sessions, 6, 1).value();
    if (!forbid_new_threads()) GTEST_SKIP() << "threads can still be made here";
    EXPECT_FALSE(e.ping_start());
    ASSERT_EQ(1u, e.statuses.size());
    // The expected text is built from the error code, because its wording belongs to the C library
    // and may differ between systems.
    EXPECT_EQ("ERROR: cannot start the run: " + std::generic_category().message(EAGAIN), e.statuses[0]);
    EXPECT_EQ(3u, e.sessions.size());
    EXPECT_EQ(3u, s.received);
    EXPECT_EQ(1u, s.lost);
    EXPECT_EQ(0u, s.sent);
    EXPECT_EQ("Received", tbl_ping_results_column_text(e.sessions, 2, 1).value());
    EXPECT_EQ("1.500", tbl_ping_results_column_text(e.sessions, 4, 1).value());
    EXPECT_EQ(details, tbl_ping_results_column_text(e.sessions, 6, 1).value());
    EXPECT_TRUE(e.threads_all_finished());
    EXPECT_FALSE(e.run_active());
    EXPECT_EQ(1, e.runnings) << "no worker of the failed start ran";
  });
}

TEST(PingRun, BadSizeSendsNothing) {
  test_engine e;
  fake_adapter(e, 1, {"10.1.1.1"});
  ASSERT_TRUE(e.add_ip("10.0.0.1", {route_of("0.0.0.0", "0.0.0.0", 1)}));
  for (uint64_t size : {3u, 1451u}) {
    // The size is changed in the session directly, so this reaches the sender with values that it
    // has to refuse by itself.
    e.sessions[0]->settings.size = size;
    EXPECT_EQ(-1, e.icmp_echo_send(*e.sessions[0]));
  }
  EXPECT_EQ(0u, e.sessions[0]->sent);
}

TEST(PingRun, EmptyListAndStopOfAContinuousRun) {
  test_engine e;
  // A run without targets must end too, although no worker would be there to report the end.
  ASSERT_TRUE(e.run());
  fake_adapter(e, 1, {"10.1.1.1"});
  e.options.continuous = true;
  e.options.interval = 1;
  e.options.inner_delay = 0;
  ASSERT_TRUE(e.add_ip("10.0.0.1", {route_of("0.0.0.0", "0.0.0.0", 1)}));
  // The count is taken after the empty run, which may already have raised it, and before the
  // start, so that the wait at the end looks for a finish that belongs to this run.
  int before = e.finishes;
  ASSERT_TRUE(e.ping_start());
  EXPECT_FALSE(e.ping_start()) << "one run at a time";
  auto tries = [&] {
    // The workers change the counter while the run goes on, so it is read under the lock of the
    // session.
    std::lock_guard g(e.sessions[0]->lock);
    return e.sessions[0]->failed;
  };
  // A continuous run ignores the count and would go on until the stop. The loop waits for three
  // tries but gives up after 2000 rounds of a millisecond, so a run that never gets going fails
  // the test and does not hang it.
  for (int i = 0; i < 2000 && tries() < 3; ++i) usleep(1000);
  EXPECT_GE(tries(), 3u);
  e.ping_stop();
  EXPECT_TRUE(e.wait_end(before, std::chrono::milliseconds(10000)));
}

}  // namespace
