/*
 * Lets the user pick the spanning-tree daemon and edit six timers, and carries both between the
 * controls and the radio's stored settings. Two constant tables drive the code: one links the
 * daemon names on screen to the stored values, the other gives each timer its caption, key and
 * range. load fills the controls from the keys, and save writes them back through one page_writer,
 * updating the bridge modes in between when the daemon has changed.
 */
#include "pages/e_config_advanced_rem_stp.h"

#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "model/radio.h"
#include "pages/e_config_advanced_rem_frame.h"

#include <QComboBox>

namespace {

// text is both the caption and the item data of the list, value is what STP_DAEMON holds, and
// bridge_mode is what the bridge keys receive when this daemon is chosen.
struct daemon_entry {
  const char* text;
  const char* value;
  const char* bridge_mode;
};
constexpr daemon_entry daemons[] = {
    {"STP Daemon", "bridge", "stp"}, {"RSTP Daemon", "rstpd", "rstp"}, {"MSTP Daemon", "mstpd", "rstp"}};
constexpr int MSTP_ENTRY = 2;
constexpr const char* bridge_mode_keys[] = {"br0_STP_MODE", "br1_STP_MODE", "br2_STP_MODE"};

struct timer_spec {
  const char* caption;
  const char* key;
  int min, max;
};
// Row i belongs to timers[i] in the constructor, load and save, so rows must be added or moved in
// step with that array.
constexpr timer_spec timer_specs[] = {{"STP Max Age:", "STP_MAXAGE", 6, 40},
                                      {"STP Forward Delay:", "STP_FORWARDDELAY", 4, 30},
                                      {"STP Hello Time:", "STP_HELLO", 1, 10},
                                      {"STP Tx Hold Count:", "STP_HOLDCOUNT", 1, 10},
                                      {"STP Ageing Time:", "STP_AGEING", 10, 1000000},
                                      {"STP Max Hops:", "STP_MAXHOPS", 6, 40}};

}  // namespace

e_config_advanced_rem_stp::e_config_advanced_rem_stp(frm_network* n, radio_t* r, const std::string& page_name)
    : network(n), radio(r) {
  daemon_caption = std::make_unique<Upp::eStaticText>(this);
  daemon = std::make_unique<QComboBox>(this);
  for (timer_row& t : timers) {
    t.caption = std::make_unique<Upp::eStaticText>(this);
    t.edit = std::make_unique<Upp::EditInt>(this);
  }
  name = page_name;

  daemon_caption->SetText("Spanning-Tree Daemon:");
  for (const daemon_entry& d : daemons) daemon->addItem(QString::fromUtf8(d.text), QString::fromUtf8(d.text));
  // This choice stands when load finds a stored value that matches no entry.
  daemon->setCurrentIndex(MSTP_ENTRY);
  for (size_t i = 0; i < timers.size(); ++i) {
    service_label(*timers[i].caption, timer_specs[i].caption);
    timers[i].edit->MinMax(timer_specs[i].min, timer_specs[i].max);
    timers[i].edit->NotNull(false);
  }

  const int W = Upp::static_text_width(*daemon_caption, -1, 0);
  const int D = Upp::droplist_width(*daemon, -1, 0);
  Upp::place_ctrl(daemon_caption.get(), 0, 10, 10, W, 25);
  Upp::place_ctrl(daemon.get(), 0, W + 15, 10, D, 25);
  for (size_t i = 0; i < timers.size(); ++i) {
    // The daemon takes the row at 10, so the first timer sits at 40 and the sixth at 190.
    const int y = 10 + 30 * static_cast<int>(i + 1);
    Upp::place_ctrl(timers[i].caption.get(), 0, 10, y, W, 25);
    Upp::place_ctrl(timers[i].edit.get(), 0, W + 15, y, D, 25);
  }
}

e_config_advanced_rem_stp::~e_config_advanced_rem_stp() = default;

void e_config_advanced_rem_stp::load() {
  const std::string stored = page_read(radio, "STP_DAEMON");
  for (int i = 0; i < static_cast<int>(std::size(daemons)); ++i)
    if (stored == daemons[i].value) daemon->setCurrentIndex(i);
  for (size_t i = 0; i < timers.size(); ++i) pairs.show(*timers[i].edit, page_read(radio, timer_specs[i].key));
}

bool e_config_advanced_rem_stp::save(std::string& errors) {
  // Read before the writer sets the key, because the test below compares the new daemon with the
  // former one.
  const std::string old_daemon = page_read(radio, "STP_DAEMON");
  page_writer w(radio, this);
  // With nothing selected this is an empty string, which matches no entry, so STP_DAEMON is not
  // written.
  const QString chosen = daemon->currentData().toString();
  for (const daemon_entry& d : daemons) {
    if (chosen != QLatin1String(d.text)) continue;
    const bool untouched = w.unchanged(" daemon", d.value);
    w.set("STP_DAEMON", d.value);
    if (w.ok() && !untouched && old_daemon != d.value) {
      // The bridges follow the daemon; a refused mode is not reported.
      for (const char* key : bridge_mode_keys)
        if (page_read(radio, key) != d.bridge_mode && radio) radio->db_set(key, d.bridge_mode);
    }
    break;
  }
  for (size_t i = 0; i < timers.size(); ++i) w.set(timer_specs[i].key, pairs.bytes(*timers[i].edit));
  return w.finish(errors);
}
