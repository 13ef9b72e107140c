#pragma once
// Scripts the link editor of the peers page.
#include "editor/dialogs.h"
#include "pages/frm_diag_link_editor.h"

#include <utility>
#include <vector>

namespace pages_test {

// Scripts the link editor: each run records its request and answers with the next result.
struct link_editor_script {
  std::vector<link_editor_request> requests;
  std::vector<link_editor_result> answers;
  link_editor_script() {
    frm_diag_link_editor_opener().set([this](const link_editor_request& q) {
      requests.push_back(q);
      if (answers.empty()) return link_editor_result{};
      link_editor_result r = answers.front();
      answers.erase(answers.begin());
      return r;
    });
  }
  ~link_editor_script() { frm_diag_link_editor_opener().set({}); }
  void answer(dialog_values v) { answers.push_back({false, std::move(v)}); }
};

}  // namespace pages_test
