#pragma once
// The "Network Console" of one network editor: a technician's command window that lists the
// network's radios and peer links, shows their state flags and drives every operation of a
// radio's configuration store ("db <id> ..."). It runs on the GUI thread; the commands that walk
// the radio or link lists hold the editor's editing lock ("cmd", -1) while they do.

#include "console/edit_string_cmd.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QResizeEvent;
class QShowEvent;
class cfgdb_t;
class frm_network;
class radio_t;

// The db subcommands in the order of the console's table; each word count has its own number.
enum db_subcommand_t : int {
  DB_CMD_CREATE = 0,
  DB_CMD_INIT,
  DB_CMD_DESTROY,
  DB_CMD_RESTORE,
  DB_CMD_GET,
  DB_CMD_SET,
  DB_CMD_DUMP,
  DB_CMD_ADDROW,
  DB_CMD_DUMPALL,
  DB_CMD_VALIDATE,
  DB_CMD_RESET,
  DB_CMD_DELROW,
  DB_CMD_DUMPSCHEMA,
  DB_CMD_ROWCOUNT,
  DB_CMD_DELTABLE,
  DB_CMD_SETTABLE,
  DB_CMD_GETCSV,
  DB_CMD_GETLIST,
  DB_CMD_GETLIST_SEP,
  DB_CMD_SETLIST,
  DB_CMD_SETLIST_SEP,
  DB_CMD_VALLIST,
  DB_CMD_VALLIST_SEP,
  DB_CMD_GETROWNUM,
  DB_CMD_DELFIRSTMATCH,
  DB_CMD_GETROW,
  DB_CMD_SETROW,
  DB_CMD_EXISTS,
  DB_CMD_TEST,
  DB_CMD_HELP,
  DB_CMD_LISTDB,
  DB_CMD_EXIT,
  DB_CMD_INVALID = 32,
};

// The operation of a db subcommand (its word, in any letter case, and the number of words with
// it); DB_CMD_INVALID for any other word or count and for no words.
int parse_db_subcommand(const std::vector<std::string>& words);

class frm_console : public QWidget {
 public:
  frm_console();
  ~frm_console() override;
  frm_console(const frm_console&) = delete;
  frm_console& operator=(const frm_console&) = delete;

  void set_network(frm_network* network) { network_ = network; }
  frm_network* network() const { return network_; }

  void run_command_line();
  void history_back();
  void history_forward();
  void execute(const std::string& command);
  void execute_db(cfgdb_t& store, const std::vector<std::string>& words);
  void print(const std::string& text);
  void print_db_usage();

  static std::string radio_value(radio_t* radio, const std::string& key);
  static std::string wired_ip(radio_t* radio, const std::string& mode);
  static std::string wireless_ip(radio_t* radio, const std::string& mode);
  static std::string state_names(uint32_t flags);

  // ---- for tests and the editor ----
  const std::vector<std::string>& history() const { return history_; }
  int history_position() const { return history_pos_; }
  QPlainTextEdit* output() const { return output_; }
  Upp::EditStringCmd* command_line() const { return command_; }
  QPushButton* cmd_button() const { return cmd_button_; }
  // The output as text (each "\n" printed is one line break).
  std::string output_text() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void print_usage();
  void list_peers();
  void list_radios();
  void list_states();
  void run_db(const std::vector<std::string>& words);

  frm_network* network_ = nullptr;
  int32_t history_pos_ = 0;
  std::vector<std::string> history_;
  QPlainTextEdit* output_ = nullptr;
  Upp::EditStringCmd* command_ = nullptr;
  QPushButton* cmd_button_ = nullptr;
};
