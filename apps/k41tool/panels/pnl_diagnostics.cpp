// The Diagnostics panel: the radios to test, the link test run and its results.
#include "frm_main.h"

#include "common/estring.h"
#include "config/k41_numbers.h"
#include "controls/earrayctrl.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "controls/etabctrl.h"
#include "panels/k41_diag_dialogs.h"
#include "shell/prompts.h"

#include <QDateTime>
#include <QPushButton>
#include "shell/save_file.h"
#include <QTimer>

#include <cstdio>

diagnostic_stats::~diagnostic_stats() = default;

void frm_main::pnl_diagnostics_init() {
  pnl_diagnostics = own(new QWidget);
  tab_tools->Add(*pnl_diagnostics, "Diagnostics");
  // The panel takes its size from pnl_config, which must therefore exist already. The table and
  // its height are computed from this size further down.
  pnl_diagnostics->resize(pnl_config->size());
  QWidget* p = pnl_diagnostics;
  diag_table = new Upp::eArrayCtrl(p);
  struct col_t {
    const char* title;
    int width;
  };
  // Column 0 is the route, and columns 1 to 9 receive the result texts in this order. The untitled
  // column 10 holds the row's diagnostic_stats, so inserting a column means changing
  // diag_record(), diag_row_show() and the add dialog too.
  static const col_t cols[11] = {{"Route", 107},    {"Connect Status", 117}, {"Connect Count", 107}, {"Iterations", 75},
                                 {"Acks", 93},      {"Retries", 93},         {"% Retries", 93},      {"TX Bytes", 93},
                                 {"Local RSSI", 93}, {"Remote RSSI", 93},     {nullptr, -1}};
  for (const col_t& c : cols) diag_table->AddColumn(c.title, c.width);
  const QPalette pal = palette();
  diag_table->EvenRowColor(pal.color(QPalette::Base), pal.color(QPalette::Text));
  diag_table->OddRowColor(pal.color(QPalette::AlternateBase), pal.color(QPalette::Text));
  diag_table->SelectedRowColor(QColor(107, 155, 188), pal.color(QPalette::Text));
  diag_table->SelectedRowColorNoFocus(QColor(107, 155, 188), pal.color(QPalette::Text));
  // Lets several rows be selected at once, so diag_remove() can drop them together.
  diag_table->MultiSelect();
  auto button = [p](const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), p);
    b->setAutoDefault(false);
    return b;
  };
  btn_diag_add = button("Add Radio(s)");
  btn_diag_remove = button("Remove Radio");
  btn_diag_clear_all = button("Clear All Radios");
  btn_diag_clear = button("Clear Results");
  btn_diag_save = button("Save Results");
  lbl_diag_bytes = new Upp::eStaticText(p);
  lbl_diag_bytes->SetText("Bytes per packet:");
  edit_diag_bytes = new Upp::WithSpin<int, Upp::EditIntNotNull>(p);
  // Sizes the block count cannot carry are refused at the field, which names the limit.
  edit_diag_bytes->MinMax(0, k41_diag_bytes_max);
  edit_diag_bytes->SetData(128);
  btn_diag_settings = button("Settings");
  btn_diag_start = button("Start Tests");
  diag_table->WhenSel = [this] { diag_selection_refresh(); };
  connect(btn_diag_add, &QPushButton::clicked, this, &frm_main::diag_add);
  connect(btn_diag_clear_all, &QPushButton::clicked, this, &frm_main::diag_clear_all);
  connect(btn_diag_remove, &QPushButton::clicked, this, &frm_main::diag_remove);
  connect(btn_diag_start, &QPushButton::clicked, this, &frm_main::diag_start_stop);
  connect(btn_diag_settings, &QPushButton::clicked, this, &frm_main::diag_settings);
  connect(btn_diag_clear, &QPushButton::clicked, this, &frm_main::diag_clear_results);
  connect(btn_diag_save, &QPushButton::clicked, this, &frm_main::diag_save);

  int x = 5;
  // The gap is added before the control, and x ends at its right edge. Neighbours in a group pass
  // 5 and a new group passes 20, so a button moved to another group needs a new gap.
  auto place = [&x](QWidget* w, int gap, int cx) {
    x += gap;
    const QRect r = Upp::place_ctrl(w, 0, x, 5, cx, 25);
    x = r.x() + r.width();
  };
  place(btn_diag_add, 0, Upp::label_ctrl_width(*btn_diag_add, -1, 0) + 20);
  place(btn_diag_remove, 5, Upp::label_ctrl_width(*btn_diag_remove, -1, 0) + 20);
  place(btn_diag_clear_all, 5, Upp::label_ctrl_width(*btn_diag_clear_all, -1, 0) + 20);
  place(btn_diag_clear, 20, Upp::label_ctrl_width(*btn_diag_clear, -1, 0) + 20);
  place(btn_diag_save, 5, Upp::label_ctrl_width(*btn_diag_save, -1, 0) + 20);
  place(lbl_diag_bytes, 20, Upp::static_text_width(*lbl_diag_bytes, -1, 0));
  place(edit_diag_bytes, 5, Upp::edit_ctrl_width(*edit_diag_bytes, "55555", -1, 0));
  place(btn_diag_settings, 20, Upp::label_ctrl_width(*btn_diag_settings, -1, 0) + 20);
  place(btn_diag_start, 20, Upp::label_ctrl_width(*btn_diag_start, 100, 0));
  Upp::place_ctrl(diag_table, 0, 0, 35, p->width(), p->height() - 35);
  // Registers a callback that lifts the not-null demand from the packet size, as the dialogs do
  // for their own fields on reject().
  not_null_clearers.push_back([this] { edit_diag_bytes->NotNull(false); });
}

// Gives null when column 10 holds something other than a result record; the callers here skip such
// rows.
diagnostic_stats* frm_main::diag_record(int row) { return dynamic_cast<diagnostic_stats*>(diag_table->GetCtrl(row, 10)); }

// Text c goes to column c + 1, so the nine texts fill columns 1 to 9. The route in column 0 and
// the record in column 10 stay untouched.
void frm_main::diag_row_show(int row, diagnostic_stats& s) {
  const std::array<std::string, 9> t = k41_diag_row_texts(s);
  for (int c = 0; c < 9; ++c) diag_table->Set(row, c + 1, QString::fromStdString(t[static_cast<std::size_t>(c)]));
}

// Refreshes the first selected row only and then stops, even when more rows are selected.
void frm_main::diag_selection_refresh() {
  for (int r = 0; r < diag_table->GetCount(); ++r) {
    if (!diag_table->IsSelected(r)) continue;
    if (diagnostic_stats* s = diag_record(r)) diag_row_show(r, *s);
    return;
  }
}

// The rows and their records stay in the table; each record is emptied in place and its row
// redrawn at once.
void frm_main::diag_clear_results() {
  for (int r = 0; r < diag_table->GetCount(); ++r) {
    if (diagnostic_stats* s = diag_record(r)) {
      s->clear_results();
      diag_row_show(r, *s);
    }
  }
}

void frm_main::diag_clear_all() {
  // Runs before Clear(), while the records can still be reached through the table.
  diag_clear_results();
  diag_table->Clear();
}

void frm_main::diag_remove() { diag_table->RemoveSelection(); }

void frm_main::diag_settings() {
  frm_diag_settings dlg(diag_iterations, diag_infinite, this);
  dlg.exec();
  // The dialog is a local object that still exists after exec(), so its fields can be read here.
  // After a cancel both settings keep their old values.
  if (!dlg.accepted) return;
  diag_infinite = dlg.opt_infinite->Get() != 0;
  // With an endless run chosen the old count is kept, and the dialog offers it again next time.
  if (!diag_infinite) diag_iterations = dlg.edit_iterations->GetData().toInt();
}

void frm_main::diag_add() {
  // The dialog adds its rows to the table directly, so its result is not checked. Rows entered
  // with "Add & Next" stay even if the dialog is cancelled afterwards.
  frm_diag_add dlg(*diag_table, edit_style, edit_ip->text().toStdString(), this);
  dlg.exec();
}

void frm_main::diag_start_stop() {
  if (diag_table->GetCount() == 0) return;
  // The button's text is the state: "Start Tests" means idle and anything else means a run to
  // stop. A changed caption must be changed in each place that sets or compares it.
  if (btn_diag_start->text() == QStringLiteral("Start Tests")) {
    // The time-out needs a byte rate: a channel spacing outside 1 to 4 has none.
    k41_rf_inputs in;
    // A setting that is missing, unreadable or not positive becomes 0.
    auto u32 = [this](const char* key) {
      int64_t v = 0;
      return k41_read_int64(config_find(key).value, v) && v > 0 ? static_cast<uint32_t>(v) : 0u;
    };
    in.long_delay = u32("long_packet_delay");
    in.short_delay = u32("short_packet_delay");
    in.tx_delay = u32("tx_delay");
    in.chspace = static_cast<int>(u32("chspace"));
    in.k37 = config_find("k37compat").value == "on";
    in.model_id = model_id;
    // The packet size is accepted before it is read. If the field refuses, the method leaves
    // before the old results or the buttons are touched.
    if (!edit_diag_bytes->Accept()) return;
    const int n = edit_diag_bytes->GetData().toInt();
    std::string line;
    // Worked out before any state changes, so a failure here leaves the earlier results on screen.
    const std::optional<uint32_t> timeout = k41_rf_timeout(3, 33 * k41_rf_blocks(n), true, true, in, &line);
    if (!timeout) {
      show_status("ERROR: chspace has no RF byte rate; read the configuration first");
      return;
    }
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    // From here the run owns the table. The button is disabled during the set-up and enabled again
    // at the end, when its new text makes the next click a stop.
    diag_table->setEnabled(false);
    btn_diag_start->setEnabled(false);
    diag_clear_results();
    // The run starts from the first row and first pass with no baseline and an empty ledger, so
    // nothing carries over from an earlier run.
    diag_row = 0;
    diag_pass = 0;
    diag_baseline = false;
    diag_last_counter = diag_latest_counter = 0;
    diag_ledger.clear();
    diag_table->ClearSelection();
    diag_table->CancelCursor();
    diag_table->Select(0);
    btn_diag_start->setText(QStringLiteral("Stop Tests"));
    // The time-out is milliseconds; the engine counts microseconds.
    udp_run(UDP_JOB_DIAGNOSTIC_INIT_SETCON, true, -1, static_cast<int64_t>(*timeout) * 1000);
    btn_diag_start->setEnabled(true);
    return;
  }
  btn_cancel->setEnabled(false);
  btn_diag_start->setEnabled(false);
  {
    // The inner block ends the lock before signal(), so a thread that is woken does not find
    // job_lock still held by this one.
    std::lock_guard<std::mutex> lk(job_lock);
    cancel_value = -1;
  }
  waker_->signal();
  // The end of the job is polled by a timer, so the window stays responsive while the run winds
  // down. The button stays disabled until then, which keeps a second run from starting over the
  // first.
  auto* timer = new QTimer(this);
  timer->setInterval(timing.close_poll_ms);
  connect(timer, &QTimer::timeout, this, [this, timer] {
    if (!job_finished()) return;
    timer->stop();
    // The timer is inside its own signal here, so it must be deleted later; a direct delete would
    // destroy the object that is still emitting.
    timer->deleteLater();
    btn_diag_start->setEnabled(true);
    btn_diag_start->setText(QStringLiteral("Start Tests"));
    diag_table->setEnabled(true);
  });
  timer->start();
}

void frm_main::diag_save() {
  // Taken before the file dialog opens, so the proposed name carries the moment the button was
  // pressed and not the moment the user confirmed.
  const QDateTime now = QDateTime::currentDateTime();
  if (diag_table->GetCount() == 0) return;
  std::string text = k41_diag_csv_header;
  for (int r = 0; r < diag_table->GetCount(); ++r)
    if (diagnostic_stats* s = diag_record(r)) text += k41_diag_csv_line(*s);
  // One more line break closes the text after the last record.
  text += "\n";
  const std::string ip = edit_ip->text().toStdString();
  const QDate d = now.date();
  const QTime t = now.time();
  // Year first and single digits padded with a zero, so names for the same radio sort by time.
  const QString proposed = QString::fromStdString(orvane::str_format(
      "%s_%04d-%02d-%02d_%02d-%02d-%02d.csv", ip.c_str(), d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()));
  const QString path = orvane::shell::select_file_save(
      this, QString::fromStdString(orvane::str_format("Save Results for %s", ip.c_str())),
      QStringLiteral("Comma Seperated Values File (*.csv);;All Files (*.*)"), proposed);
  // An empty path means the user cancelled, so the last results path is kept.
  if (path.isEmpty()) return;
  // Remembered before writing, so it names the chosen file even when the save fails.
  diag_results_path = path.toStdString();
  const orvane::shell::save_result saved = orvane::shell::save_file_whole(path, text);
  // Opening and writing fail with separate messages; a successful save shows none.
  if (saved == orvane::shell::save_result::open_failed)
    show_status("ERROR: failed to open file (1)");
  else if (saved == orvane::shell::save_result::write_failed)
    show_status("ERROR: failed writing file (1)");
}
