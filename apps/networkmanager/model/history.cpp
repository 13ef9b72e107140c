/*
 * Moves edits between an undo and a redo stack, and lets several edits act as one. A pushed entry
 * is committed and lands on the undo stack; undoing or redoing moves the top entry across and
 * replays it. Entries run while the owning object's mutex is held, and that mutex is not
 * recursive, so an entry must not call back into the history or collection that runs it.
 */
#include "model/history.h"

#include <utility>

namespace {

void delete_bottom_up(std::vector<historyentry_t*>& stack) {
  for (historyentry_t* e : stack) delete e;
  stack.clear();
}

}  // namespace

history_t::~history_t() {
  std::vector<historyentry_t*> undo, redo;
  {
    std::lock_guard<std::mutex> g(lock_);
    delete_bottom_up(undo_);
    delete_bottom_up(redo_);
    undo.swap(undo_);
    redo.swap(redo_);
  }
}

void history_t::push(historyentry_t* entry) {
  if (!entry) return;
  std::lock_guard<std::mutex> g(lock_);
  entry->_commit();
  undo_.push_back(entry);
  // A new edit makes the undone ones unreachable, so they are deleted here.
  delete_bottom_up(redo_);
}

bool history_t::undo() {
  std::lock_guard<std::mutex> g(lock_);
  if (undo_.empty()) return false;
  historyentry_t* e = undo_.back();
  undo_.pop_back();
  e->_undo();
  redo_.push_back(e);
  return true;
}

bool history_t::redo() {
  std::lock_guard<std::mutex> g(lock_);
  if (redo_.empty()) return false;
  historyentry_t* e = redo_.back();
  redo_.pop_back();
  e->_redo();
  undo_.push_back(e);
  return true;
}

void history_t::clear() {
  std::lock_guard<std::mutex> g(lock_);
  delete_bottom_up(undo_);
  delete_bottom_up(redo_);
}

// Only the pointers are copied. The entries stay the history's, and a later push or clear may
// delete them.
std::vector<historyentry_t*> history_t::undo_stack_copy() {
  std::lock_guard<std::mutex> g(lock_);
  return undo_;
}

std::vector<historyentry_t*> history_t::redo_stack_copy() {
  std::lock_guard<std::mutex> g(lock_);
  return redo_;
}

historyentry_collection_t::~historyentry_collection_t() {
  std::lock_guard<std::mutex> g(lock_);
  delete_bottom_up(members_);
}

// From here on the collection deletes the member, so the caller must not.
void historyentry_collection_t::add(historyentry_t* member) {
  if (!member) return;
  std::lock_guard<std::mutex> g(lock_);
  members_.push_back(member);
}

// Undo and redo both run newest first; commit runs oldest first.
void historyentry_collection_t::_undo() {
  std::lock_guard<std::mutex> g(lock_);
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) (*it)->_undo();
}

void historyentry_collection_t::_redo() {
  std::lock_guard<std::mutex> g(lock_);
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) (*it)->_redo();
}

void historyentry_collection_t::_commit() {
  std::lock_guard<std::mutex> g(lock_);
  for (historyentry_t* m : members_) m->_commit();
}

bool historyentry_collection_t::_changed() {
  std::lock_guard<std::mutex> g(lock_);
  // Stops at the first changed member, so the remaining ones are not asked. That matters for
  // members whose _changed also acts, such as historyentry_peer_update_t.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if ((*it)->_changed()) return true;
  return false;
}

std::size_t historyentry_collection_t::size() {
  std::lock_guard<std::mutex> g(lock_);
  return members_.size();
}
