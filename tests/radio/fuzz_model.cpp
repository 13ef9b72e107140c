// Radio text through the model classifier, the model record and the record's derived texts.
// Input: model text, then optionally "\n" frequency text and "\n" channel-width text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "radio/eradiodetails.h"
#include "radio/model.h"

// Splits the input at the first two newlines; any further ones stay in the width text. A broken
// rule traps, while the derived texts are only computed, to expose crashes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t a = input.find('\n');
  const std::string model = input.substr(0, a);
  std::string frequency = MAGIC_NULL, width = MAGIC_NULL;
  if (a != std::string::npos) {
    const size_t b = input.find('\n', a + 1);
    frequency = input.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    if (b != std::string::npos) width = input.substr(b + 1);
  }

  // The classifier must stay within 0 to 21 for any bytes, and the parsed record must agree with
  // it and keep the input unchanged.
  const int32_t family = orvane::model_family(model);
  if (family < 0 || family > 21) __builtin_trap();
  orvane::model_t m(model);
  if (m.family != family || m.model_raw != model) __builtin_trap();

  orvane::conninfo_t c;
  // The MAC reuses the first input bytes, so display_name gets varied addresses; short input fills
  // only part of it.
  for (size_t i = 0; i < 6 && i < size; ++i) c.peer_mac[i] = data[i];
  orvane::eradiodetails rd(&c);
  rd.set_model(model);
  if (frequency != MAGIC_NULL) rd.set_rf_frequency(frequency);
  if (width != MAGIC_NULL) rd.set_rf_channel_width(width);
  rd.set_binary(RD_NETPASS, data, static_cast<int>(size));
  (void)rd.network_text();
  (void)rd.network_key();
  (void)rd.display_name();
  (void)rd.get_model_variant_number();
  (void)rd.default_frequency_mhz();
  (void)rd.default_channel_width_mhz();
  (void)rd.get_mac_value(RD_RF_FREQUENCY);

  // Changes the model alone, leaving the other model entries from the earlier parse.
  rd.set_model_only(model);
  (void)rd.network_text();

  orvane::eradiodetails copy(rd);
  if (copy != rd) __builtin_trap();
  return 0;
}
