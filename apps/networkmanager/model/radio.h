#pragma once
// One radio of a network diagram: what it is (its details record), what is happening to it (state
// flags), where it is drawn, what it last said about its peers, and its configuration store with
// the databases "inradio", "commited" and "active". The network window owns its radios and
// serialises all work on them with its editing lock; a radio has no lock of its own.
//
// This is the one header of radio_t: later parts of the program add their members here.

#include "cfgdb/cfgdb.h"
#include "link/eanswer.h"
#include "model/config_names.h"
#include "radio/eradiodetails.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <map>
#include <utility>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPainter;

// Radio state flags.
inline constexpr uint32_t RS_DISCOVERED = 0x1;
inline constexpr uint32_t RS_CHANGED = 0x2;
inline constexpr uint32_t RS_SOFTWARE_UPDATE = 0x4;
inline constexpr uint32_t RS_SOFTWARE_UPDATE_SUCCESS = 0x8;
inline constexpr uint32_t RS_SOFTWARE_UPDATE_FAILED = 0x10;
// Never set; cleared along with the send flags.
inline constexpr uint32_t RS_CONFIG_SEND_SPARE = 0x20;
inline constexpr uint32_t RS_CONFIG_SENDING = 0x40;
inline constexpr uint32_t RS_CONFIG_SENDING_SUCCESS = 0x80;
inline constexpr uint32_t RS_CONFIG_SENDING_FAILED = 0x100;
inline constexpr uint32_t RS_CONFIG_RECEIVING = 0x200;
inline constexpr uint32_t RS_CONFIG_RECEIVING_SUCCESS = 0x400;
inline constexpr uint32_t RS_CONFIG_RECEIVING_FAILED = 0x800;
inline constexpr uint32_t RS_REBOOTING = 0x1000;
inline constexpr uint32_t RS_CONNECTING = 0x2000;
inline constexpr uint32_t RS_SELECTED = 0x4000;
inline constexpr uint32_t RS_DUMMY = 0x8000;
inline constexpr uint32_t RS_HAVE_CONFIG = 0x10000;
inline constexpr uint32_t RS_CONFIG_MISSING = 0x20000;
inline constexpr uint32_t RS_ROOT = 0x40000;
inline constexpr uint32_t RS_BROKEN_LINK = 0x80000;
inline constexpr uint32_t RS_LINKING_BLOCKED = 0x100000;

// The flags of one kind of transfer, cleared or replaced together.
inline constexpr uint32_t RS_UPDATE_FLAGS = RS_SOFTWARE_UPDATE | RS_SOFTWARE_UPDATE_SUCCESS | RS_SOFTWARE_UPDATE_FAILED;
inline constexpr uint32_t RS_SEND_FLAGS =
    RS_CONFIG_SEND_SPARE | RS_CONFIG_SENDING | RS_CONFIG_SENDING_SUCCESS | RS_CONFIG_SENDING_FAILED;
inline constexpr uint32_t RS_RECEIVE_FLAGS = RS_CONFIG_RECEIVING | RS_CONFIG_RECEIVING_SUCCESS | RS_CONFIG_RECEIVING_FAILED;

// Firmware built after this stamp is "new" (the stamp itself is old).
inline constexpr uint64_t RADIO_NEW_FIRMWARE_AFTER = 202310161253ull;

// The three nested frames of a box of the given outer size; frames = widths a, b, c and margin m.
std::array<QRectF, 3> nested_frames(const std::array<int32_t, 4>& frames, QSizeF outer);

class radio_t {
 public:
  explicit radio_t(const QImage& icon);
  ~radio_t();
  radio_t(const radio_t&) = delete;
  radio_t& operator=(const radio_t&) = delete;

  bool config_load_schema(const std::string& mode);
  bool config_prepare(const std::string& db);
  bool config_reset_active(const std::string& mode);
  // Builds db afresh from the built-in schema and defaults of the mode; false leaves no db.
  bool config_build(const std::string& db, const std::string& mode);
  bool config_commit();
  uint64_t iface_mac(const std::string& iface);
  bool is_new_firmware() const;
  int default_tx_antenna() const;
  int default_rx_antenna() const;
  void peerinfo_set(const orvane::peer_list_t* list);
  // ---- drawing: the cached picture of the radio box ----
  // Renders picture when repaint is set, then draws it at the radio's place in view pixels.
  void draw(QPainter& w, int sx, int sy);
  void paint_frame(QPainter& p, int ox, int oy);
  void paint_ports(QPainter& p, int ox, int oy);
  void paint_labels(QPainter& p, int ox, int oy);
  void paint_cross(QPainter& p, int ox, int oy);
  QColor fill_color() const;
  QColor border_color();
  bool is_access_point();
  // x, y relative to the box origin in canvas units.
  bool port_hit(double x, double y);
  // The summary box beside the radio, x and y being its box origin less the scroll position less 1.
  void paint_summary_frame(QPainter& p, int x, int y);
  void paint_summary(QPainter& p, int x, int y);
  // The anchor pair of the radio's ports placed at p1 and at p2, by the smallest distance.
  std::pair<QPointF, QPointF> link_anchor_line(QPointF p1, QPointF p2) const;
  // The picture's size in pixels at a zoom: a fraction of at least 0.01 gives one more pixel.
  static QSize picture_size(QSizeF box, double scale);

  // Appends a repeater-peer row on the interface; a refused write removes the row again.
  bool repeater_peer_add(const std::string& iface, const std::map<std::string, std::string>& properties);
  // Whole values and list tables of "active"; false (nothing written) without "active".
  bool db_set(const std::string& key, const std::string& value) {
    return config.exists(CFG_DB_ACTIVE) && config.set(CFG_DB_ACTIVE, key, value);
  }
  // The store's own setter checks every item, then empties and refills the table (a missing table
  // is refused with the same "failed to delete table" text): emptying it first here would lose the
  // stored list on a refused item.
  bool db_setlist(const std::string& table, const std::string& column, const std::string& list,
                  const std::string& separator) {
    return config.exists(CFG_DB_ACTIVE) && config.setlist(CFG_DB_ACTIVE, table, column, list, separator);
  }
  bool db_deltable(const std::string& table) {
    return config.exists(CFG_DB_ACTIVE) && config.deltable(CFG_DB_ACTIVE, table);
  }

  std::string config_text = MAGIC_NULL;
  // Counts the configurations the radio itself delivered (a Get): the history leaves a fetched
  // configuration alone, it is news, not an edit.
  uint64_t config_news = 0;
  uint32_t flags = 0;
  uint32_t flags_saved = 0;
  // The flags when a batch queued the radio: a batch stopped before it reached the radio gives
  // back what queueing took (radio_flags_give_back).
  uint32_t flags_queued = 0;
  double scale = 1.0;
  QColor paper = QColor(255, 255, 255);
  QImage picture;
  bool repaint = true;
  QImage icon;
  std::array<int32_t, 4> box_frames = {2, 2, 2, 6};
  std::array<int32_t, 4> summary_frames = {2, 2, 2, 6};
  QPointF grab_offset = {0, 0};
  QPointF drag_line_from = {0, 0};
  QPointF drag_line_to = {0, 0};
  std::array<double, 12> layout = {26, 12, 17, 19, 0, 85, 0, 107, 19, 120, 41, 64.5};
  QRectF box = {0, 0, 90, 130};
  std::array<QRectF, 3> box_inner = {QRectF(1, 1, 88, 128), QRectF(3, 3, 84, 124), QRectF(5, 5, 80, 120)};
  QRectF summary_box = {240, 150, 312, 227};
  std::array<QRectF, 3> summary_inner;
  int32_t port_width = 1;
  int32_t port_size = 10;
  QRectF port_left = {11, 58, 10, 10};
  QRectF port_right = {68, 58, 10, 10};
  bool hovered = false;
  bool summary_shown = false;
  std::unique_ptr<orvane::eradiodetails> details;
  std::vector<orvane::peer_record_t> peerinfo_kind6;
  std::vector<orvane::peer_record_t> peerinfo_kind4;
  std::vector<orvane::peer_record_t> peerinfo_kind2;
  std::vector<orvane::peer_record_t> peerinfo_kind1;
  cfgdb_t config;

 private:
  int default_antenna(bool transmit) const;
};

// Default antenna of a hardware profile's value and lock: both chains (3) or none (0) are kept only
// when locked, else the first chain; other values stay; a value that is no number gives -1.
int radio_antenna_rule(const std::string& value, bool locked);

// The radio symbol drawn inside the box, its origin at (ax, ay).
void paint_radio_icon(QPainter& p, int ax, int ay);

// Mark: store new flags when they differ and ask for a repaint.
inline void radio_flags_mark(radio_t* r, uint32_t f) {
  if (r->flags == f) return;
  r->flags = f;
  r->repaint = true;
}

// Set: mark, and make them the flags the history compares with.
inline void radio_flags_set(radio_t* r, uint32_t f) {
  radio_flags_mark(r, f);
  r->flags_saved = r->flags;
}

// Mark: these bits as they were when the radio was queued for a batch.
inline void radio_flags_give_back(radio_t* r, uint32_t bits) {
  radio_flags_mark(r, (r->flags & ~bits) | (r->flags_queued & bits));
}

// Everything a radio's configuration is: its stored text and, for each of the three databases,
// whether it exists, the built-in schema it was made from and its values. The history keeps one
// before and one after an edit and puts either back whole (a mode change swaps schemas, a factory
// default of a radio without schema creates databases).
struct radio_config_state_t {
  struct db_t {
    bool exists = false;
    std::string schema;  // the schema resource, empty when it was not made from one
    std::string values;  // KEY='value' lines
    bool operator==(const db_t&) const = default;
  };
  std::string config_text = MAGIC_NULL;
  std::array<db_t, 3> dbs;  // inradio, commited, active
  bool operator==(const radio_config_state_t&) const = default;
};
radio_config_state_t radio_config_state(radio_t* radio);
// Puts state back; with `from`, only the parts in which state differs from it (what an edit changed).
void radio_config_state_apply(radio_t* radio, const radio_config_state_t& state,
                              const radio_config_state_t* from = nullptr);

// The keys of a KEY='value' text that database db of the radio does not hold as given (the store
// refused or skipped them), each as KEY='value' with secret values hidden, joined by ", ".
std::string radio_config_refused(radio_t* radio, const char* db, const std::string& text);

// The value of key in "active" (its attribute forms too); the null marker without "active".
std::string radio_config_get(radio_t* radio, const std::string& key);
bool radio_is_mimo(radio_t* radio);
bool radio_has_chan_width_40(radio_t* radio);

// Content size of the summary box, inside its margin.
inline constexpr double RADIO_SUMMARY_WIDTH = 300;
inline constexpr double RADIO_SUMMARY_HEIGHT = 215;
