#pragma once
// The suite's tab control: a strip of tabs over a pane showing the selected tab's slave control.
// Every tab can be hidden and shown again without being removed, and enabled or disabled on its
// own. The strip is our own (laid out, hit-tested and painted with QStyleOptionTab) because
// QTabBar moves the current index off a hidden tab and lets Ctrl+Tab land on hidden tabs.
// GUI thread only.
//
// What the suite's windows call: Add (slave, text), Insert, Remove, Reset, Set, Get, Find,
// GetCount, GetItem, GoNext, GoPrev, SetData, GetData, Accept, AcceptCurrent, Item::Text,
// Item::Slave, Item::Show, Item::IsVisible, Item::Enable, Item::IsEnabled, StyleDefault, WhenSet,
// WhenAction; besides the tab pictures (Item::SetImage, Item::Picture), the per-tab controls
// (Item::Control), hot keys (Item::Key) and the style's sixteen tab looks and body look.

#include "controls/edisplay.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QStyle>
#include <QStyleOptionTab>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QToolButton;

namespace Upp {

class eTabCtrl : public QWidget {
  Q_OBJECT
 public:
  // One look of a tab or of the body: the Qt style's painting of a tab at a place in the strip
  // and in a state (or, for the body, of the tab widget frame).
  struct Look {
    QStyleOptionTab::TabPosition position = QStyleOptionTab::Middle;
    QStyle::State state = QStyle::State_Enabled;
  };
  // Index of a look array: where the tab stands among the visible tabs.
  enum { NORMAL = 0, FIRST = 1, LAST = 2, BOTH = 3 };
  // Index of a look in its array, and of the text colours.
  enum { CTRL_NORMAL = 0, CTRL_HOT = 1, CTRL_PRESSED = 2, CTRL_DISABLED = 3 };

  // Look of the strip; refreshed from the current Qt style by every construction.
  struct Style {
    int tabheight = 0;
    int margin = 0;
    int extendleft = 0;
    QMargins sel;
    QMargins edge;
    Look normal[4], first[4], last[4], both[4];  // by CTRL_NORMAL .. CTRL_DISABLED
    Look body;
    QColor text_color[4];  // normal, hot, selected, disabled
    QFont font;
    const Look* looks(int place) const { return place == FIRST ? first : place == LAST ? last : place == BOTH ? both : normal; }
  };
  static Style& StyleDefault();
  // Paints one tab look (or, with body true, the body look) into r, as the strip does.
  static void PaintLook(QPainter& p, const QRect& r, const Look& look, const QWidget* widget, bool body = false);

  class Item {
   public:
    Item& Text(const QString& text);
    Item& Text(const char* text) { return Text(QString::fromUtf8(text ? text : "")); }
    QString GetText() const { return text_; }
    // The control shown in the pane while this tab is selected; it stays the caller's.
    Item& Slave(QWidget* slave);
    QWidget* GetSlave() const { return slave_; }
    // A picture before the text: an image, or a value painted by a display (the caller's).
    Item& SetImage(const QImage& image);
    Item& Picture(const Display& d, const QVariant& v);
    bool HasPicture() const { return display_ != nullptr; }
    // A control of the caller's shown inside the tab, after the text.
    Item& Control(QWidget* ctrl);
    Item& SetCtrl(QWidget* ctrl) { return Control(ctrl); }
    Item& SetCtrl(QWidget& ctrl) { return Control(&ctrl); }
    QWidget* GetCtrl() const { return ctrl_; }
    // Alt+key (Qt key code of a letter or digit) selects the tab.
    Item& Key(int key) { key_ = key; return *this; }
    int GetKey() const { return key_; }
    Item& Enable(bool on = true);
    Item& Disable() { return Enable(false); }
    bool IsEnabled() const { return enabled_; }
    // A hidden tab keeps its index and stays selectable by program; the strip leaves it out.
    Item& Show(bool visible = true);
    Item& Hide() { return Show(false); }
    bool IsVisible() const { return visible_; }

   private:
    friend class eTabCtrl;
    eTabCtrl* owner_ = nullptr;
    QString text_;
    QPointer<QWidget> slave_;
    QPointer<QWidget> ctrl_;
    const Display* display_ = nullptr;
    QVariant picture_;
    QImage image_;
    int key_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
    int x_ = 0;
    int cx_ = 0;
    int pictpos_ = 0;  // from the tab's left edge
    int textpos_ = 0;
    int ctrlpos_ = 0;
  };

  explicit eTabCtrl(QWidget* parent = nullptr);
  ~eTabCtrl() override;
  eTabCtrl(const eTabCtrl&) = delete;
  eTabCtrl& operator=(const eTabCtrl&) = delete;

  Item& Add();
  Item& Add(const QString& text);
  Item& Add(const char* text);
  Item& Add(QWidget& slave, const QString& text);
  Item& Add(QWidget& slave, const char* text);
  Item& Insert(int i, QWidget& slave, const QString& text);
  Item& Add(QWidget& slave, const QImage& picture, const QString& text) { return Add(slave, text).SetImage(picture); }
  Item& Add(const QImage& picture, const QString& text) { return Add(text).SetImage(picture); }
  // True when the slave's tab is the selected one.
  bool IsAt(const QWidget& slave) const { return sel_ >= 0 && sel_ == Find(slave); }
  // Draws with another style record (the caller's) instead of StyleDefault.
  eTabCtrl& SetStyle(const Style& s);
  const Style& GetStyle() const { return *style_; }
  void Remove(int i);
  void Remove(QWidget& slave);
  void Reset();

  int GetCount() const { return static_cast<int>(items_.size()); }
  Item& GetItem(int i) { return *items_.at(static_cast<std::size_t>(i)); }
  const Item& GetItem(int i) const { return *items_.at(static_cast<std::size_t>(i)); }
  int Find(const QWidget& slave) const;

  int Get() const { return sel_; }
  // Selects tab i when it differs from the selection (hidden or disabled alike), shows only its
  // slave, keeps the focus inside the control when it was there, and fires WhenSet.
  void Set(int i);
  void Set(QWidget& slave);
  void SetData(const QVariant& v);
  QVariant GetData() const { return sel_; }
  // The next or previous enabled and visible tab, wrapping; nothing when there is none.
  void GoNext() { go(1); }
  void GoPrev() { go(-1); }

  bool Accept();
  eTabCtrl& AcceptCurrent(bool on = true) { accept_current_ = on; return *this; }

  // Tab under a point in this control's coordinates, -1 when none.
  int TabAt(QPoint p) const;
  // Rectangle of a visible tab in this control's coordinates (empty for a hidden tab).
  QRect TabRect(int i) const;
  QRect PaneRect() const;
  void Layout();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Set: every change of the selected tab. Action: after the user chose a tab.
  std::function<void()> WhenSet;
  std::function<void()> WhenAction;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  class Tabs;
  friend class Tabs;
  Item& insert_item(int i, QWidget* slave, const QString& text);
  void go(int dir);
  void layout(bool follow_selection);
  void user_select(int i);
  void show_selected();
  void paint_tabs(QPainter& p);
  void release_item(Item& it);
  QSize picture_size(const Item& it) const;
  void strip_click(QPoint strip_point);
  void scroll_by(int dx);
  int strip_width() const;

  Tabs* tabs_ = nullptr;
  QWidget* pane_ = nullptr;
  QToolButton* left_ = nullptr;
  QToolButton* right_ = nullptr;
  std::vector<std::unique_ptr<Item>> items_;
  int sel_ = -1;
  int hot_ = -1;
  int sc_ = 0;
  bool accept_current_ = false;
  const Style* style_ = nullptr;
};

}  // namespace Upp
