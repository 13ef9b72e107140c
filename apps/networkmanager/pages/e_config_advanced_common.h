#pragma once
// What the advanced device pages share: the scrolling pane of the long pages, drop lists whose
// entries carry their own text as key, and the stored numbers read the way atoi reads them.

#include "controls/eedit.h"

#include <QScrollArea>

#include <initializer_list>
#include <string>
#include <vector>

class QComboBox;
class QWidget;

// Fills its page; the pane keeps the size of its children plus 10 pixels below them and is not
// stretched to the viewport, so a small page shows scroll bars.
class page_scroller : public QScrollArea {
 public:
  explicit page_scroller(QWidget* page);
  QWidget* pane() const { return pane_; }
  // Sizes the pane to its children (after every control is placed) and hands it to the area.
  void fit();

 private:
  QWidget* pane_;
};

// A drop list child of parent with the entries, each its own key; first_selected picks entry 0,
// else the list starts with none selected.
QComboBox* page_droplist(QWidget* parent, std::initializer_list<const char*> entries, bool first_selected);
// Selects the entry whose text equals value exactly; false (selection kept) when none does.
bool page_select_text(QComboBox& list, const std::string& value);
// Selects the entry whose position names matches value exactly; false (selection kept) otherwise.
bool page_select_word(QComboBox& list, const std::string& value, std::initializer_list<const char*> words);
// The word at the list's selected position, nullptr with nothing selected.
const char* page_selected_word(const QComboBox& list, std::initializer_list<const char*> words);
// Leading blanks, a sign and the digits up to the first other character; 0 without a number.
// Independent of the locale, and saturating where atoi's result is undefined.
long long page_atoi(const std::string& text);

class option_group;
class page_writer;
class radio_t;

// A device group (master "None", items labelled with device names) from the list table's column
// "device": every box unticked first, then an empty list ticks "None" through its action and each
// stored name that is an item's label exactly ticks that item through its action.
void device_group_load(radio_t* radio, option_group& group, const std::string& table);
// The ticked items' labels in item order, one row each (a table holding the same labels in
// another order stays as it is); no ticked item deletes the table, whose result does not count.
void device_group_save(page_writer& writer, const option_group& group, const std::string& table);

class QLineEdit;
class text_pair;
namespace Upp {
class eStaticText;
}  // namespace Upp

// A field label, centred, and an IPv4 edit under a rule kind, not-null or not.
Upp::eStaticText* page_field_label(QWidget* parent, const char* text);
Upp::EditIP* page_ip_edit(QWidget* parent, int kind, bool not_null);

// The DHCP server and throttle groups that the bridge and interface pages end with: their
// captions, labels and controls (built in that order on the parent), what load shows and what save
// writes, each under the device's keys.
struct device_service_rows {
  explicit device_service_rows(QWidget* parent);

  Upp::eStaticText* dhcp_caption;
  Upp::eStaticText* dhcp_label;
  QComboBox* dhcp;
  // Domain name to lease time, in write order, each with its label and key.
  struct text_row {
    Upp::eStaticText* label;
    QLineEdit* field;
    const char* key;
  };
  std::vector<text_row> server;
  Upp::eStaticText* throttle_caption;
  Upp::eStaticText* mode_label;
  QComboBox* throttle;
  std::vector<text_row> rates;

  QLineEdit* field(const char* key) const;
  // USEDHCP: an exact word selects its entry, any other keeps the selection.
  void load_dhcp(radio_t* radio, const std::string& device);
  // The server texts as stored.
  void load_server(radio_t* radio, const std::string& device, text_pair& texts);
  // THROTTLEMODE read as atoi reads it (a number off the list keeps the selection), then the rates.
  void load_throttle(radio_t* radio, const std::string& device, text_pair& texts);
  // USEDHCP by position; nothing with no selection.
  void save_dhcp(page_writer& w, const std::string& device) const;
  void save_server(page_writer& w, const std::string& device, const text_pair& texts) const;
  void save_throttle(page_writer& w, const std::string& device, const text_pair& texts) const;
};
