#pragma once
// Base of every page of the Radio Editor. A page reads the radio's "active" database into its
// controls in load and writes them back in save; the sequencer that built it owns it. Each page
// class keeps the network editor and the radio it was built with as members of its own.

#include <QWidget>

#include <string>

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

  std::string name;
  std::string device;
};
