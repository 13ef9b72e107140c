/*
 * Edits the MAC access policy and station list of one device, kept in the radio's active
 * configuration as a mode key and a table of numbered rows. The constructor builds the controls,
 * load fills them from the store, and the button actions then change just the list on screen.
 * Nothing is written before save, which deletes the stored rows and adds the listed texts again.
 * One index ties together a policy's label, its option and its stored value.
 */
#include "pages/e_config_basic_acl.h"

#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/econvert.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/radio.h"
#include "shell/prompts.h"

#include <QPushButton>

namespace {

// Six pairs of hex digits and five separators make 6 * 2 + 5 = 17 characters, as in the sample
// text that sizes the field.
constexpr int MAC_CHARS = 17;
// The stored policy of each option: the two list policies cross over.
constexpr const char* policy_values[] = {"allow_all", "deny", "allow"};
// Must keep the order of policy_values: index 1, " Allow only the MAC's in the list", is stored as
// "deny".
constexpr const char* policy_labels[] = {" Allow all", " Allow only the MAC's in the list",
                                         " Deny only the MAC's in the list"};

}  // namespace

e_config_basic_acl::e_config_basic_acl(frm_network* n, radio_t* r, const std::string& page_name,
                                       const std::string& dev)
    : network(n), radio(r) {
  name = page_name;
  device = dev;
  int y = PAGE_MARGIN;
  for (size_t i = 0; i < policy.size(); ++i) {
    policy[i] = page_switch(this, policy_labels[i]);
    Upp::place_ctrl(policy[i], 0, PAGE_MARGIN, y, 300, 22);
    policies.add(policy[i]);
    y += 24;
  }
  policies.bind();
  y += PAGE_ROW_GAP;

  mac_label = std::make_unique<Upp::eStaticText>(this);
  mac_label->SetText("MAC:");
  mac = std::make_unique<Upp::EditHex>(this);
  mac->MaxLen(MAC_CHARS);
  page_max_chars(*mac, MAC_CHARS);
  add = std::make_unique<QPushButton>("Add", this);
  add->setAutoDefault(false);
  const int lw = Upp::static_text_width(*mac_label, 0, 5);
  const int fw = Upp::edit_ctrl_width(*mac, "FF:FF:FF:FF:FF:FF", 0, 10);
  const int bw = Upp::button_width(*add, 80, 0);
  Upp::place_ctrl(mac_label.get(), 0, PAGE_MARGIN, y, lw, PAGE_ROW_HEIGHT);
  Upp::place_ctrl(mac.get(), 0, PAGE_MARGIN + lw, y, fw, PAGE_ROW_HEIGHT);
  Upp::place_ctrl(add.get(), 0, PAGE_MARGIN + lw + fw + PAGE_ROW_GAP, y, bw, PAGE_ROW_HEIGHT);
  y += PAGE_ROW_STEP;

  list = std::make_unique<Upp::eArrayCtrl>(this);
  list->AddColumn();
  list->NoHeader();
  list->MultiSelect();
  const int list_w = lw + fw + PAGE_ROW_GAP + bw;
  const int list_h = 200;
  Upp::place_ctrl(list.get(), 0, PAGE_MARGIN, y, list_w, list_h);
  remove_selected = std::make_unique<QPushButton>("Remove Selected", this);
  remove_selected->setAutoDefault(false);
  Upp::place_ctrl(remove_selected.get(), 0, PAGE_MARGIN + list_w + PAGE_ROW_GAP, y,
                  Upp::button_width(*remove_selected, bw, 10), PAGE_ROW_HEIGHT);
  remove_all = std::make_unique<QPushButton>("Remove All", this);
  remove_all->setAutoDefault(false);
  Upp::place_ctrl(remove_all.get(), 0, PAGE_MARGIN, y + list_h + PAGE_ROW_GAP, list_w, PAGE_ROW_HEIGHT);

  QObject::connect(add.get(), &QPushButton::clicked, this, [this] { add_action(); });
  QObject::connect(remove_selected.get(), &QPushButton::clicked, this, [this] { remove_selected_action(); });
  QObject::connect(remove_all.get(), &QPushButton::clicked, this, [this] { remove_all_action(); });
  policies.tick_only(policy[0]);
}

// Defined here because the header only forward-declares the control types, and unique_ptr needs
// them complete to delete them.
e_config_basic_acl::~e_config_basic_acl() = default;

// Counts the stored rows afresh on each call, so the key is right only until the next addrow or
// delrow. With two rows stored the key ends in "_2"; a negative count gives the null marker
// instead.
std::string e_config_basic_acl::next_row_key() {
  const int n = page_rows(radio, table());
  if (n < 0) return MAGIC_NULL;
  return orvane::str_format("%s_%d", table().c_str(), n);
}

std::vector<std::string> e_config_basic_acl::list_texts() const {
  std::vector<std::string> out;
  for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->Get(i, 0).toByteArray().toStdString());
  return out;
}

void e_config_basic_acl::add_action() {
  const std::string text = mac->text().toUtf8().toStdString();
  // An empty field would add a row the store refuses at save: it adds nothing.
  if (text.empty() || Upp::IsError(mac->GetData())) return;
  // The comparison ignores case, so "aa:bb:cc:dd:ee:ff" is refused when "AA:BB:CC:DD:EE:FF" is
  // listed.
  for (const std::string& row : list_texts()) {
    if (orvane::str_iequals(row, text)) {
      orvane::shell::prompt_ok(this, QString(), "The entry already exists");
      return;
    }
  }
  list->Add(text);
}

void e_config_basic_acl::remove_selected_action() {
  if (list->GetCount() > 0) list->RemoveSelection();
}

void e_config_basic_acl::remove_all_action() { list->Clear(); }

void e_config_basic_acl::load() {
  const std::string mode = orvane::str_tolower(page_read(radio, page_device_key(device, "AP_ACCESSMODE")));
  // A stored policy the options cannot show ("deny_all" ...) ticks none of them, so that save keeps
  // it until the user picks one; a missing key (the null marker) leaves the choice as it is.
  if (mode != orvane::str_tolower(MAGIC_NULL)) policies.clear_group();
  for (size_t i = 0; i < policy.size(); ++i)
    if (mode == policy_values[i]) policies.tick_only(policy[i]);
  list->Clear();
  const int n = page_rows(radio, table());
  // Rows go straight into the list without the checks of add_action, so stored duplicates stay
  // visible. A negative count leaves the list empty.
  for (int i = 0; i < n; ++i) list->Add(page_read(radio, orvane::str_format("%s_%d_mac", table().c_str(), i)));
}

bool e_config_basic_acl::save(std::string& errors) {
  // A negative index means that no option is ticked, and the stored mode is then left alone.
  const int ticked = policies.ticked_index();
  page_writer w(radio, this);
  if (ticked >= 0) w.set(page_device_key(device, "AP_ACCESSMODE"), policy_values[ticked]);
  const int n = page_rows(radio, table());
  // Deletes from the highest number down (2, 1, 0 for three rows), so the numbers still to come
  // remain valid even if the store closes gaps.
  for (int i = n - 1; i >= 0 && w.ok(); --i)
    w.step([&] { return radio->config.delrow(CFG_DB_ACTIVE, orvane::str_format("%s_%d", table().c_str(), i)); });
  for (const std::string& text : list_texts()) {
    if (!w.ok()) break;
    // Asked for again on each pass because the previous addrow raised the count: after the
    // deletions the keys end in "_0", "_1" and so on, in list order.
    const std::string row = next_row_key();
    w.step([&] { return radio->config.exists(CFG_DB_ACTIVE) && radio->config.addrow(CFG_DB_ACTIVE, row); });
    w.set(orvane::str_format("%s_mac", row.c_str()), text);
  }
  return w.finish(errors);
}
