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
