/*
 * Builds two dialogs whose controls are placed by pixel position. The first appends one row per
 * remote number to a table it borrows from the caller, while the second collects an iteration
 * count or an endless run and leaves the answer in its public fields. In both, validate() stands
 * in front of every confirming button, so nothing is added or accepted until it returns 0. The add
 * dialog calls add_rows() straight after that check and then either closes or calls reset(), which
 * lets the user enter several batches in one sitting. Cancelling either dialog ends in its
 * reject(), which lifts the not-null demand from the fields before closing.
 */
#include "k41_diag_dialogs.h"

#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "shell/prompts.h"

#include <QPushButton>

namespace {

// The parent widget owns the label, so callers may keep the plain pointer and must not delete it.
Upp::eStaticText* label(QWidget* p, const char* text) {
  auto* l = new Upp::eStaticText(p);
  l->SetText(text);
  return l;
}

// Buttons in a QDialog are auto-default unless told otherwise, and Enter in a number field would
// then press one of them.
QPushButton* button(QWidget* p, const char* text) {
  auto* b = new QPushButton(QString::fromLatin1(text), p);
  b->setAutoDefault(false);
  return b;
}

// An entry the field reports as an error and one it reports as null both come back as nullopt, so
// callers have a single condition to test.
std::optional<int> value_of(const Upp::EditInt& e) {
  const QVariant v = e.GetData();
  if (Upp::IsError(v) || Upp::IsNull(v)) return std::nullopt;
  return v.toInt();
}

int tw(Upp::eStaticText* l) { return Upp::static_text_width(*l, -1, 0); }

}  // namespace

frm_diag_add::frm_diag_add(Upp::eArrayCtrl& table, const k41_look& style, const std::string& radio_address,
                           QWidget* parent)
    : QDialog(parent), table_(table), style_(style) {
  setWindowTitle(QStringLiteral("Add Radio(s) to Test"));
  auto* remote_label = label(this, "Remote:");
  lbl_prefix = label(this, "255.255.");
  edit_remote = new Upp::EditInt(this);
  lbl_dash = label(this, "-");
  edit_end = new Upp::EditInt(this);
  opt_range = new Upp::eOption(this);
  opt_range->SetLabel("Range");
  static const char* const names[3] = {"Repeater 1:", "Repeater 2:", "Repeater 3:"};
  Upp::eStaticText* rep_label[3];
  for (int i = 0; i < 3; ++i) {
    rep_label[i] = label(this, names[i]);
    opt_rep[i] = new Upp::eOption(this);
    edit_rep[i] = new Upp::EditInt(this);
  }
  // The doubled ampersand shows as one; a single one would be taken as the mark of a shortcut key.
  btn_next = button(this, "Add && Next");
  btn_close = button(this, "Add && Close");
  btn_cancel = button(this, "Cancel");
  for (Upp::EditInt* e : {edit_remote, edit_end, edit_rep[0], edit_rep[1], edit_rep[2]}) e->MinMax(0, 255);
  // The not-null demand follows visibility, so a hidden end field cannot insist on a value that
  // the user has no way to enter.
  opt_range->WhenAction = [this] {
    const bool v = opt_range->Get() != 0;
    lbl_dash->setVisible(v);
    edit_end->setVisible(v);
    edit_end->NotNull(v);
  };
  // The index is captured by value because the loop is over when the option is clicked. The
  // handler counts repeaters from 1, so option 0 passes 1.
  for (int i = 0; i < 3; ++i) opt_rep[i]->WhenAction = [this, i] { repeater_changed(i + 1); };
  connect(btn_next, &QPushButton::clicked, this, &frm_diag_add::add_next);
  connect(btn_close, &QPushButton::clicked, this, &frm_diag_add::add_close);
  connect(btn_cancel, &QPushButton::clicked, this, &frm_diag_add::cancel);
  reset();

  const int num_w = Upp::edit_ctrl_width(*edit_remote, "255", -1, 0);
  const int prefix_w = Upp::text_width(lbl_prefix->font(), "255.255.", -1, 0) + 20;
  lbl_prefix->AlignCenter();
  int x = 10;
  const int y0 = 10;
  // Each call leaves x 5 pixels past the control just placed. The calls must therefore run from
  // left to right, and the final x also serves for the window width below.
  auto row = [&x](QWidget* w, int cx, int y) {
    Upp::place_ctrl(w, 0, x, y, cx, 25);
    x += cx + 5;
  };
  row(remote_label, tw(remote_label), y0);
  const int prefix_x = x;
  row(lbl_prefix, prefix_w, y0);
  // Remembered so that the repeater fields line up under the remote field.
  const int remote_x = x;
  row(edit_remote, num_w, y0);
  row(lbl_dash, tw(lbl_dash), y0);
  row(edit_end, num_w, y0);
  Upp::place_ctrl(opt_range, 0, prefix_x, y0 + 30, Upp::button_width(*opt_range, -1, 0), 25);
  for (int i = 0; i < 3; ++i) {
    // Each repeater row is built leftwards from the remote column. With remote_x 150 and an option
    // 20 wide, the option starts at 125 and the label ends at 120, which keeps 5 pixels between
    // neighbours.
    const int y = y0 + 60 + 30 * i;
    const int ow = Upp::button_width(*opt_rep[i], -1, 0);
    Upp::place_ctrl(edit_rep[i], 0, remote_x, y, num_w, 25);
    Upp::place_ctrl(opt_rep[i], 0, remote_x - 5 - ow, y, ow, 25);
    Upp::place_ctrl(rep_label[i], 0, remote_x - 10 - ow - tw(rep_label[i]), y, tw(rep_label[i]), 25);
  }
  // All three buttons take the widest one's width. With bw 80 the width is 270 and the first
  // button starts at (270 - 240 - 10) / 2 = 10; the others follow at 95 and 180, and the last ends
  // at 260.
  const int bw = std::max({Upp::button_width(*btn_next, -1, 0), Upp::button_width(*btn_close, -1, 0),
                           Upp::button_width(*btn_cancel, -1, 0)});
  const int width = 3 * bw + 30;
  const int by = y0 + 60 + 90 + 5;
  int bx = (width - 3 * bw - 10) / 2;
  for (QPushButton* b : {btn_cancel, btn_next, btn_close}) {
    Upp::place_ctrl(b, 0, bx, by, bw, 25);
    bx += bw + 5;
  }
  // The address row can be wider than the button row, so the larger of the two decides. The height
  // comes to 165 + 25 + 10 = 200.
  setFixedSize(std::max(width, x + 10), by + 25 + 10);

  // The first three parts of the address become fixed text in front of the remote number; a fourth
  // part is ignored.
  const std::vector<std::string> p = orvane::str_split(radio_address, ".", 0);
  // An address with fewer than three parts leaves the prefix as built.
  if (p.size() >= 3) lbl_prefix->SetText(orvane::str_format("%s.%s.%s.", p[0].c_str(), p[1].c_str(), p[2].c_str()));
}

// Repeaters form a chain: each can be ticked only after the one before it. A change to one unticks
// all later ones and hides their fields. Ticking repeater 1, for example, enables repeater 2
// unticked and keeps repeater 3 disabled, so a route never has a gap in its ticked repeaters.
void frm_diag_add::repeater_changed(int n) {
  const int i = n - 1;
  const bool v = opt_rep[i]->Get() != 0;
  edit_rep[i]->setVisible(v);
  edit_rep[i]->NotNull(v);
  for (int k = i + 1; k < 3; ++k) {
    opt_rep[k]->setEnabled(k == i + 1 && v);
    opt_rep[k]->Set(0);
    edit_rep[k]->hide();
    edit_rep[k]->NotNull(false);
  }
}

int frm_diag_add::validate() {
  // Shows the message and hands the code back, so each check can report and leave in one
  // statement. Only the first problem found is shown.
  auto fail = [this](const char* text, int code) {
    orvane::shell::error_ok(this, windowTitle(), text);
    return code;
  };
  const bool range = opt_range->Get() != 0;
  const auto start = value_of(*edit_remote);
  if (!start) return fail(range ? "Error Invalid Start Range" : "Error Invalid Remote", -1);
  if (range) {
    const auto end = value_of(*edit_end);
    if (!end) return fail("Error Invalid End Range", -2);
    // Equal ends pass and give a range of one remote.
    if (*start > *end) return fail("Error Invalid Range", -3);
  }
  static const char* const rep_errors[3] = {"Error Invalid Repeater 1", "Error Invalid Repeater 2",
                                            "Error Invalid Repeater 3"};
  // Only ticked repeaters are checked, so text left in a hidden field does no harm. The code is -4
  // for repeater 1 and -6 for repeater 3.
  for (int i = 0; i < 3; ++i)
    if (opt_rep[i]->Get() && !value_of(*edit_rep[i])) return fail(rep_errors[i], -4 - i);
  return 0;
}

void frm_diag_add::add_rows() {
  const auto start = value_of(*edit_remote);
  if (!start) return;
  // Without the range option the loop runs once, for the start number. An unreadable end becomes
  // -1, which lies below any start the field allows, so no row is added.
  const int end = opt_range->Get() ? value_of(*edit_end).value_or(-1) : *start;
  int r[3];
  for (int i = 0; i < 3; ++i) r[i] = opt_rep[i]->Get() ? value_of(*edit_rep[i]).value_or(0) : 0;
  for (int n = *start; n <= end; ++n) {
    // The last repeater in use picks the format, and the remote always comes last. Repeaters 7 and
    // 9 with the range 20 to 21 give the rows "7,9,20" and "7,9,21".
    std::string path;
    if (r[2]) path = orvane::str_format("%i,%i,%i,%i", r[0], r[1], r[2], n);
    else if (r[1]) path = orvane::str_format("%i,%i,%i", r[0], r[1], n);
    else if (r[0]) path = orvane::str_format("%i,%i", r[0], n);
    else path = orvane::str_format("%i", n);
    table_.Add();
    // The new row is the last one, so its index is read only after Add().
    const int row = table_.GetCount() - 1;
    auto* cell = new Upp::eStaticText;
    cell->SetText(path);
    table_.SetCtrl0(row, 0, cell, true, false);
    // The result record rides in the row as the control of column 10. The panel's diag_record()
    // looks for it under the same number, so the two must change together.
    auto* rec = new diagnostic_stats;
    rec->connect_path = path;
    table_.SetCtrl0(row, 10, rec, true, false);
  }
}

void frm_diag_add::reset() {
  edit_remote->setText(QString());
  edit_remote->NotNull(true);
  lbl_dash->hide();
  edit_end->setText(QString());
  edit_end->hide();
  opt_range->Set(0);
  for (int i = 0; i < 3; ++i) {
    edit_rep[i]->setText(QString());
    edit_rep[i]->hide();
    edit_rep[i]->NotNull(false);
    opt_rep[i]->Set(0);
  }
  // The same chain rule as in repeater_changed(): with repeater 1 unticked, neither of the others
  // may be chosen.
  opt_rep[1]->setEnabled(false);
  opt_rep[2]->setEnabled(false);
}

void frm_diag_add::add_next() {
  // A failed check leaves the entries in place for correction; only a successful add clears them.
  if (validate() != 0) return;
  add_rows();
  reset();
}

void frm_diag_add::add_close() {
  if (validate() != 0) return;
  add_rows();
  QDialog::accept();
}

void frm_diag_add::cancel() { reject(); }

// Escape and the window's close button also arrive here, because QDialog sends both to reject().
// The fields are thus released however the dialog is abandoned.
void frm_diag_add::reject() {
  for (Upp::EditInt* e : {edit_remote, edit_end, edit_rep[0], edit_rep[1], edit_rep[2]}) e->NotNull(false);
  QDialog::reject();
}

frm_diag_settings::frm_diag_settings(int iterations, bool infinite, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Diag Settings"));
  opt_infinite = new Upp::eOption(this);
  auto* it_label = label(this, "Iterations:");
  edit_iterations = new Upp::EditInt(this);
  btn_ok = button(this, "OK");
  btn_cancel = button(this, "Cancel");
  // The upper limit is the largest 32-bit int, so reading the field back as an int cannot
  // overflow. Zero is excluded, so a finite run has at least one iteration.
  edit_iterations->MinMax(1, 2147483647);
  edit_iterations->SetData(iterations);
  opt_infinite->SetLabel("Infinite:");
  opt_infinite->Set(infinite ? 1 : 0);
  opt_infinite->WhenAction = [this] { infinite_changed(); };
  connect(btn_ok, &QPushButton::clicked, this, &frm_diag_settings::ok);
  connect(btn_cancel, &QPushButton::clicked, this, &frm_diag_settings::cancel);
  // The option was set before its handler was attached, so the field's enabled state has to be
  // brought in line by hand once.
  infinite_changed();
  const int ow = Upp::button_width(*opt_infinite, -1, 0) + tw(it_label) + 5;
  Upp::place_ctrl(opt_infinite, 0, 10, 10, ow, 25);
  Upp::place_ctrl(it_label, 0, 10, 40, tw(it_label), 25);
  Upp::place_ctrl(edit_iterations, 0, 15 + tw(it_label), 40, Upp::edit_ctrl_width(*edit_iterations, "2147483647", -1, 0), 25);
  const int bw = Upp::button_width(*btn_cancel, -1, 0);
  const int width = std::max(3 * bw + 30, 25 + tw(it_label) + Upp::edit_ctrl_width(*edit_iterations, "2147483647", -1, 0));
  // The pair is centred with 10 pixels between. With width 300 and bw 80, Cancel covers 65 to 145
  // and OK covers 155 to 235.
  Upp::place_ctrl(btn_cancel, 0, width / 2 - 5 - bw, 70, bw, 25);
  Upp::place_ctrl(btn_ok, 0, width / 2 + 5, 70, bw, 25);
  setFixedSize(width, 105);
}

// An endless run needs no count, so the field may then be empty; its number is not erased and
// returns to use when the option is unticked.
void frm_diag_settings::infinite_changed() {
  const bool inf = opt_infinite->Get() != 0;
  edit_iterations->setEnabled(!inf);
  edit_iterations->NotNull(!inf);
}

// No message is shown here: on -1, ok() simply leaves the dialog open.
int frm_diag_settings::validate() const {
  if (opt_infinite->Get()) return 0;
  const QVariant v = edit_iterations->GetData();
  return Upp::IsError(v) || Upp::IsNull(v) ? -1 : 0;
}

void frm_diag_settings::ok() {
  if (validate() != 0) return;
  // The caller tests this flag after exec() returns, so it is set before closing.
  accepted = true;
  QDialog::accept();
}

void frm_diag_settings::cancel() { reject(); }

void frm_diag_settings::reject() {
  edit_iterations->NotNull(false);
  accepted = false;
  QDialog::reject();
}
