#pragma once
// Scripts the link editor of the peers page.
#include "controls/earrayctrl.h"
#include "editor/dialogs.h"
#include "nm_net_fixture.h"
#include "pages/e_config_basic_peers.h"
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

// Two linked radios and the first one's peers page, loaded, with the link's row selected.
struct linked_peers_page {
  nm_test::net n;
  radio_t* a = n.add(15000, {15001});
  radio_t* b = n.add(15001, {15000});
  e_config_basic_peers page{&n.e, a, "peers", "wlan0"};
  linked_peers_page() {
    page.load();
    page.table->SetCursor(0);
  }
};

}  // namespace pages_test
