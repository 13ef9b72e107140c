// "New Network" in the main window through the dialogs themselves: the network type, then the
// global settings; a row only after OK in both.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../nm_test_util.h"
#include "controls/earrayctrl.h"
#include "dialogs/frm_global_editor.h"
#include "nm_dialog_test_util.h"

namespace {

// Answers each modal dialog as it comes up: (title it must have, button to click). Gives up after
// 10 s, closing whatever is still open so the run ends.
class modal_script {
 public:
  using steps_t = std::vector<std::pair<std::string, std::string>>;
  explicit modal_script(steps_t steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start(10);
  }
  bool done() const { return next_ == steps_.size(); }
  std::vector<std::string> titles;
  std::vector<QRect> places;                // where each dialog came up
  std::function<void(QWidget&)> on_dialog;  // each dialog as it came up

 private:
  void tick() {
    QWidget* w = QApplication::activeModalWidget();
    if (++ticks_ > 1000) {
      ADD_FAILURE() << "script stuck at step " << next_;
      if (w) w->close();
      timer_.stop();
      return;
    }
    if (!w || done() || w == last_) return;
    titles.push_back(w->windowTitle().toStdString());
    places.push_back(w->geometry());
    if (on_dialog) on_dialog(*w);
    const auto& [title, button] = steps_[next_++];
    EXPECT_EQ(w->windowTitle().toStdString(), title);
    last_ = w;
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text().toStdString() == button) QTest::mouseClick(b, Qt::LeftButton);
  }
  std::vector<std::pair<std::string, std::string>> steps_;
  size_t next_ = 0;
  int ticks_ = 0;
  QWidget* last_ = nullptr;
  QTimer timer_;
};

TEST(NewNetwork, RowAfterOkInBothDialogsNoneAfterCancel) {
  nm_test::config_home home;
  nm_test::main_window w;
  {
    modal_script s({{"New Network", "OK"}, {"Global Network Settings", "Cancel"}});
    w->network_new(false);
    EXPECT_TRUE(s.done());
  }
  EXPECT_EQ(w->network_list->GetCount(), 0);
  {
    modal_script s(modal_script::steps_t{{"New Network", "Cancel"}});
    w->network_new(false);
    EXPECT_TRUE(s.done());
  }
  EXPECT_EQ(w->network_list->GetCount(), 0);
  {
    modal_script s({{"New Network", "OK"}, {"Global Network Settings", "OK"}});
    QTest::mouseClick(w->btn_new, Qt::LeftButton);
    EXPECT_TRUE(s.done());
  }
  EXPECT_EQ(w->network_list->GetCount(), 1);
}

// Both dialogs come up over the main window, wherever it is and whichever window is active.
TEST(NewNetwork, DialogsOpenOverTheMainWindow) {
  for (const bool other_active : {true, false}) {
    SCOPED_TRACE(other_active ? "another window active" : "no window active");
    nm_test::config_home home;
    nm_test::main_window w;
    w->setGeometry(400, 300, 700, 420);
    w->show();
    QWidget other;
    other.setGeometry(20, 20, 200, 100);
    other.show();
    QApplication::processEvents();
    QApplication::setActiveWindow(other_active ? &other : nullptr);
    const QRect main = w->frameGeometry();
    modal_script s({{"New Network", "OK"}, {"Global Network Settings", "Cancel"}});
    // Each dialog drawn where it sits over the main window, for a look.
    QImage shot(main.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    {
      QPainter p(&shot);
      p.drawPixmap(w->geometry().topLeft() - main.topLeft(), w->grab());
    }
    s.on_dialog = [&](QWidget& d) {
      QPainter p(&shot);
      p.drawPixmap(d.geometry().topLeft() - main.topLeft(), d.grab());
    };
    w->network_new(false);
    ASSERT_TRUE(s.done());
    if (other_active) shot.save("/tmp/nm_new_network_dialogs.png");
    ASSERT_EQ(s.places.size(), 2u);
    for (const QRect& r : s.places) {
      EXPECT_TRUE(main.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
      EXPECT_LE((r.center() - main.center()).manhattanLength(), 2);
    }
  }
}

}  // namespace
