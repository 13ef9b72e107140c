// Fuzz target: any bytes as a server's reply to every client request, and as a request to our
// server role, over both framings. Nothing may read or write outside the context or the caller's
// arrays.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mb.h"

namespace {

// Turns one fuzzer input into a single Modbus exchange over an in-memory line. The first three
// bytes choose the transport and operation, the quantity and the destination unit; the rest is
// what the library reads as the peer's bytes. Writes are accepted and dropped, and the server
// handlers succeed without touching their buffers, so the parsing of incoming bytes is what gets
// exercised.
struct line_t {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
};

int32_t line_read(uint8_t* buf, uint16_t count, int32_t, void* arg) {
  auto* l = static_cast<line_t*>(arg);
  uint16_t n = 0;
  while (n < count && l->pos < l->size) buf[n++] = l->data[l->pos++];
  // Once the input is used up the count is short and then 0, so a truncated frame simply ends.
  return n;
}

int32_t line_write(const uint8_t*, uint16_t count, int32_t, void*) { return count; }

int32_t regs_ok(uint16_t, uint16_t, uint16_t*, void*) { return 0; }
int32_t bits_ok(uint16_t, uint16_t, uint8_t*, void*) { return 0; }
int32_t write_regs(uint16_t, uint16_t, const uint16_t*, void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t transport = (data[0] & 1) ? MB_TRANSPORT_TCP : MB_TRANSPORT_RTU;
  // The quantity runs from 1 to 125, the register read limit: byte 124 gives 125 and byte 125
  // wraps to 1.
  const uint16_t quantity = static_cast<uint16_t>(1 + data[1] % 125);
  line_t line{data + 3, size - 3};
  mb_platform_t p;
  p.transport = transport;
  p.read = line_read;
  p.write = line_write;
  p.arg = &line;
  mb_t mb;
  if (mb_client_create(&mb, &p) != 0) return 0;
  mb_set_destination(&mb, data[2]);
  std::vector<uint16_t> regs(125);
  // Room for 2000 packed coils, 250 bytes.
  std::vector<uint8_t> bits((2000 + 7) / 8);
  std::vector<uint8_t> raw(300);
  // The shift binds before the mask, so bits 1 to 3 choose the case, and both 6 and 7 reach the
  // server role.
  switch (data[0] >> 1 & 7) {
    case 0: mb_read_input_registers(&mb, 0, quantity, regs.data()); break;
    case 1: mb_read_holding_registers(&mb, 10, quantity, regs.data()); break;
    // At most 125 * 16 = 2000 coils, exactly what the bit buffer holds.
    case 2: mb_read_coils(&mb, 0, static_cast<uint16_t>(quantity * 16), bits.data()); break;
    case 3: mb_write_single_register(&mb, 1, 2); break;
    // Folds the quantity into 1 to 123, the limit for a register write: 122 gives 123 and 123
    // gives 1.
    case 4: mb_write_multiple_registers(&mb, 1, static_cast<uint16_t>(quantity % 123 + 1), regs.data()); break;
    case 5: mb_recv_raw_pdu_response(&mb, raw.data(), quantity); break;
    default: {
      mb_server_handlers_t h;
      h.read_input_registers = regs_ok;
      h.read_holding_registers = regs_ok;
      h.read_coils = bits_ok;
      h.write_multiple_registers = write_regs;
      mb_t srv;
      if (mb_server_create(&srv, 1, &p, &h) == 0) mb_server_poll(&srv);
      break;
    }
  }
  return 0;
}
