/*
 * Builds the analyzer's main window, a display above a panel of controls, and turns user choices
 * into settings for the display and the sweep workers. SetModel comes first: it fills the lists
 * for one radio model and sets starting values. After that the handlers write to analyzer, and
 * those that affect the sweep call request_sync, which reads the values back and passes them on as
 * one request. Results return through the hooks installed in the constructor, which post to the
 * GUI thread before a widget is touched. The workers must be stopped before the window or its
 * display is destroyed.
 */
#include "frm_main.h"

#include "common/build_info.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "shell/gui_post.h"
#include "shell/prompts.h"
#include "shell/save_file.h"
#include "shell/settings.h"
#include "shell/shell.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kProgram = "kvoSpectrumAnalyzer";
// Rows in layout_panel are 30 apart, so a height of 25 leaves a gap of 5 between them.
constexpr int kRowH = 25;

QIcon program_icon() {
  return orvane::shell::drawn_icon([](QPainter& p) {
    constexpr int size = 48;
    p.fillRect(QRect(0, 0, size, size), Qt::black);
    QPen pen(QColor(99, 254, 99), std::max(1.0, size / 16.0));
    p.setPen(pen);
    QPolygonF line;
    for (int i = 0; i <= 8; ++i) {
      const double x = i * size / 8.0;
      // A bell curve with y growing downwards: the middle point (i = 4) lies at 48 * 0.2 = 9.6,
      // and the ends at about 48 * 0.8 = 38.4.
      const double y = size * (0.8 - 0.6 * std::exp(-((i - 4) * (i - 4)) / 2.0));
      line << QPointF(x, y);
    }
    p.drawPolyline(line);
  });
}

// Replaces the items with signals blocked, so a refill does not look like a change of choice. The
// initial text must match an item exactly, otherwise findText gives -1 and nothing is selected; a
// null initial leaves the first item selected.
void fill(QComboBox* list, const std::vector<const char*>& items, const char* initial) {
  QSignalBlocker b(list);
  list->clear();
  for (const char* t : items) list->addItem(QString::fromLatin1(t));
  if (initial) list->setCurrentIndex(list->findText(QString::fromLatin1(initial)));
}

// Reads the leading number of the current text. An empty list or a word such as "OFF" gives 0, so
// callers that can meet those must handle them first.
double list_value(const QComboBox* list) { return std::atof(list->currentText().toStdString().c_str()); }

}  // namespace

// Returns the bandwidth choices with "AUTO" at index 0 and the real ones in rising order without
// duplicates. rbw_for_span relies on both, and the combo box uses the same indexes. An unknown
// model gets "AUTO" alone.
std::vector<std::unique_ptr<rbw_t>> rbw_choices(int model_type) {
  std::vector<std::unique_ptr<rbw_t>> list;
  auto add = [&list](int decim, int div, float hz) {
    auto r = std::make_unique<rbw_t>();
    r->decim = decim;
    r->div = div;
    r->hz = hz;
    r->text = orvane::str_format("%.02f", static_cast<double>(hz) / 1000);
    list.push_back(std::move(r));
  };
  // Decimations 48, 24 and 12 are each combined with dividers 44 down to 1. The range runs from
  // 40000000 / (48 * 44 * 2), about 9469.7 Hz, to 40000000 / (12 * 1 * 2), about 1666666.7 Hz.
  if (model_type == 1) {
    for (int k = 2; k >= 0; --k)
      for (int div = 44; div >= 1; --div) {
        const int decim = 12 * (1 << k);
        add(decim, div, static_cast<float>(40000000.0 / (decim * div * 2.0)));
      }
  } else if (model_type >= 2 && model_type <= 5) {
    for (float hz : {3500.f, 6250.f, 12500.f, 25000.f, 50000.f, 83000.f, 125000.f, 250000.f}) add(0, 0, hz);
  }
  // The walk restarts after every swap or removal, as the radio's own tool sorts.
  for (std::size_t i = 1; i < list.size();) {
    // Only a strictly greater neighbour is swapped, so entries with equal hz keep the order in
    // which they were added.
    if (list[i - 1]->hz > list[i]->hz) {
      std::swap(list[i - 1], list[i]);
      i = 1;
    } else if (list[i - 1]->hz == list[i]->hz) {
      // The later of two equals goes. 48 * 1, 24 * 2 and 12 * 4 give the same bandwidth, and the
      // pair with decimation 48 survives because it was added first. Equal products give
      // bit-identical floats, so the exact comparison is enough.
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      i = 1;
    } else {
      ++i;
    }
  }
  // Added after the sort, so that its hz takes no part in the ordering and it stays at index 0.
  auto autochoice = std::make_unique<rbw_t>();
  autochoice->text = "AUTO";
  list.insert(list.begin(), std::move(autochoice));
  return list;
}

bool frm_main::config::load() {
  config tmp;
  return orvane::shell::load_settings(kProgram, tmp, [](orvane::shell::settings_fields&, config&) {});
}

frm_main::frm_main(QWidget* parent)
    : QMainWindow(parent),
      model_dialog({{QStringLiteral("Vexa 900"), "vexa900"},
                    {QStringLiteral("K41C"), "K41C"},
                    {QStringLiteral("K41M"), "K41M"},
                    {QStringLiteral("K41H"), "K41H"}},
                   "vexa900") {
  QCoreApplication::setApplicationName(QString::fromLatin1(kProgram));
  end_loop = [](int code) { QCoreApplication::exit(code); };
  std::printf("GetConfigFolder: %s\n", orvane::shell::config_folder(kProgram).c_str());
  std::printf("ConfigFile: %s\n", orvane::shell::config_file(kProgram).c_str());
  std::fflush(stdout);
  config().load();
  setWindowTitle(title_text);
  setWindowIcon(program_icon());
  model_dialog.setWindowIcon(windowIcon());
  // From here the order matters: build_panel needs panel as the parent of its controls, and
  // layout_panel needs the controls to exist.
  build_menu();
  splitter = new QSplitter(Qt::Vertical, this);
  analyzer = new eAnalyzer(splitter);
  analyzer->setMinimumHeight(200);
  panel = new QWidget(splitter);
  splitter->addWidget(analyzer);
  splitter->addWidget(panel);
  splitter->setChildrenCollapsible(false);
  setCentralWidget(splitter);
  status = new Upp::eStatusBar(this);
  setStatusBar(status);
  status->SetText(QString::fromStdString(orvane::str_format("Version: %s", orvane::build_stamp())));
  build_panel();
  resize(940, 757);
  splitter->setSizes({548, 757 - 548});
  // The two frequency fields start disabled because snap_action enables them only while "Snap To
  // Line" is on.
  marker_field->setEnabled(false);
  delta_field->setEnabled(false);
  // The centre list and the centre field share one place in the panel. The list is shown until
  // SetModel picks a model that takes a typed frequency.
  center_field->hide();
  layout_panel();

  // These hooks can be called from worker threads, so each of them goes through post_to_gui and
  // none touches a widget directly.
  sweep_set_hooks({[this](const std::string& t) { status_post(t); }, [this] { sweep_button_reset(); },
                   [this](std::vector<double> v) {
                     // The samples are moved into the posted call, which owns them until SetTrace
                     // has run; the worker's buffer need not outlive the hook.
                     orvane::shell::post_to_gui(this, [this, v = std::move(v)] {
                       analyzer->SetTrace(v.data(), static_cast<int>(v.size()));
                     });
                   }});
  request_sync();
}

// Also covers the ways out that send no close event: start_up returning false, and Exit, which
// only ends the event loop. After a normal close this is the second call to sweep_shutdown, so it
// must accept being repeated.
frm_main::~frm_main() { sweep_shutdown(); }

void frm_main::closeEvent(QCloseEvent* e) {
  // The workers refer to this window and its display: they end before either goes.
  sweep_shutdown();
  e->accept();
}

void frm_main::build_menu() {
  QMenu* tools = menuBar()->addMenu(QStringLiteral("Tools"));
  tools->addAction(QStringLiteral("Exit"), this, &frm_main::menu_exit_action);
  QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
  help->addAction(QStringLiteral("About"), this, &frm_main::menu_about_action);
  help->addSeparator();
  // The menu item and menu_console_action share console_shown and act_console; both must live as
  // long as the menu.
  act_console = orvane::shell::add_console_item(help, this, &console_shown, [this] { menu_console_action(); });
}

// Creates the controls as children of panel, which owns them, and wires them to their handlers.
// The lists that depend on the model stay empty here, and SetModel fills them later.
void frm_main::build_panel() {
  auto label = [this](const char* t) {
    auto* l = new Upp::eStaticText(panel);
    l->SetText(t);
    return l;
  };
  auto option = [this](const char* t) {
    auto* o = new Upp::eOption(panel);
    o->SetLabel(t);
    return o;
  };
  auto button = [this](const char* t) { return orvane::shell::push_button(panel, t); };
  lbl_ip = label("IP Address:");
  address = new Upp::EditIP(panel);
  btn_sweep = button("Enable Sweep");
  btn_snapshot = button("Save Snapshot");
  lbl_marker = label("Marker Freq");
  marker_field = new Upp::EditDouble(panel);
  lbl_delta = label("Delta Freq");
  delta_field = new Upp::EditDouble(panel);
  lbl_center = label("Center Freq:");
  center_list = new QComboBox(panel);
  center_field = new Upp::EditDouble(panel);
  lbl_center_unit = label("MHz");
  btn_center_to_marker = button("Center to Marker");
  lbl_span = label("Span:");
  span_list = new QComboBox(panel);
  lbl_span_unit = label("MHz");
  lbl_rbw = label("RBW:");
  rbw_list_ctrl = new QComboBox(panel);
  lbl_rbw_unit = label("KHz");
  opt_marker = option("Show Marker");
  opt_delta = option("Show Delta");
  opt_channels = option("Show Channels");
  opt_peak_marker = option("Peak Marker");
  opt_snap = option("Snap To Line");
  opt_line = option("Display Line");
  opt_peak_hold = option("Peak Hold");
  opt_freqs = option("Show Freqs");
  lbl_det = label("Trace Det:");
  det_list = new QComboBox(panel);
  // The position in this list is the detector number sent to the workers (see detector_action), so
  // reordering the items changes their meaning.
  fill(det_list, {"Average", "Odd Max/Even Min", "Max", "Min"}, "Average");
  lbl_avg = label("Trace Avg");
  avg_list = new QComboBox(panel);
  fill(avg_list, {"OFF", "2", "4", "8", "16", "32", "64"}, "2");
  lbl_atten = label("Ext Attenuator");
  atten_list = new QComboBox(panel);
  fill(atten_list, {"0", "3", "6", "10", "20", "30", "40", "50", "60"}, "0");
  lbl_atten_unit = label("dBm");
  lbl_ref = label("Ref:");
  ref_list = new QComboBox(panel);

  connect(btn_sweep, &QPushButton::clicked, this, &frm_main::sweep_action);
  connect(btn_snapshot, &QPushButton::clicked, this, &frm_main::snapshot_action);
  connect(btn_center_to_marker, &QPushButton::clicked, this, &frm_main::center_to_marker_action);
  opt_channels->WhenAction = [this] { analyzer->SetShowChannels(opt_channels->Get() != 0); };
  opt_freqs->WhenAction = [this] { analyzer->SetShowFreqs(opt_freqs->Get() != 0); };
  opt_line->WhenAction = [this] { analyzer->SetDisplayLine(opt_line->Get() != 0); };
  opt_marker->WhenAction = [this] { analyzer->SetShowMarker(opt_marker->Get() != 0); };
  opt_peak_marker->WhenAction = [this] { analyzer->SetPeakMarker(opt_peak_marker->Get() != 0); };
  opt_snap->WhenAction = [this] { snap_action(); };
  opt_delta->WhenAction = [this] { analyzer->SetShowDelta(opt_delta->Get() != 0); };
  opt_peak_hold->WhenAction = [this] { analyzer->SetPeakHold(opt_peak_hold->Get() != 0); };
  // The activated signal comes from a user's choice and not from setCurrentIndex. Code that
  // changes a list itself must therefore call the handler too, as SetModel does for averaging and
  // reference.
  connect(center_list, qOverload<int>(&QComboBox::activated), this, [this] { center_apply(); });
  center_field->WhenAction = [this] { center_apply(); };
  marker_field->WhenAction = [this] { marker_field_action(); };
  delta_field->WhenAction = [this] { delta_field_action(); };
  connect(span_list, qOverload<int>(&QComboBox::activated), this, [this] { span_action(); });
  connect(rbw_list_ctrl, qOverload<int>(&QComboBox::activated), this, [this] { rbw_action(); });
  connect(det_list, qOverload<int>(&QComboBox::activated), this, [this] { detector_action(); });
  connect(avg_list, qOverload<int>(&QComboBox::activated), this, [this] { trace_avg_action(); });
  connect(atten_list, qOverload<int>(&QComboBox::activated), this, [this] { atten_action(); });
}

// Places the controls from their measured text widths. It has to run again once the lists have new
// items, since these can widen the second column.
void frm_main::layout_panel() {
  const int lw = Upp::static_text_width(*lbl_center, -1, 0);  // the widest first-column label
  auto list_w = [](QComboBox* c) { return std::max(Upp::droplist_width(*c, -1, 0), 90); };
  const int col2 = std::max({list_w(center_list), list_w(span_list), list_w(rbw_list_ctrl),
                             Upp::edit_ctrl_width(*address, "255.255.255.255", -1, 0)});
  // Places controls from left to right, each 5 beyond the right edge of the one before: a control
  // at 5 with width 60 puts the next at 70. Returns the rectangle of the last one.
  auto row = [&](int y, const std::vector<std::pair<QWidget*, int>>& ctrls) {
    int x = 5;
    QRect r;
    for (const auto& [w, cx] : ctrls) {
      r = Upp::place_ctrl(w, 0, x, y, cx, kRowH);
      x = r.left() + r.width() + 5;
    }
    return r;
  };
  auto tw = [](Upp::eStaticText* l) { return Upp::static_text_width(*l, -1, 0); };
  auto ow = [](QWidget* o) { return Upp::label_ctrl_width(*o, -1, 0); };
  const int fw = Upp::edit_ctrl_width(*marker_field, "555.5", -1, 0);
  int y = 5;
  row(y, {{lbl_ip, lw}, {address, col2}, {btn_sweep, ow(btn_sweep)}, {opt_peak_hold, ow(opt_peak_hold)},
          {opt_snap, ow(opt_snap)}, {opt_line, ow(opt_line)}});
  Upp::place_ctrl(btn_snapshot, 2, 5, y, ow(btn_snapshot), kRowH);
  y += 30;
  row(y, {{lbl_center, lw}, {center_list, col2}, {lbl_center_unit, tw(lbl_center_unit)},
          {btn_center_to_marker, ow(btn_center_to_marker)}, {opt_channels, ow(opt_channels)}, {opt_freqs, ow(opt_freqs)}});
  // Lies exactly over center_list, which starts after the label at 5 + lw + 5. Only one of the two
  // is shown at a time.
  Upp::place_ctrl(center_field, 0, 5 + lw + 5, y, col2, kRowH);
  y += 30;
  const QRect marker = row(y, {{lbl_span, lw}, {span_list, col2}, {lbl_span_unit, tw(lbl_span_unit)},
                               {opt_marker, ow(opt_marker)}, {opt_peak_marker, ow(opt_peak_marker)},
                               {lbl_marker, tw(lbl_marker)}, {marker_field, fw}});
  y += 30;
  row(y, {{lbl_rbw, lw}, {rbw_list_ctrl, col2}, {lbl_rbw_unit, tw(lbl_rbw_unit)}, {opt_delta, ow(opt_delta)}});
  // The last control of the row above was marker_field, so its left edge lines up the delta field
  // below it, and the delta label ends 5 before that edge.
  Upp::place_ctrl(delta_field, 0, marker.left(), y, fw, kRowH);
  Upp::place_ctrl(lbl_delta, 0, marker.left() - 5 - tw(lbl_delta), y, tw(lbl_delta), kRowH);
  y += 30;
  row(y, {{lbl_det, lw}, {det_list, list_w(det_list)}, {lbl_avg, tw(lbl_avg)}, {avg_list, list_w(avg_list)},
          {lbl_ref, tw(lbl_ref)}, {ref_list, list_w(ref_list)}});
  const int uw = tw(lbl_atten_unit);
  // The offsets are stacked unit first, then list, then label. With a unit 25 wide and a list 90
  // wide they are 5, 35 and 130.
  const QRect u = Upp::place_ctrl(lbl_atten_unit, 2, 5, y, uw, kRowH);
  const int aw = list_w(atten_list);
  Upp::place_ctrl(atten_list, 2, 5 + uw + 5, y, aw, kRowH);
  Upp::place_ctrl(lbl_atten, 2, 5 + uw + 5 + aw + 5, y, tw(lbl_atten), kRowH);
  (void)u;
}

// Collects the current settings into one request. The display holds centre, span, RBW and
// reference, so its setters must be called before this or the workers get the old values.
void frm_main::request_sync() {
  sweep_request_t r;
  r.model_type = model_type;
  r.detector = detector;
  r.trace_avg = trace_avg;
  r.sample_offset = sample_offset;
  // An empty reference list has index -1, which is sent as 0.
  r.ref_index = std::max(ref_list->currentIndex(), 0);
  r.center = analyzer->GetCenter();
  r.span = analyzer->GetSpan();
  r.rbw = analyzer->GetRbw();
  r.ref = analyzer->GetRef();
  r.sweep_bytes = analyzer->GetSweepBytes();
  sweep_request_update(r);
}

// Sets up the window for one model. The steps depend on each other: lists first, then reference,
// RBW choices, span and centre, and last the levels and markers, which are computed from the
// display's new range.
void frm_main::SetModel(const std::string& token) {
  std::printf("model = %s\n", token.c_str());
  std::fflush(stdout);
  // A token that matches none of these leaves model_type as it was.
  if (orvane::str_iequals(token, "vexa900")) model_type = 1;
  else if (orvane::str_iequals(token, "K41C")) model_type = 2;
  else if (orvane::str_iequals(token, "K41M")) model_type = 3;
  else if (orvane::str_iequals(token, "K41F")) model_type = 5;
  else if (orvane::str_iequals(token, "K41H")) model_type = 4;

  // The order must match the tables in ref_action, which are read by index.
  const std::vector<const char*> k41_refs = {"-40", "0", "10"};
  switch (model_type) {
    case 1:
      fill(center_list, {"904.1", "905.9", "907.7", "909.5", "911.3", "913.1", "914.9", "916.7", "918.5", "920.3", "922.1",
                         "923.9", "925.7"},
           "914.9");
      fill(span_list, {"0.1", "0.25", "0.5", "1", "2", "5", "10", "20", "30"}, "30");
      break;
    case 2:
      center_field->MinMax(440, 470);
      center_field->SetData(460.0);
      fill(span_list, {"0.1", "0.25", "0.5", "1", "2", "5", "10", "20"}, "0.1");
      break;
    case 3:
      center_field->MinMax(150, 174);
      center_field->SetData(161.0);
      fill(span_list, {"0.1", "0.25", "0.5", "1", "2", "5", "10", "20", "24"}, "0.1");
      break;
    case 4:
      center_field->MinMax(217, 220);
      center_field->SetData(218.0);
      fill(span_list, {"0.1", "0.25", "0.5", "1", "2", "3"}, "0.1");
      break;
    case 5:
      center_field->MinMax(405, 430);
      center_field->SetData(416.0);
      fill(span_list, {"0.1", "0.25", "0.5", "1", "2", "5", "10", "20", "25"}, "0.1");
      break;
    default:
      break;
  }
  // Which of the two centre controls is hidden is also the switch that center_apply reads to
  // decide where the value comes from.
  if (model_type >= 2) {
    fill(ref_list, k41_refs, "0");
    center_field->show();
    center_list->hide();
  }
  if (model_type == 1) {
    lbl_ref->hide();
    ref_list->hide();
    opt_channels->Set(1);
    analyzer->SetShowChannels(true);
    analyzer->SetSweepBytes(1460);
    sample_offset = -33;
  } else if (model_type >= 2) {
    opt_channels->Set(0);
    analyzer->SetShowChannels(false);
    opt_channels->hide();
    opt_freqs->hide();
    lbl_ref->show();
    ref_list->show();
    // Index 0 is "OFF". Setting it in code does not emit activated, so the handler is called by
    // hand to bring trace_avg to 1.
    avg_list->setCurrentIndex(0);
    trace_avg_action();
    analyzer->SetSweepBytes(1400);
    sample_offset = -33;
    // SetModel may run again; a second connection would run ref_action twice for each choice.
    if (!ref_action_installed_) {
      connect(ref_list, qOverload<int>(&QComboBox::activated), this, [this] { ref_action(); });
      ref_action_installed_ = true;
    }
    // The list was filled silently, so the choice "0" is applied here. At index 1 it sets the
    // reference to 0 and replaces the sample_offset above with -18.
    ref_action();
  }
  // Must come before rbw_for_span, which looks up both this vector and the combo box index. The
  // two are filled together so that their indexes agree.
  rbw_list = rbw_choices(model_type);
  {
    QSignalBlocker b(rbw_list_ctrl);
    rbw_list_ctrl->clear();
    for (const auto& r : rbw_list) rbw_list_ctrl->addItem(QString::fromStdString(r->text));
    rbw_list_ctrl->setCurrentIndex(0);
  }
  // An unknown model leaves the lists empty; the display keeps its span and centre then.
  if (span_list->count() > 0) {
    const float span = static_cast<float>(list_value(span_list));
    analyzer->SetSpan(span);
    // rbw_for_span works in Hz while the display takes kHz, hence the division by 1000.
    analyzer->SetRbw(rbw_for_span(span) / 1000);
  }
  // Applies the starting centre without the range test that center_apply makes.
  if (model_type != 0) analyzer->SetCenter(!center_list->isHidden() ? list_value(center_list) : center_field->GetData().toDouble());
  center_apply();
  // Needs the reference level already applied. If the scale ran from 0 down to -100, the markers
  // would start at -50 and the display line at -65.
  const double mid = (analyzer->TopLevel() + analyzer->BottomLevel()) / 2;
  analyzer->SetDisplayLineLevel(mid - 15);
  analyzer->SetMarkerLevel(mid);
  analyzer->SetDeltaLevel(mid);
  // The markers start at the two edges of the display, so centre and span must be set before this.
  analyzer->SetMarkerFreq(analyzer->StartFreq());
  analyzer->SetDeltaFreq(analyzer->StopFreq());
  layout_panel();
  request_sync();
}

// Returns the bandwidth in Hz: the fixed choice if one is selected, otherwise the narrowest that
// is wide enough for the span, given in MHz.
float frm_main::rbw_for_span(float span) {
  const int sel = rbw_list_ctrl->currentIndex();
  // An unknown model has no choice but "AUTO": the RBW stays as it is.
  if (rbw_list.size() < 2) return static_cast<float>(analyzer->GetRbw() * 1000);
  if (sel > 0 && static_cast<std::size_t>(sel) < rbw_list.size()) return rbw_list[static_cast<std::size_t>(sel)]->hz;
  // For model 1 and a span of 30, 30000000 / 1460 is about 20548 Hz. 20325 Hz (24 * 41) is too
  // narrow, so the next choice, 20833 Hz (48 * 20), is taken. The first match is the narrowest
  // because the list is sorted.
  const float product = 1e6f * span;
  for (std::size_t i = 1; i < rbw_list.size(); ++i)
    if (static_cast<double>(rbw_list[i]->hz) >= product / 1460.0) return rbw_list[i]->hz;
  // No choice was wide enough: falls back to the first real entry, the narrowest.
  return rbw_list[1]->hz;
}

void frm_main::center_apply() {
  // isHidden is used because SetModel runs before the window is shown, when isVisible would be
  // false for both controls.
  const bool list_shown = !center_list->isHidden();
  const QVariant fv = center_field->GetData();
  // An empty or invalid field becomes NAN, which fails both range comparisons below, so the
  // display keeps its centre.
  const double v = list_shown ? list_value(center_list) : (Upp::IsNull(fv) || Upp::IsError(fv) ? NAN : fv.toDouble());
  const float c = static_cast<float>(v);
  if (c >= center_field->GetMin() && c <= center_field->GetMax()) analyzer->SetCenter(c);
  request_sync();
}

// The text goes into the address field as well, so an address from the command line is ready for
// "Enable Sweep".
void frm_main::title_set(const std::string& text) {
  setWindowTitle(QStringLiteral("%1 : %2").arg(title_text, QString::fromStdString(text)));
  address->setText(QString::fromStdString(text));
}

void frm_main::status_set(const std::string& text) {
  status->SetText(QString::fromStdString(orvane::str_format("Status: %s", text.c_str())));
}

QString frm_main::status_text() const { return status->label.GetText(); }

// May be called off the GUI thread. The text is captured by value, so the caller's string may be
// gone when the post runs.
void frm_main::status_post(const std::string& text) {
  orvane::shell::post_to_gui(this, [this, text] { status_set(text); });
}

void frm_main::sweep_button_reset() {
  orvane::shell::post_to_gui(this, [this] { btn_sweep->setText(QStringLiteral("Enable Sweep")); });
}

// The button's caption is the state: "Enable Sweep" means idle and anything else means running.
// The same wording is used in build_panel and sweep_button_reset, and all three must stay
// identical.
void frm_main::sweep_action() {
  if (btn_sweep->text() == QStringLiteral("Enable Sweep")) {
    if (Upp::IsError(address->GetData())) {
      status_set("ERROR: Invalid IP");
      return;
    }
    const std::string ip = address->text().toStdString();
    status_set(orvane::str_format("Connecting to %s", ip.c_str()));
    setWindowTitle(QStringLiteral("%1 : %2").arg(title_text, address->text()));
    btn_sweep->setText(QStringLiteral("Disable Sweep"));
    // The old trace is cleared and the request brought up to date before the connection starts, so
    // the worker does not begin with stale settings.
    analyzer->Reset();
    request_sync();
    tcp_connect_start(ip.c_str(), 12000);
  } else {
    // The caption is not changed here; it goes back when the workers call the sweep_button_reset
    // hook.
    tcp_stop_start();
  }
}

void frm_main::snapshot_action() {
  const QDateTime now = QDateTime::currentDateTime();
  // Rendered before the file dialog opens, so the picture and the time in its name belong to the
  // click, although sweeps may go on arriving while the dialog is open.
  const QImage img = analyzer->render().convertToFormat(QImage::Format_ARGB32);
  const std::string ip = address->text().toStdString();
  const QDate d = now.date();
  const QTime t = now.time();
  // Fixed-width, zero-padded fields from year to second make the names for one address sort by
  // time.
  const std::string name = orvane::str_format("%s_%04d-%02d-%02d_%02d-%02d-%02d.png", ip.c_str(), d.year(), d.month(),
                                              d.day(), t.hour(), t.minute(), t.second());
  const QString path = orvane::shell::select_file_save(
      this, QString::fromStdString(orvane::str_format("Save Config for %s", ip.c_str())),
      QStringLiteral("PNG (*.png);;All Files (*.*)"), QString::fromStdString(name));
  if (path.isEmpty()) return;
  orvane::shell::save_file f(path);
  // The path is remembered only for a snapshot that was written whole.
  if (!f.open() || !img.save(&f.device(), "PNG") || !f.commit()) {
    status_set("ERROR: Snapshot not saved");
    return;
  }
  snapshot_path = path.toStdString();
}

// Takes the marker frequency as it is, without the range test of center_apply. The centre list and
// field keep the value they showed.
void frm_main::center_to_marker_action() {
  analyzer->SetCenter(analyzer->GetMarkerFreq());
  request_sync();
}

// The RBW is worked out again because under "AUTO" it follows the span; a fixed choice comes back
// unchanged.
void frm_main::span_action() {
  const float span = static_cast<float>(list_value(span_list));
  analyzer->SetSpan(span);
  analyzer->SetRbw(rbw_for_span(span) / 1000);
  request_sync();
}

void frm_main::rbw_action() {
  analyzer->SetRbw(rbw_for_span(static_cast<float>(list_value(span_list))) / 1000);
  request_sync();
}

// Held peaks were gathered with the old detector and would not compare with the new trace, so they
// are dropped.
void frm_main::detector_action() {
  detector = det_list->currentIndex();
  analyzer->ResetPeak();
  request_sync();
}

void frm_main::trace_avg_action() {
  const QString t = avg_list->currentText();
  bool ok = false;
  const int v = t.toInt(&ok, 10);
  // "OFF" and text that is not a number both mean a count of 1; "16" gives 16.
  trace_avg = t == QStringLiteral("OFF") || !ok ? 1 : v;
  analyzer->ResetPeak();
  request_sync();
}

// No request_sync here: the attenuation changes only the display and is not part of the sweep
// request.
void frm_main::atten_action() {
  ext_atten = list_value(atten_list);
  analyzer->SetExtAtten(ext_atten);
}

// Index i picks a matching pair: "-40" is index 0 and gives offset -88 with reference -40. An
// index outside the tables, such as -1 from an empty list, changes nothing.
void frm_main::ref_action() {
  static constexpr int offsets[3] = {-88, -18, -5};
  static constexpr double refs[3] = {-40.0, 0.0, 10.0};
  const int i = ref_list->currentIndex();
  if (i < 0 || i > 2) return;
  sample_offset = offsets[i];
  analyzer->SetRef(refs[i]);
  request_sync();
}

// The limits are those of the centre field, the model's band and not the visible span, so a marker
// can be placed outside the display. Empty, invalid or out-of-range input leaves the marker where
// it was.
void frm_main::marker_field_action() {
  const QVariant v = marker_field->GetData();
  if (Upp::IsNull(v) || Upp::IsError(v)) return;
  const float f = static_cast<float>(v.toDouble());
  if (f >= center_field->GetMin() && f <= center_field->GetMax()) analyzer->SetMarkerFreq(f);
}

// Follows the same rules as marker_field_action, for the delta marker.
void frm_main::delta_field_action() {
  const QVariant v = delta_field->GetData();
  if (Upp::IsNull(v) || Upp::IsError(v)) return;
  const float f = static_cast<float>(v.toDouble());
  if (f >= center_field->GetMin() && f <= center_field->GetMax()) analyzer->SetDeltaFreq(f);
}

// Typed marker frequencies are accepted only while snapping is on, so the fields are enabled and
// disabled together with it.
void frm_main::snap_action() {
  const bool on = opt_snap->Get() != 0;
  analyzer->SetSnapToLine(on);
  marker_field->setEnabled(on);
  delta_field->setEnabled(on);
}

void frm_main::menu_about_action() {
  orvane::shell::prompt(this, orvane::shell::prompt_icon::none, QStringLiteral("About: %1").arg(title_text),
                        orvane::shell::about_qtf(title_text.toStdString()), {QStringLiteral("OK")});
}

void frm_main::menu_console_action() {
  orvane::shell::toggle_console(&console_shown, act_console);
}

void frm_main::menu_exit_action() {
  if (end_loop) end_loop(0);
}

// The first argument is the address and the second the model token. With fewer than two the dialog
// asks for the model, and leaving it without a token returns false, which ends the program before
// the window is shown.
bool frm_main::start_up(const std::vector<std::string>& args) {
  if (!args.empty()) title_set(args[0]);
  if (args.size() < 2) {
    model_dialog.exec();
    if (model_dialog.token.empty()) return false;
    model_dialog.hide();
    SetModel(model_dialog.token);
  } else {
    SetModel(args[1]);
  }
  return true;
}

int GuiMainFn_(orvane::shell::app& app) {
  // Comes before the window is built, because its constructor already measures text to lay out the
  // panel.
  Upp::init_app_fonts();
  frm_main win;
  if (!win.start_up(app.args())) return 0;
  orvane::shell::print_version();
  win.show();
  return app.exec();
}
