// The K37 compatibility panel: the compatibility values and the deviation training.
#include "frm_main.h"

#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "controls/etabctrl.h"
#include "shell/prompts.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Digits only: the integer field's own filter would let a sign through.
class digits_only : public QObject {
 public:
  using QObject::QObject;
  // Returning true swallows the key before the field sees it. A "-" is printable and no digit, so
  // it is stopped, and "7" passes. Keys with no text, such as the arrows, and those with a control
  // character, such as Backspace, pass as well, so editing still works.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      const QString t = static_cast<QKeyEvent*>(e)->text();
      if (!t.isEmpty() && t.at(0).isPrint() && !t.at(0).isDigit()) return true;
    }
    return QObject::eventFilter(o, e);
  }
};

}  // namespace

void frm_main::pnl_k37compat_init() {
  pnl_k37compat = own(new QWidget);
  tab_config->Add(*pnl_k37compat, "K37 Compatibility");
  // Needs pnl_config_init to have run, because the size is taken from the General panel. It must
  // be set before the placements below, as the log's width and height are computed from it.
  pnl_k37compat->resize(pnl_config->size());
  QWidget* p = pnl_k37compat;
  auto label = [p](const char* text) {
    auto* l = new Upp::eStaticText(p);
    l->SetText(text);
    return l;
  };
  opt_k37_on = new Upp::eOption(p);
  opt_k37_off = new Upp::eOption(p);
  btn_k37_set = new QPushButton(QStringLiteral("Set"), p);
  auto* remote_label = label("Remote Address:");
  edit_k37_remote = new Upp::EditIntNotNull(p);
  btn_k37_train = new QPushButton(QStringLiteral("Train to Remote"), p);
  auto* low_label = label("Deviation Low:");
  edit_k37_low = new Upp::EditInt(p);
  auto* high_label = label("High:");
  edit_k37_high = new Upp::EditInt(p);
  auto* final_label = label("Final:");
  edit_k37_final = new Upp::EditInt(p);
  k37_log = new QPlainTextEdit(p);
  auto* read = new QPushButton(QStringLiteral("Read Config"), p);
  auto* write = new QPushButton(QStringLiteral("Write Config"), p);
  for (QPushButton* b : {btn_k37_set, btn_k37_train, read, write}) b->setAutoDefault(false);

  opt_k37_on->SetLabel("On").SwitchImage();
  opt_k37_off->SetLabel("Off").SwitchImage();
  // Starts on Off, so k37_train_action refuses to run until the user picks On.
  opt_k37_off->Set(1);
  edit_k37_remote->MinMax(0, 255);
  // The field is the filter's parent, so Qt deletes the filter together with it.
  edit_k37_remote->installEventFilter(new digits_only(edit_k37_remote));
  for (Upp::EditInt* e : {edit_k37_low, edit_k37_high, edit_k37_final}) e->setReadOnly(true);
  edit_k37_low->SetData(800);
  edit_k37_high->SetData(4490);
  edit_k37_final->SetData(0);
  k37_log->setReadOnly(true);
  {
    QPalette pal = k37_log->palette();
    // Setting every colour group keeps the log white on black when the window loses the focus or
    // the log is disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      pal.setColor(g, QPalette::Text, Qt::white);
      pal.setColor(g, QPalette::Base, Qt::black);
    }
    k37_log->setPalette(pal);
  }

  // As with RTU and ASCII, each handler sets both options, so a click on the active one can't
  // leave the pair with neither on.
  opt_k37_on->WhenAction = [this] {
    opt_k37_on->Set(1);
    opt_k37_off->Set(0);
  };
  opt_k37_off->WhenAction = [this] {
    opt_k37_on->Set(0);
    opt_k37_off->Set(1);
  };
  connect(btn_k37_set, &QPushButton::clicked, this, &frm_main::k37_set_action);
  connect(btn_k37_train, &QPushButton::clicked, this, &frm_main::k37_train_action);
  connect(read, &QPushButton::clicked, this, &frm_main::config_read_action);
  connect(write, &QPushButton::clicked, this, &frm_main::config_write_action);

  // One row from On to Final; the log below it; the two buttons at the bottom.
  int x = 10;
  // Walks along the row: x holds the right edge of the last control. If that control starts at 10
  // and is 40 wide, x becomes 50, and a gap of 5 puts the next one at 55. The edge is taken from
  // the rectangle place_ctrl returns, so calls must be made from left to right.
  auto place = [&x](QWidget* w, int gap_before, int cx) {
    x += gap_before;
    const QRect r = Upp::place_ctrl(w, 0, x, 5, cx, 25);
    x = r.x() + r.width();
  };
  auto tw = [](Upp::eStaticText* l) { return Upp::static_text_width(*l, -1, 0); };
  place(opt_k37_on, 0, Upp::button_width(*opt_k37_on, -1, 0));
  place(opt_k37_off, 5, Upp::button_width(*opt_k37_off, -1, 0));
  place(btn_k37_set, 5, Upp::button_width(*btn_k37_set, -1, 0));
  place(remote_label, 40, tw(remote_label));
  place(edit_k37_remote, 10, Upp::edit_ctrl_width(*edit_k37_remote, "255", -1, 0));
  place(btn_k37_train, 10, Upp::button_width(*btn_k37_train, -1, 0));
  const int dev_w = Upp::edit_ctrl_width(*edit_k37_low, "9999", -1, 0);
  place(low_label, 10, tw(low_label));
  place(edit_k37_low, 10, dev_w);
  place(high_label, 10, tw(high_label));
  place(edit_k37_high, 10, dev_w);
  place(final_label, 10, tw(final_label));
  place(edit_k37_final, 10, dev_w);
  // The log leaves 35 free above for the row and 35 below for the buttons: on a panel 400 high it
  // is 330 high and ends at 365.
  Upp::place_ctrl(k37_log, 0, 0, 35, p->width(), p->height() - 35 - 35);
  Upp::place_ctrl(read, 6, 5, 5, Upp::button_width(*read, 100, 0), 25);
  Upp::place_ctrl(write, 7, 5, 5, Upp::button_width(*write, 100, 0), 25);

  not_null_clearers.push_back([this] { edit_k37_remote->NotNull(false); });
}

// Works in two passes: first find all six entries, then write them. A missing key is therefore
// noticed before any value has been changed.
void frm_main::k37_set_action() {
  static const char* const names[6] = {"k37compat", "deviation", "chspace", "long_packet_delay",
                                        "short_packet_delay", "tx_delay"};
  // Runs parallel to names, so e[1] is the deviation and e[5] the tx_delay; reordering one means
  // reordering the other and the assignments below. The pointers refer into keys, which must not
  // grow or shrink while they are in use.
  config_entry_t* e[6] = {};
  for (int i = 0; i < 6; ++i) {
    for (config_entry_t& k : keys)
      if (k.key == names[i]) {
        e[i] = &k;
        break;
      }
    // A missing key has nowhere to hold its value: nothing is set or sent.
    if (!e[i]) {
      show_status(std::string("ERROR: K37 compatibility needs the key ") + names[i] + "; read the configuration first");
      return;
    }
  }
  const bool on = opt_k37_on->Get() != 0;
  // Three values depend on the choice: On gives a deviation of 800.000000 and a tx_delay of 100,
  // Off gives 2000.000000 and 20, and k37compat itself follows. The channel spacing and the two
  // packet delays are the same either way. All are stored before the job is started.
  e[2]->value = "2";
  e[0]->value = on ? "on" : "off";
  e[1]->value = on ? "800.000000" : "2000.000000";
  e[3]->value = "2";
  e[4]->value = "10";
  e[5]->value = on ? "100" : "20";
  udp_run(UDP_JOB_K37_COMPAT_ACTION_START, true, 5, timing.caller_timeout_us);
}

void frm_main::k37_train_action() {
  if (opt_k37_off->Get()) {
    orvane::shell::prompt(this, orvane::shell::prompt_icon::information, QStringLiteral("Warning Compatibility Not Set!!!"),
                          "[= Please the Compatibility to on.]", {QStringLiteral("OK")});
    return;
  }
  const QVariant v = edit_k37_remote->GetData();
  if (Upp::IsError(v) || Upp::IsNull(v)) {
    orvane::shell::prompt(this, orvane::shell::prompt_icon::information, QStringLiteral("Warning Remote!!!"),
                          "[= Remote Address is either empty or invalid.]", {QStringLiteral("OK")});
    return;
  }
  // Cleared only after both checks have passed, so a refused start keeps the log of the previous
  // run.
  k37_log->clear();
  udp_run(UDP_JOB_K37_COMPAT_TRAINING_START_LOW, true, 5, timing.caller_timeout_us);
}
