#pragma once
// Model families and the model record: any spelling of a model (canonical, compatible id,
// display name, short name, with a variant) is classified and expanded to the catalogue texts.
#include <cstdint>
#include <string>
#include <string_view>

#include "radio/model_vocab.h"

namespace orvane {

// Family 1 to 21 of the catalogue, 0 for a model outside it. Letter case is ignored.
int32_t model_family(std::string_view m);

struct model_t {
  std::string model_base = MAGIC_NULL;
  std::string model = MAGIC_NULL;
  std::string model_sub = MAGIC_NULL;
  std::string model_compatible = MAGIC_NULL;
  std::string model_display = MAGIC_NULL;
  std::string model_display_short = MAGIC_NULL;
  std::string model_schema = MAGIC_NULL;
  std::string serial_prefix = MAGIC_NULL;
  std::string model_variant = MAGIC_NULL;
  std::string model_raw = MAGIC_NULL;
  int32_t family = 0;

  model_t() = default;
  explicit model_t(std::string m) { parse(std::move(m)); }

  // Refills the whole record from m.
  void parse(std::string m);
};

}  // namespace orvane
