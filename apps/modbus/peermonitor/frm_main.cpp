/*
 * Polls the peer table of one radio and shows it as rows of labels keyed by MAC. The Start button
 * copies the fields into a run_t, and the polling thread works from that copy instead of the
 * widgets. In each round it reads a peer count at register 438 and then one block per peer, and
 * posts the decoded peers to peer_update on the GUI thread. The rows live in rows_ while the table
 * borrows pointers to them, so the table must be cleared first.
 */
#include "frm_main.h"

#include "common/eaddr.h"
#include "common/echecksum.h"
#include "common/estring.h"
#include "common/etime.h"
#include "controls/earrayctrl.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "mb.h"
#include "monitor_icon.h"
#include "shell/prompts.h"
#include "shell/settings.h"
#include "shell/shell.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <cstdio>

namespace {

constexpr const char* kProgram = "kvoTalvrenPeerMonitor";
constexpr const char* kTitles[4] = {"WLAN Peer MAC", "RSSI", "RF Data Rate", "Link State"};

}  // namespace

// Needs 28 readable registers, as the highest index used is 27. The indexes count from the start
// of the peer's block: for the second peer, at 480, the state comes from registers 484 and 485.
// The MAC passes its register pairs in descending order, unlike the other fields.
peer_t peer_from_registers(const uint16_t* r) {
  peer_t p;
  p.mac = orvane::u32_pair_to_u64(orvane::u16_pair_to_u32(r[3], r[2]), orvane::u16_pair_to_u32(r[1], r[0]));
  p.rssi = static_cast<int32_t>(orvane::u16_pair_to_u32(r[14], r[15]));
  p.rate = orvane::u16_pair_to_u32(r[26], r[27]);
  p.state = static_cast<int32_t>(orvane::u16_pair_to_u32(r[4], r[5]));
  return p;
}

// The rate comes in tenths of a megabit, so 1445 reads "144.50 Mbps". A state of zero or below
// counts as "Blocking".
std::array<std::string, 4> peer_cells(const peer_t& p) {
  return {orvane::mac_u64_to_text(p.mac, true), orvane::str_format("% 3i dBm", p.rssi),
          orvane::str_format("%.2f Mbps", p.rate / 10.0), p.state > 0 ? "Forwarding" : "Blocking"};
}

frm_main::linkctrl::linkctrl(uint64_t key) : mac(key) {
  for (auto& c : cells) c = std::make_unique<QLabel>(QStringLiteral("N/A"));
}

// Defined here, where QLabel is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete the labels.
frm_main::linkctrl::~linkctrl() = default;

frm_main::frm_main(QWidget* parent) : monitor_base(QStringLiteral("Talvren Peer Monitor"), kProgram, parent) {
  std::printf("GetConfigFolder: %s\n", orvane::shell::config_folder(kProgram).c_str());
  std::printf("ConfigFile: %s\n", orvane::shell::config_file(kProgram).c_str());
  std::fflush(stdout);
  setWindowIcon(orvane::modbus::monitor_icon());

  central_ = new QWidget(this);
  setCentralWidget(central_);
  auto label = [this](const char* text) { return row_label(central_, text); };
  lbl_ip = label("IP:");
  ip_edit = new Upp::EditIP(central_);
  ip_edit->NotNull(true);
  lbl_delay = label("Delay:");
  delay_edit = new Upp::WithSpin<int, Upp::EditInt>(central_);
  delay_edit->SetData(2000);
  lbl_msec = label("(msec)");
  btn_start = orvane::shell::push_button(central_, "Start");

  table = new Upp::eArrayCtrl(central_);
  table->AddColumn(kTitles[0], 13);
  table->AddColumn(kTitles[1], 7);
  table->AddColumn(kTitles[2], 9);
  table->AddColumn(kTitles[3], 10);
  // The untitled fifth column carries the row's linkctrl, through which peer_update and
  // export_text find the labels of a row.
  table->AddColumn(static_cast<const char*>(nullptr), -1);
  table->SetLineCy(QFontMetrics(QApplication::font()).height() + 10);
  table->HorzGrid(true).VertGrid(false).Header(true);
  const QColor sel(107, 155, 188);
  const QPalette pal = QApplication::palette();
  table->SelectedRowColor(sel, pal.color(QPalette::HighlightedText));
  table->SelectedRowColorNoFocus(sel, pal.color(QPalette::HighlightedText));
  table->OddRowColor(pal.color(QPalette::Base), pal.color(QPalette::Text));
  table->EvenRowColor(pal.color(QPalette::AlternateBase), pal.color(QPalette::Text));

  place_row({{lbl_ip, Upp::static_text_width(*lbl_ip, -1, 0)},
             {ip_edit, Upp::edit_ctrl_width(*ip_edit, "255.255.255.255", -1, 0)},
             {lbl_delay, Upp::static_text_width(*lbl_delay, -1, 0)},
             {delay_edit, Upp::edit_ctrl_width(*delay_edit, "25000", -1, 0)},
             {lbl_msec, Upp::static_text_width(*lbl_msec, -1, 0)},
             {btn_start, Upp::label_ctrl_width(*btn_start, -1, 0)}});
  central_->installEventFilter(this);
  resize(480, 520);

  connect(btn_start, &QPushButton::clicked, this, &frm_main::poll_start_stop);
}

// The thread uses members of this class, so it is joined before they go.
frm_main::~frm_main() {
  shut_down();
  table_clear();
}

// The table has no layout; it follows the central widget's size from here. The 35 pixels above it
// are the control row: 5 of margin, 25 of height and 5 below.
bool frm_main::eventFilter(QObject* o, QEvent* e) {
  if (o == central_ && e->type() == QEvent::Resize)
    table->setGeometry(0, 35, central_->width(), std::max(0, central_->height() - 35));
  return monitor_base::eventFilter(o, e);
}

void frm_main::table_clear() {
  table->Clear();
  rows_.clear();
}

void frm_main::title_set(const std::string& ip) {
  setWindowTitle(QStringLiteral("%1 : %2").arg(product_title(), QString::fromStdString(ip)));
  ip_edit->setText(QString::fromStdString(ip));
  server_ip = ip;
}

void frm_main::fields_enable(bool on) {
  ip_edit->setEnabled(on);
  delay_edit->setEnabled(on);
}

// One button serves both ways, with running choosing the branch. The table is emptied before the
// address is checked, so a refused start also leaves it empty.
void frm_main::poll_start_stop() {
  if (running) {
    poll_stop(btn_start);
    return;
  }
  table_clear();
  if (Upp::IsError(ip_edit->GetData())) {
    status_set("ERROR: Invalid IP");
    return;
  }
  fields_enable(false);
  btn_start->setText(QStringLiteral("Stop"));
  delay = delay_edit->GetData();
  const std::string ip = ip_edit->text().toStdString();
  title_set(ip);
  running = true;
  poll_count = 0;
  status_set("Start Polling.");
  run_t args;
  args.ip = ip;
  // A missing or unreadable delay becomes 0, which polls again without a pause.
  args.delay_ms = delay.isValid() && !Upp::IsError(delay) && !Upp::IsNull(delay) ? delay.toLongLong() : 0;
  // Set before the thread exists: if Stop and close follow at once, shut_down still sees
  // unfinished work and interrupts it.
  done = false;
  thread_start([this, args](std::uint64_t run) { poll_thread(run, args); });
}

void frm_main::poll_thread(std::uint64_t run, run_t a) {
  done = false;
  const auto pause = static_cast<uint64_t>(a.delay_ms * 1000);
  uint64_t last = 0;
  const int32_t timeout = read_timeout_ms;
  mb_t mb;
  // When the connect fails, running is off, so the loop below is skipped and mb is not used.
  int* sock = poll_open(run, a.ip, port, timeout, mb);
  while (running) {
    // Waits in steps of a millisecond, so that Stop is noticed soon even with a long delay. The
    // pause runs from the end of one poll to the start of the next: a delay of 2000 ms and a poll
    // of 300 ms give a round of about 2300 ms.
    if (static_cast<uint64_t>(orvane::steady_us()) - last < pause) {
      orvane::sleep_us(1000);
      continue;
    }
    uint16_t count_regs[2] = {0, 0};
    mb_set_read_timeout(&mb, timeout);
    mb_set_byte_timeout(&mb, timeout);
    int32_t r = mb_read_input_registers(&mb, 438, 2, count_regs);
    if (r != 0 && !running) break;  // Stop woke the read: not an error of the radio
    if (r != 0) {
      const std::string text = mb_strerror(r);
      // Results 1 to 4 keep the connection, and polling tries again after the usual pause. Other
      // errors end the run.
      if (r >= 1 && r <= 4) {
        post(run, [this, text] { status_format("Error reading 2 input registers at address 438 - %s\n", text); });
        last = static_cast<uint64_t>(orvane::steady_us());
        continue;
      }
      post_stop_reason(run, "Error reading 2 input registers at address 438 - %s\n", text);
      break;
    }
    uint32_t count = orvane::u16_pair_to_u32(count_regs[0], count_regs[1]);
    // The last block, index 1626, starts at 440 + 40 * 1626 = 65480 and ends at 65507. One more
    // would start at 65520 and run past 65535, where the cast to 16 bits could no longer hold its
    // addresses.
    if (count > kMaxPeers) count = kMaxPeers;
    bool stop = false;
    for (uint32_t i = 0; i < count && running; ++i) {
      uint16_t regs[28] = {};
      r = mb_read_input_registers(&mb, static_cast<uint16_t>(440 + 40 * i), 28, regs);
      if (r != 0 && (r < 1 || r > 4)) {
        // The status line keeps the poll's count; the console says why polling ends.
        if (running)
          std::printf("Error reading 28 input registers at address %u - %s\n", 440 + 40 * i, mb_strerror(r));
        std::fflush(stdout);
        stop = true;
        break;
      }
      if (r != 0) continue;  // an exception leaves the row as it was
      const peer_t peer = peer_from_registers(regs);
      // The peer is captured by value, so the GUI thread has its own copy while this loop reads
      // the next block.
      post(run, [this, peer] { peer_update(peer); });
    }
    if (!running) break;  // Stop cut the poll short: no count for it
    // The counter is raised inside the post, which keeps poll_count on the GUI thread, where a new
    // start resets it. After a failed block read this still runs before the loop ends.
    post(run, [this] {
      ++poll_count;
      status_set(orvane::str_format("Got Status(%i)", static_cast<int>(poll_count)));
    });
    if (stop) break;
    last = static_cast<uint64_t>(orvane::steady_us());
  }
  poll_close(run, sock, [this] {
    btn_start->setText(QStringLiteral("Start"));
    btn_start->setEnabled(true);
    fields_enable(true);
  });
}

// Rows are matched by MAC and not by position, so a peer that moves in the radio's table keeps its
// row. Nothing removes a row before the next start: a peer that is no longer reported stays with
// its last values.
void frm_main::peer_update(const peer_t& peer) {
  for (int i = 0; i < table->GetCount(); ++i) {
    auto* row = dynamic_cast<linkctrl*>(table->GetCtrl(i, 4));
    if (row && row->mac == peer.mac) {
      peer_row_format(peer, *row);
      return;
    }
  }
  // The row is owned by rows_ before the table gets its pointers. Growth of the vector moves the
  // unique_ptr and not the row, so those pointers stay valid.
  rows_.push_back(std::make_unique<linkctrl>(peer.mac));
  linkctrl& row = *rows_.back();
  table->Add();
  const int n = table->GetCount() - 1;
  for (int c = 0; c < 4; ++c) table->SetCtrl(n, c, *row.cells[static_cast<std::size_t>(c)]);
  table->SetCtrl(n, 4, row);
  peer_row_format(peer, row);
}

void frm_main::peer_row_format(const peer_t& peer, linkctrl& row) {
  const auto texts = peer_cells(peer);
  for (std::size_t c = 0; c < 4; ++c) row.cells[c]->setText(QString::fromStdString(texts[c]));
}

// Exports the label texts as shown, units included. A comma follows each field, also the last one
// of a line.
std::string frm_main::export_text() const {
  std::string out;
  for (const char* t : kTitles) out += csv_field(t) + ",";
  out += "\n";
  for (int i = 0; i < table->GetCount(); ++i) {
    auto* row = dynamic_cast<linkctrl*>(table->GetCtrl(i, 4));
    for (std::size_t c = 0; c < 4; ++c) out += csv_field(row ? row->cells[c]->text().toStdString() : std::string()) + ",";
    out += "\n";
  }
  return out;
}

void frm_main::close_action() {
  if (running) poll_start_stop();
  ip_edit->NotNull(false);
  shut_down();
}

void frm_main::export_action() {
  // Taken before the dialog opens, so polls that arrive while the user chooses a file do not
  // change what is exported.
  const std::string text = export_text();
  const QString start = QString::fromStdString(
      export_path.empty() ? orvane::str_format("wds_monitor_%s.csv", server_ip.c_str()) : export_path);
  const QString path = orvane::shell::select_file_save(
      this, QStringLiteral("Export"), QStringLiteral("Comma Seperated Values File (*.csv);;All Files (*.*)"), start);
  if (path.isEmpty()) return;
  export_path = path.toStdString();
  save_export(path, QByteArray::fromStdString(text));
}

int GuiMainFn_(orvane::shell::app& app) {
  Upp::init_app_fonts();
  mb_tcp_startup();
  frm_main win;
  if (!app.args().empty()) {
    // The address has to go into the edit first, because poll_start_stop reads it from there.
    win.title_set(app.args()[0]);
    win.poll_start_stop();
  }
  orvane::shell::print_version();
  win.show();
  const int rc = app.exec();
  mb_tcp_cleanup();
  return rc;
}
