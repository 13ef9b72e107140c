/*
 * Runs the discovery window: it sends a request over raw adapters or UDP, lists the radios that
 * answer, and sends edited addresses back. Receive paths enter through packet_dispatch or the
 * *_received methods, which post work to the window's thread; answers queue up there and are
 * listed in batches. List rows own the radio objects, while radios and pending only point at them,
 * so these change together under radio_list_lock, then rows_lock, pending_lock or filter_lock. The
 * adapter manager must exist before the window and outlive it, because the constructor starts
 * captures and the destructor stops them.
 */
#include "frm_main.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

#include <arpa/inet.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "common/build_info.h"
#include "common/eaddr.h"
#include "common/elaunch.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eedit.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "link/eanswer.h"
#include "shell/gui_post.h"
#include "shell/prompts.h"
#include "shell/save_file.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/single_instance.h"

using orvane::conninfo_t;
using orvane::eradiodetails;

// One settings record serves the program: the constructor fills it from the file and
// store_settings replaces it when the window goes.
frm_main::config frm_main::settings;
// Tells a real saved size and real column widths from the defaults; when it is false the window
// opens at 1300 by 335 and the default column widths are used.
bool frm_main::settings_loaded = false;
const char* const frm_main::kNoTerminalText = "ERROR: no terminal program found (kvoputty or putty)";

namespace {

constexpr int kGap = 5;
constexpr int kRowHeight = 25;
// Height kept free under the list for the row of controls: a gap of 5, a row of 25 and another gap
// of 5 make 35, so a change to kGap or kRowHeight must be carried over here.
constexpr int kListBottom = 35;

// The program's icon, drawn rather than shipped as a file: a radio mast sending waves.
QIcon program_icon() {
  // Qt counts arc angles in sixteenths of a degree, so each wave starts at 40 degrees and spans
  // 100, centred near the top. With size 48 the two radii are 7.68 and 15.36, and the pen is 4
  // wide.
  return orvane::shell::drawn_icon([](QPainter& p) {
    constexpr int size = 48;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 90, 140));
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    QPen pen(Qt::white, std::max(1.0, size / 12.0));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c(size / 2.0, size * 0.62);
    for (int k = 1; k <= 2; ++k) {
      const double r = size * 0.16 * k;
      p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 40 * 16, 100 * 16);
    }
    p.drawLine(c, QPointF(c.x(), size * 0.9));
  });
}

// Accepts the text only if all of it is one decimal number that fits an int. "12a" fails because
// parsing stops before the end, and an empty or overflowing text fails too. On failure out may
// already be changed ("12a" leaves 12 in it), so callers must test the result before using it.
bool parse_decimal(const std::string& text, int& out) {
  const char* b = text.data();
  const char* e = b + text.size();
  const auto r = std::from_chars(b, e, out, 10);
  return !text.empty() && r.ec == std::errc() && r.ptr == e;
}

// A cell as RFC 4180 has it: quoted only when it holds a separator, a quote or a line break.
std::string csv_cell(const std::string& cell) {
  // A quote inside a quoted cell is doubled so that a reader does not take it for the end: the
  // cell 5" mast, north becomes "5"" mast, north", while a plain cell passes through unchanged.
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string out = "\"";
  for (const char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Each argument one argv element; launch_program takes a counted list.
void launch_with(const std::string& program, const std::vector<std::string>& a) {
  const char* p = program.c_str();
  // Only the argument counts that the menu actions build are handled: 0, 1, 2, 4 and 6. Any other
  // count starts nothing, so an action with a new number of arguments needs its own case here.
  switch (a.size()) {
    case 0: orvane::launch_program(p, 0); break;
    case 1: orvane::launch_program(p, 1, a[0].c_str()); break;
    case 2: orvane::launch_program(p, 2, a[0].c_str(), a[1].c_str()); break;
    case 4: orvane::launch_program(p, 4, a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str()); break;
    case 6:
      orvane::launch_program(p, 6, a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str(), a[4].c_str(),
                             a[5].c_str());
      break;
    default: break;
  }
}

// Parent widget that places the list over its area but the bottom row.
class list_host : public QWidget {
 public:
  using QWidget::QWidget;
  // Called after each resize of the host. It may be empty: the constructor sets it only once the
  // list exists, and resizes before that have nothing to place.
  std::function<void()> WhenResized;

 protected:
  void resizeEvent(QResizeEvent* ev) override {
    QWidget::resizeEvent(ev);
    if (WhenResized) WhenResized();
  }
};

}  // namespace

// ---- settings

int* frm_main::config::column_width(int column) {
  // The table order is the logical column order of the list, and build_list and store_settings
  // both index through it. An index outside the data columns gives nullptr, so callers that
  // dereference the result must stay within kDataColumns.
  int* widths[kDataColumns] = {&col_serialnum, &col_wlan_mac, &col_eth_mac, &col_ip_address, &col_netmask, &col_gateway,
                               &col_ssid,      &col_mode,     &col_id,      &col_version,    &col_model};
  return column >= 0 && column < kDataColumns ? widths[column] : nullptr;
}

namespace {

// The shape of the settings on disk. Adapter choices and column positions travel as text maps
// beside the record, and load and store convert them to and from their typed forms.
struct config_file_t {
  frm_main::config rec;
  std::map<std::string, std::string> interfaces;
  std::map<std::string, std::string> col_positions;
};

// Reading and writing share this one list of fields, so a field added here is covered in both
// directions and its name cannot differ between them.
void describe(orvane::shell::settings_fields& f, config_file_t& c) {
  f.item("main_width", c.rec.main_width)
      .item("main_height", c.rec.main_height)
      .item("col_serialnum", c.rec.col_serialnum)
      .item("col_wlan_mac", c.rec.col_wlan_mac)
      .item("col_eth_mac", c.rec.col_eth_mac)
      .item("col_ip_address", c.rec.col_ip_address)
      .item("col_netmask", c.rec.col_netmask)
      .item("col_gateway", c.rec.col_gateway)
      .item("col_ssid", c.rec.col_ssid)
      .item("col_mode", c.rec.col_mode)
      .item("col_id", c.rec.col_id)
      .item("col_version", c.rec.col_version)
      .item("col_model", c.rec.col_model)
      .item("sort_mode", c.rec.sort_mode)
      .item("sort_column", c.rec.sort_column)
      .item("interfaces", c.interfaces)
      .item("col_positions", c.col_positions);
}

}  // namespace

// Everything is read into a local record and checked first; *this changes only when all of it is
// good. One bad entry, such as a column position of "2x", therefore rejects the whole file rather
// than leaving half of it applied.
bool frm_main::config::load() {
  config_file_t file;
  if (!orvane::shell::load_settings(kProgram, file, describe)) return false;
  // The maps arrive as texts: each entry must read back as its type, or the file counts as broken.
  for (const auto& [name, value] : file.interfaces) {
    if (value != "true" && value != "false") return false;
    file.rec.interfaces[name] = value == "true";
  }
  for (const auto& [key, value] : file.col_positions) {
    int k = 0, v = 0;
    if (!parse_decimal(key, k) || !parse_decimal(value, v)) return false;
    file.rec.col_positions[k] = v;
  }
  *this = std::move(file.rec);
  return true;
}

// Writes the maps in exactly the spelling load accepts: a chosen adapter becomes "true", and
// column 3 shown at position 0 becomes the pair "3" and "0".
bool frm_main::config::store() const {
  config_file_t file;
  file.rec = *this;
  for (const auto& [name, on] : interfaces) file.interfaces[name] = on ? "true" : "false";
  for (const auto& [k, v] : col_positions) file.col_positions[std::to_string(k)] = std::to_string(v);
  return orvane::shell::save_settings(kProgram, file, describe);
}

// ---- window

frm_main::frm_main(QWidget* parent) : QMainWindow(parent) {
  std::printf("GetConfigFolder: %s\n", orvane::shell::config_folder(kProgram).c_str());
  std::printf("ConfigFile: %s\n", orvane::shell::config_file(kProgram).c_str());
  std::fflush(stdout);
  settings = config{};
  settings_loaded = settings.load();
  if (!settings_loaded) settings = config{};

  transfer_window = new frm_tracker_transfer(this);
  status_window = new frm_tracker_status(this);
  rssi_window = new frm_tracker_rssi(this);
  setWindowIcon(program_icon());
  transfer_window->setWindowIcon(windowIcon());
  status_window->setWindowIcon(windowIcon());
  if (settings_loaded)
    resize(settings.main_width, settings.main_height);
  else
    resize(1300, 335);
  setMinimumSize(800, 195);
  setWindowTitle(QString::fromStdString(orvane::str_format("%s - Build (%s)", title.c_str(), orvane::build_stamp())));

  auto* host = new list_host(this);
  setCentralWidget(host);
  status_bar = new Upp::eStatusBar(this);
  setStatusBar(status_bar);
  status_bar->SetColor(QColor(Qt::white));
  const QColor black = QApplication::palette().color(QPalette::WindowText);
  // Dark window text means a light palette. The lightness scale runs from 0 to 255, so 128 splits
  // it in the middle; the ink and the line colour follow the same choice.
  const bool light = black.lightness() < 128;
  status_bar->SetInk(light ? QColor(Qt::black) : QColor(Qt::gray));
  status_bar->SetLineColor(light ? QColor(Qt::black) : QColor(Qt::gray));

  list = new QTableView(host);
  list_model = new radio_list_model(list);
  list->setModel(list_model);
  use_udp_option = new Upp::eOption(host);
  use_udp_option->SetLabel("Use UDP");
  ip_field = new Upp::EditString(host);
  ip_field->setText(QStringLiteral("255.255.255.255"));
  ip_field->setEnabled(false);
  port_label = new Upp::eStaticText(host);
  port_label->SetText("Port");
  port_field = new Upp::EditString(host);
  port_field->setText(QStringLiteral("14402"));
  port_field->setEnabled(false);
  count_label = new Upp::eStaticText(host);
  count_label->SetText("Radio Count:");
  count_value = new Upp::eStaticText(host);
  count_value->SetText("0");
  auto button = [host](const char* text) { return orvane::shell::push_button(host, text); };
  discover_button = button("Discover");
  apply_button = button("Apply Changes");
  clear_button = button("Clear List");
  apply_button->setEnabled(false);
  clear_button->setEnabled(false);
  connect(use_udp_option, &QAbstractButton::clicked, this, [this] { use_udp_action(); });
  connect(discover_button, &QPushButton::clicked, this, [this] { discover_action(); });
  connect(apply_button, &QPushButton::clicked, this, [this] { apply_changes_action(); });
  connect(clear_button, &QPushButton::clicked, this, [this] { clear_list(); });
  status_format("Version: %s", orvane::build_stamp());

  // The order matters: build_list fills column_units, which apply_column_widths reads as soon as
  // the event filter sees the viewport resize. The resize hook needs the list, and clear_list
  // needs the buttons and the model.
  menu_main();
  build_list();
  place_bottom_row();
  host->WhenResized = [this, host] { list->setGeometry(0, 0, host->width(), std::max(0, host->height() - kListBottom)); };
  list->viewport()->installEventFilter(this);
  clear_list();

  interface_list.clear();
  all_interfaces = true;
  all_models = true;
  if (adapter_manager != nullptr) {
    adapter_manager->refresh(orvane::adapter_filter);
    for (pcap_if_t* dev : adapter_manager->get_devs()) {
      auto e = std::make_unique<interface_entry_t>();
      e->device = dev;
      // Saved choices are matched by adapter name. If none of the saved names exists now, nothing
      // is selected and all_interfaces stays true, so the window falls back to every adapter
      // instead of listening on none.
      if (!settings.interfaces.empty() && settings.interfaces.count(adapter_manager->get_name(dev)) != 0) {
        e->selected = true;
        all_interfaces = false;
      }
      interface_list.push_back(std::move(e));
    }
  }
  // Published only now, with the widgets and the interface list complete, because packet_dispatch
  // and udp_send reach the window through this pointer. It must also be set before the captures
  // start, or their first packets would be dropped.
  main_window = this;
  if (adapter_manager != nullptr) {
    // The opens run beside the window; the failures of adapters in use go to the status line.
    adapter_manager->set_failure_sink([this](const std::vector<orvane::capture_failure_t>& failures) {
      orvane::shell::post_to_gui(this, [this, failures] { capture_failures_show(failures); });
    });
    // Remembers which status message was showing when the opens began; capture_failures_show
    // compares against it to see whether a newer message has appeared since.
    opens_status_serial_ = status_serial_;
    adapter_manager->capture_all_any_start(pcap_rx_callback);
  }
}

frm_main::~frm_main() {
  // Nothing may reach the window from the receive paths once it starts to go.
  main_window = nullptr;
  // The failure sink, the waiting callbacks and the captures all lead back to this window, so they
  // are shut off before any member they use is emptied.
  if (adapter_manager != nullptr) {
    adapter_manager->set_failure_sink(nullptr);
    adapter_manager->after_opens_cancel();
    adapter_manager->capture_stop_all();
  }
  udp_close();
  // The elements go before the windows that hold their rows.
  update_list.clear();
  config_put_list.clear();
  config_get_list.clear();
  crashdump_list.clear();
  status_list.clear();
  rssi_list.clear();
  // Must run while the list and interface_list are still filled, as it reads the widths, the sort
  // state and the selected adapters from them.
  store_settings();
  {
    std::lock_guard<std::mutex> g(radio_list_lock);
    list_model->clear();
  }
  interface_list.clear();
}

// Builds a fresh record from the window as it stands, rather than patching the loaded one. Widths
// come from column_units when the user fixed them, or when the columns were never spread in a
// visible window, since the view's own widths then mean nothing.
void frm_main::store_settings() {
  config c;
  c.main_width = width();
  c.main_height = height();
  // The widths as shown, so that the next start shows them again to the pixel.
  for (int i = 0; i < kDataColumns; ++i)
    *c.column_width(i) = columns_fixed || !columns_spread ? column_units[static_cast<size_t>(i)] : list->columnWidth(i);
  c.sort_mode = sort_none;
  c.sort_column = -1;
  // Both parts of the sort state must be real to be saved; otherwise the pair stays at sort_none
  // and -1, which build_list restores as an unsorted list.
  if (list_model->sort_column() >= 0 && list_model->sort_mode() != sort_none) {
    c.sort_mode = list_model->sort_mode();
    c.sort_column = list_model->sort_column();
  }
  QHeaderView* h = list->horizontalHeader();
  // Saves, for each logical column, the place where it is shown, so a column the user dragged to
  // the front is stored with position 0.
  for (int i = 0; i < kDataColumns; ++i) c.col_positions[i] = h->visualIndex(i);
  // Only selected adapters are written. When all interfaces are in use the map stays empty, and
  // the next start reads that as all interfaces again.
  if (adapter_manager != nullptr)
    for (const auto& e : interface_list)
      if (e->selected) c.interfaces[adapter_manager->get_name(e->device)] = true;
  settings = c;
  c.store();
}

void frm_main::build_list() {
  list->setItemDelegate(new radio_cell_delegate(list));
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  list->setShowGrid(true);
  list->setWordWrap(false);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);  // pixel widths may outgrow the list
  QPalette pal = list->palette();
  pal.setColor(QPalette::Highlight, QColor(107, 155, 188));
  pal.setColor(QPalette::HighlightedText, QColor(Qt::white));
  pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(107, 155, 188));
  list->setPalette(pal);
  list->verticalHeader()->setDefaultSectionSize(20);
  list->verticalHeader()->setFixedWidth(12);
  list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* h = list->horizontalHeader();
  h->setSectionsMovable(true);
  h->setSectionResizeMode(QHeaderView::Interactive);
  h->setStretchLastSection(false);
  h->setHighlightSections(false);
  list->setColumnHidden(kRadioColumn, true);
  // A saved width of 0 or less counts as not saved and gives way to the default. A single positive
  // saved width is enough to set columns_fixed, after which all columns are placed in pixels
  // instead of being spread.
  for (int i = 0; i < kDataColumns; ++i) {
    const int saved = settings_loaded ? *settings.column_width(i) : 0;
    column_units[static_cast<size_t>(i)] = saved > 0 ? saved : radio_list_model::default_widths[static_cast<size_t>(i)];
    columns_fixed = columns_fixed || saved > 0;
  }
  connect(h, &QHeaderView::sectionResized, this, &frm_main::column_resized);
  list->setSortingEnabled(true);
  // With sorting enabled, changing the header's indicator makes the view sort the model, so
  // restoring the indicator also restores the order. A column out of range or sort_none takes the
  // other branch.
  if (settings.sort_column >= 0 && settings.sort_column < kDataColumns && settings.sort_mode != sort_none) {
    h->setSortIndicator(settings.sort_column,
                        settings.sort_mode == sort_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  } else {
    // Enabling sorting has already sorted by whatever section the indicator held, so the indicator
    // is removed and the model is told explicitly to sort by no column.
    h->setSortIndicator(-1, Qt::AscendingOrder);
    list_model->sort(-1, Qt::AscendingOrder);
  }
  // Positions outside the data columns are ignored. moveSection takes visual positions, and each
  // move shifts other columns, so the column's current place is looked up anew every time.
  for (const auto& [column, position] : settings.col_positions) {
    if (column < 0 || column >= kDataColumns || position < 0 || position >= kDataColumns) continue;
    h->moveSection(h->visualIndex(column), position);
  }
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  radio_menu = new QMenu(this);
  // The menu is filled at the moment it opens, so its entries match the row under the cursor and
  // not an earlier one.
  connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    menu_radio(radio_menu);
    radio_menu->popup(list->viewport()->mapToGlobal(at));
  });
  list_model->WhenEdited = [this](int) { radio_edited(); };
  // Queued: the cursor also moves while a row is removed under radio_list_lock.
  connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { radio_edited(); },
          Qt::QueuedConnection);
  // These handlers run inside the model's own change, which can happen while radio_list_lock is
  // held by radio_add, radio_rebooting or clear_list. radio_count_update therefore takes no lock;
  // locking that mutex again on the same thread would hang.
  connect(list_model, &QAbstractItemModel::rowsInserted, this, [this] { radio_count_update(); });
  connect(list_model, &QAbstractItemModel::rowsRemoved, this, [this] { radio_count_update(); });
  connect(list_model, &QAbstractItemModel::modelReset, this, [this] { radio_count_update(); });
  connect(list_model, &QAbstractItemModel::dataChanged, this, [this] { radio_count_update(); });
}

// The default widths are spread over the list's width, as the original list spreads them; saved
// or user-set widths are pixels and stay as they are.
void frm_main::apply_column_widths() {
  // Once widths are fixed they are set as they are, whatever the list's size. placing_columns
  // marks these changes as the program's own, so that column_resized does not mistake them for the
  // user's.
  if (columns_fixed) {
    placing_columns = true;
    for (int i = 0; i < kDataColumns; ++i) list->setColumnWidth(i, column_units[static_cast<size_t>(i)]);
    placing_columns = false;
    return;
  }
  const int avail = list->viewport()->width();
  int total = 0;
  for (int u : column_units) total += u;
  if (avail <= 0 || total <= 0) return;
  // Set only by a spread in a visible window. It tells store_settings that the widths in the view
  // are the ones the user saw and are worth saving.
  columns_spread = columns_spread || isVisible();
  placing_columns = true;
  int used = 0;
  // Each column gets its share of the total, rounded down: 100 units out of 1000 in a list 1295
  // wide give 129. The last column takes what is left, so the rounding leaves no gap at the right
  // edge.
  for (int i = 0; i < kDataColumns; ++i) {
    const int w = i == kDataColumns - 1 ? avail - used : column_units[static_cast<size_t>(i)] * avail / total;
    list->setColumnWidth(i, std::max(w, 10));
    used += w;
  }
  placing_columns = false;
}

void frm_main::column_resized(int logical, int, int new_size) {
  // Only a change made by the user gets past this test; without it the first automatic spread
  // would fix all the columns.
  if (placing_columns || logical < 0 || logical >= kDataColumns) return;
  // From the user's first resize on every column keeps the pixels it has.
  for (int i = 0; i < kDataColumns; ++i) column_units[static_cast<size_t>(i)] = list->columnWidth(i);
  // At least 1 is kept because build_list reads a saved 0 as no saved width.
  column_units[static_cast<size_t>(logical)] = std::max(1, new_size);
  columns_fixed = true;
}

void frm_main::place_bottom_row() {
  // Places the controls from left to right, each starting one gap after the end of the one before:
  // a button 80 wide at x 5 puts the next control at 90.
  int x = kGap;
  auto put = [&x](QWidget* w, int width) {
    Upp::place_ctrl(w, 6, x, kGap, width, kRowHeight);
    x += width + kGap;
  };
  put(discover_button, Upp::label_ctrl_width(*discover_button, -1, 0));
  put(apply_button, Upp::label_ctrl_width(*apply_button, -1, 0));
  put(clear_button, Upp::label_ctrl_width(*clear_button, -1, 0));
  put(use_udp_option, Upp::button_width(*use_udp_option, -1, 0));
  put(ip_field, Upp::edit_ctrl_width(*ip_field, "255.255.255.255", -1, 0));
  put(port_label, Upp::static_text_width(*port_label, -1, 0));
  put(port_field, Upp::edit_ctrl_width(*port_field, "55555", -1, 0));
  put(count_label, Upp::static_text_width(*count_label, -1, 0));
  // The label holds only "0" when it is measured, so 40 extra pixels leave room for larger counts.
  put(count_value, Upp::static_text_width(*count_value, -1, 0) + 40);
}

bool frm_main::eventFilter(QObject* watched, QEvent* ev) {
  // A width the viewport took while hidden arrives with its Show, not as a Resize.
  if (list != nullptr && watched == list->viewport() && (ev->type() == QEvent::Resize || ev->type() == QEvent::Show))
    apply_column_widths();
  return QMainWindow::eventFilter(watched, ev);
}

void frm_main::status(const std::string& message) {
  // The serial counts messages, not their texts, so repeating the same message also counts as news
  // to capture_failures_show.
  ++status_serial_;
  status_bar->SetText(QString::fromStdString("Status: " + message));
}

// Keeps only the failures that matter to the user's choice. With all interfaces in use, adapters
// that are merely down are dropped; with named adapters, failures of the others are dropped and a
// chosen adapter that is down is kept.
void frm_main::capture_failures_show(const std::vector<orvane::capture_failure_t>& failures) {
  std::vector<orvane::capture_failure_t> relied;
  bool ended = false;
  for (const orvane::capture_failure_t& f : failures) {
    bool chosen = false;
    for (const auto& e : interface_list) chosen = chosen || (e->device == f.device && e->selected);
    // A down adapter is no error unless the user chose it by name (the console lists it).
    if (all_interfaces ? f.fault == orvane::capture_fault_t::not_up : !chosen) continue;
    // A capture that ended after running is news whenever it comes, so it gets past the serial
    // test below. If the serial was 4 when the opens began and Discover has raised it to 5, a
    // failed open is dropped but an ended capture is still shown.
    ended = ended || f.fault == orvane::capture_fault_t::ended;
    relied.push_back(f);
  }
  // The opens' report comes late: it never replaces a message shown since they began.
  if (relied.empty() || (!ended && status_serial_ != opens_status_serial_)) return;
  status(orvane::capture_failures_text(relied, "UDP discovery works without it"));
}

// Shows the formatted text without the "Status: " prefix that status adds. The first pass formats
// into the small buffer and also yields the full length, so a text of up to 511 bytes needs no
// second pass.
void frm_main::status_format(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char small[512];
  va_list copy;
  // Formatting uses up a va_list, so the first pass works on a copy and leaves ap intact for a
  // possible second one.
  va_copy(copy, ap);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string text;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    // One extra byte holds the terminator that vsnprintf writes, and the resize afterwards takes
    // it off again. A 600-byte message is thus formatted into 601 bytes and cut back to 600.
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, ap);
    text.resize(static_cast<size_t>(n));
  }
  va_end(ap);
  ++status_serial_;
  status_bar->SetText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::string frm_main::status_text() const { return status_bar->label.GetText().toStdString(); }

// Called when another start of the program hands over. Its arguments are ignored; the window is
// only brought forward, and processEvents lets that take effect before returning.
void frm_main::bring_to_front(const std::vector<std::string>&) {
  hide();
  show();
  raise();
  activateWindow();
  setFocus();
  QApplication::processEvents();
}

void frm_main::console_toggle_action() {
  // The console may have been shown or hidden by other means, so its real state is read before it
  // is flipped. Without a console the remembered flag is flipped instead.
  if (orvane::shell::console_exists()) console_shown = orvane::shell::console_visible();
  console_shown = !console_shown;
  orvane::shell::show_console(console_shown);
}

// ---- transport

bool frm_main::use_udp() const { return use_udp_option->Get() == 1; }

void frm_main::use_udp_action() {
  // Both directions clear the list, since a row remembers the connection it was found on and would
  // otherwise stay listed under the other transport. Leaving UDP also closes the socket before the
  // clearing.
  if (use_udp()) {
    clear_list();
    ip_field->setEnabled(true);
    port_field->setEnabled(true);
  } else {
    udp_close();
    ip_field->setEnabled(false);
    port_field->setEnabled(false);
    clear_list();
  }
}

// Sends one packet by the transport chosen in the window. It gives -1 when the window, the packet,
// the fields or the socket are not usable, and -2 when the send itself was refused; refusals and
// bad fields have already put their message on the status line.
int udp_send(const conninfo_t* conn, orvane::epacket* packet) {
  frm_main* w = main_window.load();
  if (w == nullptr || packet == nullptr) return -1;
  if (w->use_udp()) {
    const std::string ip = w->ip_field->text().toStdString();
    const std::string port_text = w->port_field->text().toStdString();
    if (!orvane::ip_text_is_valid(ip, 1)) {
      w->status_format("Invalid IP Address: %s", ip.c_str());
      return -1;
    }
    int port = 0;
    // Text that is not wholly a number and values beyond 65535 are refused here, before the cast
    // to 16 bits below could turn 70000 into 4464.
    if (!parse_decimal(port_text, port) || port < 0 || port > 65535) {
      w->status_format("Invalid Port: %s", port_text.c_str());
      return -1;
    }
    const uint32_t address = orvane::ip_text_to_u32(ip);
    if (udp_open(address, static_cast<uint16_t>(port)) != 0) {
      w->status("ERROR: failed udp prep(1)");
      return -1;
    }
    // A request meant for one radio goes to the address and port that radio answered from; only a
    // request for every radio (Discover) goes to the fields' address, often a broadcast one.
    const bool to_radio = conn != nullptr && conn->is_udp != 0 && conn->ipv4 != 0;
    const uint32_t to = to_radio ? conn->ipv4 : address;
    // The port goes with the address: a radio is answered on the port it used, while a request to
    // the fields' address takes the port of the open socket.
    const uint16_t to_port = to_radio ? conn->port : udp_state.port;
    int sent = 0;
    {
      // The socket is tested and used under one hold of the lock, so it cannot be replaced between
      // the two by code that takes the same lock.
      std::lock_guard<std::mutex> g(udp_state.lock);
      if (udp_state.sock < 0) return -1;
      sent = orvane::udp_send_all(udp_state.sock, to, to_port, packet->data, packet->length);
    }
    if (sent >= 0) return 0;
    w->send_refused(orvane::udp_refused_text(to, to_port, errno));
    return -2;
  }
  // Raw sending and the UDP socket are not used side by side, so the socket goes first. The packet
  // is then wrapped in an Ethernet frame addressed to the radio's hardware address and sent on the
  // adapter it was heard on.
  udp_close();
  if (conn == nullptr || adapter_manager == nullptr) return 0;
  orvane::epacket frame{};
  orvane::epacket_wrap_ethernet(conn, packet, &frame);
  std::string refused;
  if (adapter_manager->send(conn->device, conn->peer_mac, frame.data, frame.length, &refused) == -1) {
    w->send_refused("on " + refused);
    return -2;
  }
  return 0;
}

// Puts the refusal on stderr as well as on the status line, so that a later status message does
// not erase the only trace of it.
void frm_main::send_refused(const std::string& what) {
  const std::string text = orvane::send_failure_text(what);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  status(text);
}

// The raw request on the devices; the status text for it.
std::string frm_main::raw_discover_send(orvane::adapter_manager_t& m, const std::vector<pcap_if_t*>& devices) {
  // May run off the window's thread, so it touches no widget and hands its text back to the
  // caller. If none of the devices is being captured, nothing is sent, as no answer could be
  // heard.
  bool listening = false;
  for (pcap_if_t* d : devices) listening = listening || m.capturing(d);
  if (!listening) return orvane::NO_CAPTURE_TEXT;
  std::string refused;
  for (pcap_if_t* d : devices) {
    orvane::epacket_ptr p(orvane::epacket_bc(nullptr));
    if (!p) continue;
    conninfo_t c;
    c.device = d;
    // Six 0xff bytes are the Ethernet broadcast address, which every station on the segment
    // accepts, so a radio can be found without knowing its address.
    std::memset(c.peer_mac, 0xff, 6);
    orvane::epacket frame{};
    orvane::epacket_wrap_ethernet(&c, p.get(), &frame);
    std::string why;
    if (m.send(d, c.peer_mac, frame.data, frame.length, &why) == -1) {
      const std::string text = orvane::send_failure_text("on " + why);
      std::fprintf(stderr, "%s\n", text.c_str());
      // Only the first refusal reaches the status line, which has room for one message; all of
      // them go to stderr. One refusing adapter does not stop the sends on the rest.
      if (refused.empty()) refused = text;
    }
  }
  std::fflush(stderr);
  return refused.empty() ? "Sending Discovery request." : refused;
}

void frm_main::discover_action() {
  // Raw discovery over the adapters goes this way; UDP goes through udp_send in the loop below.
  if (!use_udp() && adapter_manager != nullptr && !interface_list.empty()) {
    udp_close();
    std::vector<pcap_if_t*> devices;
    for (const auto& e : interface_list)
      if (all_interfaces || e->selected) devices.push_back(e->device);
    // While the captures still open, the request waits for them off the window's thread; the
    // answers could not be received on any other adapter. The window cancels it when it goes.
    orvane::adapter_manager_t* m = adapter_manager;
    // after_opens returns true when it has taken the callback to run later, and then nothing is
    // sent here. When it returns false the captures are ready and the request goes out at once.
    // The callback posts its status text because it does not run on the window's thread.
    if (m->after_opens([this, m, devices] {
          const std::string text = raw_discover_send(*m, devices);
          orvane::shell::post_to_gui(this, [this, text] { status(text); });
        }))
      return;
    status(raw_discover_send(*m, devices));
    return;
  }
  for (const auto& e : interface_list) {
    if (!all_interfaces && !e->selected) continue;
    orvane::epacket_ptr p(orvane::epacket_bc(nullptr));
    if (!p) continue;
    conninfo_t c;
    c.device = e->device;
    std::memset(c.peer_mac, 0xff, 6);
    // A refused address, port or send keeps its own message on the status line.
    if (udp_send(&c, p.get()) == 0) status("Sending Discovery request.");
    // Over UDP the destination comes from the fields and not from the adapter, so one send covers
    // it and further rounds would only repeat the same request.
    if (use_udp()) break;
  }
}

void frm_main::menu_interface(QMenu* menu) {
  menu->clear();
  QAction* all = menu->addAction(QStringLiteral("<All Interfaces>"));
  all->setCheckable(true);
  all->setChecked(all_interfaces);
  // Choosing all interfaces drops the single choices, because the two states exclude each other,
  // and empties the list so that it is built anew from all adapters.
  connect(all, &QAction::triggered, this, [this] {
    if (!all_interfaces)
      for (const auto& e : interface_list) e->selected = false;
    all_interfaces = true;
    clear_list();
  });
  for (const auto& e : interface_list) {
    const std::string name = adapter_manager != nullptr ? adapter_manager->get_name(e->device) : std::string("NA");
    QAction* a = menu->addAction(QString::fromStdString(name));
    a->setCheckable(true);
    a->setChecked(e->selected);
    // The raw pointer stays valid if interface_list grows, since the list holds entries by
    // unique_ptr and only the owning pointers move.
    interface_entry_t* entry = e.get();
    connect(a, &QAction::triggered, this, [this, entry] {
      entry->selected = !entry->selected;
      bool any = false;
      for (const auto& x : interface_list) any = any || x->selected;
      // Unticking the last chosen adapter leaves none selected, which switches back to all
      // interfaces, so there is no state in which nothing is used.
      all_interfaces = !any;
      clear_list();
      if (entry->selected) interface_chosen(entry->device);
    });
  }
}

void frm_main::interface_chosen(const pcap_if_t* device) {
  orvane::adapter_manager_t* m = adapter_manager;
  // Asks the manager whether the chosen adapter's capture has something to report. An empty text
  // means there is nothing to show, and the status line keeps its message.
  if (m == nullptr) return;
  // While the captures still open, the answer comes once they are done.
  if (m->after_opens([this, m, device] {
        std::string text = m->capture_choice_text(device);
        if (!text.empty()) orvane::shell::post_to_gui(this, [this, text] { status(text); });
      }))
    return;
  if (std::string text = m->capture_choice_text(device); !text.empty()) status(text);
}

// ---- receive paths

void frm_main::radio_received(std::unique_ptr<eradiodetails> record) {
  // Answers are merged by key: a newer record replaces the queued one but keeps its place in the
  // order. If 500 answers from 3 radios arrive before the window gets a turn, 3 records wait and a
  // single drain is posted.
  const std::string key = record->get_key_id();
  bool post = false;
  {
    std::lock_guard<std::mutex> g(queued_lock);
    auto it = queued_radios.find(key);
    if (it != queued_radios.end()) {
      it->second = std::move(record);
      return;
    }
    queued_radios.emplace(key, std::move(record));
    queued_order.push_back(key);
    post = !drain_posted;
    // Stays true from the post until a drain finds the queue empty, so at most one drain is under
    // way however many answers arrive.
    drain_posted = true;
  }
  if (post) orvane::shell::post_to_gui(this, [this] { drain_queued_radios(); });
}

// Lists what the receive paths queued, a batch per turn of the event loop, sorting and filtering
// once per batch: a flood of answers keeps the window responsive.
void frm_main::drain_queued_radios() {
  std::vector<std::unique_ptr<eradiodetails>> batch;
  bool more = false;
  {
    std::lock_guard<std::mutex> g(queued_lock);
    // The records are moved out under the lock and listed after it is released, so receive paths
    // wait only for these moves and not for the work on the list.
    while (!queued_order.empty() && batch.size() < kAddBatch) {
      auto it = queued_radios.find(queued_order.front());
      queued_order.pop_front();
      if (it == queued_radios.end()) continue;
      batch.push_back(std::move(it->second));
      queued_radios.erase(it);
    }
    more = !queued_order.empty();
    // While records remain, the flag stays set and the drain posts itself again below; clearing it
    // here would let radio_received post a second one.
    drain_posted = more;
  }
  for (auto& rd : batch) radio_add(std::move(rd), false);
  if (!batch.empty()) {
    {
      std::lock_guard<std::mutex> g(radio_list_lock);
      list_model->resort();
    }
    model_filter_apply();
  }
  if (more) orvane::shell::post_to_gui(this, [this] { drain_queued_radios(); });
}

void frm_main::rebooting_received(const conninfo_t& conn) {
  // The connection is captured by value, since the posted call runs after this one has returned
  // and the caller's object may be gone by then.
  orvane::shell::post_to_gui(this, [this, conn] { radio_rebooting(conn); });
}

void frm_main::denied_received(const conninfo_t& conn) {
  orvane::shell::post_to_gui(this, [this, conn] { radio_denied(conn); });
}


void packet_dispatch(const conninfo_t& conn, const uint8_t* payload, uint32_t length) {
  // The pointer is loaded once, so the test and the use see the same value even if the window
  // starts to close in between. With no window the packet is dropped.
  if (frm_main* w = main_window.load()) packet_dispatch_to(*w, conn, payload, length);
}

// ---- radio list

namespace {

// The order of these cells is relied on elsewhere: 3, 4 and 5 are the address, netmask and gateway
// that radio_edited and apply_changes_action read, and 10 is the model that the filter looks up.
// Both hardware addresses are derived from the peer's one.
std::array<std::string, kDataColumns> row_cells(const eradiodetails& rd) {
  const uint64_t mac = orvane::mac_bytes_to_u64(rd.conninfo().peer_mac);
  return {rd.get_serial_prefix() + rd.get_serial(),
          orvane::mac_group_base2_text(mac, true),
          orvane::mac_group_base_text(mac, true),
          rd.get_ip(),
          rd.get_ip_netmask(),
          rd.get_ip_gateway(),
          rd.get_rf_ssid(),
          rd.get_mode(),
          rd.get_radio_id(),
          rd.get_version(),
          rd.get_model_display()};
}

}  // namespace

// Adds a radio or refreshes the one with the same key. The cells, the key and the model are read
// first because the record is moved away further down. Callers that add many radios pass settle as
// false and then sort and filter once themselves.
void frm_main::radio_add(std::unique_ptr<eradiodetails> record, bool settle) {
  if (!record) return;
  auto cells = row_cells(*record);
  const std::string key_id = record->get_key_id();
  const std::string model = record->get_model_display();
  std::lock_guard<std::mutex> g1(radio_list_lock);
  std::lock_guard<std::mutex> g2(rows_lock);
  auto it = radios.find(key_id);
  if (it == radios.end()) {
    auto radio = std::make_unique<radio_t>(std::move(record));
    // The map keeps a plain pointer, while the list row takes ownership a few lines below; an
    // entry must therefore go whenever its row goes.
    radios[key_id] = radio.get();
    {
      std::lock_guard<std::mutex> g3(filter_lock);
      // emplace leaves a known model's flag alone, so a new answer does not undo the user's
      // filter. A model seen for the first time starts unticked and stays hidden while a filter is
      // active.
      models.emplace(model, false);
    }
    list_model->append(std::move(cells), std::move(radio));
    clear_button->setEnabled(true);
  } else {
    // A known radio keeps its radio_t and only the details inside are exchanged, so pointers to it
    // held in radios and pending stay valid.
    const int r = list_model->find(it->second);
    if (r >= 0) list_model->set_cells(r, std::move(cells));
    it->second->details = std::move(record);
  }
  if (!settle) return;
  list_model->resort();
  model_filter_apply();
}

void frm_main::radio_rebooting(const conninfo_t& conn) {
  const std::string key = orvane::conninfo_key_id(&conn);
  status_format("received reply from radio:  %s", key.c_str());
  // Removes the radio that announced a restart, since its address may be another one when it
  // returns. The row is found by connection, and the loop ends right after the removal because the
  // later rows have moved up.
  for (int r = 0; r < list_model->size(); ++r) {
    std::lock_guard<std::mutex> g(radio_list_lock);
    radio_t* radio = list_model->row(r).radio.get();
    if (radio == nullptr || radio->details->conninfo() != conn) continue;
    const std::string k = radio->details->get_key_id();
    {
      std::lock_guard<std::mutex> gp(pending_lock);
      // The entries in pending and radios go before the row, because removing the row destroys the
      // radio they point to. Apply is switched off once no other edited radio is waiting.
      pending.erase(k);
      if (pending.empty()) apply_button->setEnabled(false);
    }
    {
      std::lock_guard<std::mutex> gr(rows_lock);
      radios.erase(k);
    }
    list_model->remove(r);
    if (list_model->size() == 0) clear_button->setEnabled(false);
    break;
  }
  status_format("radio_key: %s is re-booting", key.c_str());
}

void frm_main::radio_denied(const conninfo_t& conn) {
  const std::string key = orvane::conninfo_key_id(&conn);
  status_format("received denied from radio:  %s", key.c_str());
  // The text is in the markup that prompt_ok receives, so the brackets are formatting and not part
  // of the message.
  const std::string qtf = orvane::str_format("[= [* Info: Radio denied requested operation.]& [= [* %s", key.c_str());
  // Shown from a call of its own, so the handler returns first.
  orvane::shell::post_to_gui(this, [this, qtf] { orvane::shell::prompt_ok(this, QString::fromStdString(title), qtf); });
}

// A negative row stands for the cursor's row, and nullptr means there is no such row. The result
// belongs to the list, so callers should hold radio_list_lock for as long as they use it.
radio_t* frm_main::radio_at(int row) {
  if (row < 0) row = cursor_row();
  if (row < 0 || row >= list_model->size()) return nullptr;
  return list_model->row(row).radio.get();
}

int frm_main::cursor_row() const {
  const QModelIndex c = list->selectionModel()->currentIndex();
  return c.isValid() ? c.row() : -1;
}

std::vector<int> frm_main::selected_rows() const {
  std::vector<int> rows;
  for (const QModelIndex& i : list->selectionModel()->selectedRows()) rows.push_back(i.row());
  // The selection model promises no order, so the rows are sorted for callers that walk them from
  // top to bottom.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Copies one value out under the lock, so the result stays good after the row is gone. With no
// radio it gives MAGIC_NULL, which the menu actions test through missing. It must not be called
// with radio_list_lock already held.
std::string frm_main::radio_field(const std::string& key, int row) {
  std::lock_guard<std::mutex> g(radio_list_lock);
  radio_t* r = radio_at(row);
  if (r == nullptr || !r->details) return MAGIC_NULL;
  return r->details->get(key);
}

void frm_main::clear_list() {
  // The rows own the radios that the two maps point to, so all three are emptied in one hold of
  // radio_list_lock. The models and their filter flags are kept, so a cleared list that fills
  // again is still filtered the same way.
  std::lock_guard<std::mutex> g(radio_list_lock);
  list_model->clear();
  apply_button->setEnabled(false);
  clear_button->setEnabled(false);
  std::lock_guard<std::mutex> g1(rows_lock);
  std::lock_guard<std::mutex> g2(pending_lock);
  radios.clear();
  pending.clear();
}

void frm_main::radio_edited() {
  const int r = cursor_row();
  if (r < 0) return;
  std::lock_guard<std::mutex> g(radio_list_lock);
  radio_t* radio = radio_at(r);
  if (radio == nullptr) return;
  const std::pair<int, const char*> pairs[] = {{3, "ip"}, {4, "ip_netmask"}, {5, "ip_gateway"}};
  for (const auto& [column, key] : pairs) {
    const std::string shown = list_model->row(r).cells[static_cast<size_t>(column)];
    const std::string stored = radio->details->get(key);
    // A field the radio did not report has nothing to differ from, so it never marks the row as
    // edited.
    if (stored == MAGIC_NULL || shown == stored) continue;
    apply_button->setEnabled(true);
    list_model->set_pending(r, true);
    std::lock_guard<std::mutex> gp(pending_lock);
    pending[radio->details->get_key_id()] = radio;
  }
}

void frm_main::apply_changes_action() {
  // Takes the locks in the same order as clear_list; taking them in another order elsewhere could
  // make two threads wait for each other.
  std::lock_guard<std::mutex> g1(radio_list_lock);
  std::lock_guard<std::mutex> g2(rows_lock);
  std::lock_guard<std::mutex> gp(pending_lock);
  // Entries stay in pending after sending. They leave when the radio reports its restart in
  // radio_rebooting, or when the list is cleared, so until then a second Apply sends them again.
  for (const auto& [key, radio] : pending) {
    int found = -1;
    for (int r = 0; r < list_model->size(); ++r) {
      const radio_t* x = list_model->row(r).radio.get();
      if (x != nullptr && x->details->conninfo() == radio->details->conninfo()) {
        found = r;
        break;
      }
    }
    if (found < 0) continue;
    // The values to send come from the cells, which hold the user's edits; the radio's details
    // still hold what it last reported. A bad address skips this radio only, and the others are
    // still sent.
    const auto& cells = list_model->row(found).cells;
    // An address the radio would restart with must be one.
    if (!orvane::ip_text_is_valid(cells[3], 1) || !orvane::ip_text_is_valid(cells[4], 1) ||
        !orvane::ip_text_is_valid(cells[5], 1)) {
      status_format("Invalid address, not sent to radio: %s", key.c_str());
      continue;
    }
    orvane::epacket_ptr p(orvane::epacket_config(nullptr, orvane::ip_text_to_u32(cells[3]),
                                                 orvane::ip_text_to_u32(cells[4]), orvane::ip_text_to_u32(cells[5])));
    if (!p) continue;
    const conninfo_t conn = radio->details->conninfo();
    udp_send(&conn, p.get());
  }
}

// Decides for each row whether it shows, by the model text in cell 10. With model A ticked and B
// not, rows of B are hidden, as are rows whose model is not in the map.
void frm_main::model_filter_apply() {
  std::lock_guard<std::mutex> g(filter_lock);
  if (all_models) {
    for (int r = 0; r < list_model->size(); ++r) list_model->row(r).hidden = false;
  } else if (!models.empty()) {
    for (int r = 0; r < list_model->size(); ++r) {
      auto it = models.find(list_model->row(r).cells[10]);
      list_model->row(r).hidden = it == models.end() || !it->second;
    }
  }
  // The view hides rows by number, and sorting or removal changes which radio a number stands for,
  // so the flag is set anew for every row, visible ones included.
  for (int r = 0; r < list_model->size(); ++r) list->setRowHidden(r, list_model->row(r).hidden);
  radio_count_update();
}

void frm_main::menu_model_filter(QMenu* menu) {
  menu->clear();
  std::lock_guard<std::mutex> g(filter_lock);
  QAction* all = menu->addAction(QStringLiteral("<All>"));
  all->setCheckable(true);
  all->setChecked(all_models);
  // The lock is released before model_filter_apply is called, because that takes filter_lock
  // itself and the mutex cannot be taken twice by one thread. The same holds for the model entries
  // below.
  connect(all, &QAction::triggered, this, [this] {
    {
      std::lock_guard<std::mutex> gf(filter_lock);
      for (auto& [m, on] : models) on = false;
      all_models = true;
    }
    model_filter_apply();
  });
  for (const auto& [model, on] : models) {
    QAction* a = menu->addAction(QString::fromStdString(model));
    a->setCheckable(true);
    a->setChecked(on);
    // The state at the time the menu was built, so a click gives the opposite of the tick the user
    // saw.
    const bool was = on;
    connect(a, &QAction::triggered, this, [this, model = model, was] {
      {
        std::lock_guard<std::mutex> gf(filter_lock);
        if (models.empty()) return;
        models[model] = !was;
        bool any = false;
        for (const auto& [m, flag] : models) any = any || flag;
        // Unticking the last model means no filter, so all radios show again rather than an empty
        // list.
        all_models = !any;
      }
      model_filter_apply();
    });
  }
}

void frm_main::radio_count_update() {
  // Counts the rows that the filter leaves visible, so the number can be smaller than the number
  // of radios known.
  int shown = 0;
  for (int r = 0; r < list_model->size(); ++r)
    if (!list_model->row(r).hidden) ++shown;
  count_value->SetText(orvane::str_format("%i", shown));
}

// ---- export

std::string frm_main::export_text() const {
  // Writes every row in the list's current order, including rows hidden by the filter. The title
  // line and the rows all end in a comma before the line break, so they have the same number of
  // fields.
  std::string text;
  for (const char* t : radio_list_model::titles) {
    text += csv_cell(t);
    text += ',';
  }
  text += '\n';
  for (int r = 0; r < list_model->size(); ++r) {
    for (const std::string& cell : list_model->row(r).cells) {
      text += csv_cell(cell);
      text += ',';
    }
    text += '\n';
  }
  return text;
}

void frm_main::export_list_action() {
  // The text is taken before the dialog opens, so the file shows the list as it was at the click
  // even if radios come or go while a name is chosen.
  const std::string text = export_text();
  const QString path = orvane::shell::select_file_save(this, QStringLiteral("Export"),
                                                       QStringLiteral("Comma Seperated Values File (*.csv)"),
                                                       QString::fromStdString(export_path));
  // An empty path means the dialog was cancelled; the remembered path and the status line stay as
  // they were. Otherwise the choice becomes the suggestion for the next export, even if saving
  // fails.
  if (path.isEmpty()) return;
  export_path = path.toStdString();
  switch (orvane::shell::save_file_whole(path, text)) {
    case orvane::shell::save_result::open_failed:
      status_format("Failed to create file: %s", export_path.c_str());
      return;
    case orvane::shell::save_result::write_failed:
      status_format("Failed to write to file: %s", export_path.c_str());
      return;
    case orvane::shell::save_result::ok:
      break;
  }
  status_format("Exported file: %s", export_path.c_str());
}

// ---- launcher

namespace {
// Matches the marker that radio_field gives for no radio or no value. The launchers then start
// their tool without arguments instead of passing the marker on as if it were an address.
bool missing(const std::string& s) { return s == MAGIC_NULL; }
}  // namespace

void frm_main::menu_k41nb_action() {
  const std::string ip = radio_field("ip", -1);
  launch_with("kvoK41nb", missing(ip) ? std::vector<std::string>{} : std::vector<std::string>{ip});
}

void frm_main::menu_vexa900_action() {
  const std::string ip = radio_field("ip", -1);
  const std::string serial = radio_field("serial", -1);
  // The arguments are told apart by position, so both are passed or neither; a serial number alone
  // would land in the address's place.
  launch_with("kvoVexa900", missing(ip) || missing(serial) ? std::vector<std::string>{}
                                                           : std::vector<std::string>{ip, serial});
}

void frm_main::menu_serial_mac_action() {
  const std::string serial = radio_field("serial", -1);
  launch_with("kvoSerialandMacLookup", missing(serial) ? std::vector<std::string>{} : std::vector<std::string>{serial});
}

void frm_main::menu_throughput_action() {
  const std::string ip = radio_field("ip", -1);
  const std::string model_raw = radio_field("model_raw", -1);
  std::vector<std::string> args;
  // The raw model is passed only behind an address, because on its own it would take the first
  // position.
  if (!missing(ip)) {
    args.push_back(ip);
    if (!missing(model_raw)) args.push_back(model_raw);
  }
  launch_with("kvoThroughput", args);
}

namespace {
// The terminal is not ours: kvoputty beside us or on PATH, else the system's putty.
std::string terminal_program() {
  std::string p = orvane::find_program("kvoputty");
  if (p.empty()) p = orvane::find_program("putty");
  return p;
}
}  // namespace

void frm_main::menu_console_action() {
  const std::string ip = radio_field("ip", -1);
  const std::string term = terminal_program();
  // Without a terminal there is nothing to start, so the user gets a message on the status line
  // instead.
  if (term.empty()) {
    status_format("%s", kNoTerminalText);
    return;
  }
  launch_with(term, missing(ip) ? std::vector<std::string>{"-telnet"} : std::vector<std::string>{"-telnet", ip});
}

void frm_main::menu_console_ssh_action() {
  const std::string ip = radio_field("ip", -1);
  const std::string term = terminal_program();
  if (term.empty()) {
    status_format("%s", kNoTerminalText);
    return;
  }
  // Unlike the telnet action, this passes no protocol switch, so the terminal uses its own
  // default.
  launch_with(term, missing(ip) ? std::vector<std::string>{} : std::vector<std::string>{ip});
}

void frm_main::menu_peer_monitor_action() {
  const std::string ip = radio_field("ip", -1);
  launch_with("kvoTalvrenPeerMonitor", missing(ip) ? std::vector<std::string>{} : std::vector<std::string>{ip});
}

void frm_main::menu_spectrum_analyzer_action() {
  const std::string ip = radio_field("ip", -1);
  const std::string model = radio_field("model", -1);
  launch_with("kvoSpectrumAnalyzer",
              missing(ip) || missing(model) ? std::vector<std::string>{} : std::vector<std::string>{ip, model});
}

void frm_main::menu_modbus_monitor_action() {
  // The three values are read under one hold of the lock, so they belong to the same radio. They
  // come straight from the details because radio_field would try to take this lock again.
  std::lock_guard<std::mutex> g(radio_list_lock);
  radio_t* r = radio_at(-1);
  const std::string mc = r != nullptr ? r->details->get_model_compatible() : MAGIC_NULL;
  const std::string version = r != nullptr ? r->details->get_version() : MAGIC_NULL;
  const std::string ip = r != nullptr ? r->details->get_ip() : MAGIC_NULL;
  if (r == nullptr || missing(mc) || missing(version) || missing(ip)) {
    launch_with("kvoModbusMonitor", {});
    return;
  }
  using orvane::str_icontains;
  // "k41e" also contains "k41", so it has to be ruled out explicitly. A model that matches none of
  // the branches starts nothing.
  if (str_icontains(mc, "k41") && !str_icontains(mc, "k41e")) {
    const auto parts = orvane::str_split(ip, ".", 0);
    // The client id is the last part of the address: one ending in .37 gives "37". With fewer than
    // four parts it is an empty string.
    const std::string client = parts.size() > 3 ? parts[3] : std::string();
    launch_with("kvoModbusMonitor", {"--ip", ip, "--clientid", client, "--model", "k41nb"});
  } else if (str_icontains(mc, "k63a") || str_icontains(mc, "talvren") || str_icontains(mc, "kaplo")) {
    launch_with("kvoModbusMonitor", {"--ip", ip, "--model", "talvren"});
  } else if (str_icontains(mc, "vexa900")) {
    launch_with("kvoModbusMonitor", {"--ip", ip, "--model", "vexa900"});
  }
}

namespace {
void configure(frm_main& w, const char* scheme) {
  const std::string mb = w.radio_field("model_base", -1);
  if (missing(mb)) return;
  // These two families have tools of their own, and the scheme plays no part for them. Any other
  // model is opened as a web address made from the scheme and the radio's IP, and only if that IP
  // is known.
  if (orvane::str_icontains(mb, "k41") && !orvane::str_icontains(mb, "k41e")) {
    w.menu_k41nb_action();
  } else if (orvane::str_icontains(mb, "vexa900")) {
    w.menu_vexa900_action();
  } else {
    const std::string ip = w.radio_field("ip", -1);
    if (!missing(ip)) launch_with(scheme + ip, {});
  }
}
}  // namespace

void frm_main::menu_configure_action() { configure(*this, "http://"); }
void frm_main::menu_configure_secure_action() { configure(*this, "https://"); }

// ---- program body

int GuiMainFn_(orvane::shell::app& app) {
  orvane::shell::single_instance uniq(frm_main::kProgram);
  // A running instance takes the arguments and comes to the front, so this process ends before it
  // opens sockets or adapters.
  if (uniq.hand_over(app.args())) return 0;
  orvane::shell::print_version();
  if (!udp_thread_start()) return 1;
  auto manager = std::make_unique<orvane::adapter_manager_t>();
  // Set before the window is made, because the constructor reads the global to list the adapters
  // and start the captures.
  adapter_manager = manager.get();
  int rc = 0;
  {
    auto win = std::make_unique<frm_main>();
    // Holds a plain pointer to the window, so it is cleared below while the window still exists.
    uniq.WhenArgs = [w = win.get()](std::vector<std::string> args) { w->bring_to_front(args); };
    win->show();
    rc = app.exec();
    // A start from now on opens its own window instead of handing over to this closing one.
    uniq.release();
    uniq.WhenArgs = nullptr;
    // The UDP thread is stopped before this block ends and destroys the window that its packets go
    // to.
    udp_thread_stop();
  }
  // Comes after the window's block, since the window's destructor still calls the manager to stop
  // the captures.
  manager.reset();
  adapter_manager = nullptr;
  interface_list.clear();
  return rc;
}
