/*
 * Shows two page sequencers in one window, one for each tab, and moves the selected one with Back
 * and Next. The sequencers own the pages and the panes merely borrow them, so pages are attached
 * and detached by changing their parent. show_pages must run after construction to bring in the
 * first pages. From then on step saves the page it leaves, and commit saves the current page of
 * both tabs before it closes the window.
 */
#include "pages/frm_diag_radio_editor.h"

#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/estatusbar.h"
#include "pages/e_flow.h"

#include <algorithm>
#include <QPushButton>
#include <QTabWidget>

namespace {
constexpr int WINDOW_WIDTH = 700;
constexpr int WINDOW_HEIGHT = 642;
constexpr int BUTTON_WIDTH = 100;
constexpr int BUTTON_HEIGHT = 25;
constexpr int PAGE_BUTTON_GAP = 5;
}  // namespace

frm_diag_radio_editor::frm_diag_radio_editor(frm_network* n, radio_t* r)
    : tab_dialog("Radio Editor"), radio(r), network(n) {
  // In this class `basic` and `advanced` name the sequencers and hide the base class's panes of
  // the same names, hence the qualified access.
  basic_pane = tab_dialog::basic;
  advanced_pane = tab_dialog::advanced;
  basic = std::make_unique<e_flow_basic>(n, r);
  advanced = std::make_unique<e_flow_advanced>(n, r);

  auto button = [this](const char* text) {
    auto* b = new QPushButton(text, this);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
  };
  cancel_button = button("Cancel");
  commit_button = button("Commit");
  back_button = button("Back");
  next_button = button("Next");
  back_button->setEnabled(false);
  next_button->setEnabled(false);

  // Connected before the tabs are added, so that the first addTab already sets Back and Next. The
  // sequencers and buttons used by tab_changed exist by now.
  QObject::connect(tabs, &QTabWidget::currentChanged, this, [this](int) { tab_changed(); });
  QObject::connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
  QObject::connect(commit_button, &QPushButton::clicked, this, [this] { commit(); });
  QObject::connect(next_button, &QPushButton::clicked, this, [this] { next(); });
  QObject::connect(back_button, &QPushButton::clicked, this, [this] { back(); });

  // Adding the first tab selects it and runs the tab change.
  tabs->addTab(basic_pane, "Basic");
  tabs->addTab(advanced_pane, "Advanced");
  status_set("");
  resize(std::max(WINDOW_WIDTH, minimumSizeHint().width()), WINDOW_HEIGHT);
  layout_window();
}

frm_diag_radio_editor::~frm_diag_radio_editor() {
  // The sequencers own the pages: take them out of the panes before anything is destroyed.
  page_detach(basic_page);
  page_detach(advanced_page);
}

void frm_diag_radio_editor::layout_window() {
  const int w = width(), h = height();
  const int by = frame_layout(w, h);
  cancel_button->setGeometry(PAGE_BUTTON_GAP, by, BUTTON_WIDTH, BUTTON_HEIGHT);
  commit_button->setGeometry(w - PAGE_BUTTON_GAP - BUTTON_WIDTH, by, BUTTON_WIDTH, BUTTON_HEIGHT);
  back_button->setGeometry(w / 2 - BUTTON_WIDTH, by, BUTTON_WIDTH, BUTTON_HEIGHT);
  next_button->setGeometry(w / 2, by, BUTTON_WIDTH, BUTTON_HEIGHT);
  // Both shown pages are fitted to their panes, not just the one on the selected tab, so switching
  // tabs finds the other at the right size.
  for (e_config* p : {basic_page, advanced_page})
    if (p && p->parentWidget()) p->setGeometry(p->parentWidget()->rect());
}

void frm_diag_radio_editor::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  layout_window();
}

void frm_diag_radio_editor::status_set(const std::string& text) {
  status->SetText(QString::fromUtf8(orvane::str_format("Status: %s", text.c_str())));
}

// Hands out the address of the tab's page pointer, so that step can replace the shown page without
// knowing which tab it works on.
frm_diag_radio_editor::tab_t frm_diag_radio_editor::selected() {
  QWidget* w = tabs->currentWidget();
  if (w == basic_pane) return {basic.get(), basic_pane, &basic_page};
  if (w == advanced_pane) return {advanced.get(), advanced_pane, &advanced_page};
  return {nullptr, nullptr, nullptr};
}

void frm_diag_radio_editor::tab_changed() {
  const tab_t t = selected();
  if (t.flow) {
    next_button->setEnabled(t.flow->has_next());
    back_button->setEnabled(t.flow->can_go_back());
  }
  layout_window();
}

void frm_diag_radio_editor::page_attach(QWidget* pane, e_config*& shown, e_config* page) {
  shown = page;
  if (!page) return;
  page->setParent(pane);
  page->setGeometry(pane->rect());
  // Changing the parent hides a widget in Qt, so the page must be shown again after setParent.
  page->show();
}

void frm_diag_radio_editor::page_detach(e_config*& shown) {
  if (shown) {
    shown->hide();
    // Without a parent the page is not deleted along with the pane; it still belongs to its
    // sequencer.
    shown->setParent(nullptr);
  }
  shown = nullptr;
}

// Each save then writes only what the user changed since this load: a page shown on one tab never
// stores its older values over what a page of the other tab stored meanwhile.
void frm_diag_radio_editor::page_load(e_config* page) {
  if (!page) return;
  page->load();
  // Taken after load: a baseline from before it would make freshly loaded values look like changes
  // by the user.
  page->baseline_take();
}

void frm_diag_radio_editor::pages_clear() {
  status_set("");
  page_detach(basic_page);
  page_detach(advanced_page);
}

void frm_diag_radio_editor::show_pages() {
  pages_clear();
  // Both tabs get their page now, because commit saves both even if the user never opens the
  // second tab.
  for (auto [flow, pane, shown] : {tab_t{basic.get(), basic_pane, &basic_page},
                                   tab_t{advanced.get(), advanced_pane, &advanced_page}}) {
    e_config* p = flow->current();
    page_attach(pane, *shown, p);
    page_load(p);
  }
  tabs->setCurrentWidget(basic_pane);
  // Called directly because selecting a tab that is already current sends no change signal, and
  // Back and Next would keep their old state.
  tab_changed();
}

// Moves the selected sequencer by one page, but only after the page being left has saved. If
// saving fails, the page stays and its errors go to the status line; this holds for Back as well
// as Next.
void frm_diag_radio_editor::step(bool forward) {
  const tab_t t = selected();
  if (!t.flow) return;
  if (forward ? t.flow->has_next() : t.flow->can_go_back()) {
    std::string errors;
    e_config* leaving = t.flow->current();
    if (leaving && leaving->save(errors)) {
      status_set("");
      page_detach(*t.shown);
      if (forward) t.flow->next();
      else t.flow->back();
      e_config* p = t.flow->current();
      // Loaded before it is attached, so the page appears with its values already in place.
      page_load(p);
      page_attach(t.pane, *t.shown, p);
      next_button->setEnabled(t.flow->has_next());
    } else {
      status_set(errors);
    }
    back_button->setEnabled(t.flow->can_go_back());
  }
  layout_window();
}

void frm_diag_radio_editor::next() { step(true); }
void frm_diag_radio_editor::back() { step(false); }

void frm_diag_radio_editor::commit() {
  std::string errors;
  e_config* b = basic->current();
  e_config* a = advanced->current();
  // Saving stops at the first failure, so the advanced page is not saved when the basic one fails.
  // A sequencer without a current page counts as saved.
  const bool ok = (!b || b->save(errors)) && (!a || a->save(errors));
  if (!ok) {
    status_set(errors);
    return;
  }
  pages_clear();
  cancelled = false;
  finish(true);
}

// Saves nothing, but pages passed earlier with Back or Next have already written to the store. The
// opener therefore needs `cancelled` to undo them.
void frm_diag_radio_editor::cancel() {
  status_set("");
  cancelled = true;
  page_detach(basic_page);
  page_detach(advanced_page);
  finish(false);
}

radio_editor_result frm_diag_radio_editor_run(const radio_editor_request& q) {
  frm_diag_radio_editor d(q.network, q.radio);
  d.show_pages();
  tab_dialog_run(d, q.parent);
  radio_editor_result r;
  // Only the flag goes back to the opener, as the edits themselves are in the radio's store.
  r.cancelled = d.cancelled;
  return r;
}
