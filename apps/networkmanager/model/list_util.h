#pragma once
// Small helpers over the model's pointer lists.

#include <algorithm>
#include <vector>

// Removes the first occurrence; false when x is not in the list.
template <class T>
bool erase_first(std::vector<T>& v, const T& x) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}

template <class T>
bool contains(const std::vector<T>& v, const T& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Puts x at the front unless it is listed already.
template <class T>
void front_unless_there(std::vector<T>& v, const T& x) {
  if (!contains(v, x)) v.insert(v.begin(), x);
}

// Appends x unless it is listed already.
template <class T>
void back_unless_there(std::vector<T>& v, const T& x) {
  if (!contains(v, x)) v.push_back(x);
}
