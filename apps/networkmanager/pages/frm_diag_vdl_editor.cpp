/*
 * Edits a set of direct link properties in a two-tab dialog and returns them as a new map. load
 * resets the controls, offers each property to the shared panels first and handles the remaining
 * names itself; save gathers the values from both. ok_action holds the dialog open while the
 * passphrase field reports a value it does not show. frm_diag_vdl_editor_run ties this together
 * and calls save only when the user did not cancel.
 */
#include "pages/frm_diag_vdl_editor.h"

#include "common/estring.h"
#include "controls/ebytes.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"

#include <QPushButton>
#include <QTabWidget>

namespace {
constexpr int LABEL_W = 130;
}

frm_diag_vdl_editor::frm_diag_vdl_editor() : tab_dialog("Link Editor") {
  tabs->addTab(basic, "Basic");
  tabs->addTab(advanced, "Advanced");
  cancel = new QPushButton("Cancel", this);
  ok = new QPushButton("OK", this);
  for (QPushButton* b : {ok, cancel}) b->setAutoDefault(false);

  int y = PAGE_MARGIN;
  // Captures y by reference, so each label lands on the row being filled; adding PAGE_ROW_STEP to
  // y starts the next row.
  auto label = [&](const char* text) {
    Upp::place_ctrl(page_label(basic, text), 0, PAGE_MARGIN, y, LABEL_W, PAGE_ROW_HEIGHT);
  };
  label("Rate Control:");
  rate_ht = page_switch(basic, "High Throughput Rates");
  rate_standard = page_switch(basic, "Standard Rates");
  Upp::place_ctrl(rate_ht, 0, PAGE_MARGIN + LABEL_W, y + 2, 190, 20);
  Upp::place_ctrl(rate_standard, 0, PAGE_MARGIN + LABEL_W + 195, y + 2, 150, 20);
  y += PAGE_ROW_STEP;
  label("Encryption Type:");
  ccmp128 = page_switch(basic, "CCMP128");
  ccmp256 = page_switch(basic, "CCMP256");
  Upp::place_ctrl(ccmp128, 0, PAGE_MARGIN + LABEL_W, y + 2, 100, 20);
  Upp::place_ctrl(ccmp256, 0, PAGE_MARGIN + LABEL_W + 105, y + 2, 100, 20);
  y += PAGE_ROW_STEP;
  label("Passphrase:");
  psk = new Upp::EditString(basic);
  page_mask(*psk);
  Upp::place_ctrl(psk, 0, PAGE_MARGIN + LABEL_W, y, Upp::edit_ctrl_width(*psk, "00000000000000000000000000000000", 0, 0),
                  PAGE_ROW_HEIGHT);

  enabled = new Upp::eOption(advanced);
  enabled->SetLabel("Enable Vintro Direct Links");
  Upp::place_ctrl(enabled, 0, 10, 10, 220, 20);
  // The panels start one row step below the enable switch, which takes the top of this tab.
  panels.build(advanced, 10 + PAGE_ROW_STEP, false);

  rate_control.add(rate_ht);
  rate_control.add(rate_standard);
  rate_control.bind();
  keytypes.add(ccmp128);
  keytypes.add(ccmp256);
  ccmp128->WhenAction = [this] { keytype_select(ccmp128); };
  ccmp256->WhenAction = [this] { keytype_select(ccmp256); };
  QObject::connect(ok, &QPushButton::clicked, this, [this] { ok_action(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { cancel_action(); });

  status_set("");
  controls_update();
}

frm_diag_vdl_editor::~frm_diag_vdl_editor() = default;

// Resets the rate type, the panels and the enable switch. It leaves the encryption type and the
// passphrase alone.
void frm_diag_vdl_editor::controls_update() {
  panels.flags_apply(mimo_radio, wide_channels);
  panels.limits(false);
  rate_control.tick_only(rate_ht);
  panels.defaults();
  enabled->Set(1);
  const int w = 680, h = 560;
  resize(w, h);
  const int by = frame_layout(w, h);
  cancel->setGeometry(w - 200, by, 90, PAGE_ROW_HEIGHT);
  ok->setGeometry(w - 100, by, 90, PAGE_ROW_HEIGHT);
}

void frm_diag_vdl_editor::status_set(const char* text) {
  // A null text counts as empty, because formatting a null pointer with %s is undefined.
  status->SetText(QString::fromUtf8(orvane::str_format("Status: %s", text ? text : "")));
}

void frm_diag_vdl_editor::keytype_select(Upp::eOption* option) { keytypes.tick_only(option); }

void frm_diag_vdl_editor::load(const std::map<std::string, std::string>& properties, bool mimo, bool wide) {
  cancelled = false;
  // Both flags must be stored before controls_update, which passes them on to the panels.
  mimo_radio = mimo;
  wide_channels = wide;
  controls_update();
  panels.load_begin();
  for (const auto& [key, value] : properties) {
    // The test for "static" comes first, so that property reaches neither the panels nor the names
    // below.
    if (key == "static" || panels.load_key(key, value)) continue;
    // Any text other than "true", in whatever letter case, switches the links off.
    if (key == "enabled") enabled->Set(orvane::str_iequals(value, "true"));
    else if (key == "ht") rate_control.tick_only(orvane::str_iequals(value, "true") ? rate_ht : rate_standard);
    else if (key == "keytype") {
      // Any other type ticks "CCMP128", the schema's default.
      keytype_select(orvane::str_iequals(value, "ccmp256") ? ccmp256 : ccmp128);
    } else if (key == "psk") Upp::SetBytes(*psk, value);
  }
  panels.load_end();
}

std::map<std::string, std::string> frm_diag_vdl_editor::save() const {
  std::map<std::string, std::string> m;
  // The panels write first, so if they used one of the names below, the dialog's own value would
  // win.
  panels.save_into(m, nullptr);
  // The written name for CCMP128 is "CCMP". With neither switch ticked the value is empty;
  // controls_update ticks none, so the choice comes from load or the user.
  m["keytype"] = ccmp128->Get() ? "CCMP" : ccmp256->Get() ? "CCMP256" : "";
  // The passphrase as it came while the field still shows it.
  m["psk"] = Upp::GetBytes(*psk).bytes;
  m["enabled"] = page_bool(enabled->Get() != 0);
  m["ht"] = page_bool(rate_ht->Get() != 0);
  return m;
}

void frm_diag_vdl_editor::cancel_action() {
  status_set("");
  // Set before finish, because the caller reads the flag as soon as the modal run returns.
  cancelled = true;
  finish(false);
}

void frm_diag_vdl_editor::ok_action() {
  // The dialog stays open in this case, and the status line names the field by its label.
  if (Upp::GetBytes(*psk).unshown) {
    status_set(page_unshown_text(page_field_label(*psk)).c_str());
    return;
  }
  cancelled = false;
  status_set("");
  finish(true);
}

vdl_editor_result frm_diag_vdl_editor_run(const vdl_editor_request& q) {
  frm_diag_vdl_editor d;
  d.load(q.values, q.mimo, q.width_40);
  tab_dialog_run(d, q.parent);
  vdl_editor_result r;
  r.cancelled = d.cancelled;
  // The controls still exist after the window has closed, so save can read them here. After a
  // cancel the values stay empty.
  if (!d.cancelled) r.values = d.save();
  return r;
}
