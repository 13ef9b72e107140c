#pragma once
// Configuration put: the caller's body goes to one radio in bursts of 255 blocks of 1024 bytes.
#include <cstdint>

#include "link/transfer_put.h"

namespace orvane {

class discover_put_config : public transfer_put_engine {
 public:
  // Copies the bytes; the caller keeps its own buffer.
  discover_put_config(const conninfo_t& connection, const uint8_t* bytes, uint32_t size, bool adaptive_pause,
                      bool accept_already_on_it);
  ~discover_put_config() override;

  const bool accept_already_on_it;
};

}  // namespace orvane
