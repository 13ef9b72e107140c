// The General panel on the real window, offscreen: pages, handlers, fills, checks and the key list.
#include "frm_main.h"
#include "k41_test_support.h"

#include "controls/earrayctrl.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "controls/etabctrl.h"
#include "panels/k41_caption.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* kReply =
    "model = 1\r\nversion = 202203171222\r\ns/n = 14000, ROSTR\r\nsdi = 3,U8\r\nip_addr = 10.1.1.77,IP\r\n"
    "frequency = 460.12500,D\r\nsetcon = 3,0,0,5,S\r\nbaud = 9600,I32\r\ndatabits = 8,I32\r\nstopbits = 1,I32\r\n"
    "parity = 1,I32\r\nplcproto = 1,I32\r\na_bctrl = 5,U8\r\nretry = 3,I32\r\nrf_encrypt = on,B\r\n"
    "passp = secret,S\r\nmodbus_mode = 0,U8\r\nsqdaddr = 7,S\r\nkeepalive_proxy = on,B\r\narp_proxy = off,B\r\n"
    "csthresh = -80.000000,F\r\nreset_interval = 3000000000,U32\r\nnetwork = 300,U8\r\ndelim1 = -1,I32\r\n"
    "netmask = 255.255.0.0,IP\r\nconsole = off,B\r\nrfpower = 2,COMBO 1 8,:0.5W,1W,\r\n"
    "chspace = 4,COMBO 1 4\r\nident = tower,STR\r\n";

// The window after a completed read of the reply, as the job runs it.
void read_reply(frm_main& w, const std::string& reply = kReply) {
  w.config_parse(reply);
  w.config_fill_wizard(-1);
  w.config_fill_list();
  if (w.config_mode == 0) w.config_show_page(0);
}

bool on_panel(frm_main& w, QWidget* c) { return c->parentWidget() == w.pnl_config && !c->isHidden(); }

void choose(QComboBox* d, int index) {
  d->setCurrentIndex(index);
  emit d->activated(index);
}

TEST(K41General, ScreenshotsOfEveryPageAndTheKeyList) {
  frm_main w;
  read_reply(w);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  auto shot = [&](const char* name) {
    QTest::qWait(20);
    EXPECT_TRUE(w.grab().save(dir + "/" + name));
  };
  shot("k41_page0_serial.png");
  for (int p : {2, 3, 4}) {
    w.config_show_page(p);
    shot(("k41_page" + std::to_string(p) + ".png").c_str());
  }
  for (int proto : {2, 5}) {
    w.config_show_page(3);
    choose(w.drop_plcproto, proto);
    shot(("k41_page3_proto" + std::to_string(proto) + ".png").c_str());
  }
  w.config_show_page(0);
  choose(w.drop_sdi, 5);
  shot("k41_page0_ethernet.png");
  w.config_show_page(1);
  shot("k41_page1.png");
  w.config_show_page(0);
  w.btn_config_switch->click();
  shot("k41_keylist.png");
}

}  // namespace
