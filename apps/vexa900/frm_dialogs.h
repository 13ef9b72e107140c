#pragma once
// The entry dialogs of the three list tables: one destination IP, one access-list entry, one
// static ARP entry. Each checks the syntax of what was typed; duplicates are the caller's concern.
#include <QDialog>

#include <string>

#include "controls/eedit.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace Upp {
class eStaticText;
}

class frm_sdi_dest_ip : public QDialog {
  Q_OBJECT
 public:
  explicit frm_sdi_dest_ip(const std::string& ip = {}, QWidget* parent = nullptr);
  ~frm_sdi_dest_ip() override;

  void ok_action();
  void cancel_action();
  int exec() override;
  std::string address_text() const;

  Upp::eStaticText* label = nullptr;
  Upp::EditIP* address = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* ok = nullptr;
  bool accepted = false;
};

class frm_ip_access_list : public QDialog {
  Q_OBJECT
 public:
  frm_ip_access_list(const std::string& type = {}, const std::string& start = {}, const std::string& stop = {},
                     QWidget* parent = nullptr);
  ~frm_ip_access_list() override;

  void type_change_action();
  void confirm_action();
  void cancel_action();
  int exec() override;
  int type_index() const;
  std::string start_text() const;
  std::string stop_text() const;

  QComboBox* type = nullptr;
  Upp::eStaticText* first_label = nullptr;
  QLineEdit* first_field = nullptr;
  Upp::eStaticText* second_label = nullptr;
  QLineEdit* second_field = nullptr;
  QPushButton* confirm = nullptr;
  QPushButton* cancel = nullptr;
  bool accepted = false;
};

class frm_static_arp_list : public QDialog {
  Q_OBJECT
 public:
  explicit frm_static_arp_list(const std::string& ip = {}, const std::string& mac = {}, QWidget* parent = nullptr);
  ~frm_static_arp_list() override;

  void confirm_action();
  void cancel_action();
  int exec() override;
  std::string address_text() const;
  std::string mac_text() const;

  Upp::eStaticText* first_label = nullptr;
  QLineEdit* address = nullptr;
  Upp::eStaticText* second_label = nullptr;
  QLineEdit* mac = nullptr;
  QPushButton* confirm = nullptr;
  QPushButton* cancel = nullptr;
  bool accepted = false;
};

// The application name that message boxes carry as their title.
extern const char* const kVexaAppName;
// Text made safe for the rich-text prompts.
std::string vexa_deqtf(const std::string& text);
