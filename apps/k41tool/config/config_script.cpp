// Configuration script files: Save and Load of the Misc panel.
#include "frm_main.h"

#include "config/k41_script.h"
#include "config/k41_file.h"

#include "common/efile.h"
#include "common/estring.h"
#include "shell/prompts.h"

#include <QFile>
#include <QFileInfo>
#include "shell/save_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const QString kScriptFilter = QStringLiteral("Config File (*.k41nbcfg);;All Files (*.*)");

}  // namespace

void frm_main::misc_save() {
  const std::string text = k41_script_text(*this, tables_read(), data_interface_index() == 5);
  const std::string ip = edit_ip->text().toStdString();
  const QString proposed = QString::fromStdString(orvane::str_format("%s.k41nbcfg", ip.c_str()));
  const QString path = orvane::shell::select_file_save(
      this, QString::fromStdString(orvane::str_format("Save Config for %s", ip.c_str())), kScriptFilter, proposed);
  // An empty path means the dialog was cancelled; the remembered path stays unchanged.
  if (path.isEmpty()) return;
  script_save_path = path.toStdString();
  // Written whole beside the target and renamed over it; the script holds the RF passphrase, so a
  // new file is the owner's alone.
  const bool is_new = !QFileInfo::exists(path);
  // is_new has to be worked out before this call, because after a successful save the file exists
  // either way.
  const orvane::shell::save_result saved = orvane::shell::save_file_whole(path, text, is_new);
  if (saved == orvane::shell::save_result::open_failed)
    show_status("ERROR: failed to open configuration file (1)");
  else if (saved == orvane::shell::save_result::write_failed)
    show_status("ERROR: failed writing configuration file (1)");
}

// Each failure returns before config_script_parse, so the table in use survives a file that cannot
// be read.
void frm_main::misc_load() {
  const QString path = orvane::shell::select_file_open(this, QStringLiteral("Open Config File"), kScriptFilter,
                                                       QString::fromStdString(script_load_path));
  if (path.isEmpty()) return;
  script_load_path = path.toStdString();
  const orvane::unique_file fp = orvane::open_picked_file(script_load_path);
  if (!fp) {
    show_status("ERROR: failed to open configuration file (2)");
    return;
  }
  // A file of 4 GiB or more ends here too, with the same message as an unknown size.
  const std::optional<uint32_t> size_32 = k41_file_size_32(fp.get());
  if (!size_32) {
    show_status("ERROR: failed reading configuration file (1)");
    return;
  }
  const uint32_t size = *size_32;
  if (size == 0) {
    show_status("ERROR: configuration file size is 0 (1)");
    return;
  }
  std::string buf(size, '\0');
  const std::size_t got = std::fread(buf.data(), 1, size, fp.get());
  if (got < size) {
    show_status("ERROR: failed reading configuration file (1)");
    return;
  }
  buf.resize(std::strlen(buf.c_str()));  // up to the first NUL
  config_script_parse(buf);
  // Has to follow the parse, since the wizard, the list and the table rows are all filled from
  // keys; -1 makes the wizard take the interface from the new table.
  config_fill_wizard(-1);
  config_fill_list();
  // Starts from fresh rows, not from what the tables showed before the load.
  k41_table_rows rows = k41_zero_rows();
  k41_script_apply_rows(keys, rows, data_interface_index() == 5);
  tables_fill(rows);
  route_index = 0;
  route_form_load(0);
  if (config_mode == 0) config_show_page(0);
  show_status("Load Config is done.");
}
