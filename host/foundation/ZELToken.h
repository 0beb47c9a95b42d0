#pragma once

#include <string>

#include "HostExport.h"
#include "ZELUnicodeString.h"

// Splits a text into pieces at separator characters.
//
// Pieces are maximal runs of bytes that are not separators, as strtok cuts
// them: separators at the start, at the end and in a row produce no empty
// piece, and the separator that ends a piece is used up, so each call may name
// other separators. Separators are bytes; blanks are ordinary characters, kept
// inside pieces. Once the text is exhausted every further call yields the
// empty text.
class ZEL_HOST_API ZELToken {
public:
  ZELToken(const ZELUnicodeString& text, int flags);
  ~ZELToken();

  // Next piece between any of the bytes of `separators`. `reserved` is
  // accepted for the host's signature and must be null.
  ZELUnicodeString GetNextToken(const char* separators, void* reserved);

private:
  std::string text_;
  std::size_t position_ = 0;
};
