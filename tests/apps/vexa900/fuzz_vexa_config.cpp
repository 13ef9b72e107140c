// The configuration message decoder over arbitrary bytes (radio answers and files alike).
#include <cstddef>
#include <cstdint>

#include "vexa_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vexa_field_table_t table;
  vexa_field_table_init(table);
  vexa_config_t record;
  vexa_config_defaults(record, 0);
  if (vexa_config_decode(record, table, data, size) == 0) {
    // Whatever decoded must encode again.
    (void)vexa_config_encode(record, table);
  }
  return 0;
}
