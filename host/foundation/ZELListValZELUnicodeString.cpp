/*
 * Keeps texts in a vector and offers them at positions that start at 1, so both subscript
 * operators check the position and then shift it down by one. Append stores a copy at the end,
 * which may move the entries and invalidate references obtained from operator[] earlier.
 */
#include "ZELListValZELUnicodeString.h"

#include <stdexcept>
#include <utility>

ZELListValZELUnicodeString::ZELListValZELUnicodeString() = default;
ZELListValZELUnicodeString::ZELListValZELUnicodeString(const ZELListValZELUnicodeString& other) = default;
ZELListValZELUnicodeString::ZELListValZELUnicodeString(ZELListValZELUnicodeString&& other) noexcept
    : items_(std::move(other.items_)) {
  // The clear states the promise of an empty source outright, so it does not rest on what the
  // vector's move leaves behind.
  other.items_.clear();
}
ZELListValZELUnicodeString& ZELListValZELUnicodeString::operator=(const ZELListValZELUnicodeString& other) = default;
ZELListValZELUnicodeString& ZELListValZELUnicodeString::operator=(ZELListValZELUnicodeString&& other) noexcept {
  if (this != &other) {
    items_ = std::move(other.items_);
    other.items_.clear();
  }
  return *this;
}
ZELListValZELUnicodeString::~ZELListValZELUnicodeString() = default;

void ZELListValZELUnicodeString::Append(const ZELUnicodeString& text) { items_.push_back(text); }

int ZELListValZELUnicodeString::Size() const { return static_cast<int>(items_.size()); }

ZELUnicodeString& ZELListValZELUnicodeString::operator[](int position) {
  // With three entries, position 3 reads items_[2], while 0 and 4 throw. The test must come before
  // the cast, since position 0 would turn -1 into a huge unsigned index.
  if (position < 1 || position > Size()) throw std::out_of_range("ZELListValZELUnicodeString: position out of range");
  return items_[static_cast<std::size_t>(position - 1)];
}

const ZELUnicodeString& ZELListValZELUnicodeString::operator[](int position) const {
  if (position < 1 || position > Size()) throw std::out_of_range("ZELListValZELUnicodeString: position out of range");
  return items_[static_cast<std::size_t>(position - 1)];
}

void ZELListValZELUnicodeString::RemoveAll(ZELCollec::MemoryHandling handling) {
  items_.clear();
  // clear destroys the texts but keeps the capacity; shrink_to_fit then asks the library to give
  // it back, a request it may decline.
  if (handling == ZELCollec::ReleaseMemory) items_.shrink_to_fit();
}
