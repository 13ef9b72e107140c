/*
 * Turns a line edit into a value field whose text is read and shown through an optional converter.
 * A typed key first meets the converter's filter; the textEdited handler then cuts the edit to the
 * character limit, updates the error colour and runs WhenAction. Text given to SetData is neither
 * cut nor reported, only checked for its colour. AcceptCtrl walks a widget tree to check its
 * fields, and SpinButtons turns clicks, keys and the wheel on a line edit into calls of a step
 * function.
 */
#include "controls/eedit.h"

#include "controls/etabctrl.h"

#include <QKeyEvent>
#include <QPalette>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace Upp {

EditField::EditField(QWidget* parent) : QLineEdit(parent) {
  // What the field showed before a user edit: textEdited comes before textChanged, and a text set
  // inside the textEdited handler is followed by the edit's late textChanged, so read text().
  connect(this, &QLineEdit::textChanged, this, [this] {
    // After limit_edit has called setText, the late signal finds the same text here; without this
    // test shown_before_ would be overwritten with the current text.
    if (text() == shown_) return;
    shown_before_ = shown_;
    shown_ = text();
  });
  connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (!limit_edit(t)) return;
    sync_error_look();
    if (WhenAction) WhenAction();
  });
}

EditField::~EditField() = default;

EditField& EditField::SetConvert(const Convert& c) {
  // Only the pointer is kept, so the converter must stay alive while the field uses it. It must
  // also be ready now, as the check below already calls Scan.
  convert_ = &c;
  sync_error_look();
  return *this;
}

QVariant EditField::GetData() const {
  const QVariant t = text();
  return convert_ ? convert_->Scan(t) : t;
}

void EditField::SetData(const QVariant& v) {
  const QVariant shown = convert_ ? convert_->Format(v) : v;
  setText(shown.metaType().id() == QMetaType::QByteArray ? QString::fromUtf8(shown.toByteArray())
                                                         : shown.toString());
  sync_error_look();
}

bool EditField::Accept() {
  const QVariant v = GetData();
  if (!Upp::IsError(v)) return true;
  setFocus(Qt::OtherFocusReason);
  QToolTip::showText(mapToGlobal(QPoint(0, height())), GetErrorText(v), this);
  // The text can turn bad without an edit, for instance after a range change on the converter, so
  // the colour is refreshed here too.
  sync_error_look();
  return false;
}

EditField& EditField::MaxChars(int n) {
  // QLineEdit::setMaxLength would also cut text set by code.
  max_chars_ = n > 0 ? n : 0;
  return *this;
}

bool EditField::limit_edit(const QString& edited) {
  const QString before = shown_ == edited ? shown_before_ : shown_;
  if (max_chars_ <= 0 || input_length(edited) <= max_chars_ || input_length(edited) <= input_length(before))
    return true;
  // The inserted part lies between the common start and the common end. With a limit of 5, pasting
  // XYZ into the middle of abcd gives abXYZcd: head and tail are both 2, XYZ is cut to X, and
  // abXcd is left with the cursor at 3.
  qsizetype head = 0;
  const qsizetype shortest = std::min(before.size(), edited.size());
  while (head < shortest && before[head] == edited[head]) ++head;
  qsizetype tail = 0;
  while (tail < shortest - head && before[before.size() - 1 - tail] == edited[edited.size() - 1 - tail]) ++tail;
  // Never split a surrogate pair at the seams.
  while (head > 0 && edited[head - 1].isHighSurrogate()) --head;
  while (tail > 0 && edited[edited.size() - tail].isLowSurrogate()) --tail;
  const QString prefix = edited.left(head), suffix = edited.right(tail);
  QString inserted = edited.mid(head, edited.size() - head - tail);
  // The kept parts alone are too long, as when typing into a longer text set by code, so the old
  // text comes back.
  if (input_length(prefix + suffix) > max_chars_) {
    inserted.clear();
  } else {
    while (!inserted.isEmpty() && input_length(prefix + inserted + suffix) > max_chars_)
      inserted.chop(inserted.size() >= 2 && inserted.back().isLowSurrogate() ? 2 : 1);
  }
  const QString result = inserted.isEmpty() && input_length(prefix + suffix) > max_chars_ ? before
                                                                                           : prefix + inserted + suffix;
  setText(result);
  setCursorPosition(static_cast<int>(result == before ? head : head + inserted.size()));
  return result != before;
}

EditField& EditField::Password(bool on) {
  setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
  return *this;
}

void EditField::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  if (convert_ && t.size() == 1 && t[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // Filter gives 0 to drop the key, the same character to let it through, or another one to
    // insert instead.
    const int c = convert_->Filter(t[0].unicode());
    if (c == 0) { e->accept(); return; }
    if (c != t[0].unicode()) {
      if (!isReadOnly()) {
        insert(QString(QChar(c)));
        sync_error_look();
        if (WhenAction) WhenAction();
      }
      e->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
}

void EditField::sync_error_look() {
  const QVariant v = GetData();
  const bool bad = Upp::IsError(v);
  if (bad) setToolTip(GetErrorText(v));
  // Only a change of state goes on: a second pass while bad would save the tinted colour as the
  // owner's. White paper becomes 255, 191, 191.
  if (bad == error_look_) return;
  error_look_ = bad;
  QPalette p = palette();
  if (bad) {
    // The owner's paper (a list row may make it transparent) comes back once the text is good.
    saved_paper_ = p.color(QPalette::Active, QPalette::Base);
    const QColor paper = saved_paper_.alpha() == 0 ? QPalette().color(QPalette::Base) : saved_paper_;
    p.setColor(QPalette::Base, QColor((paper.red() + 255) / 2, paper.green() * 3 / 4, paper.blue() * 3 / 4));
  } else {
    p.setColor(QPalette::Base, saved_paper_);
    setToolTip(QString());
  }
  setPalette(p);
}

bool AcceptCtrl(QWidget& w) {
  if (auto* e = qobject_cast<EditField*>(&w)) return e->Accept();
  // A tab control checks its pages itself, so a refused field is shown on its own page.
  if (auto* t = qobject_cast<eTabCtrl*>(&w)) return t->Accept();
  // Hidden and disabled children are checked as well.
  for (QObject* o : w.children())
    if (auto* c = qobject_cast<QWidget*>(o))
      if (!AcceptCtrl(*c)) return false;
  return true;
}

SpinButtons::SpinButtons(QLineEdit& owner, std::function<void(int)> step)
    : QWidget(&owner), owner_(owner), step_(std::move(step)) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    box->addWidget(b);
  }
  connect(up_, &QToolButton::clicked, this, [this] { step_(1); });
  connect(down_, &QToolButton::clicked, this, [this] { step_(-1); });
  setCursor(Qt::ArrowCursor);
  owner_.installEventFilter(this);
  place();
}

// Must run again after the buttons are shown or hidden. In a framed field of 100 by 24 they get x
// 85, y 1 and a size of 14 by 22, and the text margin of 14 keeps the text from running under
// them.
void SpinButtons::place() {
  const int w = isVisibleTo(&owner_) ? 14 : 0;
  const int frame = owner_.hasFrame() ? 1 : 0;
  setGeometry(owner_.width() - w - frame, frame, w, std::max(0, owner_.height() - 2 * frame));
  up_->setFixedWidth(w);
  down_->setFixedWidth(w);
  owner_.setTextMargins(0, 0, w, 0);
}

bool SpinButtons::eventFilter(QObject* o, QEvent* e) {
  if (o == &owner_) {
    switch (e->type()) {
      case QEvent::Resize:
      case QEvent::Show:
        place();
        break;
      case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
          step_(k->key() == Qt::Key_Up ? 1 : -1);
          return true;
        }
        break;
      }
      case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(e);
        // Without focus the wheel is passed on, so scrolling across a dialog does not change
        // values on the way.
        if (owner_.hasFocus() && w->angleDelta().y() != 0) {
          step_(w->angleDelta().y() > 0 ? 1 : -1);
          return true;
        }
        break;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(o, e);
}

}  // namespace Upp
