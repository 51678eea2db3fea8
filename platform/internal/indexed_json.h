// JSON whose objects keep their members in the order they were made (as nlohmann's ordered_json
// does) and find a member by name through an index once they hold many: the last value of a
// registry key of thousands is found as fast as its first, and a document of such objects parses
// in time in proportion to its size. The index files each member under its name folded without
// regard to case, so a name is found at the same cost with or without regard to case.
//
// Case here is the registry's: a-z, and the Latin-1 letters U+00E0-U+00FE but U+00F7, fold to
// their capitals; in UTF-8 each keeps its length when folded, so names fold byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kq::rootstate {

// Byte `i` of UTF-8 text folded as above.
inline unsigned char FoldedByte(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (i > 0 && text[i - 1] == '\xC3' && c >= 0xA0 && c <= 0xBE && c != 0xB7) return static_cast<unsigned char>(c - 32);
  return c;
}

// A UTF-8 name folded byte by byte.
inline std::string Folded(std::string_view name) {
  std::string folded(name.size(), '\0');
  for (std::size_t i = 0; i < name.size(); ++i) folded[i] = static_cast<char>(FoldedByte(name, i));
  return folded;
}

// Whether a name is the same as a folded one without regard to case, without folding it whole.
inline bool SameFolded(std::string_view name, std::string_view folded) {
  if (name.size() != folded.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (FoldedByte(name, i) != static_cast<unsigned char>(folded[i])) return false;
  return true;
}

// A hash of a name folded (64-bit FNV-1a over the folded bytes).
inline std::uint64_t FoldedHash(std::string_view name) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::size_t i = 0; i < name.size(); ++i) h = (h ^ FoldedByte(name, i)) * 1099511628211ull;
  return h;
}

// The object type of IndexedJson: members in a list in the order they were made, and, once there
// are kIndexedFrom of them, an index from each folded name's hash to the members' places. Every
// change of the list goes through the functions below, which keep the index; removing a member
// moves the ones behind it, and the index is made again then.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct IndexedMap : std::vector<std::pair<const Key, T>, Allocator> {
  using key_type = Key;
  using mapped_type = T;
  using Container = std::vector<std::pair<const Key, T>, Allocator>;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using size_type = typename Container::size_type;
  using value_type = typename Container::value_type;
  using key_compare = std::equal_to<>;

  static constexpr size_type kIndexedFrom = 16;

  IndexedMap() : Container{} {}
  explicit IndexedMap(const Allocator& alloc) : Container{alloc} {}
  template <class It>
  IndexedMap(It first, It last, const Allocator& alloc = Allocator()) : Container{alloc} {
    insert(first, last);
  }
  IndexedMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator()) : Container{alloc} {
    insert(init.begin(), init.end());
  }

  template <class KeyType>
  std::pair<iterator, bool> emplace(KeyType&& key, T&& t) {
    const std::string_view name(key);
    const std::uint64_t hash = FoldedHash(name);
    if (const size_type at = Place(name, hash, false); at != this->size()) return {this->begin() + at, false};
    Container::emplace_back(std::forward<KeyType>(key), std::forward<T>(t));
    Filed(hash);
    return {std::prev(this->end()), true};
  }

  template <class KeyType>
  T& operator[](KeyType&& key) {
    return emplace(std::forward<KeyType>(key), T{}).first->second;
  }
  template <class KeyType>
  const T& operator[](KeyType&& key) const {
    return at(std::forward<KeyType>(key));
  }

  template <class KeyType>
  T& at(KeyType&& key) {
    const auto it = find(std::forward<KeyType>(key));
    if (it == this->end()) throw std::out_of_range("key not found");
    return it->second;
  }
  template <class KeyType>
  const T& at(KeyType&& key) const {
    const auto it = find(std::forward<KeyType>(key));
    if (it == this->end()) throw std::out_of_range("key not found");
    return it->second;
  }

  template <class KeyType>
  iterator find(KeyType&& key) {
    const std::string_view name(key);
    return this->begin() + static_cast<std::ptrdiff_t>(Place(name, FoldedHash(name), false));
  }
  template <class KeyType>
  const_iterator find(KeyType&& key) const {
    const std::string_view name(key);
    return this->begin() + static_cast<std::ptrdiff_t>(Place(name, FoldedHash(name), false));
  }
  // The first member made whose name is `name` without regard to case.
  const_iterator find_folded(std::string_view name) const {
    return this->begin() + static_cast<std::ptrdiff_t>(Place(name, FoldedHash(name), true));
  }

  template <class KeyType>
  size_type count(KeyType&& key) const {
    return find(std::forward<KeyType>(key)) == this->end() ? 0 : 1;
  }

  template <class KeyType, std::enable_if_t<!std::is_convertible_v<KeyType, const_iterator>, int> = 0>
  size_type erase(KeyType&& key) {
    const auto it = find(std::forward<KeyType>(key));
    if (it == this->end()) return 0;
    erase(it);
    return 1;
  }
  iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
  iterator erase(iterator first, iterator last) {
    if (first == last) return first;
    const auto gone = std::distance(first, last);
    const auto offset = std::distance(this->begin(), first);
    // The pairs' keys are const: each member behind is made again in its new place.
    for (auto it = first; std::next(it, gone) != this->end(); ++it) {
      it->~value_type();
      new (&*it) value_type{std::move(*std::next(it, gone))};
    }
    Container::resize(this->size() - static_cast<size_type>(gone));
    Reindex();
    return this->begin() + offset;
  }

  void clear() noexcept {
    Container::clear();
    index_.clear();
  }

  std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
  std::pair<iterator, bool> insert(const value_type& value) {
    const std::uint64_t hash = FoldedHash(value.first);
    if (const size_type at = Place(value.first, hash, false); at != this->size()) return {this->begin() + at, false};
    Container::push_back(value);
    Filed(hash);
    return {std::prev(this->end()), true};
  }
  template <class InputIt>
  void insert(InputIt first, InputIt last) {
    for (auto it = first; it != last; ++it) insert(*it);
  }

 private:
  // Where the member `name` is (with or without regard to case), or size() when there is none.
  size_type Place(std::string_view name, std::uint64_t hash, bool folded) const {
    const std::string wanted = folded ? Folded(name) : std::string();
    const auto same = [&](const Key& stored) {
      return folded ? SameFolded(stored, wanted) : std::string_view(stored) == name;
    };
    if (this->size() < kIndexedFrom) {
      for (size_type i = 0; i < this->size(); ++i)
        if (same(this->data()[i].first)) return i;
      return this->size();
    }
    size_type best = this->size();
    const auto [from, to] = index_.equal_range(hash);
    for (auto it = from; it != to; ++it)
      if (it->second < best && same(this->data()[it->second].first)) best = it->second;
    return best;
  }

  // Files the member just made last under its name's hash.
  void Filed(std::uint64_t hash) {
    if (this->size() == kIndexedFrom)
      Reindex();
    else if (this->size() > kIndexedFrom)
      index_.emplace(hash, this->size() - 1);
  }

  void Reindex() {
    index_.clear();
    if (this->size() < kIndexedFrom) return;
    index_.reserve(this->size());
    for (size_type i = 0; i < this->size(); ++i) index_.emplace(FoldedHash(this->data()[i].first), i);
  }

  std::unordered_multimap<std::uint64_t, size_type> index_;
};

using IndexedJson = nlohmann::basic_json<IndexedMap>;

}  // namespace kq::rootstate
