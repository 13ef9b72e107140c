/*
 * Replaces column captions of a list at paint time, leaving the list's model as it is.
 * set_column_caption swaps the view's header for a caption_header on first use and stores the text
 * by column; paintSection draws it, and column_caption looks there before asking the model.
 */
#include "k41_caption.h"

#include "controls/earrayctrl.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTableView>

#include <map>

namespace {

// A header that paints replaced captions over the list's own.
class caption_header : public QHeaderView {
 public:
  explicit caption_header(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
  std::map<int, QString> captions;

 protected:
  void paintSection(QPainter* p, const QRect& rect, int logical) const override {
    const auto it = captions.find(logical);
    if (it == captions.end()) {
      QHeaderView::paintSection(p, rect, logical);
      return;
    }
    QStyleOptionHeader opt;
    initStyleOptionForIndex(&opt, logical);
    initStyleOption(&opt);
    // Set after initStyleOption, which fills rect with that of the whole header widget.
    opt.rect = rect;
    opt.section = logical;
    opt.text = it->second;
    opt.textAlignment = Qt::AlignCenter;
    style()->drawControl(QStyle::CE_Header, &opt, p, this);
  }
};

caption_header* header_of(Upp::eArrayCtrl& list) {
  QTableView& v = list.View();
  if (auto* h = dynamic_cast<caption_header*>(v.horizontalHeader())) return h;
  QHeaderView* old = v.horizontalHeader();
  auto* h = new caption_header(&v);
  // Widths and visibility are read before setHorizontalHeader, which may delete the old header.
  std::vector<int> sizes;
  for (int i = 0; i < old->count(); ++i) sizes.push_back(old->sectionSize(i));
  const bool shown = !old->isHidden();
  v.setHorizontalHeader(h);
  h->setSectionResizeMode(QHeaderView::Fixed);
  h->setStretchLastSection(false);
  h->setHighlightSections(false);
  h->setSectionsClickable(false);
  h->setMinimumSectionSize(0);
  for (int i = 0; i < static_cast<int>(sizes.size()) && i < h->count(); ++i) h->resizeSection(i, sizes[static_cast<std::size_t>(i)]);
  h->setVisible(shown);
  return h;
}

}  // namespace

void set_column_caption(Upp::eArrayCtrl& list, int column, const QString& text) {
  caption_header* h = header_of(list);
  h->captions[column] = text;
  h->viewport()->update();
  h->update();
}

QString column_caption(Upp::eArrayCtrl& list, int column) {
  // Only looks: unlike set_column_caption, it installs no header when none is there yet.
  if (auto* h = dynamic_cast<caption_header*>(list.View().horizontalHeader())) {
    const auto it = h->captions.find(column);
    if (it != h->captions.end()) return it->second;
  }
  return list.View().model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}
