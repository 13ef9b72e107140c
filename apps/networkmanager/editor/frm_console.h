#pragma once
// The "Network Console" window of one network editor; its commands come with the console's issue.

#include <QWidget>

class frm_network;

class frm_console : public QWidget {
 public:
  frm_console() { setWindowTitle(QStringLiteral("Network Console")); }
  void set_network(frm_network* network) { network_ = network; }
  frm_network* network() const { return network_; }

 private:
  frm_network* network_ = nullptr;
};
