// Saving the network to a ".netcfg" file: the content of the model, gzip at level 9, written whole
// beside the target and put in its place.
#include "cfgdb/eio.h"
#include "common/estring.h"
#include "editor/frm_network.h"
#include "model/network_file.h"
#include "shell/prompts.h"

#include "common/egzip.h"
#include "shell/save_file.h"

// Takes a copy of the editor's state and turns it into a compressed file. menu_save_network_action
// holds the editing lock while network_file_content reads the model, which takes no lock of its
// own, and has the packed bytes ready before it asks for a path. The dialog runs inside
// editing_released, so edits made meanwhile do not reach the file. Whichever way the save ends,
// the lock is given back and the status line tells the outcome.
network_file_content_t frm_network::network_file_content() {
  network_file_content_t c;
  c.key = global_details.network_key();
  c.monitor_interval_ms = static_cast<uint32_t>(monitor_interval_ms);
  c.width = static_cast<uint32_t>(width());
  c.height = static_cast<uint32_t>(height());
  c.scroll_x = scroll ? scroll->x() : 0;
  c.scroll_y = scroll ? scroll->y() : 0;
  c.zoom = zoom;
  // Keeps the low 32 bits. menu_discovery_duration_action stores a product that fits in 32 bits,
  // so a positive duration set there passes unchanged.
  c.discover_duration_ms = static_cast<uint32_t>(discover_duration_ms & 0xFFFFFFFF);
  for (const radio_index_t& rec : radio_index) {
    radio_t* r = rec.radio;
    network_file_radio_t out;
    // The cast drops the fraction: a box at 12.7 is saved at 12.
    out.x = static_cast<int32_t>(r->box.x());
    out.y = static_cast<int32_t>(r->box.y());
    out.dummy = (r->flags & RS_DUMMY) != 0;
    if (r->details) out.details = *r->details;
    // A radio with an active configuration is saved from its database, one without it from the
    // text it still carries. If neither gives anything, config_text keeps its initial value.
    if (r->config.exists(CFG_DB_ACTIVE)) {
      orvane::eio_mem mem;
      if (r->config.dump(CFG_DB_COMMITED, MAGIC_NULL, &mem, false))
        out.config_text.assign(reinterpret_cast<const char*>(mem.data()), static_cast<std::size_t>(mem.size()));
    } else if (r->config_text != MAGIC_NULL) {
      out.config_text = r->config_text;
    }
    // The move spares a copy of the configuration text; out is built anew for the next radio.
    c.radios.push_back(std::move(out));
  }
  return c;
}

void frm_network::menu_save_network_action() {
  _editing_lock("menu_save_network_action", -1);
  status_set("Start Network Save");
  const std::string content = network_file_content_write(network_file_content());
  std::vector<uint8_t> packed;
  const orvane::gzip_deflate_result packing = orvane::gzip_deflate(content.data(), content.size(), 9, packed);
  if (packing != orvane::gzip_deflate_result::ok) {
    // An empty result has its own message; the remaining failures share the allocation one.
    status_set(packing == orvane::gzip_deflate_result::empty ? "ERROR: Network Save handling(1)"
                                                              : "ERROR: Network Save allocate(1)");
    _editing_unlock("menu_save_network_action", -1);
    return;
  }
  // The file written is the network as it was when the save was asked for.
  const QString path = editing_released("menu_save_network_action", 1, [this] {
    return orvane::shell::select_file_save(this, QStringLiteral("Export"),
                                           QStringLiteral("Network Config (*.netcfg);;All Files (*)"),
                                           QString::fromStdString(network_file));
  });
  // A cancelled dialog leaves network_file as it was, and the status still closes the "Start
  // Network Save" shown above.
  if (path.isEmpty()) {
    status_set("Done Network Save");
    _editing_unlock("menu_save_network_action", -1);
    return;
  }
  // Remembered before the write, so the next save proposes this path even if the write fails; the
  // messages below use it too.
  network_file = path.toStdString();
  // The view carries the length, so zero bytes in the gzip data do not end it early. It does not
  // own the bytes: packed has to live until the call returns.
  const orvane::shell::save_result saved = orvane::shell::save_file_whole(
      path, std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()));
  if (saved == orvane::shell::save_result::open_failed) {
    status_format("Failed to create file: %s", network_file.c_str());
  } else if (saved == orvane::shell::save_result::write_failed) {
    status_format("Failed to write to file: %s", network_file.c_str());
  } else {
    status_format("Network Saved: %s", network_file.c_str());
  }
  _editing_unlock("menu_save_network_action", -1);
}
