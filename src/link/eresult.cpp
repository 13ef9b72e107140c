/*
 * Maps a radio's numeric result code to its symbolic name, using the code as index into one static
 * table that is built on first use and handed out by reference.
 */
#include "link/eresult.h"

#include <array>

namespace orvane {

namespace {

// The array size is fixed by ERR_CODE_COUNT: one name too many does not compile, but one too few
// does and leaves the last entry an empty string.
struct name_table {
  std::array<std::string, ERR_CODE_COUNT> names;
  std::string unknown{"UNKNOWN"};
};

// The position of a name is its code, so the order must match what the radios send:
// ERR_LOCKED_DOWN has to stay at index 48, and inserting a name would shift those after it.
const name_table& table() {
  // A function-local static: built once, also when several receive threads ask first at once.
  static const name_table t{{
      "ERR_SUCCESS",
      "ERR_ALREADY_SENDING",
      "ERR_NO_FILE_SIZE",
      "ERR_FILE_NOT_OPENED_FOR_READING",
      "ERR_CHUNK_NOT_READ_FROM_FILE",
      "ERR_INVALID_BURST_SEND_VERSION",
      "ERR_INVALID_BURST_ACK_VERSION",
      "ERR_FAILED_TO_ALLOC_BURST_BUFFER",
      "ERR_FAILED_TO_ALLOC_BURST_FLAGS",
      "ERR_FILE_NOT_OPENED_FOR_WRITING",
      "ERR_INVALID_PUT_INIT_VERSION",
      "ERR_ALREADY_RCVING",
      "ERR_RCV_BURST_BUFFER_NOT_DEALLOCATED",
      "ERR_INVALID_PUT_BURST_VERSION",
      "ERR_FILE_TOO_LARGE",
      "ERR_INVALID_BURST_DONE_VERSION",
      "ERR_GUNZIP_FAILED",
      "ERR_CFGDB_CREATE_FAILED",
      "ERR_CFGDB_INIT_FAILED",
      "ERR_CFGDB_RESTORE_FAILED",
      "ERR_CFGDB_DUMP_FAILED",
      "ERR_NVDATA_FAILED",
      "ERR_NOT_RECEIVING",
      "ERR_INVALID_SWUPDATE_INIT_VERSION",
      "ERR_SWUPDATE_TOO_BIG",
      "ERR_INVALID_SWUPDATE_BURST_VERSION",
      "ERR_SWUPDATE_FAILED",
      "ERR_INVALID_SWUPDATE_BURST_DONE_VERSION",
      "ERR_INVALID_SWUPDATE_TX_DONE_VERSION",
      "ERR_SWUPDATE_MODEL_TOO_LONG",
      "ERR_SWUPDATE_WRONG_MODEL",
      "ERR_INVALID_SWUPDATE_BURST_INIT_VERSION",
      "ERR_ALREADY_ON_IT",
      "ERR_FAILED_TO_ALLOC_RCVD_BYTE_COUNT",
      "ERR_CORRUPT_FILE",
      "ERR_INVALID_BURST_INIT_VERSION",
      "ERR_INVALID_TX_DONE_VERSION",
      "ERR_ALREADY_CLEANED_UP",
      "ERR_NETPASS_OPEN_FAILED",
      "ERR_NETPASS_WR_FAILED",
      "ERR_IP_ACCESS_LIST_OPEN_FAILED",
      "ERR_IP_ACCESS_LIST_WR_FAILED",
      "ERR_RESERVED_1",
      "ERR_RESERVED_2",
      "ERR_RESERVED_3",
      "ERR_RESERVED_4",
      "ERR_RESERVED_5",
      "ERR_RESERVED_6",
      "ERR_LOCKED_DOWN",
      "ERR_DATA_ERROR",
  }};
  return t;
}

}  // namespace

const std::string& err_name(int code) {
  const name_table& t = table();
  // This has to come before the lookup, because operator[] is not required to check and a negative
  // code would turn into a huge index. 49 gives ERR_DATA_ERROR, while -1 and 50 give UNKNOWN.
  if (code < 0 || code >= ERR_CODE_COUNT) return t.unknown;
  return t.names[static_cast<size_t>(code)];
}

}  // namespace orvane
