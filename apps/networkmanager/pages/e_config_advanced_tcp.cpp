/*
 * Shows and stores two TCP settings: a window size typed as a number and a proxy switch. The
 * constructor sets up and places the controls, load fills them from the radio's keys, and save
 * writes both through one page_writer whose finish gives the result.
 */
#include "pages/e_config_advanced_tcp.h"

#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/radio.h"

e_config_advanced_tcp::e_config_advanced_tcp(frm_network* n, radio_t* r, const std::string& page_name)
    : window_label(std::make_unique<Upp::eStaticText>(this)),
      window_size(std::make_unique<Upp::EditMinMax<int, Upp::ConvertInt>>(this)),
      keepalive(std::make_unique<Upp::eOption>(this)) {
  network = n;
  radio = r;
  name = page_name;
  window_size->NotNull().MinMax(0, 65535);
  // Five characters are enough for the upper limit 65535.
  page_max_chars(*window_size, 5);
  keepalive->CheckRight().SetGap(5).AlignCenter();
  window_label->AlignCenter().SetText("TCP Window Size:");
  keepalive->SetLabel("TCP Keepalive Proxy On:");

  // The switch's text is the longer one, so it sets the label column for both rows.
  const int w = Upp::text_width(window_label->font(), "TCP Keepalive Proxy On:", -1, 0);
  const int e = Upp::edit_ctrl_width(*window_size, "FFFFF", -1, 0);
  const int b = Upp::button_width(*keepalive, -1, 0);
  page_row(window_label.get(), w, window_size.get(), e, PAGE_MARGIN, PAGE_MARGIN);
  Upp::place_ctrl(keepalive.get(), 0, PAGE_MARGIN, PAGE_MARGIN + PAGE_ROW_STEP, w + b, PAGE_ROW_HEIGHT);
}

// Defined here, where the control types held by unique_ptr are complete.
e_config_advanced_tcp::~e_config_advanced_tcp() = default;

void e_config_advanced_tcp::load() {
  texts.show(*window_size, page_read(radio, "netfilter_tcp_window_size"));
  keepalive->Set(page_read_true(radio, "netfilter_tcp_keepalive_proxy") ? 1 : 0);
}

bool e_config_advanced_tcp::save(std::string& errors) {
  page_writer w(radio, this);
  w.set("netfilter_tcp_window_size", texts.bytes(*window_size));
  w.set("netfilter_tcp_keepalive_proxy", page_bool(keepalive->Get() != 0));
  return w.finish(errors);
}
