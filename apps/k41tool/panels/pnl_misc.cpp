// The Misc panel: firmware update, script files and the tools started for the radio.
#include "frm_main.h"

#include "common/eaddr.h"
#include "common/elaunch.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "controls/etabctrl.h"
#include "shell/prompts.h"

#include <QPushButton>

namespace {

// launch_program takes a count followed by that many C strings, and a vector can't be spread over
// such a call, so each size in use has its own case. The console and the analyzer pass 2
// arguments, the Modbus monitor 8. Any other size starts nothing, so a tool with a new number of
// arguments needs a case here.
void launch_with(const std::string& program, const std::vector<std::string>& a) {
  const char* p = program.c_str();
  switch (a.size()) {
    case 0: orvane::launch_program(p, 0); break;
    case 1: orvane::launch_program(p, 1, a[0].c_str()); break;
    case 2: orvane::launch_program(p, 2, a[0].c_str(), a[1].c_str()); break;
    case 8:
      orvane::launch_program(p, 8, a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str(), a[4].c_str(),
                             a[5].c_str(), a[6].c_str(), a[7].c_str());
      break;
    default: break;
  }
}

// Tests the text as it stands in the field now; a null result counts as refused just like an
// error.
bool address_refused(const Upp::EditIP& e) {
  const QVariant v = e.Scan(e.text());
  return Upp::IsError(v) || Upp::IsNull(v);
}

}  // namespace

void frm_main::pnl_misc_init() {
  pnl_misc = own(new QWidget);
  tab_tools->Add(*pnl_misc, "Misc");
  struct row_t {
    const char* button;
    const char* hint;
    // A pointer to the member function lets the loop below connect each button straight from its
    // table row.
    void (frm_main::*action)();
  };
  static const row_t rows[6] = {
      {"Update", "Install a firmware into the Radio from file.", &frm_main::misc_update},
      {"Save", "Save the configuration to file.", &frm_main::misc_save},
      {"Load", "Load the configuration from file.", &frm_main::misc_load},
      {"Console", "Run the Console utility.", &frm_main::misc_console},
      {"Modbus", "Run the Modbus Monitor utility.", &frm_main::misc_modbus},
      {"Analyzer", "Run the Spectrum Analyzer utility.", &frm_main::misc_analyzer},
  };
  for (int i = 0; i < 6; ++i) {
    btn_misc[i] = new QPushButton(QString::fromLatin1(rows[i].button), pnl_misc);
    btn_misc[i]->setAutoDefault(false);
    lbl_misc_hint[i] = new Upp::eStaticText(pnl_misc);
    lbl_misc_hint[i]->SetText(rows[i].hint);
    connect(btn_misc[i], &QPushButton::clicked, this, rows[i].action);
  }
  // All six buttons get the width of the last one, "Analyzer", so that the hints line up; a longer
  // caption would have to be measured instead. The rows start at y 5 and step by 30, which puts
  // the last at 155.
  const int bw = Upp::button_width(*btn_misc[5], -1, 0);
  for (int i = 0; i < 6; ++i) {
    const int y = 5 + 30 * i;
    Upp::place_ctrl(btn_misc[i], 0, 5, y, bw, 25);
    Upp::place_ctrl(lbl_misc_hint[i], 0, 5 + bw + 5, y, Upp::static_text_width(*lbl_misc_hint[i], -1, 0), 25);
  }
  // The tools are started through this member and not by a direct call, so what starts them can be
  // exchanged in one place.
  launcher = launch_with;
}

void frm_main::misc_update() {
  const QString path = orvane::shell::select_file_open(this, QStringLiteral("Open Update Image File"),
                                                       QStringLiteral("K41NB Firmware Image (*k41nb*.img);;All Files (*.*)"),
                                                       QString::fromStdString(update_image_path));
  // An empty path means the dialog was cancelled; the path chosen earlier is then kept and offered
  // again next time.
  if (path.isEmpty()) return;
  update_image_path = path.toStdString();
  udp_run(UDP_JOB_UPDATE_FIRMWARE_START, true, 5, timing.caller_timeout_us);
}

void frm_main::misc_console() {
  if (address_refused(*edit_ip)) {
    show_status("ERROR: Invalid IP(3)");
    return;
  }
  // The terminal program is not part of the suite: the suite's own first, then the system's.
  std::string program = orvane::find_program("kvoputty");
  if (program.empty()) program = orvane::find_program("putty");
  if (program.empty()) {
    show_status("ERROR: no terminal program found (kvoputty or putty)");
    return;
  }
  launcher(program, {"-telnet", edit_ip->text().toStdString()});
}

void frm_main::misc_modbus() {
  if (address_refused(*edit_ip)) {
    show_status("ERROR: Invalid IP(4)");
    return;
  }
  const std::string ip = edit_ip->text().toStdString();
  // Used when the key is not among the loaded ones. If it is there but has no value, its default
  // text is taken instead.
  std::string endian = "0";
  for (const config_entry_t& e : keys) {
    if (e.key != "modbus_tcp_endian") continue;
    endian = e.value.empty() ? e.default_text : e.value;
    break;
  }
  std::string client;
  // The client id is the fourth number of an address: of the route when the remote option is on,
  // otherwise of the IP address itself. The --ip argument is the IP field's address in both cases.
  if (opt_remote->Get()) {
    const QVariant scan = edit_route->GetData();
    if (Upp::IsError(scan) || Upp::IsNull(scan)) {
      show_status("ERROR: Invalid Remote(3)");
      return;
    }
    orvane::route_rec_t rec{};
    // The route has to pass the field's own check and then be parsed; the different numbers in the
    // two messages show which step refused it.
    if (!orvane::parse_route(edit_route->text().toStdString().c_str(), &rec)) {
      show_status("ERROR: Invalid Remote(4)");
      return;
    }
    client = rec.number[3];
  } else {
    const std::vector<std::string> p = orvane::str_split(ip, ".", 0xFFFFFFFFu);
    client = p.size() >= 4 ? p[3] : std::string();
  }
  launcher("kvoModbusMonitor", {"--ip", ip, "--clientid", client, "--model", "k41nb", "--endian", endian});
}

void frm_main::misc_analyzer() {
  if (address_refused(*edit_ip)) {
    show_status("ERROR: Invalid IP(5)");
    return;
  }
  static const char* const codes[5] = {nullptr, "k41c", "k41m", "k41h", "k41f"};
  // Must come before the lookup: it keeps the index inside the table and away from entry 0, a null
  // pointer that can't be turned into a std::string.
  if (model_id < 1 || model_id > 4) {
    show_status("ERROR: Invalid Model(2)");
    return;
  }
  launcher("kvoSpectrumAnalyzer", {edit_ip->text().toStdString(), codes[model_id]});
}
