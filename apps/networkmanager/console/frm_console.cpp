/*
 * A console window that runs typed commands against the network editor's radios and their
 * configuration stores. Enter or the button leads to run_command_line, which echoes the text,
 * records it in the history and hands it to execute. The latter answers simple verbs itself and
 * passes "db" lines through run_db, which picks the radio by number, to execute_db, which calls
 * the store. Commands that read the network do nothing without network_ and hold its editing lock
 * while they walk its lists. Results go to the read-only output through print.
 */
#include "console/frm_console.h"

#include "cfgdb/cfgdb.h"
#include "cfgdb/eio.h"
#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "editor/frm_network.h"
#include "model/config_names.h"
#include "model/peerlink.h"
#include "model/radio.h"
#include "radio/rd_vocab.h"

#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextCursor>

#include <climits>

namespace {

constexpr int kStripHeight = 25;
constexpr int kButtonWidth = 80;

const char* const kUsage =
    "Usage:\n"
    "  help\n"
    "  clear\n"
    "  db help\n"
    "  db <id> <cmd>\n"
    "  history\n"
    "  history clear\n"
    "  list peers\n"
    "  list radios\n"
    "  states\n"
    "\n";

// Fixed text: it names forms the parser does not take and misses some it does.
const char* const kDbUsage =
    "Usage:\n"
    "  db <id> listdb\n"
    "  db <id> create <db_name>\n"
    "  db <id> init <db_name> <schemafile>\n"
    "  db <id> restore <db_name> <savefile>\n"
    "  db <id> get <db_name> <key>\n"
    "  db <id> get <db_name> <table>_<row>_<col>\n"
    "  db <id> get <db_name> <table>_numrows\n"
    "  db <id> set <db_name> <key> <value>\n"
    "  db <id> set <db_name> <table>_<row>_<col> <value>\n"
    "  db <id> addrow <db_name> <table>_<row>\n"
    "  db <id> rowcount <db_name> <table>\n"
    "  db <id> getrownum <db_name> <table> <col> <val>\n"
    "    Prints the first row number that <val> was found in.\n"
    "    If <val> was not found, it prints nothing with\n"
    "    an exit code of 1. If some other failure occurs\n"
    "    while searching for <val>, it exits with an exit code of 2.\n"
    "  db <id> getrow <db_name> <table> <row> <cols> <sep>\n"
    "    Get a row of values separated by <sep>. The order of the\n"
    "    data is given by a comma separated list of columns given in\n"
    "    <cols>\n"
    "  db <id> setrow <db_name> <table> <row> <cols> <vals> <sep>\n"
    "  db <id> reset <db_name> <key>\n"
    "  db <id> validate <db_name> <key> <value>\n"
    "  db <id> delrow <db_name> <table>_<row>\n"
    "  db <id> delfirstmatch <db_name> <table> <col> <val>\n"
    "    Delete first row that contains <val> in column <col>\n"
    "  db <id> deltable <db_name> <table>\n"
    "  db <id> getlist <db_name> <table> <col> [sep]\n"
    "  db <id> setlist <db_name> <table> <col> <list> [sep]\n"
    "  db <id> vallist <db_name> <table> <col> <list> [sep]\n"
    "  db <id> destroy <db_name>\n"
    "  db <id> dump <db_name> <savefile>\n"
    "  db <id> dumpschema <db_name> <schemafile>\n"
    "  db <id> dumpall <db_name> [savefile]\n"
    "  db <id> exists <db_name>\n"
    "    Report if the given <db_name> exists or not.\n"
    "  db <id> test <db_name>\n"
    "  debug <level_min> <level_max>\n"
    "Where:\n"
    "  db_name = running | working | 0 | 1 | ...\n"
    "  sep = \",\" | \" \" | ...\n";

// One accepted form of a db subcommand. The count includes the subcommand itself but neither "db"
// nor the radio number: "db 0 get running key" leaves three words, which matches the "get" entry.
struct subcommand_form_t {
  const char* word;
  size_t words;
  int operation;
};

// A word may appear twice with different counts, as "getlist" does: four words select the form
// without a separator, five the one with it. The counts must agree with the highest word index
// that execute_db uses for the operation.
const subcommand_form_t kForms[] = {
    {"create", 2, DB_CMD_CREATE},
    {"init", 3, DB_CMD_INIT},
    {"destroy", 2, DB_CMD_DESTROY},
    {"restore", 3, DB_CMD_RESTORE},
    {"get", 3, DB_CMD_GET},
    {"set", 4, DB_CMD_SET},
    {"dump", 3, DB_CMD_DUMP},
    {"addrow", 3, DB_CMD_ADDROW},
    {"dumpall", 3, DB_CMD_DUMPALL},
    {"validate", 4, DB_CMD_VALIDATE},
    {"reset", 3, DB_CMD_RESET},
    {"delrow", 3, DB_CMD_DELROW},
    {"dumpschema", 3, DB_CMD_DUMPSCHEMA},
    {"rowcount", 3, DB_CMD_ROWCOUNT},
    {"deltable", 3, DB_CMD_DELTABLE},
    {"settable", 5, DB_CMD_SETTABLE},
    {"getcsv", 4, DB_CMD_GETCSV},
    {"getlist", 4, DB_CMD_GETLIST},
    {"getlist", 5, DB_CMD_GETLIST_SEP},
    {"setlist", 5, DB_CMD_SETLIST},
    {"setlist", 6, DB_CMD_SETLIST_SEP},
    {"vallist", 5, DB_CMD_VALLIST},
    {"vallist", 6, DB_CMD_VALLIST_SEP},
    {"getrownum", 5, DB_CMD_GETROWNUM},
    {"delfirstmatch", 5, DB_CMD_DELFIRSTMATCH},
    {"getrow", 6, DB_CMD_GETROW},
    {"setrow", 7, DB_CMD_SETROW},
    {"exists", 2, DB_CMD_EXISTS},
    {"test", 2, DB_CMD_TEST},
    {"help", 1, DB_CMD_HELP},
    {"listdb", 1, DB_CMD_LISTDB},
    {"exit", 1, DB_CMD_EXIT},
};

// The C library's atoi, without its undefined overflow: leading white space, one sign, digits.
int atoi_clamped(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // Takes a single sign, so "+-5" stops at the minus and gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Leaving the loop here keeps v far from overflowing, however many digits follow. The limit is
    // one above INT_MAX so that "-2147483648" still comes out exactly, while "99999999999" ends as
    // 2147483647.
    if (v > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

const char* verdict(bool passed) { return passed ? "passed" : "failed"; }

// MAGIC_NULL stands for a radio without details, so callers can test for one missing value instead
// of checking pointers.
std::string details_value(radio_t* radio, const std::string& key) {
  return radio && radio->details ? radio->details->get(key) : std::string(MAGIC_NULL);
}

// The inradio key that holds the radio's wired or wireless address in that mode; null for N/A.
const char* address_key(radio_t* radio, const std::string& mode, bool wireless) {
  // In these modes both sides share one address, so the wireless flag plays no part.
  if (mode == "AP_BRIDGE" || mode == "ONDRALUX" || mode == "ETHONLY") return "br0_IPADDR";
  if (mode == "AP_VDLINK") return radio->is_new_firmware() ? "br0_IPADDR" : nullptr;
  // Here the two sides have separate addresses. The wired one is on br1 in both groups; the
  // wireless one is on br0 for an access point and on wlan0 for a station.
  if (mode == "AP_MASQ" || mode == "AP_ROUTE") return wireless ? "br0_IPADDR" : "br1_IPADDR";
  if (mode == "STA_MASQ" || mode == "STA_ROUTE") return wireless ? "wlan0_IPADDR" : "br1_IPADDR";
  return nullptr;
}

// The null check has to come before address_key, which asks the radio for its firmware in one of
// the modes. Unlike radio_value, this gives the readable "N/A" when there is no address to look
// up.
std::string address_of(radio_t* radio, const std::string& mode, bool wireless) {
  if (!radio || !radio->config.exists(CFG_DB_ACTIVE)) return "N/A";
  const char* key = address_key(radio, mode, wireless);
  return key ? radio->config.get(CFG_DB_INRADIO, key) : std::string("N/A");
}

}  // namespace

// The subcommand matches in any case, but the number of words must be exact; execute_db relies on
// that to index its words without checks. A set value split into two words makes five instead of
// four and is therefore refused.
int parse_db_subcommand(const std::vector<std::string>& words) {
  if (words.empty()) return DB_CMD_INVALID;
  const std::string word = orvane::str_tolower(words[0]);
  for (const subcommand_form_t& f : kForms)
    if (word == f.word && words.size() == f.words) return f.operation;
  return DB_CMD_INVALID;
}

// ---------------------------------------------------------------- window

frm_console::frm_console() {
  setWindowFlags(Qt::Window);
  setWindowTitle(QStringLiteral("Network Console"));
  resize(800, 570);

  output_ = new QPlainTextEdit(this);
  output_->setReadOnly(true);
  output_->setLineWrapMode(QPlainTextEdit::NoWrap);
  output_->setFont(Upp::mono_font());
  // White on black, the selection inverted; the same when the window is not active.
  QPalette p = output_->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(g, QPalette::Text, Qt::white);
    p.setColor(g, QPalette::Base, Qt::black);
    p.setColor(g, QPalette::Window, Qt::black);
    p.setColor(g, QPalette::Highlight, Qt::white);
    p.setColor(g, QPalette::HighlightedText, Qt::black);
  }
  output_->setPalette(p);

  command_ = new Upp::EditStringCmd(this);
  // The store takes values of any length: a pasted line must never lose its tail (Qt's default
  // cuts at 32767 characters).
  command_->setMaxLength(INT_MAX);
  // The edit takes the Up and Down keys itself and reports them here, so the window needs no key
  // handling of its own.
  command_->WhenUp = [this] { history_back(); };
  command_->WhenDown = [this] { history_forward(); };
  QObject::connect(command_, &QLineEdit::returnPressed, this, [this] { run_command_line(); });

  cmd_button_ = new QPushButton(QStringLiteral("CMD"), this);
  cmd_button_->setAutoDefault(false);
  // The button takes focus by Tab but not by a click, so after a click the cursor is still in the
  // command line for the next command.
  cmd_button_->setFocusPolicy(Qt::TabFocus);
  QObject::connect(cmd_button_, &QPushButton::clicked, this, [this] { run_command_line(); });
  Upp::place_ctrl(cmd_button_, 7, 0, 0, kButtonWidth, kStripHeight);
  setTabOrder(command_, cmd_button_);
  setTabOrder(cmd_button_, output_);
}

frm_console::~frm_console() = default;

void frm_console::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int w = width(), h = height();
  output_->setGeometry(0, 0, w, std::max(0, h - kStripHeight));
  command_->setGeometry(0, h - kStripHeight, std::max(0, w - kButtonWidth), kStripHeight);
}

// Puts the cursor in the command line whenever the window is shown, so typing can start at once.
void frm_console::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  command_->setFocus(Qt::OtherFocusReason);
}

std::string frm_console::output_text() const { return output_->toPlainText().toStdString(); }

// Adds no line break; callers supply their own. Inserting through a separate document cursor works
// although the widget is read only, and puts the text at the end wherever the user has clicked.
// The length is passed along, so a zero byte in a dump does not cut the text.
void frm_console::print(const std::string& text) {
  if (text.empty()) return;
  QTextCursor c(output_->document());
  c.movePosition(QTextCursor::End);
  c.insertText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  output_->moveCursor(QTextCursor::End);
  output_->ensureCursorVisible();
  output_->verticalScrollBar()->setValue(output_->verticalScrollBar()->maximum());
}

void frm_console::print_usage() { print(kUsage); }

void frm_console::print_db_usage() { print(kDbUsage); }

// ---------------------------------------------------------------- command line and history

void frm_console::run_command_line() {
  const std::string text = command_->text().toStdString();
  print("CMD: " + text + "\n");
  // A command equal to the last one, ignoring case, is not stored again. Older duplicates stay, as
  // only the newest entry is compared.
  if (history_.empty() || !orvane::str_iequals(history_.back(), text)) history_.push_back(text);
  // One past the newest entry, so that the first Up shows the command just run.
  history_pos_ = static_cast<int32_t>(history_.size());
  command_->clear();
  // Runs after the line is recorded, so "history" lists itself as its last entry and "history
  // clear" removes itself too.
  execute(text);
}

// Stops at the oldest entry: with three entries, repeated Up shows indexes 2, 1, 0 and then 0
// again.
void frm_console::history_back() {
  if (history_.empty()) return;
  history_pos_ = std::max(history_pos_ - 1, 0);
  command_->setText(QString::fromStdString(history_[static_cast<size_t>(history_pos_)]));
}

// Stepping past the newest entry empties the command line. The position is then held at the size
// of the history, so further Down presses do not add up and one Up returns to the newest entry.
void frm_console::history_forward() {
  if (history_.empty()) return;
  ++history_pos_;
  if (history_pos_ < static_cast<int32_t>(history_.size())) {
    command_->setText(QString::fromStdString(history_[static_cast<size_t>(history_pos_)]));
    return;
  }
  history_pos_ = static_cast<int32_t>(history_.size());
  command_->clear();
}

// ---------------------------------------------------------------- commands

void frm_console::execute(const std::string& command) {
  // The verbs below are compared as typed, in lower case, unlike the db subcommands, which match
  // in any case.
  const std::vector<std::string> words = orvane::str_split(command, " ", 0);
  const size_t n = words.size();
  if (n == 0) {
    print_usage();
    return;
  }
  const std::string& verb = words[0];
  if (verb == "help") {
    print_usage();
  } else if (verb == "db") {
    if (n == 1) return;
    // Has to be tested before run_db, which would read "help" as the number 0 and address the
    // first radio.
    if (n == 2 && words[1] == "help") {
      print_db_usage();
      return;
    }
    run_db(words);
  } else if (verb == "list") {
    if (n != 2) return;
    if (words[1] == "peers") list_peers();
    else if (words[1] == "radios") list_radios();
  } else if (verb == "history") {
    if (n == 1) {
      // The history is numbered from 1, whereas radio numbers start at 0.
      int i = 1;
      for (const std::string& entry : history_) print(orvane::str_format("%i:  %s\n", i++, entry.c_str()));
      print("\n");
    } else if (n == 2 && words[1] == "clear") {
      history_.clear();
      history_pos_ = 0;
    }
  } else if (verb == "clear") {
    output_->clear();
  } else if (verb == "states") {
    list_states();
  } else {
    print_usage();
  }
}

// The lock is held for the whole walk, and no path returns between taking and releasing it; an
// early return added here would have to unlock first. Without links only the count is printed, not
// the column heads.
void frm_console::list_peers() {
  if (!network_) return;
  network_->_editing_lock("cmd", -1);
  print(orvane::str_format("Peers Count: %zu\n", network_->peerlinks.size()));
  if (!network_->peerlinks.empty()) print(orvane::str_format("%-18s: %-18s: %s\n", "MAC 1", "MAC 2", "Has Peer 2"));
  for (const peerlink_t* l : network_->peerlinks)
    print(orvane::str_format("%-18s: %-18s: %s\n", orvane::mac_u64_to_text(l->mac1, false).c_str(),
                             orvane::mac_u64_to_text(l->mac2, false).c_str(), l->radio2 ? "true" : "false"));
  print("\n");
  network_->_editing_unlock("cmd", -1);
}

void frm_console::list_radios() {
  if (!network_) return;
  network_->_editing_lock("cmd", -1);
  if (!network_->radio_index.empty())
    print(orvane::str_format("%-3s : %-17s : %-6s : %-15s : %-15s : %-10s : %s\n", "ID", "MAC", "MODEL", "WIRED IP",
                             "WIRELESS IP", "RADIO ID", "HOPS"));
  // This number is what the "db" command takes. It is the place in radio_index and not a stored
  // identity, so it can name another radio once the index has changed. It also advances for an
  // entry without a radio, which keeps it in step with the count in run_db.
  int id = 0;
  for (const radio_index_t& entry : network_->radio_index) {
    radio_t* r = entry.radio;
    const uint8_t zero[6] = {};
    // Without details the MAC column shows six zero bytes, so the row still appears.
    const uint8_t* peer = r && r->details ? r->details->conninfo().peer_mac : zero;
    // Read once and passed on, so both address columns are chosen for the same mode.
    const std::string mode = radio_value(r, CFG_KEY_AVS_MODE);
    std::string hops = details_value(r, RD_HOPS);
    if (hops == MAGIC_NULL) hops = "N/A";
    print(orvane::str_format("%-3i : %-17s : %-6s : %-15s : %-15s : %-10s : %s\n", id++,
                             orvane::mac_bytes_to_text(peer, false).c_str(), details_value(r, RD_MODEL).c_str(),
                             wired_ip(r, mode).c_str(), wireless_ip(r, mode).c_str(),
                             radio_value(r, "ADMIN_NICKNAME").c_str(), hops.c_str()));
  }
  print("\n");
  network_->_editing_unlock("cmd", -1);
}

// An entry without a radio counts as having no flags and prints a line with no state names.
void frm_console::list_states() {
  if (!network_) return;
  network_->_editing_lock("cmd", -1);
  for (const radio_index_t& entry : network_->radio_index) {
    radio_t* r = entry.radio;
    print(orvane::str_format("  %s: %s\n", details_value(r, RD_SERIAL).c_str(),
                             state_names(r ? r->flags : 0).c_str()));
  }
  print("\n");
  network_->_editing_unlock("cmd", -1);
}

void frm_console::run_db(const std::vector<std::string>& words) {
  if (!network_) return;
  // The caller has made sure that a second word exists. A number that is negative or beyond the
  // index matches no entry, and the command then ends without any output.
  const int id = atoi_clamped(words[1]);
  // Drops "db" and the number, so the subcommand becomes word 0. With nothing after the number the
  // list is empty, which execute_db answers with the usage text and a failed result.
  const std::vector<std::string> sub(words.begin() + 2, words.end());
  // Stays locked while the command itself runs, not just for the search, because the store belongs
  // to a radio of this index.
  network_->_editing_lock("cmd", -1);
  int number = 0;
  for (const radio_index_t& entry : network_->radio_index) {
    if (number++ != id) continue;
    if (entry.radio) execute_db(entry.radio->config, sub);
    break;
  }
  network_->_editing_unlock("cmd", -1);
}

// Runs one subcommand on a radio's store. Store calls report success as a bool, which becomes the
// closing "CMD RET" line, while values read are printed before it and only on success. An index
// given to w is valid because parse_db_subcommand has matched the exact word count.
void frm_console::execute_db(cfgdb_t& store, const std::vector<std::string>& words) {
  const int op = parse_db_subcommand(words);
  auto w = [&](size_t i) -> const std::string& { return words[i]; };
  bool ok = false;
  // dump, dumpall and dumpschema: "-" and "--" come to the output through a memory stream.
  auto dump_to = [&](const std::string& target, auto&& run) {
    // Any other target goes to the store as a file name with a null stream.
    if (target != "-" && target != "--") return run(target, static_cast<orvane::eio*>(nullptr));
    orvane::eio_mem mem;
    const bool done = run(std::string("mem:"), &mem);
    // The collected bytes are printed whether or not the dump succeeded, so output written before
    // a failure is still seen. This happens before the close, while the stream's buffer is in use.
    const size_t length = static_cast<size_t>(mem.size());
    if (const unsigned char* bytes = mem.data(); bytes && length)
      print(std::string(reinterpret_cast<const char*>(bytes), length));
    mem.close();
    return done;
  };
  switch (op) {
    case DB_CMD_CREATE: ok = store.create(w(1)); break;
    case DB_CMD_INIT: ok = store.init(w(1), w(2)); break;
    case DB_CMD_DESTROY: ok = store.destroy(w(1)); break;
    case DB_CMD_RESTORE: ok = store.restore(w(1), w(2)); break;
    case DB_CMD_GET: {
      const std::string value = store.get(w(1), w(2));
      // The store gives MAGIC_NULL for a value it does not have, so an existing but empty value
      // still passes and prints as key=''.
      ok = value != MAGIC_NULL;
      if (ok) print(orvane::str_format("%s='%s'\n", w(2).c_str(), value.c_str()));
      break;
    }
    case DB_CMD_SET: ok = store.set(w(1), w(2), w(3)); break;
    case DB_CMD_DUMP:
    case DB_CMD_DUMPALL: {
      // Both forms share the path to the output and differ only in this flag.
      const bool all = op == DB_CMD_DUMPALL;
      ok = dump_to(w(2), [&](const std::string& name, orvane::eio* s) { return store.dump(w(1), name, s, all); });
      break;
    }
    case DB_CMD_ADDROW: ok = store.addrow(w(1), w(2)); break;
    case DB_CMD_VALIDATE: ok = store.validate(w(1), w(2), w(3)); break;
    case DB_CMD_RESET: ok = store.reset(w(1), w(2)); break;
    case DB_CMD_DELROW: ok = store.delrow(w(1), w(2)); break;
    case DB_CMD_DUMPSCHEMA:
      ok = dump_to(w(2), [&](const std::string& name, orvane::eio* s) { return store.dumpschema(w(1), name, s); });
      break;
    case DB_CMD_ROWCOUNT: {
      std::string out;
      ok = store.rowcount(w(1), w(2), out);
      if (ok) print(out + "\n");
      break;
    }
    case DB_CMD_DELTABLE: ok = store.deltable(w(1), w(2)); break;
    case DB_CMD_SETTABLE: ok = store.settable(w(1), w(2), w(3), w(4)); break;
    case DB_CMD_GETCSV: {
      std::string out;
      ok = store.getcsv(w(1), w(2), w(3), out);
      if (ok) print(out + "\n");
      break;
    }
    case DB_CMD_GETLIST:
    case DB_CMD_GETLIST_SEP: {
      std::string out;
      // MAGIC_NULL in place of a separator tells the store that none was given. The setlist and
      // vallist cases below do the same with their sixth word.
      ok = store.getlist(w(1), w(2), w(3), op == DB_CMD_GETLIST_SEP ? w(4) : std::string(MAGIC_NULL), out);
      if (ok) print(out + "\n");
      break;
    }
    case DB_CMD_SETLIST:
    case DB_CMD_SETLIST_SEP:
      ok = store.setlist(w(1), w(2), w(3), w(4), op == DB_CMD_SETLIST_SEP ? w(5) : std::string(MAGIC_NULL));
      break;
    case DB_CMD_VALLIST:
    case DB_CMD_VALLIST_SEP:
      ok = store.vallist(w(1), w(2), w(3), w(4), op == DB_CMD_VALLIST_SEP ? w(5) : std::string(MAGIC_NULL));
      break;
    case DB_CMD_GETROWNUM: {
      std::int32_t row = 0;
      ok = store.getrownum(w(1), w(2), w(3), w(4), row);
      if (ok) print(orvane::str_format("%ld\n", static_cast<long>(row)));
      break;
    }
    case DB_CMD_DELFIRSTMATCH: ok = store.delfirstmatch(w(1), w(2), w(3), w(4)); break;
    case DB_CMD_GETROW: {
      std::string out;
      ok = store.getrow(w(1), w(2), w(3), w(4), w(5), out);
      if (ok) print(out + "\n");
      break;
    }
    case DB_CMD_SETROW: ok = store.setrow(w(1), w(2), w(3), w(4), w(5), w(6)); break;
    case DB_CMD_EXISTS:
      // The answer is also the result: for a database that is not there, "no" is followed by a
      // failed "CMD RET" line.
      ok = store.exists(w(1));
      print(ok ? "yes\n" : "no\n");
      break;
    case DB_CMD_TEST: ok = store.test(w(1)); break;
    case DB_CMD_HELP:
      print_db_usage();
      ok = true;
      break;
    case DB_CMD_LISTDB: {
      std::vector<std::string> names;
      ok = store.listdb(names);
      if (ok) {
        for (const std::string& name : names) print(name + "\n");
      } else {
        print("names == NULL\n");
      }
      break;
    }
    case DB_CMD_EXIT:
      // The program ends as "Exit Application" ends it: the main window closes (saving the
      // settings) once the db walk has let go of the editing lock, which the editor's
      // destructor takes.
      if (frm_network* net = network_) net->post_callback([net] { net->menu_exit_application_action(); });
      // Leaves without the "CMD RET" line that the other subcommands end with.
      return;
    // Reached for DB_CMD_INVALID: an unknown word or a wrong number of words.
    default:
      print_db_usage();
      ok = false;
      break;
  }
  print(orvane::str_format("\nCMD RET = %s\n", verdict(ok)));
}

// ---------------------------------------------------------------- values

std::string frm_console::radio_value(radio_t* radio, const std::string& key) {
  // Without a radio or its active database the caller gets MAGIC_NULL, the same mark that
  // details_value uses for a missing value.
  if (!radio || !radio->config.exists(CFG_DB_ACTIVE)) return MAGIC_NULL;
  return radio->config.get(CFG_DB_INRADIO, key);
}

std::string frm_console::wired_ip(radio_t* radio, const std::string& mode) { return address_of(radio, mode, false); }

std::string frm_console::wireless_ip(radio_t* radio, const std::string& mode) { return address_of(radio, mode, true); }

// Joins the names of the set bits in table order, lowest first. Each name brings its own trailing
// blank: 0x4001 gives "RS_DISCOVERED RS_SELECTED " with the blank left at the end. Bits without an
// entry, such as 0x20 and 0x20000, are passed over silently.
std::string frm_console::state_names(uint32_t flags) {
  static const std::pair<uint32_t, const char*> names[] = {
      {0x1, "RS_DISCOVERED "},
      {0x2, "RS_CHANGED "},
      {0x4, "RS_SOFTWARE_UPDATE "},
      {0x8, "RS_SOFTWARE_UPDATE_SUCCESS "},
      {0x10, "RS_SOFTWARE_UPDATE_FAILED "},
      {0x40, "RS_CONFIG_SENDING "},
      {0x80, "RS_CONFIG_SENDING_SUCCESS "},
      {0x100, "RS_CONFIG_SENDING_FAILED "},
      {0x200, "RS_CONFIG_RECEIVING "},
      {0x400, "RS_CONFIG_RECEIVING_SUCCESS "},
      {0x800, "RS_CONFIG_RECEIVING_FAILED "},
      {0x1000, "RS_REBOOTING "},
      {0x2000, "RS_CONNECTING "},
      {0x4000, "RS_SELECTED "},
      {0x8000, "RS_DUMMY "},
      {0x10000, "RS_HAVE_CONFIG "},
      {0x40000, "RS_ROOT "},
      {0x80000, "RS_BROKEN_LINK "},
  };
  std::string text;
  for (const auto& [bit, name] : names)
    if (flags & bit) text += name;
  return text;
}
