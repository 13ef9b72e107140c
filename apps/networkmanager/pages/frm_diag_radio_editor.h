#pragma once
// The "Radio Editor": the basic and advanced sequencers side by side in two tabs, Back and Next
// for the selected tab, Commit after the shown pages saved, Cancel without saving. Pages write
// straight into the radio's store; the network editor keeps or undoes the edit by `cancelled`.

#include <memory>
#include <string>

#include "editor/dialogs.h"
#include "pages/tab_dialog.h"

class QPushButton;
class QTabWidget;
class e_config;
class e_flow;
class e_flow_advanced;
class e_flow_basic;
class frm_network;
class radio_t;

namespace Upp {
class eStatusBar;
}

class frm_diag_radio_editor : public tab_dialog {
 public:
  frm_diag_radio_editor(frm_network* network, radio_t* radio);
  ~frm_diag_radio_editor() override;

  void show_pages();
  void status_set(const std::string& text);
  void next();
  void back();
  void commit();
  void pages_clear();
  void cancel();

  QWidget* basic_pane = nullptr;
  QWidget* advanced_pane = nullptr;
  QPushButton* cancel_button = nullptr;
  QPushButton* commit_button = nullptr;
  QPushButton* back_button = nullptr;
  QPushButton* next_button = nullptr;
  e_config* basic_page = nullptr;
  e_config* advanced_page = nullptr;
  radio_t* radio;
  std::unique_ptr<e_flow_basic> basic;
  std::unique_ptr<e_flow_advanced> advanced;
  frm_network* network;
  bool cancelled = false;

 protected:
  void cancel_action() override { cancel(); }
  void resizeEvent(QResizeEvent* e) override;

 private:
  void tab_changed();
  // The selected tab's sequencer, pane and shown page; null sequencer when neither tab is selected.
  struct tab_t {
    e_flow* flow;
    QWidget* pane;
    e_config** shown;
  };
  tab_t selected();
  static void page_load(e_config* page);
  void page_attach(QWidget* pane, e_config*& shown, e_config* page);
  void page_detach(e_config*& shown);
  void step(bool forward);
  void layout_window();
};

// The radio editor as the answer of its opener: shows the pages and runs the window modally.
radio_editor_result frm_diag_radio_editor_run(const radio_editor_request& request);
