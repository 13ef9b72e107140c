#pragma once
// Base of every page of the Radio Editor. A page reads the radio's "active" database into its
// controls in load and writes them back in save; the sequencer that built it owns it. Each page
// class keeps the network editor and the radio it was built with as members of its own.

#include <QWidget>

#include <map>
#include <string>

// What a page's save writes right after its load, key by key, recorded by a save that writes
// nothing. A later save leaves alone every key whose control still gives that value, so a control
// the user did not change never stores over the store (a value it cannot show, or a newer value
// that another page wrote meanwhile).
struct page_baseline {
  bool recording = false;
  std::map<std::string, std::string> values;
};

class e_config : public QWidget {
 public:
  e_config() = default;
  ~e_config() override = default;
  e_config(const e_config&) = delete;
  e_config& operator=(const e_config&) = delete;

  virtual void on_enter() {}
  // The page key of the ticked option on a selection page; empty on every other page.
  virtual std::string selection() { return {}; }
  virtual void load() {}
  // Appends the reason of a failure to errors (never clears it); false keeps the editor on the page.
  virtual bool save(std::string& errors) {
    (void)errors;
    return true;
  }

  // Records the baseline of the controls as they are now; the Radio Editor calls it after each
  // load. Without it a save writes every value it holds.
  void baseline_take() {
    baseline.values.clear();
    baseline.recording = true;
    std::string ignored;
    save(ignored);
    baseline.recording = false;
  }

  std::string name;
  std::string device;
  page_baseline baseline;
};
