/*
 * Edits a radio's time service keys and the table of networks used for filtering. load fills the
 * controls from the active configuration, and the three buttons then change only the table on
 * screen. save writes the keys, deletes the stored rows and appends the rows on screen, passing
 * each step through one page_writer. New rows are named by the current row count, so the old rows
 * have to be gone before the first append.
 */
#include "pages/e_config_advanced_rem_ntp.h"

#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/econvert.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/radio.h"
#include "pages/e_config_advanced_rem_frame.h"
#include "shell/prompts.h"

#include <QPushButton>

namespace {

constexpr const char* NTP_TABLE = "ntp_ips";

QPushButton* page_button(QWidget* parent, const char* text) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  // Within a QDialog an auto-default button could be clicked by Enter pressed in one of the edits.
  b->setAutoDefault(false);
  return b;
}

// A cell as the stored bytes it came from (load) or the text it was added with.
std::string cell_text(const QVariant& v) {
  // Byte arrays pass through unchanged and other variants become UTF-8, so cells compare and save
  // in one encoding.
  if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().toStdString();
  return v.toString().toUtf8().toStdString();
}

}  // namespace

e_config_advanced_rem_ntp::e_config_advanced_rem_ntp(frm_network* n, radio_t* r, const std::string& page_name)
    : network(n), radio(r) {
  client = std::make_unique<Upp::eOption>(this);
  master = std::make_unique<Upp::eOption>(this);
  server = std::make_unique<Upp::eOption>(this);
  server_caption = std::make_unique<Upp::eStaticText>(this);
  server_edit = std::make_unique<Upp::EditString>(this);
  filtering = std::make_unique<Upp::eOption>(this);
  network_caption = std::make_unique<Upp::eStaticText>(this);
  network_edit = std::make_unique<Upp::EditIP>(this);
  netmask_caption = std::make_unique<Upp::eStaticText>(this);
  netmask_edit = std::make_unique<Upp::EditIP>(this);
  add.reset(page_button(this, "Add"));
  remove.reset(page_button(this, "Remove"));
  remove_all.reset(page_button(this, "Remove All"));
  table = std::make_unique<Upp::eArrayCtrl>(this);
  name = page_name;

  for (Upp::eOption* b : {client.get(), master.get(), server.get(), filtering.get()}) service_box_look(*b);
  // Has to be measured before SetLabel, or the width would take in the text as well.
  const int F = Upp::button_width(*filtering, -1, 0);  // box and gap only
  client->SetLabel("NTP Client On:");
  master->SetLabel("NTP Master On:");
  server->SetLabel("NTP Server On:");
  filtering->SetLabel("NTP Network Filtering On:");
  service_label(*server_caption, "Remote NTP Server:");
  service_label(*network_caption, "Network:");
  service_label(*netmask_caption, "Netmask:");
  network_edit->SetKind(2);
  netmask_edit->SetKind(1);
  table->AddColumn("Network", 0);
  table->AddColumn("Netmask", 0);
  QObject::connect(add.get(), &QPushButton::clicked, this, [this] { add_handler(); });
  QObject::connect(remove.get(), &QPushButton::clicked, this, [this] { remove_handler(); });
  QObject::connect(remove_all.get(), &QPushButton::clicked, this, [this] { remove_all_handler(); });

  // W is the label column, sized for the longest option text. An option F + W wide keeps W for its
  // text, with the gap and box after it.
  const int W = Upp::text_width(server_caption->font(), "NTP Network Filtering On:", -1, 0);
  const int E = service_field_width(*network_edit);
  const int K = Upp::label_ctrl_width(*remove_all, -1, 0);
  Upp::place_ctrl(client.get(), 0, 10, 10, F + W, 25);
  Upp::place_ctrl(server.get(), 0, 10, 40, F + W, 25);
  Upp::place_ctrl(server_caption.get(), 0, 10, 70, W, 25);
  Upp::place_ctrl(server_edit.get(), 0, W + 15, 70, 2 * E, 25);
  Upp::place_ctrl(filtering.get(), 0, 10, 100, F + W, 25);
  Upp::place_ctrl(network_caption.get(), 0, 10, 130, W, 25);
  Upp::place_ctrl(network_edit.get(), 0, W + 15, 130, E, 25);
  Upp::place_ctrl(add.get(), 0, W + E + 25, 130, K, 25);
  Upp::place_ctrl(remove.get(), 0, W + E + 25, 160, K, 25);
  Upp::place_ctrl(remove_all.get(), 0, W + E + 25, 190, K, 25);
  Upp::place_ctrl(netmask_caption.get(), 0, 10, 160, W, 25);
  Upp::place_ctrl(netmask_edit.get(), 0, W + 15, 160, E, 25);
  // Right edge level with the network edit: with W 150 and E 130 the edit spans 165 to 295, the
  // table starts at 35 and is 260 wide, and the buttons begin at 305.
  Upp::place_ctrl(table.get(), 0, W + 15 - E, 190, 2 * E, 225);
  // Never placed, so never seen or clicked: Qt would show an unplaced child at (0, 0, 100, 30).
  master->setGeometry(QRect());
}

// Defined here because the unique_ptr members need the complete control types, which the header
// only declares.
e_config_advanced_rem_ntp::~e_config_advanced_rem_ntp() = default;

std::string e_config_advanced_rem_ntp::next_row_name() {
  // With ntp_ips_0 and ntp_ips_1 stored the count is 2 and the name is ntp_ips_2. The name is free
  // only while the rows are numbered from 0 without gaps.
  const int n = page_rows(radio, NTP_TABLE);
  if (n < 0) return MAGIC_NULL;
  return orvane::str_format("%s_%i", NTP_TABLE, n);
}

void e_config_advanced_rem_ntp::add_handler() {
  if (Upp::IsError(network_edit->GetData()) || Upp::IsError(netmask_edit->GetData())) return;
  const std::string net = network_edit->text().toUtf8().toStdString();
  const std::string mask = netmask_edit->text().toUtf8().toStdString();
  // Only a match of both cells is a duplicate, so one network may appear with two netmasks. Texts
  // are compared, ignoring case, so two spellings of one address count as different.
  for (int i = 0; i < table->GetCount(); ++i) {
    if (orvane::str_iequals(cell_text(table->GetColumn(i, 0)), net) &&
        orvane::str_iequals(cell_text(table->GetColumn(i, 1)), mask)) {
      orvane::shell::prompt_ok(this, QString(), "The entry already exists");
      return;
    }
  }
  table->SetRow(table->GetCount(), {QByteArray::fromStdString(net), QByteArray::fromStdString(mask)});
}

void e_config_advanced_rem_ntp::remove_handler() {
  // The stored row stays until save rewrites the table.
  if (table->GetCount() > 0) table->RemoveSelection();
}

void e_config_advanced_rem_ntp::remove_all_handler() { table->Clear(); }

void e_config_advanced_rem_ntp::load() {
  table->Clear();
  network_edit->setText(QString());
  netmask_edit->setText(QString());
  std::string networks, netmasks;
  if (radio && radio->config.exists(CFG_DB_ACTIVE)) {
    // A column that cannot be listed counts as empty, so a failed read leaves nothing behind in
    // the text.
    if (!radio->config.getlist(CFG_DB_ACTIVE, NTP_TABLE, "network", " ", networks)) networks.clear();
    if (!radio->config.getlist(CFG_DB_ACTIVE, NTP_TABLE, "netmask", " ", netmasks)) netmasks.clear();
  }
  if (!networks.empty()) {
    const std::vector<std::string> nets = orvane::str_split(networks, " ", 0);
    const std::vector<std::string> masks = orvane::str_split(netmasks, " ", 0);
    for (size_t i = 0; i < nets.size(); ++i) {
      // Fewer netmask pieces than networks (empty or blank-holding netmasks): an empty cell.
      const std::string mask = i < masks.size() ? masks[i] : std::string();
      table->SetRow(table->GetCount(), {QByteArray::fromStdString(nets[i]), QByteArray::fromStdString(mask)});
    }
  }
  client->Set(page_read_true(radio, "NTP_ENABLE") ? 1 : 0);
  master->Set(page_read_true(radio, "NTP_MASTER_ENABLE") ? 1 : 0);
  server->Set(page_read_true(radio, "NTP_SERVICE_ENABLE") ? 1 : 0);
  pairs.show(*server_edit, page_read(radio, "NTP_SERVER"));
  filtering->Set(page_read_true(radio, "ntp_ip_security") ? 1 : 0);
}

bool e_config_advanced_rem_ntp::save(std::string& errors) {
  page_writer w(radio, this);
  w.set("NTP_ENABLE", page_bool(client->Get() != 0));
  w.set("NTP_MASTER_ENABLE", page_bool(master->Get() != 0));
  w.set("NTP_SERVICE_ENABLE", page_bool(server->Get() != 0));
  w.set("NTP_SERVER", pairs.bytes(*server_edit));
  w.set("ntp_ip_security", page_bool(filtering->Get() != 0));
  const bool active = radio && radio->config.exists(CFG_DB_ACTIVE);
  const int n = active ? radio->config.rows(CFG_DB_ACTIVE, NTP_TABLE) : 0;
  // Runs from the last index down, so deleting a row cannot shift one still to be deleted: three
  // rows go as 2, 1, 0. A count of zero skips the loop, and a failed step ends it.
  for (int i = n - 1; i >= 0 && w.ok(); --i)
    w.step([&] { return radio->config.delrow(CFG_DB_ACTIVE, orvane::str_format("%s_%d", NTP_TABLE, i)); });
  for (int r = 0; w.ok() && r < table->GetCount(); ++r) {
    const std::string net = cell_text(table->GetColumn(r, 0));
    const std::string mask = cell_text(table->GetColumn(r, 1));
    // Asked for again on each pass, because the previous addrow raised the count: from an empty
    // table the names run ntp_ips_0, ntp_ips_1 and on.
    const std::string row = next_row_name();
    // Yields false without an active configuration, which is how the writer learns that no row was
    // added.
    w.step([&] { return active && radio->config.addrow(CFG_DB_ACTIVE, row); });
    w.step([&] { return radio->config.set(CFG_DB_ACTIVE, row + "_network", net); });
    w.step([&] { return radio->config.set(CFG_DB_ACTIVE, row + "_netmask", mask); });
  }
  return w.finish(errors);
}
