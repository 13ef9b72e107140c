#pragma once
// Software update: the put engine with its own opcodes, the radio's model text in the init request,
// and single 512-byte-block bursts for the Vexa 900 models.
#include <cstdint>
#include <string>

#include "link/transfer_put.h"

namespace orvane {

class discover_put_swupdate : public transfer_put_engine {
 public:
  // A model text longer than the init request's one-byte length makes start fail with (1, 1).
  discover_put_swupdate(const conninfo_t& connection, const uint8_t* bytes, uint32_t size, bool adaptive_pause,
                        const std::string& model);
  ~discover_put_swupdate() override;

  const std::string model;

  // The model text names a Vexa 900, in any case.
  static bool is_vexa900(const std::string& model_text);
};

}  // namespace orvane
