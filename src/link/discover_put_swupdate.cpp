/*
 * Fits the put engine to software updates: the model text picks the burst geometry, goes into the
 * init request and decides which init results fail.
 */
#include "link/discover_put_swupdate.h"

#include "common/estring.h"
#include "link/eresult.h"
#include "radio/model_vocab.h"

namespace orvane {

namespace {
constexpr int ERR_ALREADY_ON_IT = 32;
constexpr size_t MAX_MODEL_LEN = 255;
}  // namespace

bool discover_put_swupdate::is_vexa900(const std::string& model_text) {
  return str_icontains(model_text, MODEL_ID_VEXA900);
}

discover_put_swupdate::discover_put_swupdate(const conninfo_t& connection, const uint8_t* bytes, uint32_t size,
                                             bool adaptive, const std::string& model_text)
    : transfer_put_engine(connection, bytes, size, adaptive, put_swupdate_ops), model(model_text) {
  const bool vexa = is_vexa900(model);
  // A full burst is 1 x 512 = 512 bytes or 255 x 1024 = 261120 bytes.
  geometry_ = vexa ? geometry_t{1, 512, true} : geometry_t{255, 1024, false};
  build_init_ = [this]() -> epacket* {
    // Cutting the text to fit its length byte would name another model.
    if (model.size() > MAX_MODEL_LEN) return nullptr;
    // The check above keeps the length cast from wrapping: 256 would become 0.
    return epacket_swupdate_init(&conn, this->size, static_cast<uint16_t>(block_size), model.c_str(),
                                 static_cast<uint8_t>(model.size()));
  };
  // Copies vexa, a local that ends with the constructor; when it is true, result 32 passes.
  init_failure_ = [vexa](int result) {
    if (vexa) return result != ERR_SUCCESS && result != ERR_ALREADY_ON_IT ? 1 : 0;
    return result != ERR_SUCCESS ? 2 : 0;
  };
}

// The init callback reads model, which is destroyed before the base destructor runs.
discover_put_swupdate::~discover_put_swupdate() { shutdown(); }

}  // namespace orvane
