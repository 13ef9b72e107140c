/*
 * Lets the user choose a model from a list and leaves the answer in token, which the caller reads
 * after the dialog closes. It starts as first_token, follows each choice in the list, and is
 * cleared by Exit; Select merely closes and keeps it.
 */
#include "shell/frm_model.h"

#include "controls/edraw.h"
#include "controls/estatictext.h"

#include <QComboBox>
#include <QPushButton>

namespace orvane::shell {

frm_model::frm_model(std::vector<model_row> rows, std::string first_token, QWidget* parent)
    : QDialog(parent), token(std::move(first_token)), rows_(std::move(rows)) {
  setWindowTitle(QStringLiteral("Model Select"));
  // Layout is computed against the final width, so the size comes first.
  setFixedSize(230, 90);
  label = new Upp::eStaticText(this);
  label->SetText("Select Model:");
  list = new QComboBox(this);
  for (const model_row& r : rows_) list->addItem(r.display);
  // Setting the index in code does not emit activated, so token remains first_token even if the
  // first row has another token.
  list->setCurrentIndex(rows_.empty() ? -1 : 0);
  select = new QPushButton(QStringLiteral("Select"), this);
  exit = new QPushButton(QStringLiteral("Exit"), this);
  // Without this, Enter in the dialog could press a button.
  select->setAutoDefault(false);
  exit->setAutoDefault(false);

  const int wl = Upp::static_text_width(*label, -1, 0);
  const QRect rl = Upp::place_ctrl(label, 3, -wl / 2 - 2, 10, wl, 25);
  Upp::place_ctrl(list, 3, wl / 2 + 3, rl.top(), Upp::droplist_width(*list, -1, 0), 25);
  const int ws = Upp::label_ctrl_width(*select, 100, 0);
  const QRect rs = Upp::place_ctrl(select, 3, -ws / 2 - 2, rl.top() + rl.height() + 10, ws, 25);
  Upp::place_ctrl(exit, 3, ws / 2 + 3, rs.top(), Upp::label_ctrl_width(*exit, 100, 0), 25);

  connect(list, qOverload<int>(&QComboBox::activated), this, &frm_model::list_action);
  connect(select, &QPushButton::clicked, this, &QDialog::close);
  connect(exit, &QPushButton::clicked, this, &frm_model::exit_action);
}

frm_model::~frm_model() = default;

void frm_model::list_action(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  token = rows_[static_cast<std::size_t>(index)].token;
}

void frm_model::exit_action() {
  // An empty token tells the caller that no model was chosen, so it is cleared before closing.
  token.clear();
  close();
}

}  // namespace orvane::shell
