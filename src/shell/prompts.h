#pragma once
// Prompts and file dialogs behind functions that tests replace. Prompt texts are rich text of
// the original toolkit (QTF), converted once for Qt.

#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>

class QWidget;

namespace orvane::shell {

enum class prompt_icon { none, information, question, warning, error };

struct prompt_request {
  QWidget* parent = nullptr;
  prompt_icon icon = prompt_icon::information;
  QString title;
  QString html;         // converted text
  QStringList buttons;  // first is the default
};

// Returns the index of the chosen button, -1 when the prompt was closed otherwise.
using prompt_handler = std::function<int(const prompt_request&)>;
// An empty handler restores the standard message box.
void set_prompt_handler(prompt_handler h);

int prompt(QWidget* parent, prompt_icon icon, const QString& title, std::string_view qtf, const QStringList& buttons);
void prompt_ok(QWidget* parent, const QString& title, std::string_view qtf);
bool prompt_ok_cancel(QWidget* parent, const QString& title, std::string_view qtf);
bool prompt_yes_no(QWidget* parent, const QString& title, std::string_view qtf);
// 1 yes, 0 no, -1 cancel.
int prompt_yes_no_cancel(QWidget* parent, const QString& title, std::string_view qtf);
void error_ok(QWidget* parent, const QString& title, std::string_view qtf);
void exclamation(QWidget* parent, const QString& title, std::string_view qtf);

enum class file_mode { open, save, directory };

struct file_request {
  QWidget* parent = nullptr;
  file_mode mode = file_mode::open;
  QString title;
  QString filter;  // Qt filter text, "Config files (*.cfg)"
  QString start;   // folder or file to start from
  QString selected_filter;  // one entry of `filter` shown first; empty: the first
};

// Returns the chosen path, empty when cancelled.
using file_handler = std::function<QString(const file_request&)>;
void set_file_handler(file_handler h);

QString select_file_open(QWidget* parent, const QString& title, const QString& filter, const QString& start = {},
                         const QString& selected_filter = {});
QString select_file_save(QWidget* parent, const QString& title, const QString& filter, const QString& start = {});
QString select_directory(QWidget* parent, const QString& title, const QString& start = {});

}  // namespace orvane::shell
