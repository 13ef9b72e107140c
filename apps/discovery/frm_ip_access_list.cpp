/*
 * Lays out a labelled IP address field above Cancel and OK buttons, with widths measured from the
 * text so the form follows the font.
 */
#include "frm_ip_access_list.h"

#include <QPushButton>

#include "controls/edraw.h"
#include "controls/estatictext.h"

frm_ip_access_list::frm_ip_access_list(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("IP Access List IP"));
  setGeometry(0, 0, 250, 100);
  label = new Upp::eStaticText(this);
  label->SetText("IP Address:");
  ip_edit = new Upp::EditIP(this);
  cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
  ok_button = new QPushButton(QStringLiteral("OK"), this);
  // With auto-default off, pressing Enter in the address field does not click either button by
  // itself.
  cancel_button->setAutoDefault(false);
  ok_button->setAutoDefault(false);
  const int lw = Upp::static_text_width(*label, -1, 0);
  Upp::place_ctrl(label, 0, 10, 10, lw, 25);
  Upp::place_ctrl(ip_edit, 0, 10 + lw + 5, 10, Upp::edit_ctrl_width(*ip_edit, "255.255.255.255", -1, 0), 25);
  const int bw = Upp::label_ctrl_width(*cancel_button, -1, 0);
  Upp::place_ctrl(cancel_button, 4, -3, 10 + 25 + 15, bw, 25);
  Upp::place_ctrl(ok_button, 5, 3, 10 + 25 + 15, bw, 25);
}
