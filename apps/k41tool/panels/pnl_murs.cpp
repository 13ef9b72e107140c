// The MURS channel plan panel; it also owns the configuration tab switching.
#include "frm_main.h"

#include "config/k41_numbers.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "controls/etabctrl.h"

#include <QComboBox>
#include <QPushButton>

namespace {

// Returns a pointer into the vector itself, so callers change the stored value in place. It holds
// only until the vector grows or is refilled. A missing key gives null, and the handlers below
// then drop the edit.
config_entry_t* entry(std::vector<config_entry_t>& keys, const char* key) {
  for (config_entry_t& e : keys)
    if (e.key == key) return &e;
  return nullptr;
}

}  // namespace

void frm_main::pnl_murs_init() {
  pnl_murs = own(new QWidget);
  tab_config->Add(*pnl_murs, "Multi-Use Radio Service (MURS)");
  pnl_murs->resize(pnl_config->size());
  // tab_switch compares the newly chosen tab with last_tab_index, so it can save the page that was
  // left or send the user back.
  tab_config->WhenAction = [this] { tab_switch(); };
  QWidget* p = pnl_murs;
  auto label = [p](const char* text) {
    auto* l = new Upp::eStaticText(p);
    l->SetText(text);
    return l;
  };
  auto* mode_label = label("MURS Mode:");
  opt_murs_mode = new Upp::eOption(p);
  auto* chan_label = label("MURS Channel:");
  drop_murs_chan = new QComboBox(p);
  for (const char* e : {"CH 1 - 151.820 MHz", "CH 2 - 151.880 MHz", "CH 3 - 151.940 MHz", "CH 4 - 154.570 MHz",
                        "CH 5 - 154.600 MHz"})
    drop_murs_chan->addItem(QString::fromLatin1(e), QString::fromLatin1(e));
  drop_murs_chan->setCurrentIndex(0);
  auto* notes = label("Notes:");
  Upp::eStaticText* rules[5] = {
      label("1) The highest point of any MURS antenna must no be more than 18.3 meters (60 feet) above the ground"),
      label("or 6.10 meters (20 feet) above the highest point of the structure on which it is mounted. "),
      label("2) RF output power is limited to 2 Watts"), label("3) Repeater operation is not allowed"),
      label("4) No FCC License For Operation Is Required")};
  auto* read = new QPushButton(QStringLiteral("Read Config"), p);
  auto* write = new QPushButton(QStringLiteral("Write Config"), p);
  // In a Qt dialog, push buttons are auto-default and Enter could press one of them.
  for (QPushButton* b : {read, write}) b->setAutoDefault(false);
  // Writes straight into keys. pnl_murs_load takes only the exact text "on" as ticked.
  opt_murs_mode->WhenAction = [this] {
    if (config_entry_t* e = entry(keys, "murs_mode")) e->value = opt_murs_mode->Get() ? "on" : "off";
  };
  // Qt emits activated only for a choice by the user, so setCurrentIndex in pnl_murs_load doesn't
  // write back. The entry counts from 1: picking CH 3 gives index 2 and stores "3".
  connect(drop_murs_chan, &QComboBox::activated, this, [this](int index) {
    if (config_entry_t* e = entry(keys, "murs_chan")) e->value = orvane::str_format("%i", index + 1);
  });
  connect(read, &QPushButton::clicked, this, &frm_main::config_read_action);
  connect(write, &QPushButton::clicked, this, &frm_main::config_write_action);

  auto tw = [](Upp::eStaticText* l) { return Upp::static_text_width(*l, -1, 0); };
  Upp::place_ctrl(mode_label, 4, -5, 20, tw(mode_label), 25);
  Upp::place_ctrl(opt_murs_mode, 5, 5, 20, Upp::button_width(*opt_murs_mode, -1, 0), 25);
  Upp::place_ctrl(chan_label, 4, -5, 50, tw(chan_label), 25);
  Upp::place_ctrl(drop_murs_chan, 5, 5, 50, Upp::droplist_width(*drop_murs_chan, -1, 0), 25);
  const int first_w = tw(rules[0]);
  const int first_x = (p->width() - first_w) / 2;
  Upp::place_ctrl(notes, 0, first_x - tw(notes), 95, tw(notes), 25);
  int y = 95;
  // Rule 1 wraps onto a second label, indented by the width of "1) " and only 25 lower. The rows
  // land at 95, 120, 150, 180 and 210.
  for (int i = 0; i < 5; ++i) {
    if (i == 1) {
      const int indent = Upp::text_width(rules[0]->font(), "1) ", -1, 0);
      Upp::place_ctrl(rules[1], 0, first_x + indent, y += 25, tw(rules[1]), 25);
      continue;
    }
    if (i > 0) y += 30;
    Upp::place_ctrl(rules[i], 3, 0, y, tw(rules[i]), 25);
  }
  Upp::place_ctrl(read, 6, 5, 5, Upp::button_width(*read, 100, 0), 25);
  Upp::place_ctrl(write, 7, 5, 5, Upp::button_width(*write, 100, 0), 25);
  // Tabs are addressed by position, so the order of the Add calls matters here and in the switch
  // of tab_switch.
  tab_config->GetItem(2).Show(false);
  tab_config->GetItem(3).Show(false);
}

void frm_main::pnl_murs_load() {
  opt_murs_mode->Set(config_find("murs_mode").value == "on" ? 1 : 0);
  int32_t chan = 0;
  const bool ok = k41_read_int32(config_find("murs_chan").value, chan);
  // A channel without an entry (0, negative, above 5, no number) shows the first one.
  drop_murs_chan->setCurrentIndex(ok && chan >= 1 && chan <= 5 ? chan - 1 : 0);
}

// Runs with last_tab_index still naming the page that was left. That page is stored first, then
// the index moves on, then the new page is filled.
void frm_main::tab_switch() {
  if (last_tab_index == 0) {
    const int rc = config_mode == 1 ? config_store_list() : config_check_wizard();
    // On failure last_tab_index stays 0, so the next attempt to leave runs the check again.
    if (rc != 0) {
      tab_config->SetData(0);
      return;
    }
  } else if (last_tab_index == 1) {
    // In the advanced view the tables hold the edits, and saving the form would overwrite a row
    // with older values.
    if (routing_advanced == 0) route_form_save();
  }
  last_tab_index = tab_config->Get();
  switch (last_tab_index) {
    case 0:
      if (config_mode == 1) config_fill_list();
      else config_fill_wizard(-1);
      break;
    case 2: {
      const bool on = config_find("k37compat").value == "on";
      opt_k37_on->Set(on ? 1 : 0);
      opt_k37_off->Set(on ? 0 : 1);
      break;
    }
    case 3:
      pnl_murs_load();
      break;
    default:
      break;
  }
  show_status("");
}
