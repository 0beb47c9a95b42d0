#pragma once

#include <vector>

#include "HostExport.h"
#include "ZELUnicodeString.h"

namespace ZELCollec {
// How RemoveAll treats the storage of the list.
enum MemoryHandling { KeepMemory = 0, ReleaseMemory = 1 };
}

// List of texts with positions 1 to Size().
class ZEL_HOST_API ZELListValZELUnicodeString {
public:
  ZELListValZELUnicodeString();
  ZELListValZELUnicodeString(const ZELListValZELUnicodeString& other);
  ZELListValZELUnicodeString(ZELListValZELUnicodeString&& other) noexcept;  // leaves `other` empty
  ZELListValZELUnicodeString& operator=(const ZELListValZELUnicodeString& other);
  ZELListValZELUnicodeString& operator=(ZELListValZELUnicodeString&& other) noexcept;
  ~ZELListValZELUnicodeString();

  // Adds a copy at the end.
  void Append(const ZELUnicodeString& text);
  int Size() const;
  // Entry at a 1-based position; a position outside 1..Size() throws
  // std::out_of_range.
  ZELUnicodeString& operator[](int position);
  const ZELUnicodeString& operator[](int position) const;
  void RemoveAll(ZELCollec::MemoryHandling handling);

private:
  std::vector<ZELUnicodeString> items_;
};
