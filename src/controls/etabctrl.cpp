/*
 * Implements a tab control from a strip widget that draws the tabs and takes mouse and keys, a
 * pane that holds the page widgets, and a list of items with text, picture, control and page.
 * Changes to items lead to layout, which measures the tabs, scrolls the strip, places the pane and
 * shows the selected page. User input goes through user_select to Set: WhenSet follows a change by
 * code or user, WhenAction follows user input. Tab positions are kept unscrolled, and sc_ is
 * subtracted where they meet the screen. Pages and tab controls stay the caller's and are
 * unparented on removal.
 */
#include "controls/etabctrl.h"

#include "controls/eedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionFocusRect>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace Upp {

// The strip: paints, hit-tests and tracks the mouse through its owner.
class eTabCtrl::Tabs : public QWidget {
 public:
  explicit Tabs(eTabCtrl& o) : QWidget(&o), o_(o) {
    setFocusPolicy(Qt::StrongFocus);
    // Move events must arrive with no button pressed, or the hot tab would not follow the pointer.
    setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    o_.paint_tabs(p);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) o_.strip_click(e->position().toPoint());
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const int h = o_.TabAt(mapTo(&o_, e->position().toPoint()));
    if (h != o_.hot_) {
      o_.hot_ = h;
      update();
    }
  }
  void leaveEvent(QEvent*) override {
    o_.hot_ = -1;
    update();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->modifiers() == Qt::NoModifier && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
      o_.go(e->key() == Qt::Key_Right ? 1 : -1);
      e->accept();
      return;
    }
    // Leaves the key to the parent, whose keyPressEvent handles Ctrl+Tab and the Alt keys.
    e->ignore();
  }
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }

 private:
  eTabCtrl& o_;
};

namespace {

// Pictures given as images.
class ImageDisplay : public Display {
 public:
  void Paint(QPainter& p, const QRect& r, const QVariant& v, const QColor&, const QColor& paper, unsigned) const override {
    if (paper.isValid()) p.fillRect(r, paper);
    const QImage img = v.value<QImage>();
    if (img.isNull()) return;
    // Shrinks a picture to fit but does not enlarge it: 32 x 16 in a 16 x 16 cell becomes 16 x 8,
    // drawn 4 pixels down.
    const QSize s = img.size().scaled(r.size().boundedTo(img.size()), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint(r.left() + (r.width() - s.width()) / 2, r.top() + (r.height() - s.height()) / 2), s), img);
  }
  QSize GetStdSize(const QVariant& v, const QFont&) const override { return v.value<QImage>().size(); }
};

const ImageDisplay& image_display() {
  // Items keep a bare pointer to their display, so this one has to last as long as they do.
  static const ImageDisplay d;
  return d;
}

// Space between picture, text and control inside a tab.
constexpr int kTabGap = 4;

}  // namespace

eTabCtrl::Style& eTabCtrl::StyleDefault() {
  // One object is shared by the controls that were given no other style. Each construction refills
  // it, so values changed through this reference last until the next control is built.
  static Style style;
  return style;
}

void eTabCtrl::PaintLook(QPainter& p, const QRect& r, const Look& look, const QWidget* widget, bool body) {
  QStyle* st = widget ? widget->style() : QApplication::style();
  if (body) {
    QStyleOptionTabWidgetFrame opt;
    if (widget) opt.initFrom(widget);
    opt.shape = QTabBar::RoundedNorth;
    opt.rect = r;
    opt.state = look.state;
    opt.lineWidth = st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget);
    st->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, widget);
    return;
  }
  QStyleOptionTab opt;
  if (widget) opt.initFrom(widget);
  opt.shape = QTabBar::RoundedNorth;
  opt.rect = r;
  opt.position = look.position;
  opt.state = look.state;
  // The palette group has to follow the look's state, because initFrom took it from the widget,
  // which may be enabled.
  if (!(look.state & QStyle::State_Enabled)) opt.palette.setCurrentColorGroup(QPalette::Disabled);
  st->drawControl(QStyle::CE_TabBarTabShape, &opt, &p, widget);
}

// ---- items ----

eTabCtrl::Item& eTabCtrl::Item::Text(const QString& text) {
  text_ = text;
  // An item without an owner only stores the value; insert_item sets owner_ and lays out.
  if (owner_) owner_->Layout();
  return *this;
}

eTabCtrl::Item& eTabCtrl::Item::Slave(QWidget* slave) {
  // Setting the same widget again does nothing. A replaced widget is hidden and unparented, so the
  // pane does not delete it along with its other children.
  if (slave_ == slave) return *this;
  if (slave_) {
    slave_->hide();
    slave_->setParent(nullptr);
  }
  slave_ = slave;
  if (owner_ && slave) {
    slave->setParent(owner_->pane_);
    owner_->show_selected();
  }
  return *this;
}

eTabCtrl::Item& eTabCtrl::Item::SetImage(const QImage& image) {
  image_ = image;
  return Picture(image_display(), image);
}

eTabCtrl::Item& eTabCtrl::Item::Picture(const Display& d, const QVariant& v) {
  display_ = &d;
  picture_ = v;
  if (owner_) owner_->Layout();
  return *this;
}

eTabCtrl::Item& eTabCtrl::Item::Control(QWidget* ctrl) {
  if (ctrl_ == ctrl) return *this;
  if (ctrl_) {
    ctrl_->hide();
    ctrl_->setParent(nullptr);
  }
  ctrl_ = ctrl;
  if (owner_ && ctrl) ctrl->setParent(owner_->tabs_);
  if (owner_) owner_->Layout();
  return *this;
}

eTabCtrl::Item& eTabCtrl::Item::Enable(bool on) {
  enabled_ = on;
  // Enabling does not change a tab's width, so a repaint is enough. A selected tab that is
  // disabled stays selected.
  if (owner_) owner_->tabs_->update();
  return *this;
}

eTabCtrl::Item& eTabCtrl::Item::Show(bool visible) {
  visible_ = visible;
  // A hidden tab loses its width but not the selection, so its page stays in the pane.
  if (owner_) owner_->Layout();
  return *this;
}

// ---- construction ----

eTabCtrl::eTabCtrl(QWidget* parent) : QWidget(parent) {
  // Refresh the shared style from the Qt style of the moment.
  Style& s = StyleDefault();
  {
    QTabBar probe;
    probe.addTab(QStringLiteral("Xg"));
    s.tabheight = probe.sizeHint().height();
  }
  s.margin = 2;
  s.extendleft = 0;
  s.sel = QMargins(2, 2, 2, 0);
  s.edge = QMargins(2, 2, 2, 2);
  s.font = QApplication::font();
  const QPalette pal = QApplication::palette();
  s.text_color[0] = pal.color(QPalette::Active, QPalette::WindowText);
  s.text_color[1] = pal.color(QPalette::Active, QPalette::WindowText);
  s.text_color[2] = pal.color(QPalette::Active, QPalette::WindowText);
  s.text_color[3] = pal.color(QPalette::Disabled, QPalette::WindowText);
  const QStyleOptionTab::TabPosition places[4] = {QStyleOptionTab::Middle, QStyleOptionTab::Beginning,
                                                  QStyleOptionTab::End, QStyleOptionTab::OnlyOneTab};
  // paint_tabs picks a look by its CTRL_ state, so the order must match those indices: plain, hot,
  // selected, disabled.
  const QStyle::State states[4] = {QStyle::State_Enabled, QStyle::State_Enabled | QStyle::State_MouseOver,
                                   QStyle::State_Enabled | QStyle::State_Selected, QStyle::State_None};
  Look* arrays[4] = {s.normal, s.first, s.last, s.both};
  for (int a = 0; a < 4; ++a)
    for (int k = 0; k < 4; ++k) arrays[a][k] = Look{places[a], states[k]};
  s.body = Look{QStyleOptionTab::Middle, QStyle::State_Enabled};
  // style_ and the child widgets must be set before the Layout call at the end, which uses all of
  // them.
  style_ = &s;

  tabs_ = new Tabs(*this);
  pane_ = new QWidget(this);
  left_ = new QToolButton(this);
  right_ = new QToolButton(this);
  left_->setArrowType(Qt::LeftArrow);
  right_->setArrowType(Qt::RightArrow);
  for (QToolButton* b : {left_, right_}) {
    b->setFocusPolicy(Qt::NoFocus);
    // Holding a button keeps scrolling, a quarter of the width at a time and at least 8: a control
    // 200 wide moves 50 per click.
    b->setAutoRepeat(true);
    b->hide();
  }
  connect(left_, &QToolButton::clicked, this, [this] { scroll_by(-std::max(8, width() / 4)); });
  connect(right_, &QToolButton::clicked, this, [this] { scroll_by(std::max(8, width() / 4)); });
  Layout();
}

eTabCtrl::~eTabCtrl() {
  // Slaves and tab controls are the caller's: take them out before their parents go.
  for (auto& it : items_) release_item(*it);
}

void eTabCtrl::release_item(Item& it) {
  for (QWidget* w : {it.slave_.data(), it.ctrl_.data()})
    if (w) {
      w->hide();
      w->setParent(nullptr);
    }
}

// ---- tabs ----

eTabCtrl::Item& eTabCtrl::insert_item(int i, QWidget* slave, const QString& text) {
  i = std::clamp(i, 0, GetCount());
  // Items live on the heap, so the reference returned here survives later insertions that move the
  // vector's elements.
  auto item = std::make_unique<Item>();
  item->text_ = text;
  Item& ref = *item;
  items_.insert(items_.begin() + i, std::move(item));
  // Keeps the same tab selected: with tab 2 selected, an insertion at 1 makes it 3. The value -1
  // for no selection is left alone, as i is at least 0.
  if (sel_ >= i) ++sel_;
  ref.owner_ = this;
  if (slave) {
    ref.slave_ = slave;
    slave->hide();
    slave->setParent(pane_);
  }
  Layout();
  // With nothing selected yet, tab 0 is taken at once, so WhenSet runs before the caller has the
  // item's reference.
  if (sel_ < 0) Set(0);
  else show_selected();
  return ref;
}

eTabCtrl::Item& eTabCtrl::Add() { return insert_item(GetCount(), nullptr, QString()); }
eTabCtrl::Item& eTabCtrl::Add(const QString& text) { return insert_item(GetCount(), nullptr, text); }
eTabCtrl::Item& eTabCtrl::Add(const char* text) { return Add(QString::fromUtf8(text ? text : "")); }
eTabCtrl::Item& eTabCtrl::Add(QWidget& slave, const QString& text) { return insert_item(GetCount(), &slave, text); }
eTabCtrl::Item& eTabCtrl::Add(QWidget& slave, const char* text) {
  return Add(slave, QString::fromUtf8(text ? text : ""));
}
eTabCtrl::Item& eTabCtrl::Insert(int i, QWidget& slave, const QString& text) { return insert_item(i, &slave, text); }

void eTabCtrl::Remove(int i) {
  // The -1 that Find gives for an unknown widget ends here too.
  if (i < 0 || i >= GetCount()) return;
  release_item(*items_[static_cast<std::size_t>(i)]);
  items_.erase(items_.begin() + i);
  if (hot_ >= GetCount()) hot_ = -1;
  if (i < sel_) {
    --sel_;
  } else if (i == sel_) {
    // Clearing sel_ first makes Set act even when the successor has the same index: of three tabs,
    // removing selected tab 1 selects the new tab 1, and removing selected tab 2 selects tab 1.
    // When no tab is left, sel_ stays -1 and WhenSet does not run.
    sel_ = -1;
    if (GetCount() > 0) Set(std::min(i, GetCount() - 1));
  }
  Layout();
}

void eTabCtrl::Remove(QWidget& slave) { Remove(Find(slave)); }

eTabCtrl& eTabCtrl::SetStyle(const Style& s) {
  // Stores the address only, so the style must outlive the control or be replaced first.
  style_ = &s;
  Layout();
  return *this;
}

void eTabCtrl::Reset() {
  for (auto& it : items_) release_item(*it);
  items_.clear();
  sel_ = -1;
  hot_ = -1;
  sc_ = 0;
  Layout();
}

int eTabCtrl::Find(const QWidget& slave) const {
  for (int i = 0; i < GetCount(); ++i)
    if (items_[static_cast<std::size_t>(i)]->slave_ == &slave) return i;
  return -1;
}

void eTabCtrl::show_selected() {
  for (int i = 0; i < GetCount(); ++i) {
    QWidget* s = items_[static_cast<std::size_t>(i)]->slave_;
    if (!s || i == sel_) continue;
    s->hide();
  }
  if (sel_ >= 0 && sel_ < GetCount())
    if (QWidget* s = items_[static_cast<std::size_t>(sel_)]->slave_) {
      // Uses the pane's current size, so layout calls this after it has placed the pane.
      s->setGeometry(pane_->rect());
      s->show();
    }
}

void eTabCtrl::Set(int i) {
  if (i < 0 || i >= GetCount() || i == sel_) return;
  // Read before the old page is hidden, since hiding a widget that has the focus takes the focus
  // away. If it then leaves the control, the strip takes it, so keyboard use can go on.
  const QWidget* f = QApplication::focusWidget();
  const bool focus_inside = f && (f == this || isAncestorOf(f));
  sel_ = i;
  show_selected();
  if (focus_inside) {
    const QWidget* now = QApplication::focusWidget();
    if (!now || !(now == this || isAncestorOf(now))) tabs_->setFocus(Qt::OtherFocusReason);
  }
  Layout();
  if (WhenSet) WhenSet();
}

void eTabCtrl::Set(QWidget& slave) { Set(Find(slave)); }

void eTabCtrl::SetData(const QVariant& v) {
  bool ok = false;
  const int i = v.toInt(&ok);
  if (ok) Set(i);
}

void eTabCtrl::user_select(int i) {
  // WhenAction also runs when the clicked tab was already selected; Set returns early then and
  // WhenSet does not run.
  Set(i);
  if (WhenAction) WhenAction();
}

void eTabCtrl::go(int dir) {
  const int n = GetCount();
  if (n == 0) return;
  // With no selection the start is chosen so that the first step lands on tab 0 going forward and
  // on the last tab going back. Adding n keeps the remainder from going negative: back from 0
  // among 4 tabs is (0 - 1 + 4) % 4 = 3.
  int j = sel_ < 0 ? (dir > 0 ? n - 1 : 0) : sel_;
  for (int step = 0; step < n; ++step) {
    j = (j + dir + n) % n;
    if (j == sel_) return;  // a full cycle found no other tab
    const Item& it = *items_[static_cast<std::size_t>(j)];
    if (it.enabled_ && it.visible_) {
      user_select(j);
      return;
    }
  }
}

bool eTabCtrl::Accept() {
  if (GetCount() == 0) return true;
  const int keep = sel_;
  if (accept_current_) {
    QWidget* s = keep >= 0 ? items_[static_cast<std::size_t>(keep)]->slave_.data() : nullptr;
    return !s || AcceptCtrl(*s);
  }
  // Each page is selected before it is checked, so a refusal leaves the user on the page that
  // failed. Success goes back to the starting tab. WhenSet runs for each switch on the way.
  for (int i = 0; i < GetCount(); ++i) {
    QWidget* s = items_[static_cast<std::size_t>(i)]->slave_;
    if (!s) continue;
    Set(i);
    if (!AcceptCtrl(*s)) return false;
  }
  Set(keep);
  return true;
}

// ---- layout, hit test, painting ----

int eTabCtrl::strip_width() const { return width() - (left_->isVisible() ? left_->width() + right_->width() : 0); }

void eTabCtrl::Layout() { layout(true); }

void eTabCtrl::layout(bool follow_selection) {
  const int h = style_->tabheight;
  const QFontMetrics fm(style_->font);
  int x = style_->margin;
  for (auto& it : items_) {
    if (!it->visible_) {
      it->cx_ = 0;
      continue;
    }
    QStyleOptionTab opt;
    opt.initFrom(this);
    opt.shape = QTabBar::RoundedNorth;
    opt.text = it->text_;
    // Picture, text and control side by side, centred in the tab's width.
    const int pictw = picture_size(*it).width();
    // Measured with the mnemonic flag because the '&' marker is not drawn.
    const int textw = fm.size(Qt::TextShowMnemonic, it->text_).width();
    const int ctrlw = it->ctrl_ ? it->ctrl_->sizeHint().width() : 0;
    const int inner = pictw + (pictw && textw ? kTabGap : 0) + textw + (ctrlw ? kTabGap + ctrlw : 0);
    const QSize content(inner + style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &opt, this), h);
    it->cx_ = style()->sizeFromContents(QStyle::CT_TabBarTab, &opt, content, this).width();
    it->x_ = x;
    // Offsets count from the tab's left edge. Picture 16, text 40 and control 10 give inner 16 + 4
    // + 40 + 4 + 10 = 74; in a tab 98 wide they start at 12, 32 and 76.
    it->pictpos_ = (it->cx_ - inner) / 2;
    it->textpos_ = it->pictpos_ + pictw + (pictw && textw ? kTabGap : 0);
    it->ctrlpos_ = it->textpos_ + textw + (textw ? kTabGap : 0);
    x += it->cx_;
  }
  const int total = x + style_->margin;
  const bool overflow = total > width() && width() > 0;
  const int bw = std::max(12, h * 3 / 4);
  left_->setVisible(overflow);
  right_->setVisible(overflow);
  if (overflow) {
    left_->setGeometry(width() - 2 * bw, 0, bw, h);
    right_->setGeometry(width() - bw, 0, bw, h);
  }
  const int avail = overflow ? width() - 2 * bw : width();
  // Tabs 500 wide in 300 visible pixels allow a scroll of 0 to 200.
  sc_ = std::clamp(sc_, 0, std::max(0, total - avail));
  // Keep the selected tab in view when it is visible.
  if (follow_selection && sel_ >= 0 && sel_ < GetCount() && items_[static_cast<std::size_t>(sel_)]->visible_) {
    const Item& s = *items_[static_cast<std::size_t>(sel_)];
    if (s.x_ - sc_ < 0) sc_ = s.x_ - style_->margin;
    // A tab from 280 to 340 with 300 visible scrolls to 40. This test runs second, so for a tab
    // wider than the strip the right end wins.
    if (s.x_ + s.cx_ - sc_ > avail) sc_ = s.x_ + s.cx_ - avail;
    sc_ = std::clamp(sc_, 0, std::max(0, total - avail));
  }
  tabs_->setGeometry(0, 0, std::max(0, avail), h);
  for (auto& it : items_) {
    if (!it->ctrl_) continue;
    if (it->ctrl_->parentWidget() != tabs_) it->ctrl_->setParent(tabs_);
    const QSize cs = it->ctrl_->sizeHint().boundedTo(QSize(it->cx_, h - 4));
    it->ctrl_->setGeometry(it->x_ - sc_ + it->ctrlpos_, (h - cs.height()) / 2, cs.width(), cs.height());
    // setParent hides a widget, so a control moved to the strip must be shown again here.
    it->ctrl_->setVisible(it->visible_);
  }
  const QMargins& e = style_->edge;
  pane_->setGeometry(QRect(0, h, width(), std::max(0, height() - h)).marginsRemoved(e));
  show_selected();
  tabs_->update();
  update();
}

int eTabCtrl::TabAt(QPoint p) const {
  if (p.y() < 0 || p.y() >= style_->tabheight || p.x() >= tabs_->width()) return -1;
  for (int i = 0; i < GetCount(); ++i) {
    const Item& it = *items_[static_cast<std::size_t>(i)];
    // Tabs are ordered by x, so the first right edge beyond the point decides; the margin left of
    // the first tab counts as that tab. Disabled tabs are returned as well, and strip_click
    // filters them out.
    if (it.visible_ && it.x_ + it.cx_ - sc_ > p.x()) return i;
  }
  return -1;
}

QRect eTabCtrl::TabRect(int i) const {
  if (i < 0 || i >= GetCount()) return QRect();
  const Item& it = *items_[static_cast<std::size_t>(i)];
  if (!it.visible_) return QRect();
  return QRect(it.x_ - sc_, 0, it.cx_, style_->tabheight);
}

QRect eTabCtrl::PaneRect() const { return pane_->geometry(); }

void eTabCtrl::strip_click(QPoint strip_point) {
  const int i = TabAt(tabs_->mapTo(this, strip_point));
  if (i >= 0 && isEnabled()) {
    const Item& it = *items_[static_cast<std::size_t>(i)];
    if (it.enabled_ && it.visible_) user_select(i);
  }
  // Runs after the callbacks, so a click leaves the focus on the strip even if it hit no tab.
  tabs_->setFocus(Qt::MouseFocusReason);
}

void eTabCtrl::scroll_by(int dx) {
  sc_ += dx;
  layout(false);  // scrolling by the buttons may leave the selected tab out of view
}

void eTabCtrl::paint_tabs(QPainter& p) {
  std::vector<int> shown;
  for (int i = 0; i < GetCount(); ++i)
    if (items_[static_cast<std::size_t>(i)]->visible_) shown.push_back(i);
  auto paint_one = [&](std::size_t k) {
    const int i = shown[k];
    const Item& it = *items_[static_cast<std::size_t>(i)];
    const bool enabled = it.enabled_ && isEnabled();
    // Places count among the visible tabs, so k is used instead of i. In the state below, disabled
    // outranks selected and selected outranks hot.
    const int place = shown.size() == 1 ? BOTH : k == 0 ? FIRST : k + 1 == shown.size() ? LAST : NORMAL;
    const int state = !enabled ? CTRL_DISABLED : i == sel_ ? CTRL_PRESSED : i == hot_ ? CTRL_HOT : CTRL_NORMAL;
    const Look& look = style_->looks(place)[state];
    QStyleOptionTab opt;
    opt.initFrom(tabs_);
    opt.shape = QTabBar::RoundedNorth;
    opt.rect = QRect(it.x_ - sc_, 0, it.cx_, style_->tabheight);
    opt.position = look.position;
    // initFrom describes the strip widget, not the tab: its hover, focus and enabled flags are
    // dropped before the look's are added.
    opt.state = (opt.state & ~(QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Selected |
                               QStyle::State_HasFocus)) | look.state;
    if (!enabled) opt.palette.setCurrentColorGroup(QPalette::Disabled);
    if (i == sel_ && tabs_->hasFocus()) opt.state |= QStyle::State_HasFocus;
    const bool prev_sel = k > 0 && shown[k - 1] == sel_;
    const bool next_sel = k + 1 < shown.size() && shown[k + 1] == sel_;
    opt.selectedPosition = prev_sel ? QStyleOptionTab::PreviousIsSelected
                           : next_sel ? QStyleOptionTab::NextIsSelected
                                      : QStyleOptionTab::NotAdjacent;
    style()->drawControl(QStyle::CE_TabBarTabShape, &opt, &p, tabs_);
    // The selected tab stands a little higher in most styles: its contents go with it.
    const int lift = i == sel_ ? 0 : style()->pixelMetric(QStyle::PM_TabBarTabShiftVertical, &opt, tabs_);
    const QRect inner(opt.rect.left(), lift, opt.rect.width(), style_->tabheight);
    if (it.display_) {
      const QSize ps = picture_size(it);
      const QRect pr(inner.left() + it.pictpos_, inner.top() + (inner.height() - ps.height()) / 2, ps.width(), ps.height());
      it.display_->Paint(p, pr, it.picture_, style_->text_color[state], QColor(), 0);
    }
    if (!it.text_.isEmpty()) {
      p.setFont(style_->font);
      p.setPen(style_->text_color[state]);
      p.drawText(QRect(inner.left() + it.textpos_, inner.top(), inner.width(), inner.height()),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, it.text_);
    }
    if (i == sel_ && tabs_->hasFocus()) {
      QStyleOptionFocusRect fr;
      fr.initFrom(tabs_);
      fr.rect = inner.adjusted(3, 3, -3, -3);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, tabs_);
    }
  };
  // The count itself stands for no visible tab being selected.
  std::size_t selected_k = shown.size();
  for (std::size_t k = 0; k < shown.size(); ++k) {
    if (shown[k] == sel_) selected_k = k;
    else paint_one(k);
  }
  // The selected tab last, above its neighbours.
  if (selected_k < shown.size()) paint_one(selected_k);
}

void eTabCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A copy, so that clearing the flag leaves the shared style alone.
  Look body = style_->body;
  if (!isEnabled()) body.state &= ~QStyle::State_Enabled;
  PaintLook(p, QRect(0, style_->tabheight, width(), std::max(0, height() - style_->tabheight)), body, this, true);
}

QSize eTabCtrl::picture_size(const Item& it) const {
  if (!it.display_) return QSize(0, 0);
  // layout and paint_tabs both call this, so measured and painted sizes agree. At tab height 24
  // the limit is 96 x 20.
  return it.display_->GetStdSize(it.picture_, style_->font).boundedTo(QSize(style_->tabheight * 4, style_->tabheight - 4));
}

void eTabCtrl::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

void eTabCtrl::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Measures again with the new style's metrics; tab height and font still come from style_.
  if (e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange) Layout();
  if (e->type() == QEvent::EnabledChange) tabs_->update();
}

void eTabCtrl::keyPressEvent(QKeyEvent* e) {
  const auto mods = e->modifiers();
  if ((mods & Qt::ControlModifier) && (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)) {
    const bool back = e->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
    go(back ? -1 : 1);
    e->accept();
    return;
  }
  if (mods & Qt::AltModifier)
    for (int i = 0; i < GetCount(); ++i) {
      const Item& it = *items_[static_cast<std::size_t>(i)];
      if (it.key_ && it.key_ == e->key() && it.visible_ && it.enabled_) {
        user_select(i);
        e->accept();
        return;
      }
    }
  if ((mods & Qt::AltModifier) && e->text().size() == 1) {
    // Hot key: the '&' letter of a visible, enabled tab.
    const QChar c = e->text()[0].toLower();
    for (int i = 0; i < GetCount(); ++i) {
      const Item& it = *items_[static_cast<std::size_t>(i)];
      // The first '&' decides: "E&xit" answers to Alt+X, whatever the letter's case.
      const qsizetype amp = it.text_.indexOf(QLatin1Char('&'));
      if (amp >= 0 && amp + 1 < it.text_.size() && it.text_[amp + 1].toLower() == c && it.visible_ && it.enabled_) {
        user_select(i);
        e->accept();
        return;
      }
    }
  }
  QWidget::keyPressEvent(e);
}

QSize eTabCtrl::sizeHint() const {
  // Pages of unselected tabs count too, so switching tabs does not call for a new size. Pages of
  // 200 x 80 and 150 x 120 at tab height 24 give 204 x 148.
  QSize s(0, 0);
  for (const auto& it : items_)
    if (it->slave_) s = s.expandedTo(it->slave_->sizeHint());
  return QSize(std::max(s.width() + 4, 100), s.height() + style_->tabheight + 4);
}

QSize eTabCtrl::minimumSizeHint() const { return QSize(40, style_->tabheight + 8); }

}  // namespace Upp
