/*
 * Offers four bands in a list and turns the chosen text into a model string. The constructor fills
 * the list from network_types, and ok_action looks the selected text up in the same table. The
 * outcome is stored in model and cancelled before the dialog ends, so a caller reads them once it
 * has closed.
 */
#include "dialogs/frm_select_network_model.h"

#include "controls/edraw.h"
#include "dialogs/dialog_util.h"

const frm_select_network_model::network_type_t frm_select_network_model::network_types[4] = {
    {"900 MHz", "k63ad"}, {"2.4 GHz", "k63an"}, {"4.9 GHz", "k63ap"}, {"5.8 GHz", "k63aa-lp"}};

frm_select_network_model::frm_select_network_model() {
  setWindowTitle(QStringLiteral("New Network"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  label.setParent(this);
  label.SetText("Select network type:");
  list.setParent(this);
  list.AddColumn("Freq");
  list.NoHeader();
  for (const network_type_t& t : network_types) list.Add(QString::fromLatin1(t.text));
  // Without a selected row a double click does nothing, whereas the OK button then takes the first
  // row.
  list.WhenLeftDouble = [this] {
    if (list.GetCursor() >= 0) ok_action();
  };
  nm_dialogs::button_init(btn_cancel, this, "Cancel");
  nm_dialogs::button_init(btn_ok, this, "OK");
  connect(&btn_cancel, &QPushButton::clicked, this, [this] { cancel_action(); });
  connect(&btn_ok, &QPushButton::clicked, this, [this] { ok_action(); });
  setMinimumSize(230, 460);
  resize(230, 460);
  layout_controls();
}

frm_select_network_model::~frm_select_network_model() = default;

void frm_select_network_model::layout_controls() {
  // Both buttons take the larger of the two widths. At 230 by 460 the list runs from y 30 to 415
  // and the buttons start at 425.
  const int bw = std::max(Upp::button_width(btn_cancel, 90, 0), Upp::button_width(btn_ok, 90, 0));
  label.setGeometry(10, 5, width() - 20, 25);
  list.setGeometry(10, 30, width() - 20, height() - 30 - 45);
  btn_cancel.setGeometry(10, height() - 35, bw, 25);
  btn_ok.setGeometry(width() - 10 - bw, height() - 35, bw, 25);
}

void frm_select_network_model::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  layout_controls();
}

void frm_select_network_model::ok_action() {
  const int row = list.GetCursor() >= 0 ? list.GetCursor() : 0;
  const std::string text = list.Get(row, 0).toString().toStdString();
  for (const network_type_t& t : network_types) {
    if (text == t.text) {
      model = t.model;
      break;
    }
  }
  cancelled = false;
  QDialog::done(QDialog::Accepted);
}

void frm_select_network_model::cancel_action() {
  // Drops a model left by an earlier OK; closing with Escape goes through reject and keeps it.
  model.clear();
  cancelled = true;
  QDialog::done(QDialog::Rejected);
}

void frm_select_network_model::reject() { QDialog::done(QDialog::Rejected); }
