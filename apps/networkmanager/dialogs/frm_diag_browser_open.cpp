/*
 * Lets the user pick one of up to five interface addresses. The constructor filters the
 * candidates, preselects the first usable one and decides whether there is anything to ask. After
 * that, address follows the selected option, while accepted tells the caller whether address may
 * be used.
 */
#include "dialogs/frm_diag_browser_open.h"

#include "controls/edraw.h"
#include "dialogs/dialog_util.h"
#include "radio/magic_null.h"

frm_diag_browser_open::frm_diag_browser_open(std::string br0_ip, std::string br1_ip, std::string eth0_ip,
                                             std::string eth1_ip, std::string wlan0_ip) {
  setWindowTitle(QStringLiteral("Browser Open"));
  label.setParent(this);
  label.SetText("Select IP:");
  label.setGeometry(10, 10, Upp::static_text_width(label, 0, 0), 25);
  const std::string* const ips[5] = {&br0_ip, &br1_ip, &eth0_ip, &eth1_ip, &wlan0_ip};
  int offered = 0;
  int y = 35;
  for (int i = 0; i < 5; ++i) {
    Upp::eOption& o = choices[static_cast<size_t>(i)];
    o.SwitchImage();
    // Capturing o by reference is sound because it names an element of the member array, not a
    // loop-local copy.
    o.WhenAction = [this, &o] { select_choice(o); };
    // A skipped option gets no parent and no row, so the rows close up: with only br1 and wlan0
    // set they sit at y 35 and 60.
    if (ips[i]->empty() || *ips[i] == MAGIC_NULL) continue;
    o.setParent(this);
    o.SetLabel(QString::fromStdString(*ips[i]));
    o.setGeometry(20, y, Upp::label_ctrl_width(o, 0, 0), 25);
    y += 25;
    if (offered++ == 0) {
      o.Set(1);
      address = *ips[i];
    }
  }
  accepted = offered <= 1;
  // Measured before the buttons become children, so only the label and options count.
  const QSize rows = Upp::children_extent(this, 0, 0, 20, 0);

  nm_dialogs::button_init(btn_cancel, this, "Cancel");
  nm_dialogs::button_init(btn_ok, this, "OK");
  connect(&btn_cancel, &QPushButton::clicked, this, [this] { cancel_action(); });
  connect(&btn_ok, &QPushButton::clicked, this, [this] { ok_action(); });
  const int bw = std::max(Upp::button_width(btn_cancel, 0, 0), Upp::button_width(btn_ok, 0, 0));
  const int w = std::max(rows.width(), 2 * bw + 10 + 20);
  const int h = y + 10 + 25 + 10;
  setFixedSize(w, h);
  btn_cancel.setGeometry(w / 2 - 5 - bw, h - 10 - 25, bw, 25);
  btn_ok.setGeometry(w / 2 + 5, h - 10 - 25, bw, 25);
}

frm_diag_browser_open::~frm_diag_browser_open() = default;

void frm_diag_browser_open::select_choice(Upp::eOption& choice) {
  for (Upp::eOption& o : choices) o.Set(0);
  choice.Set(1);
  // The label doubles as the stored value, so it must stay the bare address.
  address = choice.GetLabel().toStdString();
}

void frm_diag_browser_open::ok_action() {
  accepted = true;
  QDialog::done(QDialog::Accepted);
}

void frm_diag_browser_open::cancel_action() {
  accepted = false;
  // Calls done directly because reject is overridden to come back here.
  QDialog::done(QDialog::Rejected);
}
