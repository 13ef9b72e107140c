// Any body a radio may send as its configuration, stored into a radio with an "active" database
// and into one without.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cfgdb/schema_resources.h"
#include "editor/frm_network.h"

namespace {

radio_t* radio_made(bool with_active) {
  auto* r = new radio_t(QImage());
  auto* d = new orvane::eradiodetails;
  d->set_model("K63An");
  d->set(RD_SERIAL, "TVN-14000");
  r->details.reset(d);
  if (with_active) r->config_load_schema("AP_BRIDGE");
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (register_schema_resources(), true);
  static std::unique_ptr<radio_t> full(radio_made(true)), bare(radio_made(false));
  (void)ready;
  for (radio_t* r : {full.get(), bare.get()}) {
    const std::string error = frm_network::config_receive(r, data, size);
    const bool have = (r->flags & RS_HAVE_CONFIG) != 0;
    const bool failed = (r->flags & RS_CONFIG_RECEIVING_FAILED) != 0;
    if (error.empty() != have || error.empty() == failed || r->flags != r->flags_saved) __builtin_trap();
  }
  return 0;
}
