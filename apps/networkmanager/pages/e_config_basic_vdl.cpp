/*
 * Builds a settings page, fills it from the radio's stored values and writes them back under keys
 * that begin with the device name. The constructor lays the rows out from top to bottom and wires
 * the two option groups. load then ticks one option in each group and shows the passphrase, and
 * save reads the same controls, deriving two of its three values from the ticks alone.
 */
#include "pages/e_config_basic_vdl.h"

#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/peerlink.h"
#include "model/radio.h"

namespace {
constexpr int X = 5;
constexpr int INDENT = 5;
constexpr int OPTION_WIDTH = 220;
}  // namespace

e_config_basic_vdl::e_config_basic_vdl(frm_network* n, radio_t* r, const std::string& page_name, const std::string& dev)
    : network(n), radio(r) {
  name = page_name;
  device = dev;
  int y = X;
  auto label = [&](std::unique_ptr<Upp::eStaticText>& l, const char* text) {
    l.reset(page_label(this, text));
    Upp::place_ctrl(l.get(), 0, X, y, Upp::static_text_width(*l, 0, 5), PAGE_ROW_HEIGHT);
    y += PAGE_ROW_HEIGHT;
  };
  auto option = [&](const char* text) {
    Upp::eOption* o = page_switch(this, text);
    Upp::place_ctrl(o, 0, X + INDENT, y, OPTION_WIDTH, PAGE_ROW_HEIGHT);
    y += PAGE_ROW_HEIGHT;
    return o;
  };
  label(rate_label, "Rate Control:");
  ht = option("High Throughput Rates");
  standard = option("Standard Rates");
  y += PAGE_ROW_GAP;
  label(crypto_label, "Encryption Type:");
  ccmp128 = option("CCMP128");
  ccmp256 = option("CCMP256");
  y += PAGE_ROW_GAP;
  passphrase_label.reset(page_label(this, "Passphrase:"));
  passphrase = std::make_unique<Upp::EditString>(this);
  page_mask(*passphrase);
  const int lw = Upp::static_text_width(*passphrase_label, 0, 0);
  page_row(passphrase_label.get(), lw, passphrase.get(),
           Upp::edit_ctrl_width(*passphrase, "00000000000000000000000000000000", 0, 0), X, y);

  rates.add(ht);
  rates.add(standard);
  rates.bind();
  keytypes.add(ccmp128);
  keytypes.add(ccmp256);
  // keytypes gets no bind call here, unlike rates; a click goes to keytype_select, the same path
  // that load uses.
  ccmp128->WhenAction = [this] { keytype_select(ccmp128); };
  ccmp256->WhenAction = [this] { keytype_select(ccmp256); };
}

e_config_basic_vdl::~e_config_basic_vdl() = default;

void e_config_basic_vdl::keytype_select(Upp::eOption* option) {
  keytypes.clear_group();
  if (option == ccmp128 || option == ccmp256) option->Set(1);
}

void e_config_basic_vdl::load() {
  rates.tick_only(page_read_true(radio, key("_vdl_ht")) ? ht : standard);
  texts.show(*passphrase, hexkey_decode(page_read(radio, key("_vdl_psk"))));
  // Only "ccmp", in any letter case, picks the 128 option; any other stored text ends up on
  // ccmp256.
  keytype_select(orvane::str_iequals(page_read(radio, key("_vdl_keytype")), "ccmp") ? ccmp128 : ccmp256);
}

bool e_config_basic_vdl::save(std::string& errors) {
  page_writer w(radio, this);
  w.set(key("_vdl_keytype"), ccmp128->Get() ? "CCMP" : ccmp256->Get() ? "CCMP256" : "");
  w.passphrase(key("_vdl_psk"), texts.bytes(*passphrase));
  // Only ht is stored: with standard ticked it reads 0, and load turns the false value back into
  // standard.
  w.set(key("_vdl_ht"), page_bool(ht->Get() != 0));
  return w.finish(errors);
}
