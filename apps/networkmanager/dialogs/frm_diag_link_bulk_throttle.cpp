/*
 * Edits one throttle mode and four rates as a map of strings. load lays out the controls again,
 * looks up the peer row of the given link through its radio1 and hands it to load_map, which
 * copies the keys it knows into the controls; save builds a map with the same keys from them. The
 * link pointer is kept but never deleted here. Both closing actions write cancelled, so the dialog
 * can be loaded and run again.
 */
#include "dialogs/frm_diag_link_bulk_throttle.h"

#include <charconv>

#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "dialogs/dialog_util.h"
#include "model/config_names.h"
#include "model/peerlink.h"
#include "model/radio.h"
#include "model/repeater_peer.h"

// The position ties a key to its label and field: rate_keys[i] belongs to rate_labels[i] and
// rate_fields[i]. Reordering one of the three means reordering the others.
const std::array<const char*, 4> frm_diag_link_bulk_throttle::rate_keys = {
    "inthrottletarget", "inthrottleceiling", "outthrottletarget", "outthrottleceiling"};

frm_diag_link_bulk_throttle::frm_diag_link_bulk_throttle() {
  setWindowTitle(QStringLiteral("Bulk Throttle Editor"));
  nm_dialogs::button_init(btn_cancel, this, "Cancel");
  nm_dialogs::button_init(btn_ok, this, "OK");
  heading.SetText("Throttling (Kbps):");
  mode_label.SetText("Throttle Mode:");
  // The list index is itself the stored mode: 0 Off, 1 Input, 2 Output, 3 In/Out. A new entry in
  // the middle would change the meaning of values already stored.
  for (const char* m : {"Off", "Input", "Output", "In/Out"}) mode_list.addItem(QString::fromLatin1(m), QString::fromLatin1(m));
  const char* const labels[4] = {"Target Input Rate:", "Burst Input Rate:", "Target Output Rate:", "Burst Output Rate:"};
  for (size_t i = 0; i < 4; ++i) rate_labels[i].SetText(labels[i]);
  connect(&btn_cancel, &QPushButton::clicked, this, [this] { cancel_action(); });
  connect(&btn_ok, &QPushButton::clicked, this, [this] { ok_action(); });
  controls_update();
}

frm_diag_link_bulk_throttle::~frm_diag_link_bulk_throttle() = default;

// Runs from the constructor and again on each load. It ends by setting the mode to the first
// entry, so it has to come before load_map, which would otherwise lose the mode it selected.
void frm_diag_link_bulk_throttle::controls_update() {
  // All labels of the column take the width of this one, "Target Output Rate:", so a longer text
  // in another row has to be measured here instead.
  const int lw = Upp::static_text_width(rate_labels[2], 0, 0);
  const int fw = std::max(Upp::edit_ctrl_width(rate_fields[0], "9999999999", 0, 0), Upp::droplist_width(mode_list, 0, 0));
  heading.setParent(this);
  heading.setGeometry(10, 5, Upp::static_text_width(heading, lw, 0), 25);
  int y = 35;
  mode_label.setParent(this);
  mode_list.setParent(this);
  mode_label.setGeometry(10, y, lw, 25);
  mode_list.setGeometry(10 + lw + 5, y, fw, 25);
  for (size_t i = 0; i < 4; ++i) {
    y += 30;
    rate_labels[i].setParent(this);
    rate_fields[i].setParent(this);
    rate_fields[i].MinMax(nm_dialogs::throttle_rate_min, 2147483647);
    rate_fields[i].MaxChars(10);
    rate_labels[i].setGeometry(10, y, lw, 25);
    rate_fields[i].setGeometry(10 + lw + 5, y, fw, 25);
  }
  y += 30;
  const int bw = std::max(Upp::button_width(btn_cancel, 80, 0), Upp::button_width(btn_ok, 80, 0));
  const int w = 10 + lw + 5 + fw + 10;
  btn_ok.setGeometry(w - 10 - bw, y, bw, 25);
  btn_cancel.setGeometry(w - 10 - bw - 5 - bw, y, bw, 25);
  // QWidget::setParent hides a widget whose parent changes, so the controls are shown explicitly
  // after they are placed.
  for (QWidget* c : std::initializer_list<QWidget*>{&heading, &mode_label, &mode_list, &btn_cancel, &btn_ok}) c->show();
  for (size_t i = 0; i < 4; ++i) {
    rate_labels[i].show();
    rate_fields[i].show();
  }
  setFixedSize(Upp::children_extent(this, 0, 0, 10, 10));
  mode_list.setCurrentIndex(0);
}

void frm_diag_link_bulk_throttle::load(peerlink_t* l) {
  cancelled = false;
  link = l;
  controls_update();
  // Without a link, its radio1 or the CFG_DB_ACTIVE entry there is no row to look up, and the mode
  // stays at the first entry.
  if (!link || !link->radio1 || !link->radio1->config.exists(CFG_DB_ACTIVE)) return;
  const peer_properties_t row = radio_repeater_peer_get(link->radio1, link->iface, orvane::mac_u64_to_text(link->mac2, false));
  if (!row.empty()) load_map(row);
}

void frm_diag_link_bulk_throttle::load_map(const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    if (key == "throttlemode") {
      // A mode the schema does not know names no entry: the current one stays.
      int mode = -1;
      // The whole text must be a number that is an index of the list: "2" selects Output, while
      // "", "2x" and "4" change nothing.
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), mode);
      if (ec == std::errc() && end == value.data() + value.size() && mode >= 0 && mode < mode_list.count())
        mode_list.setCurrentIndex(mode);
      continue;
    }
    // Keys that match none of the four are ignored, so a complete peer row can be passed in.
    for (size_t i = 0; i < 4; ++i)
      if (key == rate_keys[i]) rate_fields[i].setText(QString::fromStdString(value));
  }
}

std::map<std::string, std::string> frm_diag_link_bulk_throttle::save() const {
  std::map<std::string, std::string> out{{"throttlemode", orvane::str_format("%i", mode_list.currentIndex())}};
  for (size_t i = 0; i < 4; ++i) out[rate_keys[i]] = rate_fields[i].text().toStdString();
  return out;
}

void frm_diag_link_bulk_throttle::ok_action() {
  cancelled = false;
  QDialog::done(QDialog::Accepted);
}

void frm_diag_link_bulk_throttle::cancel_action() {
  cancelled = true;
  QDialog::done(QDialog::Rejected);
}
