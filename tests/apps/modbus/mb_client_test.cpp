// The Modbus client against a real libmodbus server and against a raw fake server, each in a
// namespace of its own on port 502; our server role against libmodbus's client.
#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "mb.h"
#include "modbus_lab.h"
#include "sim/netns_harness.h"

using modbus_test::kRadioIp;
using modbus_test::lab;
using steady = std::chrono::steady_clock;

namespace {

// Tests both roles of the Modbus library. The client tests start a server inside an isolated
// network namespace, connect through the client wrapper, and then check return codes, the caller's
// buffers and the server's log of requests. The RTU tests replace the socket with a pair of byte
// vectors, so framing and checksum can be checked without any network. The server test turns it
// around: a thread polls our server while libmodbus sends requests that end up in a small register
// store.
constexpr int32_t kTimeout = 2000;

// Owns one TCP connection and the Modbus context that uses it. The context keeps a pointer to the
// socket as its callback argument, so both live and die together here.
struct client {
  int* sock = nullptr;
  mb_t mb{};
  // Returns false at the first step that fails. A socket opened before a later failure stays in
  // sock, and the destructor closes it.
  bool open(int32_t timeout = kTimeout) {
    sock = mb_tcp_connect(kRadioIp, "502", timeout);
    if (!sock) return false;
    mb_platform_t p;
    p.transport = MB_TRANSPORT_TCP;
    p.read = mb_tcp_read;
    p.write = mb_tcp_write;
    p.arg = sock;
    if (mb_client_create(&mb, &p) != 0) return false;
    mb_set_read_timeout(&mb, timeout);
    // The wait between bytes gets the same bound as the wait for the response, so a reply that
    // stops halfway also ends in time.
    mb_set_byte_timeout(&mb, timeout);
    return true;
  }
  ~client() {
    if (sock) mb_tcp_close(sock);
  }
};

// The do/while makes the macro one statement, so it can stand in an if/else without braces. A
// failed start leaves the calling lambda through ASSERT_TRUE and prints the server's error.
#define LAB_SERVER(l, ...)                                  \
  do {                                                      \
    std::string err_;                                       \
    ASSERT_TRUE((l).server({__VA_ARGS__}, &err_)) << err_;  \
  } while (0)

}  // namespace

TEST(ModbusClient, FirstRequestIsTheDocumentedFrame) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    lab l;
    LAB_SERVER(l, "--input", "1000=0x4120,0,7");
    client c;
    ASSERT_TRUE(c.open());
    mb_set_destination(&c.mb, 1);
    uint16_t regs[40] = {};
    ASSERT_EQ(mb_read_input_registers(&c.mb, 1000, 40, regs), 0);
    EXPECT_EQ(regs[0], 0x4120);
    EXPECT_EQ(regs[2], 7);
    const auto req = l.requests();
    ASSERT_FALSE(req.empty());
    // Transaction 1, protocol 0, length 6, unit 1, function 4, then address 0x03E8 = 1000 and
    // quantity 0x28 = 40. The length counts the six bytes after it.
    EXPECT_EQ(req[0], "REQ 00 01 00 00 00 06 01 04 03 E8 00 28");
  });
}

TEST(ModbusClient, EveryFunctionAgainstLibmodbus) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    lab l;
    LAB_SERVER(l, "--input", "10=1,2,3", "--holding", "20=0xBEEF,0x1234", "--coils", "0=1,0,1,1,0,0,0,0,1",
               "--discrete", "5=0,1");
    client c;
    ASSERT_TRUE(c.open());
    uint16_t regs[3] = {};
    ASSERT_EQ(mb_read_input_registers(&c.mb, 10, 3, regs), 0);
    EXPECT_EQ((std::array<uint16_t, 3>{regs[0], regs[1], regs[2]}), (std::array<uint16_t, 3>{1, 2, 3}));
    ASSERT_EQ(mb_read_holding_registers(&c.mb, 20, 2, regs), 0);
    EXPECT_EQ(regs[0], 0xBEEF);
    EXPECT_EQ(regs[1], 0x1234);
    // Starting from all ones shows that the unused upper bits of the last byte are cleared.
    uint8_t bits[2] = {0xFF, 0xFF};
    ASSERT_EQ(mb_read_coils(&c.mb, 0, 9, bits), 0);
    // Coils 1,0,1,1 set bits 0, 2 and 3: 1 + 4 + 8 = 0x0D. The ninth coil becomes bit 0 of the
    // next byte.
    EXPECT_EQ(bits[0], 0x0D);  // first bit lowest
    EXPECT_EQ(bits[1], 0x01);
    uint8_t in[1] = {0};
    ASSERT_EQ(mb_read_discrete_inputs(&c.mb, 5, 2, in), 0);
    // Input 5 is 0 and input 6 is 1, so just bit 1 is set.
    EXPECT_EQ(in[0], 0x02);

    ASSERT_EQ(mb_write_single_coil(&c.mb, 100, true), 0);
    ASSERT_EQ(mb_write_single_register(&c.mb, 30, 0xCAFE), 0);
    // Ten coils, of which the first, third and ninth are on: addresses 200, 202 and 208.
    const uint8_t packed[2] = {0x05, 0x01};
    ASSERT_EQ(mb_write_multiple_coils(&c.mb, 200, 10, packed), 0);
    const uint16_t values[3] = {7, 8, 9};
    ASSERT_EQ(mb_write_multiple_registers(&c.mb, 40, 3, values), 0);

    ASSERT_EQ(mb_read_coils(&c.mb, 100, 1, bits), 0);
    EXPECT_EQ(bits[0] & 1, 1);
    ASSERT_EQ(mb_read_coils(&c.mb, 200, 10, bits), 0);
    EXPECT_EQ(bits[0], 0x05);
    // Ten coils use two bits of the second byte, so just those are compared.
    EXPECT_EQ(bits[1] & 0x03, 0x01);
    uint16_t back[4] = {};
    ASSERT_EQ(mb_read_holding_registers(&c.mb, 30, 1, back), 0);
    EXPECT_EQ(back[0], 0xCAFE);
    ASSERT_EQ(mb_read_holding_registers(&c.mb, 40, 3, back), 0);
    EXPECT_EQ(back[2], 9);

    // A raw function 4 request and its reply body.
    const uint8_t body[4] = {0x00, 0x0A, 0x00, 0x02};
    // The function code is passed apart from the body, which asks for 2 registers from address 10.
    ASSERT_EQ(mb_send_raw_pdu(&c.mb, 4, body, 4), 0);
    uint8_t reply[5] = {};
    // The expected size is exact: one byte count and two registers of two bytes. Registers are
    // big-endian, so the values 1 and 2 sit in the low bytes at index 2 and 4.
    ASSERT_EQ(mb_recv_raw_pdu_response(&c.mb, reply, 5), 0);
    EXPECT_EQ(reply[0], 4);
    EXPECT_EQ(reply[2], 1);
    EXPECT_EQ(reply[4], 2);
  });
}

TEST(ModbusClient, ExceptionsOneToFour) {
  ORVANE_REQUIRE_NETNS();
  struct row {
    int code;
    const char* text;
  };
  const row rows[] = {{1, "modbus exception 1: illegal function"},
                      {2, "modbus exception 2: illegal data address"},
                      {3, "modbus exception 3: data value"},
                      {4, "modbus exception 4: server device failure"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.code);
    orvane::sim::run_isolated([&r] {
      lab l;
      // Exception 2 is provoked by a real request, address 500 on a server with 100 registers; the
      // other codes are forced by an option.
      if (r.code == 2) LAB_SERVER(l, "--input-size", "100");  // beyond the mapping
      else LAB_SERVER(l, "--exception", std::to_string(r.code));
      client c;
      ASSERT_TRUE(c.open());
      uint16_t regs[2] = {0x1111, 0x2222};
      const int32_t rc = mb_read_input_registers(&c.mb, r.code == 2 ? 500 : 0, 2, regs);
      // Exceptions come back as their own positive code, which keeps them apart from the library's
      // negative errors.
      EXPECT_EQ(rc, r.code);
      EXPECT_STREQ(mb_strerror(rc), r.text);
      // An exception must leave the caller's array as it was.
      EXPECT_EQ(regs[0], 0x1111);
    });
  }
}

TEST(ModbusClient, LimitsRefuseBeforeSending) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    lab l;
    LAB_SERVER(l, "--input-size", "65536");
    client c;
    ASSERT_TRUE(c.open());
    // Larger than the biggest refused quantity, so the size of the array is not what stops a call.
    std::vector<uint16_t> regs(130);
    std::vector<uint8_t> bits(300);
    struct row {
      const char* what;
      std::function<int32_t()> call;
    };
    // Quantities sit just past each limit: 125 registers or 2000 bits to read, 123 registers or
    // 1968 coils to write. Address sums may reach 65536, so 65497 + 40 = 65537 is one too many.
    const row refused[] = {
        {"fc4 quantity 0", [&] { return mb_read_input_registers(&c.mb, 0, 0, regs.data()); }},
        {"fc4 quantity 126", [&] { return mb_read_input_registers(&c.mb, 0, 126, regs.data()); }},
        {"fc4 65497+40", [&] { return mb_read_input_registers(&c.mb, 65497, 40, regs.data()); }},
        {"fc3 quantity 126", [&] { return mb_read_holding_registers(&c.mb, 0, 126, regs.data()); }},
        {"fc1 quantity 2001", [&] { return mb_read_coils(&c.mb, 0, 2001, bits.data()); }},
        {"fc2 quantity 0", [&] { return mb_read_discrete_inputs(&c.mb, 0, 0, bits.data()); }},
        {"fc15 quantity 1969", [&] { return mb_write_multiple_coils(&c.mb, 0, 1969, bits.data()); }},
        {"fc16 quantity 124", [&] { return mb_write_multiple_registers(&c.mb, 0, 124, regs.data()); }},
        {"fc16 65535+2", [&] { return mb_write_multiple_registers(&c.mb, 65535, 2, regs.data()); }},
        {"raw too long", [&] { return mb_send_raw_pdu(&c.mb, 4, bits.data(), 253); }},
        {"raw reply too long", [&] { return mb_recv_raw_pdu_response(&c.mb, bits.data(), 253); }},
    };
    for (const row& r : refused) EXPECT_EQ(r.call(), MB_ERROR_INVALID_ARGUMENT) << r.what;
    // An empty log proves that the refusals happened before a byte was sent.
    EXPECT_TRUE(l.requests().empty());
    // The same quantity one address lower ends at register 65535 and is accepted.
    EXPECT_EQ(mb_read_input_registers(&c.mb, 65496, 40, regs.data()), 0);
    EXPECT_EQ(l.requests().size(), 1u);
  });
}

TEST(ModbusClient, TransactionIdAfter65535IsOne) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    lab l;
    LAB_SERVER(l);
    client c;
    ASSERT_TRUE(c.open());
    // The number is raised before use, so the next request carries 65535 and the one after it
    // skips 0 and carries 1.
    c.mb.current_tid = 65534;
    uint16_t regs[1];
    ASSERT_EQ(mb_read_input_registers(&c.mb, 0, 1, regs), 0);
    ASSERT_EQ(mb_read_input_registers(&c.mb, 0, 1, regs), 0);
    const auto req = l.requests();
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[0].substr(0, 9), "REQ FF FF");
    EXPECT_EQ(req[1].substr(0, 9), "REQ 00 01");
  });
}

TEST(ModbusClient, SlowServerTimesOut) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    lab l;
    LAB_SERVER(l, "--delay-ms", "3000");
    client c;
    ASSERT_TRUE(c.open());
    // Lowered after connecting: the server answers after 3000 ms, ten times the wait allowed here.
    mb_set_read_timeout(&c.mb, 300);
    uint16_t regs[1];
    EXPECT_EQ(mb_read_input_registers(&c.mb, 0, 1, regs), MB_ERROR_TIMEOUT);
  });
}

TEST(ModbusClient, ClosingServerIsTransportErrorAndClosesTheSocket) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    lab l;
    LAB_SERVER(l, "--close-after", "1");
    client c;
    ASSERT_TRUE(c.open());
    uint16_t regs[1];
    EXPECT_EQ(mb_read_input_registers(&c.mb, 0, 1, regs), MB_ERROR_TRANSPORT);
    // The library closes the descriptor and marks it with -1, but the pointer stays set, so the
    // destructor still hands it to mb_tcp_close.
    EXPECT_EQ(*c.sock, -1);
  });
}

TEST(ModbusClient, FaultyRepliesFromTheRawServer) {
  ORVANE_REQUIRE_NETNS();
  enum op { regs4, coils8 };
  struct row {
    const char* fault;
    op what;
    int32_t expected;
  };
  // Header faults, a wrong unit and malformed bodies each map to their own error. Exception 2
  // passes through as 2, while 5 lies outside the known codes and counts as an invalid response. A
  // reply in small pieces must still succeed.
  const row rows[] = {
      {"protocol_id", regs4, MB_ERROR_INVALID_TCP_MBAP}, {"length256", regs4, MB_ERROR_INVALID_TCP_MBAP},
      {"other_tid", regs4, MB_ERROR_INVALID_TCP_MBAP},   {"other_unit", regs4, MB_ERROR_INVALID_UNIT_ID},
      {"exception2", regs4, 2},                          {"exception5", regs4, MB_ERROR_INVALID_RESPONSE},
      {"bad_count", regs4, MB_ERROR_INVALID_RESPONSE},   {"bit_count255", coils8, MB_ERROR_INVALID_RESPONSE},
      {"dribble", regs4, MB_OK},                         {"stall_mid", regs4, MB_ERROR_TIMEOUT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    orvane::sim::run_isolated([&r] {
      lab l;
      std::string err;
      ASSERT_TRUE(l.fake(r.fault, &err)) << err;
      client c;
      // The short timeout lets the stalled reply end quickly.
      ASSERT_TRUE(c.open(300));
      const auto t0 = steady::now();
      if (r.what == regs4) {
        // The pattern differs from the values a good reply carries, so a write made before a reply
        // is rejected would show.
        uint16_t regs[4] = {0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF};
        EXPECT_EQ(mb_read_input_registers(&c.mb, 0, 4, regs), r.expected);
        if (r.expected == MB_OK)
          for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(regs[i], 0x0100 + i);
        else
          for (uint16_t v : regs) EXPECT_EQ(v, 0xBEEF);
      } else {
        // Eight coils need one byte; the large array makes a write past it visible in the loop
        // below.
        uint8_t bits[300];
        std::memset(bits, 0xEE, sizeof(bits));
        EXPECT_EQ(mb_read_coils(&c.mb, 0, 8, bits), r.expected);
        for (uint8_t b : bits) ASSERT_EQ(b, 0xEE);
      }
      EXPECT_LT(steady::now() - t0, std::chrono::seconds(5));
    });
  }
}

TEST(ModbusClient, InterruptWakesAWaitAndAnUnansweredConnectEndsInTime) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    lab l;
    LAB_SERVER(l, "--stall");
    client c;
    // With a 60-second timeout, just the interrupt can explain a return within 2 seconds.
    ASSERT_TRUE(c.open(60000));
    // Starts at 1, which is neither success nor the expected error, and is atomic because the
    // other thread writes it.
    std::atomic<int32_t> rc{1};
    std::thread t([&] {
      uint16_t regs[1];
      rc = mb_read_input_registers(&c.mb, 0, 1, regs);
    });
    while (l.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto t0 = steady::now();
    // Sent after the server has logged the request, so the client has already written it and has
    // at most the reply left to wait for.
    mb_tcp_interrupt();
    t.join();
    EXPECT_EQ(rc.load(), MB_ERROR_TRANSPORT);
    EXPECT_LT(steady::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(mb_tcp_connect(kRadioIp, "502", 1000), nullptr);  // still interrupted
    // The interrupt persists until this call. Without it the next connect would fail at once and
    // its time bound would go untested.
    mb_tcp_rearm();
    // Nobody answers at this address: the connect gives up after its bound.
    const auto t1 = steady::now();
    EXPECT_EQ(mb_tcp_connect("10.79.0.9", "502", 300), nullptr);
    EXPECT_LT(steady::now() - t1, std::chrono::seconds(5));
  });
}

TEST(ModbusClient, CreateAndTexts) {
  mb_t mb;
  // A non-zero fill makes sure that the values checked below were written by mb_create and not
  // left over from the stack.
  std::memset(static_cast<void*>(&mb), 0x5A, sizeof(mb));
  mb_platform_t p;
  p.transport = 3;
  p.read = mb_tcp_read;
  p.write = mb_tcp_write;
  // The unknown transport is refused, yet the context is still reset to its defaults, as the next
  // checks show.
  EXPECT_EQ(mb_create(&mb, &p), MB_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(mb.byte_timeout_ms, -1);
  EXPECT_EQ(mb.response_timeout_ms, -1);
  EXPECT_EQ(mb.current_tid, 0);
  EXPECT_EQ(mb.platform.transport, 0);
  for (uint8_t b : mb.msg_buf) ASSERT_EQ(b, 0);
  EXPECT_EQ(mb_create(nullptr, &p), MB_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(mb_create(&mb, nullptr), MB_ERROR_INVALID_ARGUMENT);
  p.transport = 2;
  p.read = nullptr;
  EXPECT_EQ(mb_client_create(&mb, &p), MB_ERROR_INVALID_ARGUMENT);
  // Numbers outside the error range on either side get the same fallback text.
  EXPECT_STREQ(mb_strerror(-7), "unknown error");
  EXPECT_STREQ(mb_strerror(42), "unknown error");
  EXPECT_STREQ(mb_strerror(0), "no error");
  EXPECT_STREQ(mb_strerror(-3), "timeout");
  EXPECT_STREQ(mb_strerror(-6), "invalid TCP MBAP received");
}

TEST(ModbusRtu, Crc16OfThePublishedFrame) {
  const uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
  const uint16_t crc = mb_crc16(frame, sizeof(frame));
  // RTU sends the low byte of the checksum first, so this frame ends in C5 CD.
  EXPECT_EQ(crc & 0xFF, 0xC5);
  EXPECT_EQ(crc >> 8, 0xCD);
}

// RTU framing over an in-memory line: the request carries its CRC, a reply with a bad CRC is -5.
namespace {
// Stands in for a serial line: writes collect in sent, and reads take from reply, starting at pos.
struct line_t {
  std::vector<uint8_t> sent;
  std::vector<uint8_t> reply;
  std::size_t pos = 0;
};
// Copies what is left, up to count. An exhausted reply gives 0 bytes instead of blocking.
int32_t line_read(uint8_t* buf, uint16_t count, int32_t, void* arg) {
  auto* l = static_cast<line_t*>(arg);
  uint16_t n = 0;
  while (n < count && l->pos < l->reply.size()) buf[n++] = l->reply[l->pos++];
  return n;
}
int32_t line_write(const uint8_t* buf, uint16_t count, int32_t, void* arg) {
  auto* l = static_cast<line_t*>(arg);
  l->sent.insert(l->sent.end(), buf, buf + count);
  return count;
}
}  // namespace

TEST(ModbusRtu, FramesWithCrcAndChecksReplies) {
  line_t line;
  mb_platform_t p;
  p.transport = MB_TRANSPORT_RTU;
  p.read = line_read;
  p.write = line_write;
  p.arg = &line;
  mb_t mb;
  ASSERT_EQ(mb_client_create(&mb, &p), 0);
  mb_set_destination(&mb, 1);
  // Unit 1, function 3, two data bytes, value 0x1234; the checksum follows with its low byte
  // first.
  std::vector<uint8_t> reply = {0x01, 0x03, 0x02, 0x12, 0x34};
  const uint16_t crc = mb_crc16(reply.data(), static_cast<uint16_t>(reply.size()));
  reply.push_back(crc & 0xFF);
  reply.push_back(crc >> 8);
  line.reply = reply;
  uint16_t regs[1] = {0};
  ASSERT_EQ(mb_read_holding_registers(&mb, 0, 1, regs), 0);
  EXPECT_EQ(regs[0], 0x1234);
  // Unit, function, two bytes of address, two of quantity and two of checksum.
  ASSERT_EQ(line.sent.size(), 8u);
  // The shift binds before the or, so byte 6 is the low half and byte 7 the high half.
  EXPECT_EQ(mb_crc16(line.sent.data(), 6), line.sent[6] | line.sent[7] << 8);

  line.sent.clear();
  // Rewinds the reply so that the same frame is read again, now with its last checksum byte
  // inverted.
  line.pos = 0;
  line.reply.back() ^= 0xFF;
  regs[0] = 0;
  EXPECT_EQ(mb_read_holding_registers(&mb, 0, 1, regs), MB_ERROR_INVALID_CRC);
  EXPECT_EQ(regs[0], 0);

  // Unit 0 is a broadcast: a write awaits no reply.
  mb_set_destination(&mb, 0);
  // With nothing to read, a client that waited for an answer would fail, so the 0 below shows that
  // it did not wait.
  line.reply.clear();
  line.pos = 0;
  EXPECT_EQ(mb_write_single_register(&mb, 5, 6), 0);
}

// ---- server role

namespace {
struct store_t {
  uint16_t input[100] = {};
  uint16_t holding[100] = {};
  uint8_t coils[100] = {};
};
// The handlers reach the store through this pointer instead of their argument, so it has to be set
// before the server is polled.
store_t* g_store = nullptr;

// Packs one store byte per coil into bits, lowest first: coil 9 of a request goes to bit 1 of byte
// 1. It just sets bits, so it relies on the buffer arriving zeroed. Returning 2 makes the server
// answer with an illegal data address.
int32_t h_read_bits(uint16_t a, uint16_t q, uint8_t* bits, void*) {
  if (a + q > 100) return 2;
  for (uint16_t i = 0; i < q; ++i)
    if (g_store->coils[a + i]) bits[i / 8] = static_cast<uint8_t>(bits[i / 8] | 1 << (i % 8));
  return 0;
}
int32_t h_read_input(uint16_t a, uint16_t q, uint16_t* regs, void*) {
  // The sum is computed as int, so an address near 65535 cannot wrap around to a small number and
  // pass.
  if (a + q > 100) return 2;
  // memcpy counts bytes, two per register; values stay in the machine's own byte order on both
  // sides.
  std::memcpy(regs, g_store->input + a, q * 2u);
  return 0;
}
int32_t h_read_holding(uint16_t a, uint16_t q, uint16_t* regs, void*) {
  if (a + q > 100) return 2;
  std::memcpy(regs, g_store->holding + a, q * 2u);
  return 0;
}
int32_t h_write_coil(uint16_t a, bool v, void*) {
  if (a >= 100) return 2;
  g_store->coils[a] = v;
  return 0;
}
int32_t h_write_reg(uint16_t a, uint16_t v, void*) {
  if (a >= 100) return 2;
  g_store->holding[a] = v;
  return 0;
}
// The reverse of h_read_bits: each packed bit becomes a store byte of 0 or 1.
int32_t h_write_coils(uint16_t a, uint16_t q, const uint8_t* bits, void*) {
  if (a + q > 100) return 2;
  for (uint16_t i = 0; i < q; ++i) g_store->coils[a + i] = (bits[i / 8] >> (i % 8)) & 1;
  return 0;
}
int32_t h_write_regs(uint16_t a, uint16_t q, const uint16_t* regs, void*) {
  if (a + q > 100) return 2;
  std::memcpy(g_store->holding + a, regs, q * 2u);
  return 0;
}
}  // namespace

TEST(ModbusServer, AnswersLibmodbusClient) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    store_t store;
    // The store is local to this lambda, so the polling thread has to be joined before the lambda
    // ends.
    g_store = &store;
    store.input[3] = 0x4321;
    ASSERT_EQ(mb_tcp_server_create("1502"), 0);
    mb_platform_t p;
    p.transport = MB_TRANSPORT_TCP;
    p.read = mb_tcp_read;
    p.write = mb_tcp_write;
    mb_server_handlers_t h;
    h.read_coils = h_read_bits;
    h.read_discrete_inputs = h_read_bits;
    h.read_holding_registers = h_read_holding;
    h.read_input_registers = h_read_input;
    h.write_single_coil = h_write_coil;
    h.write_single_register = h_write_reg;
    h.write_multiple_coils = h_write_coils;
    h.write_multiple_registers = h_write_regs;
    mb_t srv;
    ASSERT_EQ(mb_server_create(&srv, 1, &p, &h), 0);
    mb_set_read_timeout(&srv, 1000);
    mb_set_byte_timeout(&srv, 1000);
    std::atomic<bool> stop{false};
    // Each poll is given 20 ms, so the thread notices stop soon after it is set.
    std::thread t([&] {
      while (!stop) mb_tcp_server_poll(&srv, 20);
    });
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", 1502);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(modbus_connect(ctx), 0);
    // Must match the unit number 1 given to mb_server_create.
    modbus_set_slave(ctx, 1);
    uint16_t regs[4] = {};
    EXPECT_EQ(modbus_read_input_registers(ctx, 0, 4, regs), 4);
    EXPECT_EQ(regs[3], 0x4321);
    EXPECT_EQ(modbus_write_register(ctx, 10, 0xABCD), 1);
    const uint16_t many[3] = {1, 2, 3};
    EXPECT_EQ(modbus_write_registers(ctx, 20, 3, many), 3);
    EXPECT_EQ(modbus_read_registers(ctx, 20, 3, regs), 3);
    EXPECT_EQ(regs[2], 3);
    EXPECT_EQ(store.holding[10], 0xABCD);
    EXPECT_EQ(modbus_write_bit(ctx, 7, 1), 1);
    // libmodbus takes one byte per coil here, unlike the packed bits the handlers see, so this
    // also tests the packing both ways.
    const uint8_t bits_in[5] = {1, 0, 1, 1, 0};
    EXPECT_EQ(modbus_write_bits(ctx, 30, 5, bits_in), 5);
    uint8_t bits[5] = {};
    EXPECT_EQ(modbus_read_bits(ctx, 30, 5, bits), 5);
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[1], 0);
    EXPECT_EQ(bits[3], 1);
    EXPECT_EQ(store.coils[7], 1);
    // Beyond the handler's store: the exception comes back to the client.
    EXPECT_EQ(modbus_read_input_registers(ctx, 98, 4, regs), -1);
    EXPECT_EQ(errno, EMBXILADD);
    // A function the server does not know: exception 1.
    uint8_t raw[] = {1, 0x2B, 0x0E, 0x01, 0x00};
    // The first raw byte is the unit and the second the function; libmodbus adds the rest of the
    // TCP header.
    ASSERT_GT(modbus_send_raw_request(ctx, raw, sizeof(raw)), 0);
    uint8_t rsp[MODBUS_TCP_MAX_ADU_LENGTH];
    // Seven header bytes, the function code with its top bit set to mark an exception, and the
    // exception code.
    ASSERT_EQ(modbus_receive_confirmation(ctx, rsp), 9);
    EXPECT_EQ(rsp[7], 0x2B | 0x80);
    EXPECT_EQ(rsp[8], 1);
    modbus_close(ctx);
    modbus_free(ctx);
    stop = true;
    t.join();
    // Called after the join, when the polling thread no longer uses the server's sockets.
    mb_tcp_disconnect();
  });
}
