// The General panel: the setup wizard's five pages, its buttons and the handlers of its fields.
#include "frm_main.h"

#include "config/k41_numbers.h"
#include "controls/earrayctrl.h"
#include "controls/ebytes.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "controls/etabctrl.h"
#include "panels/k41_park.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

namespace {

// With a row height of 25, a step of 30 leaves a gap of 5 between rows. The value of kTop comes
// from the button row: it starts at y 5 and is 25 high, so it ends at 30, and 5 more gives 35.
constexpr int kCy = 25;
constexpr int kStep = 30;
constexpr int kTop = 35;  // 5 below the Switch button

Upp::eStaticText* label(QWidget* parent, const char* text) {
  auto* l = new Upp::eStaticText(parent);
  l->SetText(text);
  return l;
}

// Each entry's text is stored both as the shown text and as the item's data. The order of the
// entries matters as much as their text, because the handlers below compare currentIndex() with
// fixed numbers.
QComboBox* drop(QWidget* parent, std::initializer_list<const char*> entries) {
  auto* d = new QComboBox(parent);
  for (const char* e : entries) d->addItem(QString::fromLatin1(e), QString::fromLatin1(e));
  d->setCurrentIndex(0);
  return d;
}

QPushButton* button(QWidget* parent, const char* text) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  // In a dialog, Qt lets an auto-default button take the Enter key, so pressing Enter in a field
  // could otherwise start a read or a write.
  b->setAutoDefault(false);
  return b;
}

int text_w(const Upp::eStaticText& l) { return Upp::static_text_width(l, -1, 0); }

// A row: the label ends 55 left of the centre line, the control starts 45 left of it.
int place_row(Upp::eStaticText* l, QWidget* ctrl, int y, int ctrl_w) {
  Upp::place_ctrl(l, 4, -55, y, text_w(*l), kCy);
  Upp::place_ctrl(ctrl, 5, -45, y, ctrl_w, kCy);
  // The result is the offset from the centre line at which a third control can start, 5 past the
  // main one. A control 100 wide runs from -45 to 55, so the result is 60; callers pass it on to
  // place_ctrl with the same alignment 5.
  return -45 + ctrl_w + 5;
}

// An empty field and one whose content is refused both come back as nullopt, so a caller can't
// tell them apart by the result. Code that needs to name a bad entry has to read the field's text
// instead.
std::optional<int> int_value(const Upp::EditField& e) {
  const QVariant v = e.GetData();
  if (Upp::IsError(v) || Upp::IsNull(v)) return std::nullopt;
  return v.toInt();
}

}  // namespace

// Before pnl_config_init has built the drop list the answer is 0, the same as the entry "None". A
// drop list with no selection gives -1, which config_show_page allows for.
int frm_main::data_interface_index() const { return drop_sdi ? drop_sdi->currentIndex() : 0; }

// Builds the fields of all five pages at once as children of one panel. The pages share the same
// coordinates, each starting again at kTop, so they lie on top of each other until
// config_show_page at the end clears the panel and adds back one page. tab_main and tab_config
// must exist before this runs, and pnl_k37compat_init takes its size from the panel made here.
void frm_main::pnl_config_init() {
  pnl_config = own(new QWidget);
  tab_config->Add(*pnl_config, "General");
  // Size the page now, so the placements below are made against its final size.
  tab_main->Layout();
  tab_config->resize(tab_main->PaneRect().size());
  tab_config->Layout();
  pnl_config->resize(tab_config->PaneRect().size());
  // config_panel_clear hands this widget to k41_park, so it has to exist before the first
  // config_show_page call.
  config_shelf_ = own(new QWidget);
  QWidget* p = pnl_config;

  btn_config_switch = button(p, "Switch to Advanced");
  btn_config_read = button(p, "Read Config");
  btn_config_back = button(p, "Back");
  btn_config_next = button(p, "Next");
  btn_config_write = button(p, "Write Config");
  // Built with the longer of its two texts.
  const int bw = Upp::button_width(*btn_config_switch, -1, 0);
  Upp::place_ctrl(btn_config_switch, 0, 5, 5, bw, kCy);
  Upp::place_ctrl(btn_config_read, 6, 5, 5, Upp::button_width(*btn_config_read, 100, 0), kCy);
  Upp::place_ctrl(btn_config_back, 9, -5, 5, Upp::button_width(*btn_config_back, 80, 0), kCy);
  Upp::place_ctrl(btn_config_next, 10, 5, 5, Upp::button_width(*btn_config_next, 80, 0), kCy);
  Upp::place_ctrl(btn_config_write, 7, 5, 5, Upp::button_width(*btn_config_write, 100, 0), kCy);
  connect(btn_config_read, &QPushButton::clicked, this, &frm_main::config_read_action);
  connect(btn_config_back, &QPushButton::clicked, this, &frm_main::config_back_action);
  connect(btn_config_next, &QPushButton::clicked, this, &frm_main::config_next_action);
  connect(btn_config_write, &QPushButton::clicked, this, &frm_main::config_write_action);

  // Page 0.
  lbl_sdi = label(p, "Data Interface:");
  // The positions are a contract: 0 is no interface, 1 to 4 are the serial ones and 5 is Ethernet.
  // config_page_ctrls, config_show_page, config_next_action and config_sdi_changed all test these
  // numbers, so a new entry in the middle would send users down the wrong pages.
  drop_sdi = drop(p, {"None", "RS-485 DATA (Port 1)", "RS-422 DATA (Port 2)", "RS-232 DATA (Port 3)",
                      "RS-232 3-Wire (Port 4)", "Ethernet 10/100 (Port 2)"});
  // QComboBox emits activated when the user picks an entry, not when code sets the index. Setting
  // the index from code therefore doesn't run the handler again, which itself calls
  // config_fill_wizard.
  connect(drop_sdi, &QComboBox::activated, this, [this] { config_sdi_changed(); });
  lbl_address = label(p, "Address:");
  edit_address = new Upp::EditStringNotNull(p);
  lbl_address_hint = label(p, "IP: 255.255.255.(255)");
  lbl_frequency = label(p, "Frequency:");
  edit_frequency = new Upp::EditDoubleNotNull(p);
  edit_frequency->Pattern("%.5f");
  lbl_mhz = label(p, "MHz");
  static const char* const rep_labels[3] = {"Repeater 1:", "Repeater 2:", "Repeater 3:"};
  for (int i = 0; i < 3; ++i) {
    lbl_repeater[i] = label(p, rep_labels[i]);
    opt_repeater[i] = new Upp::eOption(p);
    edit_repeater[i] = new Upp::EditIntNotNull(p);
    edit_repeater[i]->MinMax(0, 255);
    // A repeater that is switched off may stay empty. config_repeater_changed makes the number
    // required once its option is turned on.
    edit_repeater[i]->NotNull(false);
    // The handler counts repeaters from 1 while the arrays count from 0, hence the i + 1 here and
    // the n - 1 there.
    opt_repeater[i]->WhenAction = [this, i] { config_repeater_changed(i + 1); };
  }
  lbl_destination = label(p, "Destination:");
  edit_destination = new Upp::EditIntNotNull(p);
  edit_destination->MinMax(0, 255);
  lbl_destination_hint = label(p, "Broadcast addresses (255 or 0)");

  // The rows of page 0 come out at y 35 for the interface, 65 for the address, 95 for the
  // frequency, 125, 155 and 185 for the repeaters and 215 for the destination.
  int y = kTop;
  place_row(lbl_sdi, drop_sdi, y, Upp::droplist_width(*drop_sdi, -1, 0));
  y += kStep;
  const int addr_w = Upp::edit_ctrl_width(*edit_address, "255.255.255.255", -1, 0);
  int after = place_row(lbl_address, edit_address, y, addr_w);
  Upp::place_ctrl(lbl_address_hint, 5, after, y, text_w(*lbl_address_hint) + 40, kCy);
  y += kStep;
  after = place_row(lbl_frequency, edit_frequency, y, Upp::edit_ctrl_width(*edit_frequency, "999.99999", -1, 0));
  Upp::place_ctrl(lbl_mhz, 5, after, y, text_w(*lbl_mhz), kCy);
  const int opt_w = Upp::button_width(*opt_repeater[0], -1, 0);
  const int byte_w = Upp::edit_ctrl_width(*edit_destination, "255", -1, 0);
  for (int i = 0; i < 3; ++i) {
    y += kStep;
    after = place_row(lbl_repeater[i], opt_repeater[i], y, opt_w);
    Upp::place_ctrl(edit_repeater[i], 5, after, y, byte_w, kCy);
  }
  y += kStep;
  after = place_row(lbl_destination, edit_destination, y, byte_w);
  Upp::place_ctrl(lbl_destination_hint, 5, after, y, text_w(*lbl_destination_hint), kCy);

  // Page 1.
  const int pass_w = Upp::edit_ctrl_width(*edit_address, "MMMMMMMMMMMMMMMM", -1, 0);
  lbl_encrypt1 = label(p, "Wireless Encryption:");
  opt_encrypt1 = new Upp::eOption(p);
  lbl_passp1 = label(p, "Encrypt Passphrase:");
  edit_passp1 = new Upp::EditStringNotNull(p);
  edit_passp1->Password();
  lbl_keepalive = label(p, "TCP KeepAlive Proxy:");
  opt_keepalive = new Upp::eOption(p);
  lbl_arp = label(p, "ARP Proxy:");
  opt_arp = new Upp::eOption(p);
  // Back to the top, since this page is shown instead of page 0 and not below it. In the calls
  // that follow, y moves on inside the argument list, so the rows must stay in their order on the
  // screen.
  y = kTop;
  place_row(lbl_encrypt1, opt_encrypt1, y, opt_w);
  place_row(lbl_passp1, edit_passp1, y += kStep, pass_w);
  place_row(lbl_keepalive, opt_keepalive, y += kStep, opt_w);
  place_row(lbl_arp, opt_arp, y += kStep, opt_w);

  // Page 2.
  lbl_baud = label(p, "Serial Baud Rate:");
  // config_wizard_input passes on the shown text of the baud, data bits and stop bits lists, so
  // these strings are the values themselves. Parity is passed as an index, so there the order
  // counts.
  drop_baud = drop(p, {"2400", "4800", "9600", "14400", "19200", "28800", "38400", "56000", "57600", "115200",
                       "128000", "153600", "230400", "256000", "460800", "921600", "1000000"});
  lbl_databits = label(p, "Serial Data Bits:");
  drop_databits = drop(p, {"7", "8"});
  lbl_stopbits = label(p, "Serial Stop Bits:");
  drop_stopbits = drop(p, {"1", "2"});
  lbl_parity = label(p, "Serial Parity:");
  drop_parity = drop(p, {"None", "Even", "Odd"});
  y = kTop;
  place_row(lbl_baud, drop_baud, y, Upp::droplist_width(*drop_baud, -1, 0));
  place_row(lbl_databits, drop_databits, y += kStep, Upp::droplist_width(*drop_databits, -1, 0));
  place_row(lbl_stopbits, drop_stopbits, y += kStep, Upp::droplist_width(*drop_stopbits, -1, 0));
  place_row(lbl_parity, drop_parity, y += kStep, Upp::droplist_width(*drop_parity, -1, 0));

  // Page 3.
  lbl_plcproto = label(p, "PLC Protocol:");
  // config_plcproto_changed picks the box by position: 1 for DF1, 2 for Modbus and 5 for Square-D.
  // Positions 2 and 3 also bring up the red note.
  drop_plcproto = drop(p, {"Transparent", "DF1 - Allen Bradley", "Modbus", "Opto 22", "DNP V3", "Square-D"});
  connect(drop_plcproto, &QComboBox::activated, this, [this] { config_plcproto_changed(); });
  box_df1 = new QGroupBox(QStringLiteral("Allen Bradley DF1 Config"), p);
  drop_df1 = drop(box_df1, {"Full Duplex / CRC", "Full Duplex / BCC", "Half Duplex / CRC", "Half Duplex / BCC",
                            "Radio Modem Protocol / CRC", "Radio Modem Protocol / BCC"});
  connect(drop_df1, &QComboBox::activated, this, [this] { config_df1_changed(); });
  box_modbus = new QGroupBox(QStringLiteral("Modbus Config"), p);
  opt_rtu = new Upp::eOption(box_modbus);
  opt_ascii = new Upp::eOption(box_modbus);
  opt_rtu->SetLabel("RTU").SwitchImage();
  opt_ascii->SetLabel("ASCII").SwitchImage();
  opt_rtu->WhenAction = [this] { config_rtu_action(); };
  opt_ascii->WhenAction = [this] { config_ascii_action(); };
  // Starts the pair with RTU on and ASCII off. The handler sets both options, so both must have
  // been created by now.
  config_rtu_action();
  lbl_plc_note = label(p, "NOTE: Remote radios must be set to Transparent Protocol.");
  lbl_plc_note->SetInk(QColor(255, 0, 0));
  {
    QFont f = lbl_plc_note->GetFont();
    f.setBold(true);
    lbl_plc_note->SetFont(f);
  }
  box_squared = new QGroupBox(QStringLiteral("Square-D"), p);
  pnl_squared = new QWidget(box_squared);
  lbl_fence = label(pnl_squared, "Fence Address:");
  edit_fence = new Upp::EditIntNotNull(pnl_squared);
  edit_fence->MinMax(-1, 98);
  edit_fence->WhenAction = [this] { config_fence_changed(); };
  lbl_fence_note[0] = label(pnl_squared, "-1 will ignore routing and use setcon");
  lbl_fence_note[1] = label(pnl_squared, "which is set on first page of wizard");
  static const char* const range_labels[5] = {"PLC Range 1:", "PLC Range 2:", "PLC Range 3:", "Radio Range 1:",
                                              "Radio Range 2:"};
  for (int i = 0; i < 5; ++i) {
    lbl_range[i] = label(pnl_squared, range_labels[i]);
    // Stands in both columns until config_fence_changed writes the limits for the fence address.
    lbl_range_low[i] = label(pnl_squared, "N/A");
    lbl_range_sep[i] = label(pnl_squared, " - ");
    lbl_range_high[i] = label(pnl_squared, "N/A");
  }
  y = kTop;
  place_row(lbl_plcproto, drop_plcproto, y, Upp::droplist_width(*drop_plcproto, -1, 0));
  // The three boxes share this position, 65, directly under the protocol row, because at most one
  // of them is visible at a time.
  const int box_y = y + kStep;
  {
    const int dw = Upp::droplist_width(*drop_df1, -1, 0);
    Upp::place_ctrl(drop_df1, 0, 10, 20, dw, kCy);
    Upp::place_ctrl(box_df1, 5, -45, box_y, dw + 20, 20 + kCy + 10);
    const int rw = Upp::button_width(*opt_rtu, -1, 0), aw = Upp::button_width(*opt_ascii, -1, 0);
    Upp::place_ctrl(opt_rtu, 0, 10, 20, rw, kCy);
    Upp::place_ctrl(opt_ascii, 0, 10 + rw + 10, 20, aw, kCy);
    Upp::place_ctrl(box_modbus, 5, -45, box_y, rw + aw + 40, 20 + kCy + 10);
    // Square-D: the fence row, two notes, five range rows; the range labels in columns.
    int label_w = text_w(*lbl_fence);
    for (auto* l : lbl_range) label_w = std::max(label_w, text_w(*l));
    const int num_w = Upp::text_width(lbl_range_low[0]->font(), "###", -1, 0);
    const int sep_w = text_w(*lbl_range_sep[0]);
    int sy = 0;
    Upp::place_ctrl(lbl_fence, 0, 0, sy, label_w, kCy);
    Upp::place_ctrl(edit_fence, 0, label_w + 5, sy, Upp::edit_ctrl_width(*edit_fence, "-99", -1, 0), kCy);
    for (auto* l : lbl_fence_note) Upp::place_ctrl(l, 0, 0, sy += kStep, text_w(*l), kCy);
    for (int i = 0; i < 5; ++i) {
      sy += kStep;
      Upp::place_ctrl(lbl_range[i], 0, 0, sy, label_w, kCy);
      Upp::place_ctrl(lbl_range_low[i], 0, label_w + 5, sy, num_w, kCy);
      Upp::place_ctrl(lbl_range_sep[i], 0, label_w + 5 + num_w, sy, sep_w, kCy);
      Upp::place_ctrl(lbl_range_high[i], 0, label_w + 5 + num_w + sep_w, sy, num_w, kCy);
    }
    // The size is measured from the children, so every one of them must be placed before this
    // call. The box then adds 10 on the left and right, 20 above for its title and 10 below, which
    // makes the 20 and the 30 two lines down.
    const QSize inner = Upp::children_extent(pnl_squared, 0, 0, 0, 0);
    Upp::place_ctrl(pnl_squared, 0, 10, 20, inner.width(), inner.height());
    Upp::place_ctrl(box_squared, 5, -45, box_y, inner.width() + 20, inner.height() + 30);
    // The note shows with the small boxes only (Modbus, Opto 22): it sits under them.
    Upp::place_ctrl(lbl_plc_note, 3, 0, box_y + 20 + kCy + 10 + 10, text_w(*lbl_plc_note) + 10, kCy);
  }
  // Matches the first protocol entry, "Transparent", which has neither a box nor a note.
  // config_plcproto_changed shows them from then on.
  box_df1->hide();
  box_modbus->hide();
  lbl_plc_note->hide();
  box_squared->hide();

  // Page 4.
  lbl_retries = label(p, "Wireless Retries:");
  edit_retries = new Upp::EditIntNotNull(p);
  // Page 4 has its own encryption fields because the serial path ends here and never passes page
  // 1, where the Ethernet path has its pair. config_wizard_input delivers both sets, kept apart as
  // 1 and 4.
  lbl_encrypt4 = label(p, "Wireless Encryption:");
  opt_encrypt4 = new Upp::eOption(p);
  lbl_passp4 = label(p, "Encrypt Passphrase:");
  edit_passp4 = new Upp::EditStringNotNull(p);
  edit_passp4->Password();
  y = kTop;
  place_row(lbl_retries, edit_retries, y, Upp::edit_ctrl_width(*edit_retries, "555", -1, 0));
  place_row(lbl_encrypt4, opt_encrypt4, y += kStep, opt_w);
  place_row(lbl_passp4, edit_passp4, y += kStep, pass_w);

  // The panel's fields that refuse empty text; closing the window lifts that.
  not_null_clearers.push_back([this] {
    for (Upp::EditStringNotNull* e : {edit_address, edit_passp1, edit_passp4}) e->NotNull(false);
    for (Upp::EditIntNotNull* e : {edit_repeater[0], edit_repeater[1], edit_repeater[2], edit_destination,
                                   edit_fence, edit_retries})
      e->NotNull(false);
    edit_frequency->NotNull(false);
  });

  connect(btn_config_switch, &QPushButton::clicked, this, &frm_main::config_switch_action);
  // Comes last because showing a page clears the whole panel first and then adds controls by
  // pointer, so all of them must have been built.
  config_show_page(0);
}

// ---- pages ----

std::vector<QWidget*> frm_main::config_page_ctrls(int page) const {
  switch (page) {
    case 0: {
      std::vector<QWidget*> v = {lbl_sdi, drop_sdi, lbl_address, edit_address};
      if (data_interface_index() == 5) {
        v.insert(v.end(), {lbl_frequency, edit_frequency, lbl_mhz});
        return v;
      }
      v.insert(v.end(), {lbl_address_hint, lbl_frequency, edit_frequency, lbl_mhz});
      for (int i = 0; i < 3; ++i) v.insert(v.end(), {lbl_repeater[i], opt_repeater[i], edit_repeater[i]});
      v.insert(v.end(), {lbl_destination, edit_destination, lbl_destination_hint});
      return v;
    }
    case 1:
      return {lbl_encrypt1, opt_encrypt1, lbl_passp1, edit_passp1, lbl_keepalive, opt_keepalive, lbl_arp, opt_arp};
    case 2:
      return {lbl_baud, drop_baud, lbl_databits, drop_databits, lbl_stopbits, drop_stopbits, lbl_parity, drop_parity};
    case 3:
      // All three boxes and the note are listed whatever the protocol is. Which of them is visible
      // is decided in config_plcproto_changed.
      return {lbl_plcproto, drop_plcproto, box_df1, box_modbus, lbl_plc_note, box_squared};
    case 4:
      return {lbl_retries, edit_retries, lbl_encrypt4, opt_encrypt4, lbl_passp4, edit_passp4};
    default:
      return {};
  }
}

void frm_main::config_panel_clear() { k41_park(pnl_config, config_shelf_); }

void frm_main::config_panel_add(QWidget* w) { k41_unpark(pnl_config, w); }

// Rebuilds the panel from nothing: clear it, add the five buttons, then add the page's controls.
// Back and Next are switched off first, so each branch only has to enable what its page allows.
// The wizard has two paths, 0-1 for Ethernet and 0-2-3-4 for serial, and Write is enabled only on
// their last pages, 1 and 4.
void frm_main::config_show_page(int page) {
  config_panel_clear();
  for (QWidget* b : {btn_config_switch, btn_config_read, btn_config_back, btn_config_next, btn_config_write})
    config_panel_add(b);
  btn_config_back->setEnabled(false);
  btn_config_next->setEnabled(false);
  config_page = page;
  const int sdi = data_interface_index();
  if (page == 0) {
    lbl_address->SetText(sdi == 5 ? "IP Address:" : "Address:");
    // An index of -1, a list with no selection, leaves only the buttons on the panel, with Next
    // disabled. Index 0 shows the page but keeps Next disabled as well, since no path starts from
    // "None".
    if (sdi >= 0 && sdi <= 5) {
      for (QWidget* w : config_page_ctrls(0)) config_panel_add(w);
      routing_show_view(routing_advanced);
      btn_config_next->setEnabled(sdi != 0);
    }
    btn_config_write->setEnabled(false);
  } else if (page >= 1 && page <= 4) {
    for (QWidget* w : config_page_ctrls(page)) config_panel_add(w);
    btn_config_back->setEnabled(true);
    btn_config_next->setEnabled(page == 2 || page == 3);
    btn_config_write->setEnabled(page == 1 || page == 4);
  }
  pnl_config->update();
}

// ---- actions ----

void frm_main::config_read_action() { udp_run(UDP_JOB_READ_CONFIG_STAGE_1, true, 5, timing.caller_timeout_us); }

void frm_main::config_write_action() {
  // Mode 1 is the advanced list and any other mode the wizard; the view in use is the one that
  // gets checked, and a result other than 0 stops the write. This also holds for the K37 panel's
  // Write Config button, which ends up here.
  const int rc = config_mode == 1 ? config_store_list() : config_check_wizard();
  if (rc != 0) return;
  udp_run(UDP_JOB_WRITE_CONFIG_STAGE_1, true, 5, timing.caller_timeout_us);
}

void frm_main::config_back_action() {
  // Indexed by the current page and the reverse of config_next_action: 1 and 2 both return to 0, 3
  // to 2 and 4 to 3. Page 1 is not a step before page 2, as it belongs to the Ethernet path.
  static const int back_to[5] = {-1, 0, 0, 2, 3};
  if (config_page < 1 || config_page > 4) return;
  // Going back needs a valid page as well; if the check fails, the wizard stays where it is.
  if (config_check_wizard() != 0) return;
  config_show_page(back_to[config_page]);
}

void frm_main::config_next_action() {
  // Stays -1 on pages without a successor and for the interface "None", in which case the method
  // returns before the check is run.
  int to = -1;
  if (config_page == 0) {
    const int sdi = data_interface_index();
    if (sdi >= 1 && sdi <= 4) to = 2;
    else if (sdi == 5) to = 1;
  } else if (config_page == 2) {
    to = 3;
  } else if (config_page == 3) {
    to = 4;
  }
  if (to < 0) return;
  if (config_check_wizard() != 0) return;
  config_show_page(to);
}

// The current view must be accepted before anything changes: if storing the list or checking the
// wizard fails, mode, button text and panel stay as they were. Only then is the panel cleared and
// the other view filled and shown.
void frm_main::config_switch_action() {
  const int rc = config_mode == 1 ? config_store_list() : config_check_wizard();
  if (rc != 0) return;
  config_panel_clear();
  if (config_mode == 1) {
    // Filling comes before config_show_page, because the page's label, controls and Next button
    // follow the interface index at that moment.
    config_fill_wizard(-1);
    config_mode = 0;
    btn_config_switch->setText(QStringLiteral("Switch to Advanced"));
    config_show_page(0);
    return;
  }
  config_fill_list();
  config_mode = 1;
  btn_config_switch->setText(QStringLiteral("Switch to Basic"));
  // The advanced view is put together here by hand and not through config_show_page, so Back and
  // Next are not added.
  config_panel_add(btn_config_switch);
  for (Upp::eOption* o : opt_view) config_panel_add(o);
  config_panel_add(btn_reset_unit);
  config_panel_add(btn_factory);
  config_panel_add(advanced_list);
  config_panel_add(btn_config_read);
  config_panel_add(btn_config_write);
  // Needed because the wizard may have left this button disabled, as it does on page 0.
  btn_config_write->setEnabled(true);
}

void frm_main::config_sdi_changed() {
  const int sdi = data_interface_index();
  config_fill_wizard(sdi);
  // The same page is shown again because page 0 has different controls and a different address
  // label for Ethernet.
  config_show_page(config_page);
  append_table->HeaderTab(4).SetText(sdi == 5 ? QStringLiteral("Oct 3") : QStringLiteral("Use Group"));
  for (int r = 0; r < append_table->GetCount(); ++r) {
    append_t* row = append_row(r);
    if (!row) continue;
    // Each row keeps both values; only the control in the fifth cell changes.
    if (sdi == 5) append_table->SetCtrl(r, 4, row->third_octet, false);
    else append_table->SetCtrl(r, 4, row->use_group, false);
  }
  append_table->Layout();
}

// The repeaters form a chain: each can be turned on only after the one before it. A change to
// repeater n clears the ones after it and enables only the next. Turning on repeater 1, for
// example, enables the option of repeater 2 and leaves 3 disabled; turning 2 off clears and
// disables 3.
void frm_main::config_repeater_changed(int n) {
  const int i = n - 1;
  const bool on = opt_repeater[i]->Get() != 0;
  edit_repeater[i]->setVisible(on);
  // The required state follows visibility, so an empty number that is hidden can't be refused.
  edit_repeater[i]->NotNull(on);
  if (n <= 2) {
    opt_repeater[i + 1]->setEnabled(on);
    opt_repeater[i + 1]->Set(0);
    edit_repeater[i + 1]->hide();
    edit_repeater[i + 1]->NotNull(false);
  }
  // The block above reaches only the direct neighbour, so a change to repeater 1 has to reset
  // repeater 3 separately.
  if (n == 1) {
    opt_repeater[2]->setEnabled(false);
    opt_repeater[2]->Set(0);
    edit_repeater[2]->hide();
    edit_repeater[2]->NotNull(false);
  }
}

void frm_main::config_plcproto_changed() {
  const int i = drop_plcproto->currentIndex();
  box_df1->setVisible(i == 1);
  box_modbus->setVisible(i == 2);
  box_squared->setVisible(i == 5);
  lbl_plc_note->setVisible(i == 2 || i == 3);
  // While config_filling is set, only the visibility is updated, so the retries already in the
  // field are not replaced by a default. On a user's choice 6 is the general default, and DF1
  // replaces it with the value for its selected variant.
  if (!config_filling) {
    edit_retries->SetData(6);
    if (i == 1) edit_retries->SetData(df1_retries(drop_df1->currentIndex()));
  }
}

void frm_main::config_df1_changed() {
  if (config_filling) return;
  edit_retries->SetData(6);
  if (drop_plcproto->currentIndex() == 1) edit_retries->SetData(df1_retries(drop_df1->currentIndex()));
}

void frm_main::config_rtu_action() {
  // Both options are set explicitly, so they act as an exclusive pair and clicking the one that is
  // already on leaves it on.
  opt_rtu->Set(1);
  opt_ascii->Set(0);
}

void frm_main::config_ascii_action() {
  opt_rtu->Set(0);
  opt_ascii->Set(1);
}

void frm_main::config_fence_changed() {
  // An empty or refused fence address is passed on as nullopt, so the labels are rewritten in that
  // case too. The five pairs go with range_labels by position, the low limit first and the high
  // one second.
  const auto r = square_d_ranges(int_value(*edit_fence));
  for (int i = 0; i < 5; ++i) {
    lbl_range_low[i]->SetText(r[static_cast<std::size_t>(i)].first);
    lbl_range_high[i]->SetText(r[static_cast<std::size_t>(i)].second);
  }
}

// Gathers the state of all pages, including those the chosen path doesn't show, and rejects
// nothing itself. Unusable numbers arrive as empty optionals, so judging them is left to whoever
// takes the result.
wizard_input frm_main::config_wizard_input() const {
  wizard_input in;
  in.sdi_index = data_interface_index();
  in.address = edit_address->text().toStdString();
  {
    // The number as typed: the band check names it even when the edit's own range refuses it.
    double f = 0;
    if (k41_read_double(edit_frequency->text().toStdString(), f)) in.frequency = f;
  }
  for (int i = 0; i < 3; ++i) {
    in.repeater_on[i] = opt_repeater[i]->Get() != 0;
    in.repeater[i] = int_value(*edit_repeater[i]);
  }
  in.destination = int_value(*edit_destination);
  in.baud = drop_baud->currentText().toStdString();
  in.databits = drop_databits->currentText().toStdString();
  in.stopbits = drop_stopbits->currentText().toStdString();
  in.parity = drop_parity->currentIndex();
  in.retries = int_value(*edit_retries);
  in.plcproto = drop_plcproto->currentIndex();
  in.df1 = drop_df1->currentIndex();
  // Reading one option of the pair is enough, because the RTU and ASCII handlers keep the two
  // opposite.
  in.ascii = opt_ascii->Get() != 0;
  in.encrypt1 = opt_encrypt1->Get() != 0;
  in.encrypt4 = opt_encrypt4->Get() != 0;
  const Upp::FieldBytes p1 = Upp::GetBytes(*edit_passp1), p4 = Upp::GetBytes(*edit_passp4);
  in.passp1 = p1.bytes;
  in.passp4 = p4.bytes;
  in.passp1_unshown = p1.unshown;
  in.passp4_unshown = p4.unshown;
  in.keepalive = opt_keepalive->Get() != 0;
  in.arp = opt_arp->Get() != 0;
  // Passed as typed text, whereas config_fence_changed uses the parsed number.
  in.fence = edit_fence->text().toStdString();
  return in;
}
