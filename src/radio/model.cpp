/*
 * Turns the text of a radio model into a family number and then into the full set of texts for
 * that model. parse() takes the variant and the family from the input; model_family() picks a
 * branch by prefix, and the helper of that branch returns a number from 1 to 21, or 0. That number
 * less one is the index into the table of text groups, so the helpers' numbers and the table's
 * order must change together. For 0, parse() builds the texts from the input itself.
 */
#include "radio/model.h"

#include <array>

#include "common/estring.h"

namespace orvane {

namespace {

// Holds addresses, not copies, so the table does not depend on the strings being constructed
// first; they are read only when parse() runs.
struct model_group_t {
  const std::string* model;
  const std::string* base;
  const std::string* sub;
  const std::string* compatible;
  const std::string* schema;
  const std::string* display;
  const std::string* display_short;
  const std::string* serial_prefix;
};

// Pastes the group name onto eight suffixes. The initialiser is positional, so this order must
// match the fields of model_group_t.
#define ORVANE_MODEL_GROUP(g)                                                                  \
  model_group_t {                                                                              \
    &g##_MODEL, &g##_BASE, &g##_SUB, &g##_COMPATIBLE, &g##_SCHEMA, &g##_DISPLAY,               \
        &g##_DISPLAY_SHORT, &g##_SERIAL_PREFIX                                                 \
  }

// Indexed by family number - 1.
const std::array<model_group_t, 21> model_groups = {
    ORVANE_MODEL_GROUP(K41C),       ORVANE_MODEL_GROUP(K41M),     ORVANE_MODEL_GROUP(K41H),
    ORVANE_MODEL_GROUP(PELLAR_VHF), ORVANE_MODEL_GROUP(PELLAR_UHF), ORVANE_MODEL_GROUP(K41EG),
    ORVANE_MODEL_GROUP(K41EG_LP),   ORVANE_MODEL_GROUP(K41ED),    ORVANE_MODEL_GROUP(K41EP),
    ORVANE_MODEL_GROUP(K41ES),      ORVANE_MODEL_GROUP(K41EA),    ORVANE_MODEL_GROUP(K63AN),
    ORVANE_MODEL_GROUP(K63AD),      ORVANE_MODEL_GROUP(K63AP),    ORVANE_MODEL_GROUP(K63AA_LP),
    ORVANE_MODEL_GROUP(VEXA900),    ORVANE_MODEL_GROUP(K52C),     ORVANE_MODEL_GROUP(K52M),
    ORVANE_MODEL_GROUP(ONDR),       ORVANE_MODEL_GROUP(K41MT),    ORVANE_MODEL_GROUP(K63AN_MM),
};

#undef ORVANE_MODEL_GROUP

// The Vexa 900's display name, spelled out by the classifier only.
constexpr std::string_view vexa900_display_lower = "vexa 900mhz";

int32_t k41e_family(std::string_view m) {
  // Both K41Eg groups have the compatible id "k41eg", so "lp" anywhere in the text separates them:
  // "K41Eg-lp-2" gives 7, "K41Eg 2.4" gives 6.
  if (str_istarts_with(m, K41EG_COMPATIBLE)) return str_icontains(m, MODEL_ID_LP) ? 7 : 6;
  if (str_istarts_with(m, K41ED_COMPATIBLE)) return 8;
  if (str_istarts_with(m, K41EP_COMPATIBLE)) return 9;
  if (str_istarts_with(m, K41ES_COMPATIBLE)) return 10;
  if (str_istarts_with(m, K41EA_COMPATIBLE)) return 11;
  return 0;
}

int32_t k41_family(std::string_view m) {
  if (str_istarts_with(m, K41C_COMPATIBLE)) return 1;
  // K41MT before K41M, so K41MT is never taken for K41M.
  if (str_istarts_with(m, K41MT_COMPATIBLE)) return 20;
  if (str_istarts_with(m, K41M_COMPATIBLE)) return 2;
  if (str_istarts_with(m, K41H_COMPATIBLE)) return 3;
  return 0;
}

int32_t pellar_family(std::string_view m) {
  if (str_icontains(m, MODEL_ID_VHF)) return 4;
  if (str_icontains(m, MODEL_ID_UHF)) return 5;
  return 0;
}

int32_t k63_family(std::string_view m) {
  const bool band_2_4 = str_istarts_with(m, K63AN_COMPATIBLE) || str_icontains(m, BAND_2_4);
  // Only the end of the text decides MIMO: "K63An-mm-2" is a plain K63An variant.
  const bool mimo = str_iends_with(m, MODEL_ID_MM) || str_iends_with(m, MODEL_ID_MIMO);
  // "Tvn 2.4" ends in neither suffix and gives 12; "Tvn 2.4MM" fails here because of its ending
  // and gives 21 on the next test.
  if (band_2_4 && !str_iends_with(m, MODEL_ID_LP) && !mimo) return 12;
  if (band_2_4 && mimo) return 21;
  if (str_istarts_with(m, K63AD_COMPATIBLE) || str_icontains(m, BAND_900)) return 13;
  if (str_istarts_with(m, K63AP_COMPATIBLE) || str_icontains(m, BAND_4_9)) return 14;
  if ((str_istarts_with(m, MODEL_ID_K63AA_LP) || str_icontains(m, BAND_5_8)) &&
      !str_icontains(m, MODEL_ID_PLUS))
    return 15;
  return 0;
}

int32_t other_family(std::string_view m) {
  if (str_istarts_with(m, MODEL_ID_VEXA900) || str_istarts_with(m, vexa900_display_lower)) return 16;
  if (str_istarts_with(m, MODEL_ID_K52)) {
    if (str_istarts_with(m, K52C_COMPATIBLE)) return 17;
    if (str_istarts_with(m, K52M_COMPATIBLE)) return 18;
    return 0;
  }
  if (str_istarts_with(m, ONDR_BASE)) return 19;
  return 0;
}

// The variant is what follows the first "-", unless it is an "lp" suffix; "lp-N" gives N.
std::string model_variant_of(std::string_view m) {
  if (!str_icontains(m, MODEL_ID_DASH)) return MAGIC_NULL;
  std::string r = str_iafter(m, MODEL_ID_DASH);
  if (!str_icontains(r, MODEL_ID_LP)) return r;
  // "K41Eg-lp-3" has left "lp-3" at this point and returns "3"; "K41Eg-lp" has left just "lp",
  // which is no variant, and returns MAGIC_NULL.
  if (!str_iends_with(r, MODEL_ID_LP) && str_icontains(r, MODEL_ID_DASH))
    return str_iafter(r, MODEL_ID_DASH);
  return MAGIC_NULL;
}

}  // namespace

int32_t model_family(std::string_view m) {
  // Each branch that is entered decides alone; later branches are not tried.
  if (str_istarts_with(m, MODEL_ID_K41E)) return k41e_family(m);
  // Must stay below the "k41e" test: "K41Ed" also begins with "k41", and k41_family() would return
  // 0 for it.
  if (str_istarts_with(m, MODEL_ID_K41)) return k41_family(m);
  if (str_istarts_with(m, MODEL_ID_PELLAR_PLUS) || str_istarts_with(m, MODEL_ID_PEL_PLUS))
    return pellar_family(m);
  if (str_istarts_with(m, MODEL_ID_K63A) || str_istarts_with(m, MODEL_ID_TALVREN) ||
      str_istarts_with(m, MODEL_ID_TVN))
    return k63_family(m);
  return other_family(m);
}

void model_t::parse(std::string m) {
  model_variant = model_variant_of(m);
  family = model_family(m);
  if (family >= 1 && family <= static_cast<int32_t>(model_groups.size())) {
    const model_group_t& g = model_groups[static_cast<std::size_t>(family - 1)];
    model = *g.model;
    model_base = *g.base;
    model_sub = *g.sub;
    model_compatible = *g.compatible;
    model_schema = *g.schema;
    model_display = *g.display;
    model_display_short = *g.display_short;
    serial_prefix = *g.serial_prefix;
  } else {
    model = m;
    model_base = str_tolower(m);
    model_sub = SUB_MODEL_NONE;
    model_compatible = model_base;
    model_schema = model_base;
    model_display = m;
    model_display_short = m;
    // The prefix is the fourth character in its original case plus a dash, so "K41X" gives "X-".
    // Shorter texts have no such character and get MAGIC_NULL.
    serial_prefix = m.size() >= 4 ? std::string(1, m[3]) + MODEL_ID_DASH : MAGIC_NULL;
  }
  // Moved last, because the fallback branch still copies from m.
  model_raw = std::move(m);
}

}  // namespace orvane
