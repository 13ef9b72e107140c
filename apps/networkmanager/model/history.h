#pragma once
// Undo/redo history of one network window. An edit is one history entry that can take the network
// back (_undo) and forward (_redo); an action that changes several things records one collection.
// The history owns every entry on its two stacks; a collection owns its members.

#include <mutex>
#include <vector>

class historyentry_t {
 public:
  virtual void _undo() = 0;
  virtual void _redo() = 0;
  virtual void _commit() = 0;
  virtual void _cleanup() {}
  virtual bool _changed() { return false; }
  virtual ~historyentry_t() = default;
};

class history_t {
 public:
  history_t() = default;
  ~history_t();
  history_t(const history_t&) = delete;
  history_t& operator=(const history_t&) = delete;

  // Commits the entry, puts it on the undo stack and deletes the redo stack.
  void push(historyentry_t* entry);
  bool undo();
  bool redo();
  // Deletes every entry of both stacks (the editor's history reset).
  void clear();

  // Copies of the stacks, bottom first, for inspection.
  std::vector<historyentry_t*> undo_stack_copy();
  std::vector<historyentry_t*> redo_stack_copy();

 private:
  std::mutex lock_;
  std::vector<historyentry_t*> undo_;
  std::vector<historyentry_t*> redo_;
};

class historyentry_collection_t : public historyentry_t {
 public:
  historyentry_collection_t() = default;
  ~historyentry_collection_t() override;
  historyentry_collection_t(const historyentry_collection_t&) = delete;
  historyentry_collection_t& operator=(const historyentry_collection_t&) = delete;

  void add(historyentry_t* member);
  void _undo() override;
  void _redo() override;
  void _commit() override;
  void _cleanup() override {}
  bool _changed() override;

  std::size_t size();

 private:
  std::mutex lock_;
  std::vector<historyentry_t*> members_;
};
