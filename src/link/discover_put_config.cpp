/*
 * Fits the put engine to configuration transfers by supplying its init request and its verdict on
 * the init result.
 */
#include "link/discover_put_config.h"

#include "link/eresult.h"

namespace orvane {

namespace {
constexpr int ERR_ALREADY_ON_IT = 32;
}

discover_put_config::discover_put_config(const conninfo_t& connection, const uint8_t* bytes, uint32_t size,
                                         bool adaptive, bool accept_already_on_it_)
    : transfer_put_engine(connection, bytes, size, adaptive, put_config_ops), accept_already_on_it(accept_already_on_it_) {
  build_init_ = [this] { return epacket_put_init(&conn, this->size, static_cast<uint16_t>(block_size)); };
  init_failure_ = [this](int result) {
    // Result 32 passes only with the flag set; other failures then give 1, not 2.
    if (accept_already_on_it) return result != ERR_SUCCESS && result != ERR_ALREADY_ON_IT ? 1 : 0;
    return result != ERR_SUCCESS ? 2 : 0;
  };
}

// accept_already_on_it is gone once the base destructor runs, so shutdown comes first.
discover_put_config::~discover_put_config() { shutdown(); }

}  // namespace orvane
