/*
 * Polls a radio's status registers over Modbus TCP at a set interval and shows the decoded values
 * as text lines in a log. Starting copies the window's settings into a run_t and hands it to
 * poll_thread, which reads the blocks of the chosen model, joins register pairs into 32-bit
 * values, applies the word order and formats them through a table. The thread passes its widget
 * updates as lambdas to post and poll_close. The model and the word order are shared with the
 * thread and read afresh in each round, while address, unit and delay stay fixed for a run. The
 * process starts the TCP transport before the window exists and cleans it up after the window is
 * destroyed.
 */
#include "frm_main.h"

#include "common/echecksum.h"
#include "common/estring.h"
#include "common/etime.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "mb.h"
#include "monitor_icon.h"
#include "shell/prompts.h"
#include "shell/settings.h"
#include "shell/shell.h"

#include <QComboBox>
#include <QEvent>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kProgram = "kvoModbusMonitor";

// How line_text turns a raw 32-bit value into the argument of a line's format: float bits, signed
// integer, signed value divided by 100 or 10, unsigned value widened to long, or the difference of
// two neighbouring values.
enum class shown { flt, integer, div100, div10, wide, age };

// The conversion in format must match what line_text passes for as: a double for flt, div100 and
// div10, an int for integer, a long for wide and age. A mismatch is undefined behaviour in a
// printf-style call.
struct line_t {
  const char* format;
  // Index into the decoded 32-bit values, not a register offset: value 5 comes from the eleventh
  // and twelfth registers read.
  int value;
  shown as;
};

constexpr line_t kK41nbLines[] = {
    {"Sensor Channel 1: %.2f\n", 0, shown::flt},   {"Sensor Channel 2: %.2f\n", 1, shown::flt},
    {"Sensor Channel 3: %.2f\n", 2, shown::flt},   {"Sensor Channel 4: %.2f\n", 3, shown::flt},
    {"MCU Temp F: %.2f\n", 4, shown::flt},         {"AUX Volts: %.2f\n", 5, shown::flt},
    {"Instantaneous RSSI: %.1f\n", 6, shown::flt}, {"Uptime: %.02f\n", 7, shown::flt},
    {"RX Bytes: %.0f\n", 8, shown::flt},           {"TX Bytes: %.0f\n", 9, shown::flt},
    {"RX Short Packets: %.0f\n", 10, shown::flt},  {"RX Long Packets: %.0f\n", 11, shown::flt},
    {"TX Packets: %.0f\n", 12, shown::flt},        {"CRC16 Errors: %.0f\n", 13, shown::flt},
    {"CRC32 Errors: %.0f\n", 14, shown::flt},      {"Re-Transmissions: %.0f\n", 15, shown::flt},
    {"Noise Floor dBm: %.1f\n", 16, shown::flt},   {"Last Valid RX RSSI dBm: %.1f\n", 17, shown::flt},
    {"Ethernet Link Up: %.0f\n", 18, shown::flt},  {"Serial#: %.0f\n", 19, shown::flt},
};

constexpr line_t kVexaLines[] = {
    {"Serial#: %i\n", 0, shown::integer},
    {"Connections: %i\n", 1, shown::integer},
    {"Latest RSSI dBm: %.2f\n", 2, shown::div100},
    {"Latest LQI: %i\n", 3, shown::integer},
    {"Latest CRC: %i\n", 4, shown::integer},
    {"Latest Valid RSSI dBm: %.2f\n", 5, shown::div100},
    {"Latest Valid LQI: %i\n", 6, shown::integer},
    {"AUX Volts: %.2f\n", 7, shown::div100},
    {"Rx Bytes: %i\n", 8, shown::integer},
    {"Tx Bytes: %i\n", 9, shown::integer},
    {"Rx Short Packets: %i\n", 10, shown::integer},
    {"Rx Long Packets: %i\n", 11, shown::integer},
    {"Tx Packets: %i\n", 12, shown::integer},
    {"CRC Errors: %i\n", 13, shown::integer},
    {"Retransmits: %i\n", 14, shown::integer},
    {"Ethernet Link Up: %i\n", 15, shown::integer},
    {"Uptime: %li\n", 16, shown::wide},
};

// Values 4, 5, 8 and 9 are read but have no line. Value 10 is used twice, once as a time and once
// as the start of the age computed from values 10 and 11.
constexpr line_t kTalvrenLines[] = {
    {"Frequency MHz: %i\n", 0, shown::integer},
    {"Channel Bandwidth MHz: %i\n", 1, shown::integer},
    {"Ant1 Enabled: %i\n", 2, shown::integer},
    {"Ant2 Enabled: %i\n", 3, shown::integer},
    {"Ant1 RSSI dBm: %i\n", 6, shown::integer},
    {"Ant2 RSSI dBm: %i\n", 7, shown::integer},
    {"Current Peer Radio Time: %li\n", 10, shown::wide},
    {"Last Recieved Packet Time: %li\n", 11, shown::wide},
    {"Last Seen Rx (Seconds): %li\n", 10, shown::age},
    {"Last Recieved Data Rate Mbps: %.2f\n", 12, shown::div10},
};

// One read of the register map: address and register count.
struct read_t {
  uint16_t address;
  uint16_t count;
};

// The blocks are read in order and their registers joined without gaps, so the order here fixes
// the value indices used by the line tables.
struct map_t {
  std::vector<read_t> reads;
};

// The register counts of a model must add up to twice its model_value_count. Model 3 reads 4 + 22
// = 26 registers for 13 values; its value 2 comes from registers 406 and 407, and value 10 from
// 422 and 423. An unknown model gives no reads.
map_t register_map(int model) {
  switch (model) {
    case 1: return {{{1000, 40}}};
    case 2: return {{{0, 34}}};
    case 3: return {{{0, 4}, {406, 22}}};
    default: return {};
  }
}

// The index is not checked here; model_lines makes sure beforehand that v is long enough for the
// whole table.
std::string line_text(const line_t& l, const std::vector<uint32_t>& v) {
  const uint32_t x = v[static_cast<std::size_t>(l.value)];
  const auto s = static_cast<int32_t>(x);
  switch (l.as) {
    case shown::flt: {
      float f;
      // Copies the bits instead of converting the number, so 0x42280000 becomes 42.0. A cast would
      // give the integer's magnitude, and a pointer cast would break the aliasing rules.
      std::memcpy(&f, &x, sizeof(f));
      return orvane::str_format(l.format, static_cast<double>(f));
    }
    case shown::integer: return orvane::str_format(l.format, s);
    // The signed view keeps negative readings: a raw value of -4550 prints as -45.50.
    case shown::div100: return orvane::str_format(l.format, s / 100.0);
    case shown::div10: return orvane::str_format(l.format, s / 10.0);
    case shown::wide: return orvane::str_format(l.format, static_cast<long>(x));
    case shown::age: {
      // Unsigned subtraction stays right when the counter wraps between the two times: 5 -
      // 0xFFFFFFFB gives 10.
      const uint32_t age = x - v[static_cast<std::size_t>(l.value + 1)];
      return orvane::str_format(l.format, static_cast<long>(age));
    }
  }
  return {};
}

}  // namespace

// Swaps the 16-bit halves in place when order is 1, the index of Big in the combo box: 0x11112222
// becomes 0x22221111. Other orders and a null pointer leave the data alone.
void word_order_apply(uint32_t* values, int count, int order) {
  if (order != 1 || !values) return;
  for (int i = 0; i < count; ++i) values[i] = values[i] << 16 | values[i] >> 16;
}

// The caller must supply 2 * count registers; pair k is taken from regs[2k] and regs[2k + 1].
std::vector<uint32_t> model_values(const uint16_t* regs, int count) {
  std::vector<uint32_t> v(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) v[static_cast<std::size_t>(k)] = orvane::u16_pair_to_u32(regs[2 * k], regs[2 * k + 1]);
  return v;
}

// Keep this in step with register_map and the line tables: poll_thread uses it to decide how many
// registers to decode, and model_lines uses it as its bounds check.
int model_value_count(int model) {
  switch (model) {
    case 1: return 20;
    case 2: return 17;
    case 3: return 13;
    default: return 0;
  }
}

std::string model_lines(int model, const std::vector<uint32_t>& values) {
  // Too few values or an unknown model yields an empty text, which protects the unchecked indexing
  // in line_text. Extra values are ignored.
  if (static_cast<int>(values.size()) < model_value_count(model) || model_value_count(model) == 0) return {};
  std::string out;
  // Generic because each table is an array of a different length, hence of a different type.
  auto add = [&](const auto& table) {
    for (const line_t& l : table) out += line_text(l, values);
  };
  if (model == 1) add(kK41nbLines);
  if (model == 2) add(kVexaLines);
  if (model == 3) add(kTalvrenLines);
  return out;
}

// Options come as name and value pairs; a repeated option keeps its last value, and a name at the
// very end with no value after it is ignored.
command_line_t parse_command_line(const std::vector<std::string>& args) {
  command_line_t c;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string& a = args[i];
    const std::string& v = args[i + 1];
    if (a == "--ip") {
      c.ip = v;
    } else if (a == "--clientid") {
      c.client_id = v;
    } else if (a == "--model") {
      c.model = v;
    } else if (a == "--endian") {
      // An unrecognised word leaves endian as it was, yet the word is still consumed as this
      // option's value.
      if (v == "little" || v == "0") c.endian = 0;
      else if (v == "big" || v == "1") c.endian = 1;
    } else {
      // Moves on by one argument, so an unknown word such as a program path does not swallow the
      // option that follows it.
      continue;
    }
    // Skips the value just used. In "--ip --model x" the address therefore becomes "--model", and
    // x is passed over as unknown.
    ++i;
  }
  return c;
}

frm_main::frm_main(QWidget* parent)
    : monitor_base(QStringLiteral("Orvane Modbus Monitor"), kProgram, parent),
      model_dialog({{QStringLiteral("k41nb"), "k41nb"}, {QStringLiteral("Vexa 900"), "vexa900"},
                    {QStringLiteral("Talvren"), "talvren"}},
                   "k41nb") {
  std::printf("GetConfigFolder: %s\n", orvane::shell::config_folder(kProgram).c_str());
  std::printf("ConfigFile: %s\n", orvane::shell::config_file(kProgram).c_str());
  std::fflush(stdout);
  setWindowIcon(orvane::modbus::monitor_icon());
  model_dialog.setWindowIcon(windowIcon());

  central_ = new QWidget(this);
  setCentralWidget(central_);
  auto label = [this](const char* text) { return row_label(central_, text); };
  lbl_server_ip = label("Server IP:");
  server_ip_edit = new Upp::EditIP(central_);
  lbl_client_id = label("Client ID:");
  client_id_edit = new Upp::EditIntNotNull(0, 255, central_);
  lbl_delay = label("Delay:");
  delay_edit = new Upp::WithSpin<int, Upp::EditInt>(central_);
  delay_edit->SetData(2500);
  lbl_msec = label("(msec)");
  lbl_endian = label("Endian:");
  endian = new QComboBox(central_);
  endian->addItem(QStringLiteral("Little"));
  endian->addItem(QStringLiteral("Big"));
  endian->setCurrentIndex(0);
  btn_start = orvane::shell::push_button(central_, "Start");
  log = new QPlainTextEdit(central_);
  log->setReadOnly(true);
  {
    QPalette pal = log->palette();
    // All three colour groups are set so that the log stays white on black when the window loses
    // focus or is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      pal.setColor(group, QPalette::Text, Qt::white);
      pal.setColor(group, QPalette::Base, Qt::black);
    }
    log->setPalette(pal);
  }

  place_row({{lbl_server_ip, Upp::static_text_width(*lbl_server_ip, -1, 0)},
             {server_ip_edit, Upp::edit_ctrl_width(*server_ip_edit, "255.255.255.255", -1, 0)},
             {lbl_client_id, Upp::static_text_width(*lbl_client_id, -1, 0)},
             {client_id_edit, Upp::edit_ctrl_width(*client_id_edit, "255", -1, 0)},
             {lbl_delay, Upp::static_text_width(*lbl_delay, -1, 0)},
             {delay_edit, Upp::edit_ctrl_width(*delay_edit, "25000", -1, 0)},
             {lbl_msec, Upp::static_text_width(*lbl_msec, -1, 0)},
             {lbl_endian, Upp::static_text_width(*lbl_endian, -1, 0)},
             {endian, Upp::droplist_width(*endian, -1, 0)},
             {btn_start, Upp::label_ctrl_width(*btn_start, -1, 0)}});
  const QSize content = Upp::children_extent(central_, 580, 520, 5, 0);
  // The log is not in a layout; layout_log places it by hand whenever the central widget is
  // resized.
  central_->installEventFilter(this);
  // The central widget gets what the menu bar and status bar leave over, so their heights are
  // added to the wanted content size.
  resize(content.width(), content.height() + menuBar()->sizeHint().height() + status->sizeHint().height());
  layout_log();

  connect(btn_start, &QPushButton::clicked, this, &frm_main::poll_start_stop);
  connect(endian, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { word_order_ = i; });
}

// Called here because the polling thread works on members of this class, which are already gone
// when the base destructor runs.
frm_main::~frm_main() { shut_down(); }

bool frm_main::eventFilter(QObject* o, QEvent* e) {
  if (o == central_ && e->type() == QEvent::Resize) layout_log();
  return monitor_base::eventFilter(o, e);
}

// The top 35 pixels belong to the row of controls. The height is held at 0 when the window is
// lower than that.
void frm_main::layout_log() { log->setGeometry(0, 35, central_->width(), std::max(0, central_->height() - 35)); }

void frm_main::set_word_order(int order) {
  endian->setCurrentIndex(order);
  // Stored directly because the combo box emits no change signal when the index is already the
  // current one.
  word_order_ = endian->currentIndex();
}

// Besides the title and the edits, this keeps the two texts that export_action builds its default
// file name from.
void frm_main::title_set(const std::string& ip, const std::string& client) {
  setWindowTitle(QString::fromStdString(
      orvane::str_format("%s : %s : %s", product_title().toStdString().c_str(), ip.c_str(), client.c_str())));
  server_ip_edit->setText(QString::fromStdString(ip));
  client_id_edit->setText(QString::fromStdString(client));
  server_ip = ip;
  client_id = client;
}

// Matches without regard to case. An unknown text leaves the current model unchanged.
void frm_main::SetModel(const std::string& text) {
  std::printf("model = %s\n", text.c_str());
  std::fflush(stdout);
  if (orvane::str_iequals(text, "k41nb")) model = 1;
  else if (orvane::str_iequals(text, "vexa900")) model = 2;
  else if (orvane::str_iequals(text, "talvren")) model = 3;
}

// The endian box is left out because the thread picks up a new word order in its next round, while
// these three fields are copied once at the start.
void frm_main::fields_enable(bool on) {
  server_ip_edit->setEnabled(on);
  client_id_edit->setEnabled(on);
  delay_edit->setEnabled(on);
}

// Acts as a toggle: a running poll is stopped, otherwise the inputs are checked before anything is
// locked, so a rejected address or client leaves the fields editable.
void frm_main::poll_start_stop() {
  if (running) {
    poll_stop(btn_start);
    return;
  }
  log->clear();
  if (Upp::IsError(server_ip_edit->GetData())) {
    status_set("ERROR: Invalid IP");
    return;
  }
  const QVariant id = client_id_edit->GetData();
  if (Upp::IsError(id) || Upp::IsNull(id)) {
    status_set("ERROR: Invalid Client");
    return;
  }
  fields_enable(false);
  btn_start->setText(QStringLiteral("Stop"));
  delay = delay_edit->GetData();
  const std::string ip = server_ip_edit->text().toStdString();
  const std::string id_text = client_id_edit->text().toStdString();
  title_set(ip, id_text);
  running = true;
  poll_count = 0;
  status_set("Start Polling.");
  run_t args;
  args.ip = ip;
  args.unit = static_cast<uint8_t>(id.toInt());
  // A blank or invalid delay becomes 0, which means polling without a pause.
  args.delay_ms = delay.isValid() && !Upp::IsError(delay) && !Upp::IsNull(delay) ? delay.toLongLong() : 0;
  done = false;
  // The settings are captured by value, so the thread does not have to read the edits.
  thread_start([this, args](std::uint64_t run) { poll_thread(run, args); });
}

void frm_main::poll_thread(std::uint64_t run, run_t a) {
  done = false;
  // Milliseconds to microseconds, the unit of steady_us: 2500 becomes 2500000.
  const auto pause = static_cast<uint64_t>(a.delay_ms * 1000);
  uint64_t last = 0;
  const int32_t timeout = read_timeout_ms;
  mb_t mb;
  int* sock = poll_open(run, a.ip, port, timeout, mb);
  while (running) {
    // Read once per round so that the register map, the value count and the line table agree even
    // if the model changes midway.
    const int m = model.load();
    if (m < 1 || m > 3) break;
    // The pause counts from the end of the previous round, so the period is the delay plus the
    // read time. Sleeping in steps of 1 ms lets the loop notice a stop soon, even with a long
    // delay.
    if (static_cast<uint64_t>(orvane::steady_us()) - last < pause) {
      orvane::sleep_us(1000);
      continue;
    }
    mb_set_read_timeout(&mb, timeout);
    mb_set_byte_timeout(&mb, timeout);
    mb_set_destination(&mb, a.unit);
    const map_t map = register_map(m);
    std::vector<uint16_t> regs;
    bool fatal = false;
    for (const read_t& rd : map.reads) {
      std::vector<uint16_t> part(rd.count, 0);
      const int32_t r = mb_read_input_registers(&mb, rd.address, rd.count, part.data());
      if (r != 0) {
        // A read that Stop woke is not an error of the radio.
        if (!running) {
          // Leaves both loops without reporting a reason, since the stop was requested.
          fatal = true;
          break;
        }
        const std::string text = mb_strerror(r);
        // Codes 1 to 4 are exceptions sent by the server, so the connection still works and
        // polling goes on. Other codes mean the exchange itself failed, which ends the run.
        if (r < 1 || r > 4) {
          post_stop_reason(run, "Error reading registers - %s", text);
          fatal = true;
          break;
        }
        post(run, [this, text] { status_format("Error reading registers - %s", text); });
        // The refused block still takes its place as zeros. If the first block of model 3 is
        // refused, values 0 and 1 show 0 while value 2 still comes from register 406.
        std::fill(part.begin(), part.end(), 0);
      }
      regs.insert(regs.end(), part.begin(), part.end());
    }
    if (fatal) break;
    std::vector<uint32_t> values = model_values(regs.data(), model_value_count(m));
    // Must follow the pairing, since it swaps halves of the finished 32-bit values, and precede
    // the formatting.
    word_order_apply(values.data(), static_cast<int>(values.size()), word_order_.load());
    const QString lines = QString::fromStdString(model_lines(m, values));
    post(run, [this, lines] {
      log->setPlainText(lines);
      ++poll_count;
      status_set(orvane::str_format("Got Status(%i)", static_cast<int>(poll_count)));
    });
    last = static_cast<uint64_t>(orvane::steady_us());
  }
  // Every way out of the loop arrives here, so the button and the fields are restored after a
  // stop, an error or an unknown model alike.
  poll_close(run, sock, [this] {
    btn_start->setText(QStringLiteral("Start"));
    btn_start->setEnabled(true);
    fields_enable(true);
  });
}

// Appended below the last readings, which therefore stay visible.
void frm_main::keep_stop_reason(const QString& line) { log->appendPlainText(line); }

void frm_main::close_action() {
  // Tested first because poll_start_stop is a toggle and would otherwise start a new run during
  // closing.
  if (running) poll_start_stop();
  server_ip_edit->NotNull(false);
  client_id_edit->NotNull(false);
  shut_down();
}

void frm_main::export_action() {
  // Taken before the dialog opens, so updates that arrive while the user picks a file do not
  // change what is saved.
  const QByteArray text = log->toPlainText().toUtf8();
  // The first export proposes a name made of the address and client; later ones propose the path
  // chosen last.
  const QString start = QString::fromStdString(
      export_path.empty() ? orvane::str_format("modbus_monitor_%s_client_%s.txt", server_ip.c_str(), client_id.c_str())
                          : export_path);
  const QString path = orvane::shell::select_file_save(this, QStringLiteral("Export"),
                                                       QStringLiteral("Text File (*.txt);;All Files (*.*)"), start);
  if (path.isEmpty()) return;
  export_path = path.toStdString();
  save_export(path, text);
}

// Returns false when the model dialog ends without a choice, and the program then exits without
// showing its window. Word order, title fields and model are set before polling starts because
// poll_start_stop takes its address and client from the edits.
bool frm_main::start_up(const std::vector<std::string>& args) {
  const command_line_t c = parse_command_line(args);
  if (c.endian >= 0) set_word_order(c.endian);
  title_set(c.ip, c.client_id);
  if (c.model.empty()) {
    model_dialog.exec();
    if (model_dialog.token.empty()) return false;
    model_dialog.hide();
    SetModel(model_dialog.token);
  } else {
    SetModel(c.model);
  }
  // An address on the command line starts polling at once, before the window is shown.
  if (!c.ip.empty()) poll_start_stop();
  return true;
}

int GuiMainFn_(orvane::shell::app& app) {
  Upp::init_app_fonts();
  mb_tcp_startup();
  int rc = 0;
  {
    // The inner scope destroys the window, and with it shuts down polling, before mb_tcp_cleanup
    // runs.
    frm_main win;
    if (win.start_up(app.args())) {
      orvane::shell::print_version();
      win.show();
      rc = app.exec();
    }
  }
  mb_tcp_cleanup();
  return rc;
}
