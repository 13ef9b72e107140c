#pragma once
// Orvane Spectrum Analyzer: fetches sweeps from a radio (Vexa 900 or a K41 model) and draws them
// with markers, a display line, peak hold and the channel plan.

#include "analyzer.h"
#include "controls/eedit.h"
#include "shell/frm_model.h"
#include "sweep_client.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;
class QSplitter;
class QAction;

namespace Upp {
class eOption;
class eStaticText;
class eStatusBar;
}  // namespace Upp

namespace orvane::shell {
class app;
}

struct rbw_t {
  int decim = 0;
  int div = 0;
  float hz = 0;
  std::string text;
};

// The RBW choices of a model type in list order: "AUTO" first, then by hz ascending, no repeats.
std::vector<std::unique_ptr<rbw_t>> rbw_choices(int model_type);

class frm_main : public QMainWindow {
  Q_OBJECT
 public:
  using frm_model = orvane::shell::frm_model;
  using eAnalyzer = spectrum::eAnalyzer;

  // Settings record without keys: read at construction, never saved.
  struct config {
    bool load();
  };

  explicit frm_main(QWidget* parent = nullptr);
  ~frm_main() override;

  void SetModel(const std::string& token);
  void title_set(const std::string& text);
  void status_set(const std::string& text);
  void status_post(const std::string& text);
  void sweep_button_reset();
  float rbw_for_span(float span);
  void center_apply();
  // The start after the window is built: address, model (the dialog when none is given).
  // False when the user chose to quit in the dialog.
  bool start_up(const std::vector<std::string>& args);
  QString status_text() const;

  void sweep_action();
  void snapshot_action();
  void center_to_marker_action();
  void span_action();
  void rbw_action();
  void detector_action();
  void trace_avg_action();
  void atten_action();
  void ref_action();
  void marker_field_action();
  void delta_field_action();
  void snap_action();
  void menu_about_action();
  void menu_console_action();
  void menu_exit_action();

  frm_model model_dialog;
  const QString title_text = QStringLiteral("Orvane Spectrum Analyzer");
  QSplitter* splitter = nullptr;
  eAnalyzer* analyzer = nullptr;
  Upp::eStatusBar* status = nullptr;
  QWidget* panel = nullptr;

  Upp::eStaticText *lbl_ip, *lbl_marker, *lbl_delta, *lbl_center, *lbl_center_unit, *lbl_span, *lbl_span_unit, *lbl_rbw,
      *lbl_rbw_unit, *lbl_det, *lbl_avg, *lbl_atten, *lbl_atten_unit, *lbl_ref;
  Upp::EditIP* address = nullptr;
  QPushButton* btn_sweep = nullptr;
  QPushButton* btn_snapshot = nullptr;
  QPushButton* btn_center_to_marker = nullptr;
  Upp::EditDouble* marker_field = nullptr;
  Upp::EditDouble* delta_field = nullptr;
  Upp::EditDouble* center_field = nullptr;
  QComboBox* center_list = nullptr;
  QComboBox* span_list = nullptr;
  QComboBox* rbw_list_ctrl = nullptr;
  QComboBox* det_list = nullptr;
  QComboBox* avg_list = nullptr;
  QComboBox* atten_list = nullptr;
  QComboBox* ref_list = nullptr;
  Upp::eOption *opt_marker, *opt_delta, *opt_channels, *opt_peak_marker, *opt_snap, *opt_line, *opt_peak_hold, *opt_freqs;
  QAction* act_console = nullptr;

  std::string snapshot_path;
  std::vector<std::unique_ptr<rbw_t>> rbw_list;
  int detector = 0;
  int trace_avg = 2;
  int sample_offset = -33;
  double ext_atten = 0.0;
  int model_type = 0;
  bool console_shown = false;
  // Ends the main loop for "Exit"; tests replace it.
  std::function<void(int)> end_loop;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void build_panel();
  void layout_panel();
  void build_menu();
  // Hands the request fields to the sweep client.
  void request_sync();
  bool ref_action_installed_ = false;
};

int GuiMainFn_(orvane::shell::app& app);
