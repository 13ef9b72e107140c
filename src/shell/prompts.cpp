/*
 * Shows message boxes and file dialogs, with one replaceable step for each kind. The public
 * helpers fill a request, and prompt or file_select passes it to the installed handler, or to the
 * Qt dialog when none is set. Both handlers are shared by the whole process and held without a
 * lock. A prompt's answer comes back as an index into its button list, which the helpers turn into
 * their own results, so the order of those lists matters.
 */
#include "shell/prompts.h"

#include "controls/edraw.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace orvane::shell {

namespace {

// Replaceable by tests; GUI thread only.
prompt_handler& prompt_hook() {
  // Built on first use, so a handler can be set during static initialisation elsewhere. The setter
  // assigns through the returned reference.
  static prompt_handler h;
  return h;
}

file_handler& file_hook() {
  static file_handler h;
  return h;
}

int message_box(const prompt_request& rq) {
  QMessageBox box(rq.parent);
  box.setWindowTitle(rq.title);
  box.setTextFormat(Qt::RichText);
  box.setText(rq.html);
  switch (rq.icon) {
    case prompt_icon::none: box.setIcon(QMessageBox::NoIcon); break;
    case prompt_icon::information: box.setIcon(QMessageBox::Information); break;
    case prompt_icon::question: box.setIcon(QMessageBox::Question); break;
    case prompt_icon::warning: box.setIcon(QMessageBox::Warning); break;
    case prompt_icon::error: box.setIcon(QMessageBox::Critical); break;
  }
  // Kept in request order, because Qt may lay the buttons out by role in another order on screen;
  // the position here is the result.
  std::vector<QPushButton*> buttons;
  for (int i = 0; i < rq.buttons.size(); ++i) {
    const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
    QPushButton* b = box.addButton(rq.buttons[i], role);
    b->setAutoDefault(false);
    buttons.push_back(b);
  }
  if (!buttons.empty()) {
    // Enter picks the first button and Escape the last. With a lone OK they are the same button,
    // so Escape gives 0.
    box.setDefaultButton(buttons.front());
    box.setEscapeButton(buttons.back());
  }
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  // With an empty button list QMessageBox adds an OK of its own, which matches nothing here.
  return -1;
}

QString file_dialog(const file_request& rq) {
  // A local copy, since Qt writes the filter the user ends on back through the pointer and the
  // request is const.
  QString selected = rq.selected_filter;
  switch (rq.mode) {
    case file_mode::open:
      return QFileDialog::getOpenFileName(rq.parent, rq.title, rq.start, rq.filter,
                                          selected.isEmpty() ? nullptr : &selected);
    case file_mode::save: return QFileDialog::getSaveFileName(rq.parent, rq.title, rq.start, rq.filter);
    case file_mode::directory: return QFileDialog::getExistingDirectory(rq.parent, rq.title, rq.start);
  }
  return {};
}

QString file_select(const file_request& rq) {
  const file_handler& h = file_hook();
  return h ? h(rq) : file_dialog(rq);
}

}  // namespace

void set_prompt_handler(prompt_handler h) { prompt_hook() = std::move(h); }
void set_file_handler(file_handler h) { file_hook() = std::move(h); }

int prompt(QWidget* parent, prompt_icon icon, const QString& title, std::string_view qtf, const QStringList& buttons) {
  prompt_request rq{parent, icon, title, Upp::qtf_to_html(qtf), buttons};
  const prompt_handler& h = prompt_hook();
  return h ? h(rq) : message_box(rq);
}

void prompt_ok(QWidget* parent, const QString& title, std::string_view qtf) {
  prompt(parent, prompt_icon::information, title, qtf, {QStringLiteral("OK")});
}

bool prompt_ok_cancel(QWidget* parent, const QString& title, std::string_view qtf) {
  // Anything but the first button counts as a refusal, a closed prompt's -1 included.
  return prompt(parent, prompt_icon::question, title, qtf, {QStringLiteral("OK"), QStringLiteral("Cancel")}) == 0;
}

bool prompt_yes_no(QWidget* parent, const QString& title, std::string_view qtf) {
  return prompt(parent, prompt_icon::question, title, qtf, {QStringLiteral("Yes"), QStringLiteral("No")}) == 0;
}

int prompt_yes_no_cancel(QWidget* parent, const QString& title, std::string_view qtf) {
  const int r = prompt(parent, prompt_icon::question, title, qtf,
                       {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")});
  // Indices 0, 1 and 2 become 1, 0 and -1; a closed prompt's -1 stays -1, the same as Cancel.
  return r == 0 ? 1 : r == 1 ? 0 : -1;
}

void error_ok(QWidget* parent, const QString& title, std::string_view qtf) {
  prompt(parent, prompt_icon::error, title, qtf, {QStringLiteral("OK")});
}

void exclamation(QWidget* parent, const QString& title, std::string_view qtf) {
  prompt(parent, prompt_icon::warning, title, qtf, {QStringLiteral("OK")});
}

QString select_file_open(QWidget* parent, const QString& title, const QString& filter, const QString& start,
                         const QString& selected_filter) {
  return file_select({parent, file_mode::open, title, filter, start, selected_filter});
}

QString select_file_save(QWidget* parent, const QString& title, const QString& filter, const QString& start) {
  return file_select({parent, file_mode::save, title, filter, start, {}});
}

QString select_directory(QWidget* parent, const QString& title, const QString& start) {
  return file_select({parent, file_mode::directory, title, {}, start, {}});
}

}  // namespace orvane::shell
