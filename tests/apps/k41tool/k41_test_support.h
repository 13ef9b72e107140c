#pragma once
// Shared by the K41 window tests: prompts answered at once and recorded.
#include "shell/prompts.h"

#include <functional>
#include <vector>

struct k41_prompt_capture {
  std::vector<orvane::shell::prompt_request> seen;
  std::function<void()> on_prompt;
  k41_prompt_capture() {
    orvane::shell::set_prompt_handler([this](const orvane::shell::prompt_request& rq) {
      seen.push_back(rq);
      if (on_prompt) on_prompt();
      return 0;
    });
  }
  ~k41_prompt_capture() { orvane::shell::set_prompt_handler({}); }
  k41_prompt_capture(const k41_prompt_capture&) = delete;
  k41_prompt_capture& operator=(const k41_prompt_capture&) = delete;
};

#include <QApplication>

#include <clocale>
#include <sstream>
#include <string>

// The application of a test body that runs in namespaces of its own (made after the fork).
struct k41_qt_app {
  int argc = 1;
  char name[8] = "k41test";
  char* argv[2] = {name, nullptr};
  QApplication app{argc, argv};
  k41_qt_app() { std::setlocale(LC_NUMERIC, "C"); }
};

// The commands the K41 simulator logged and answered, in order; forms as "<form> <route>".
inline std::vector<std::string> k41_log_commands(const std::string& log, std::vector<std::string>* forms = nullptr) {
  std::vector<std::string> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string time, form, route, source, length, rest;
    l >> time >> form >> route >> source >> length;
    std::getline(l, rest);
    if (!rest.empty()) rest.erase(0, 1);
    if (time.empty() || time[0] == '#' || rest.rfind("ignored ", 0) == 0) continue;
    out.push_back(rest);
    if (forms) forms->push_back(form + " " + route);
  }
  return out;
}
