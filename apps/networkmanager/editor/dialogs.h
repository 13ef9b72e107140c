/*
 * Carries data between the editor and its dialogs without the caller including a dialog's own
 * header. The caller fills a request struct, fetches the opener from its accessor function, calls
 * run() and reads the result struct. The defaults in the result structs matter: a default-made
 * result is the answer of a dialog that was turned down, so its flag is to be checked before its
 * values are used.
 */
#pragma once
// The editor dialogs as the main window and the network editor open them: one replaceable opener
// per dialog class, which runs the dialog modally and returns what the caller reads back. Tests
// and the dialogs' own code install openers with set(); an opener without a handler answers as a
// cancelled dialog.

#include <functional>
#include <map>
#include <string>
#include <utility>

class QWidget;
class frm_network;
class peerlink_t;
class radio_t;

// Result must be default constructible, and its defaults must mean "no change", since run()
// returns exactly that when no handler is set.
template <class Request, class Result>
class dialog_opener {
 public:
  using handler = std::function<Result(const Request&)>;
  // Calling an empty std::function throws, so the handler is tested first.
  Result run(const Request& request) const { return handler_ ? handler_(request) : Result{}; }
  // An empty handler restores the cancelled answer.
  void set(handler h) { handler_ = std::move(h); }

 private:
  handler handler_;
};

using dialog_values = std::map<std::string, std::string>;

struct select_network_model_request {
  QWidget* parent = nullptr;
};
struct select_network_model_result {
  bool cancelled = true;
  std::string model;
};
dialog_opener<select_network_model_request, select_network_model_result>& frm_select_network_model_opener();

struct global_editor_request {
  QWidget* parent = nullptr;
  std::string model, ssid, frequency, channel_width;
};
struct global_editor_result {
  bool cancelled = true;
  std::string ssid, frequency, channel_width;
};
dialog_opener<global_editor_request, global_editor_result>& frm_global_editor_opener();

struct new_radio_request {
  QWidget* parent = nullptr;
  std::string title = "New Radio";  // "Dummy", "Convert"
  int model_kinds = 0;
  std::map<int, std::string> model_choices;
  bool ask_serial = false;
};
struct new_radio_result {
  bool accepted = false;
  int model = 0;
  int serial = 0;
};
dialog_opener<new_radio_request, new_radio_result>& frm_diag_new_radio_opener();

struct find_request {
  QWidget* parent = nullptr;
};
// A serial of 0 says nothing by itself; confirmed tells an answer from a cancelled search.
struct find_result {
  bool confirmed = false;
  int serial = 0;
};
dialog_opener<find_request, find_result>& frm_diag_find_opener();

struct monitor_setup_request {
  QWidget* parent = nullptr;
  int value = 0;
  std::string title;  // "Monitor Interval", "Discover Duration"
};
struct monitor_setup_result {
  bool accepted = false;
  int value = 0;
};
dialog_opener<monitor_setup_request, monitor_setup_result>& frm_diag_monitor_setup_opener();

// The pointers are borrowed and must stay valid until run() returns. The result holds no edited
// values, only whether the dialog was cancelled.
struct radio_editor_request {
  QWidget* parent = nullptr;
  frm_network* network = nullptr;
  radio_t* radio = nullptr;
};
struct radio_editor_result {
  bool cancelled = true;
};
dialog_opener<radio_editor_request, radio_editor_result>& frm_diag_radio_editor_opener();

struct link_editor_request {
  QWidget* parent = nullptr;
  dialog_values properties;
  bool address_entry = false;
  bool path_cost = false;
  bool mimo = false;
  bool width_40 = false;
};
// The values come back in a map of the same type as the request's, as a separate copy: the request
// is const to the handler, so the caller's map stays as it was until the caller takes the answer
// over.
struct link_editor_result {
  bool cancelled = true;
  dialog_values properties;
};
dialog_opener<link_editor_request, link_editor_result>& frm_diag_link_editor_opener();

struct vdl_editor_request {
  QWidget* parent = nullptr;
  dialog_values values;
  bool mimo = false;
  bool width_40 = false;
};
struct vdl_editor_result {
  bool cancelled = true;
  dialog_values values;
};
dialog_opener<vdl_editor_request, vdl_editor_result>& frm_diag_vdl_editor_opener();

struct bulk_beacon_request {
  QWidget* parent = nullptr;
  int radios = 0;
  dialog_values values;  // "AP_BCNINT", "AP_BCNRAND"
};
struct bulk_beacon_result {
  bool cancelled = true;
  dialog_values values;
};
dialog_opener<bulk_beacon_request, bulk_beacon_result>& frm_diag_bulk_beacon_settings_opener();

struct link_bulk_throttle_request {
  QWidget* parent = nullptr;
  peerlink_t* link = nullptr;
};
struct link_bulk_throttle_result {
  bool cancelled = true;
  dialog_values values;
};
dialog_opener<link_bulk_throttle_request, link_bulk_throttle_result>& frm_diag_link_bulk_throttle_opener();

struct browser_open_request {
  QWidget* parent = nullptr;
  std::string br0, br1, eth0, eth1, wlan0;
};
// An empty address with decided false is the cancelled answer.
struct browser_open_result {
  bool decided = false;
  std::string address;
};
dialog_opener<browser_open_request, browser_open_result>& frm_diag_browser_open_opener();
