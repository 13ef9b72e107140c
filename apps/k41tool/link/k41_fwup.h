#pragma once
// The firmware transfer through the radio's bootloader: "version", three "erase_ext_flash"
// answers, the image in 512-byte "wsec" blocks, "get_ext_flash_crc" compared with the image
// header's CRC, then "bootload". A sender thread per request repeats it until its answer comes.
// No Qt: the window gives it the job's socket and an event function.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The image header: where the data starts and what the header says.
struct k41_fwup_header {
  std::string error;  // empty when the image can be sent
  std::size_t header_length = 0;
  uint32_t crc = 0;
  uint64_t version = 0;
  uint32_t bootloader_flag = 0;
};
k41_fwup_header k41_fwup_parse_header(const uint8_t* image, std::size_t size);

// Events: (type, kind, value) as the transfer reports them.
using k41_fwup_event = std::function<void(int type, int kind, double value)>;

struct k41_fwup_t {
  k41_fwup_t() = default;
  k41_fwup_t(const k41_fwup_t&) = delete;
  k41_fwup_t& operator=(const k41_fwup_t&) = delete;
  ~k41_fwup_t();

  int socket = -1;
  std::string route_text;    // "%i,%i,%i,%i,%i" through a remote route, else empty
  std::string address_text;
  k41_fwup_event event;
  std::vector<uint8_t> image;
  std::size_t data_offset = 0;
  int data_length = 0;
  int64_t try_time_us = 15'000'000;
  int bytes_sent = 0;
  std::string expected;      // "\r\nwsec,%i,okay" of the last block sent
  int block_count = 0;
  int erase_answers = 0;
  int block_number = 0;
  bool version_seen = false;
  bool erase_done = false;
  bool all_sent = false;
  uint32_t crc = 0;
  uint64_t version = 0;
  uint32_t bootloader_flag = 0;
  bool active = false;

  // The sender: guarded by mu.
  std::mutex mu;
  std::condition_variable cv;
  std::thread sender;
  bool running = false;
  bool stop = false;
  int tries_left = 0;
  std::vector<uint8_t> request;
};

// Zeroes the transfer and takes the image; the header's error when it cannot be sent.
std::string fwup_init(k41_fwup_t& f, int socket, const std::string& address_text, const std::string& route_text,
                      int64_t try_time_us, std::vector<uint8_t> image, k41_fwup_event event);
// Stops and joins the sender, drops the image, zeroes the transfer.
void fwup_free(k41_fwup_t& f);
// Asks a running sender to stop and waits for it (never from the sender itself).
void fwup_stop(k41_fwup_t& f);
uint64_t fwup_version(const k41_fwup_t& f);
uint32_t fwup_bootloader_flag(const k41_fwup_t& f);
void fwup_send_version(k41_fwup_t& f);
void fwup_send(k41_fwup_t& f, const uint8_t* request, std::size_t length, int tries);
// One answer datagram of the radio.
void fwup_run(k41_fwup_t& f, const uint8_t* data, std::size_t length);

// The request bytes of a command (with its NUL) and of a block (without), in the route's form.
std::vector<uint8_t> k41_fwup_command(const k41_fwup_t& f, const std::string& command);
std::vector<uint8_t> k41_fwup_block(const k41_fwup_t& f, uint32_t number, uint32_t length_field,
                                    const uint8_t* data, std::size_t length);
