/*
 * Turns a saved network file into a row whose editor is filled, with the work split between the
 * calling thread and the GUI thread. The blocking half reads, inflates and parses, and posts a
 * status text for each failure. The parsed content then travels in one shared load_t from posted
 * step to posted step: each turn adds radios for a few milliseconds and posts itself again until
 * the radios are in or the load is stopped. The closing step makes the links, applies the view
 * settings, clears the busy state and reports the outcome.
 */
#include "shell/network_file_read.h"

#include "common/efile.h"
#include "common/egzip.h"
#include "controls/earrayctrl.h"
#include "editor/frm_network.h"
#include "model/network_file.h"
#include "radio/rd_vocab.h"
#include "shell/frm_main.h"
#include "shell/gui_post.h"

#include <QPointer>

#include <chrono>

#include <cstdio>
#include <memory>
#include <new>

bool network_file_inflate(const std::vector<uint8_t>& file, std::vector<uint8_t>& out, std::string& error) {
  using orvane::gzip_inflate_result;
  // Each result but ok sets a text and falls through to the false return; on ok the error string
  // is left as the caller passed it.
  switch (orvane::gzip_inflate(file.data(), file.size(), out)) {
    case gzip_inflate_result::ok: return true;
    case gzip_inflate_result::no_decompressor: error = "ERROR: Loading Network: allocate(4)"; break;
    case gzip_inflate_result::not_gzip: error = "ERROR: Loading Network: data(1)"; break;
    case gzip_inflate_result::no_memory: error = "ERROR: Loading Network: allocate(5)"; break;
    case gzip_inflate_result::cap_reached: error = "ERROR: Loading Network: handling(1)"; break;
    case gzip_inflate_result::bad_data: error = "ERROR: Loading Network: data(3)"; break;
    case gzip_inflate_result::inconsistent: error = "ERROR: Loading Network: handling(2)"; break;
  }
  return false;
}

namespace {

// What the posted steps share: the parsed content and the row they build.
struct load_t {
  network_file_content_t content;
  std::string error;
  // QPointer turns null when the row widget is destroyed. Each step must fetch the row again,
  // because the user may remove it between two GUI turns.
  QPointer<network_data> row;
  bool stopped = false;
  // Index of the next radio to add; it carries the progress from one posted step to the next.
  std::size_t next = 0;
  std::vector<std::string> not_restored;  // radios whose stored configuration did not restore
};

void status(frm_main* owner, std::string text) {
  // The text moves into the closure because the post runs after this function has returned;
  // c_str() is taken only when the closure runs.
  orvane::shell::post_to_gui(owner, [owner, load_text = std::move(text)] { owner->status_set(load_text.c_str()); });
}

// Window-thread time one step of the load may take before the window gets its turn.
constexpr auto kStepBudget = std::chrono::milliseconds(8);

void network_file_finish(frm_main* owner, const std::shared_ptr<load_t>& load) {
  // Posted even when the caller is already on the GUI thread, because network_file_read also calls
  // this from its own thread when there are no radios. In that case the row is null and only the
  // list layout and the status text are touched.
  orvane::shell::post_to_gui(owner, [owner, load] {
    if (network_data* row = load->row.data()) {
      frm_network* e = row->editor.get();
      e->_editing_lock("network_file_read", -1);
      e->_update_links();
      e->_editing_unlock("network_file_read", -1);
      const network_file_content_t& c = load->content;
      std::optional<QSize> size;
      if (c.has_size) size = QSize(static_cast<int>(c.width), static_cast<int>(c.height));
      std::optional<QPoint> scroll;
      if (c.has_scroll) scroll = QPoint(c.scroll_x, c.scroll_y);
      network_view_apply(row, static_cast<int32_t>(c.monitor_interval_ms), c.discover_duration_ms, c.zoom, size, scroll);
      // Undoes the busy state that the first step set (kind 4 and the expected count).
      e->busy_kind = 0;
      e->load_count = 0;
      row->update_summary();
      e->start_refresh();
    }
    if (owner->network_list) owner->network_list->Layout();
    // A parse error takes precedence over radios whose configuration was not restored; those are
    // joined as "A, B" in one message.
    if (!load->error.empty()) {
      owner->status_set(load->error.c_str());
    } else if (!load->not_restored.empty()) {
      std::string names;
      for (const std::string& n : load->not_restored) names += (names.empty() ? "" : ", ") + n;
      const std::string text = "ERROR: Loading Network: config not restored (" + names + ")";
      owner->status_set(text.c_str());
      std::printf("%s\n", text.c_str());
      std::fflush(stdout);
    } else {
      owner->status_set("Done Loading Network File");
    }
  });
}

void network_file_step(frm_main* owner, std::shared_ptr<load_t> load) {
  const auto start = std::chrono::steady_clock::now();
  const std::size_t count = load->content.radios.size();
  while (!load->stopped && load->next < count) {
    // The index advances before the radio is handled, so a step that breaks out on its time budget
    // resumes with the following radio.
    const std::size_t i = load->next++;
    network_file_radio_t& r = load->content.radios[i];
    // The first radio also creates the row, empties its editor under the editing lock and opens it
    // without a fetch. Later radios find the row through load->row.
    if (i == 0) {
      network_data* row = frm_main::network_add(owner, &r.details, true);
      load->row = row;
      frm_network* e = row->editor.get();
      e->_editing_lock("network_file_read", -1);
      e->network_clear();
      e->_editing_unlock("network_file_read", -1);
      e->busy_kind = 4;
      e->load_count = static_cast<int>(load->content.expected);
      e->network_global_set(&r.details);
      row->editor_show(false);
    }
    network_data* row = load->row.data();
    if (!row) {
      load->stopped = true;  // the row was removed meanwhile
      break;
    }
    frm_network* e = row->editor.get();
    const std::string names = r.details.get(RD_SERIAL_PREFIX) + r.details.get(RD_SERIAL);
    if (!e->radio_add(new orvane::eradiodetails(r.details), r.config_text, r.x, r.y, r.dummy, false).empty())
      load->not_restored.push_back(names);
    // load_count began at the expected count; a zero seen here ends the load after this radio. The
    // radios already added stay, and the closing step still links them.
    if (e->load_count.load() == 0) load->stopped = true;
    // The clock is checked after a radio is added, so each step makes progress even when one radio
    // alone takes longer than 8 ms.
    if (std::chrono::steady_clock::now() - start >= kStepBudget) break;
  }
  if (network_data* row = load->row.data()) {
    row->update_summary();
    row->editor->start_refresh();
  }
  if (!load->stopped && load->next < count) {
    orvane::shell::post_to_gui(owner, [owner, load] { network_file_step(owner, load); });
    return;
  }
  network_file_finish(owner, load);
}

}  // namespace

void network_file_read(frm_main* owner) {
  if (!owner) return;
  status(owner, "Start Loading Network File");
  const std::string path = owner->last_network_path;
  orvane::picked_file_t picked = orvane::read_picked_file(path, SIZE_MAX);
  switch (picked.status) {
    case orvane::picked_read::ok: break;
    case orvane::picked_read::open_failed: status(owner, "ERROR: Loading Network: file(1)"); return;
    case orvane::picked_read::empty: status(owner, "ERROR: Loading Network: file(2)"); return;
    case orvane::picked_read::too_large:
    case orvane::picked_read::no_memory: status(owner, "ERROR: Loading Network: allocate(5)"); return;
    case orvane::picked_read::read_failed: status(owner, "ERROR: Loading Network: file(4)"); return;
  }
  // A file of three bytes or fewer cannot hold a gzip header, so it gets the same text as an empty
  // one.
  if (picked.data.size() <= 3) {
    status(owner, "ERROR: Loading Network: file(2)");
    return;
  }
  const std::vector<uint8_t> file = std::move(picked.data);
  std::vector<uint8_t> content;
  std::string error;
  if (!network_file_inflate(file, content, error)) {
    status(owner, error);
    return;
  }
  auto load = std::make_shared<load_t>();
  network_file_content_parse(content.data(), content.size(), load->content, load->error);
  // A file that does not read whole (an unknown version, a damaged record) builds nothing and is reported.
  // The radios go in by steps of a few milliseconds each, so that the window paints its loading
  // box and takes a Stop in between; the links are made once, when the last radio is in.
  if (!load->content.radios.empty()) orvane::shell::post_to_gui(owner, [owner, load] { network_file_step(owner, load); });
  else network_file_finish(owner, load);
}
