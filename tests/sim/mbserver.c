/* A Modbus TCP server on libmodbus: the real peer of the Modbus tests. It plays the radio with
 * registers given on the command line and can answer exceptions, answer late, never answer or
 * drop the connection. Every request is logged as hex, one line each, as modbus_receive got it.
 *
 *   --port N              listening port (502)
 *   --input-size N        input registers 0..N-1 (3000); reads beyond give exception 2
 *   --input A=v,v,...     input registers from address A (values decimal or 0x hex)
 *   --holding A=v,...     holding registers (1000 of them)
 *   --coils A=b,b,...     coils (2000), --discrete A=b,... discrete inputs (2000)
 *   --after N A=v,...     after N answered requests, write these input registers
 *   --exception C         answer every request with exception C ...
 *   --exception-fc F      ... or only requests of function F
 *   --delay-ms N          wait before each answer
 *   --stall               never answer
 *   --close-after N       close the connection on the Nth request instead of answering it
 *   --config F --log F    set by the test harness; the log gets the requests
 */
#include <modbus/modbus.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define MAX_AFTER 16

struct after_t {
  long count;
  char spec[4096];
};

/* "A=v,v,..." into regs (bits when regs is null). */
static void write_spec_to(uint16_t* regs, uint8_t* bits, int size, const char* spec) {
  char* end = NULL;
  long addr = strtol(spec, &end, 0);
  if (!end || *end != '=') return;
  const char* p = end + 1;
  while (*p) {
    long v = strtol(p, &end, 0);
    if (end == p) break;
    if (addr >= 0 && addr < size) {
      if (regs) regs[addr] = (uint16_t)v;
      else bits[addr] = v ? 1 : 0;
    }
    ++addr;
    p = *end == ',' ? end + 1 : end;
  }
}

static void write_spec(uint16_t* regs, int size, const char* spec) { write_spec_to(regs, NULL, size, spec); }
static void write_bits(uint8_t* bits, int size, const char* spec) { write_spec_to(NULL, bits, size, spec); }

static void sleep_ms(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int main(int argc, char** argv) {
  int port = 502, input_size = 3000, exception = 0, exception_fc = 0, stall = 0;
  long delay_ms = 0, close_after = 0;
  const char* log_path = NULL;
  struct after_t after[MAX_AFTER];
  int n_after = 0;
  const char* inputs[64];
  int n_inputs = 0;
  const char* holdings[16];
  int n_holdings = 0;
  const char* coils[16];
  int n_coils = 0;
  const char* discretes[16];
  int n_discretes = 0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (!strcmp(a, "--stall")) { stall = 1; continue; }
    if (i + 1 >= argc) break;
    ++i;
    if (!strcmp(a, "--port")) port = atoi(v);
    else if (!strcmp(a, "--input-size")) input_size = atoi(v);
    else if (!strcmp(a, "--input") && n_inputs < 64) inputs[n_inputs++] = v;
    else if (!strcmp(a, "--holding") && n_holdings < 16) holdings[n_holdings++] = v;
    else if (!strcmp(a, "--coils") && n_coils < 16) coils[n_coils++] = v;
    else if (!strcmp(a, "--discrete") && n_discretes < 16) discretes[n_discretes++] = v;
    else if (!strcmp(a, "--exception")) exception = atoi(v);
    else if (!strcmp(a, "--exception-fc")) exception_fc = atoi(v);
    else if (!strcmp(a, "--delay-ms")) delay_ms = atol(v);
    else if (!strcmp(a, "--close-after")) close_after = atol(v);
    else if (!strcmp(a, "--log")) log_path = v;
    else if (!strcmp(a, "--after") && n_after < MAX_AFTER && i + 1 < argc) {
      after[n_after].count = atol(v);
      snprintf(after[n_after].spec, sizeof(after[n_after].spec), "%s", argv[++i]);
      ++n_after;
    }
  }
  modbus_mapping_t* map = modbus_mapping_new_start_address(0, 2000, 0, 2000, 0, 1000, 0, (unsigned)input_size);
  if (!map) {
    fprintf(stderr, "mbserver: mapping: %s\n", modbus_strerror(errno));
    return 1;
  }
  for (int i = 0; i < n_inputs; ++i) write_spec(map->tab_input_registers, input_size, inputs[i]);
  for (int i = 0; i < n_holdings; ++i) write_spec(map->tab_registers, 1000, holdings[i]);
  for (int i = 0; i < n_coils; ++i) write_bits(map->tab_bits, 2000, coils[i]);
  for (int i = 0; i < n_discretes; ++i) write_bits(map->tab_input_bits, 2000, discretes[i]);
  FILE* log = log_path ? fopen(log_path, "a") : NULL;
  modbus_t* ctx = modbus_new_tcp(NULL, port);
  if (!ctx) return 1;
  int listen_fd = modbus_tcp_listen(ctx, 1);
  if (listen_fd < 0) {
    fprintf(stderr, "mbserver: listen: %s\n", modbus_strerror(errno));
    return 1;
  }
  printf("READY\n");
  fflush(stdout);
  long seen = 0, answered = 0;
  uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
  for (;;) {
    if (modbus_tcp_accept(ctx, &listen_fd) < 0) continue;
    for (;;) {
      const int rc = modbus_receive(ctx, query);
      if (rc == 0) continue;
      if (rc < 0) break;
      ++seen;
      if (log) {
        fprintf(log, "REQ");
        for (int k = 0; k < rc; ++k) fprintf(log, " %02X", query[k]);
        fprintf(log, "\n");
        fflush(log);
      }
      if (close_after > 0 && seen == close_after) break;
      if (stall) continue;
      if (delay_ms > 0) sleep_ms(delay_ms);
      const int fc = query[7];
      if (exception && (!exception_fc || exception_fc == fc)) modbus_reply_exception(ctx, query, (unsigned)exception);
      else modbus_reply(ctx, query, rc, map);
      ++answered;
      for (int k = 0; k < n_after; ++k)
        if (after[k].count == answered) write_spec(map->tab_input_registers, input_size, after[k].spec);
    }
    modbus_close(ctx);
  }
}
