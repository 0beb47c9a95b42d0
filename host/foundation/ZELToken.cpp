#include "ZELToken.h"

#include <cstring>

ZELToken::ZELToken(const ZELUnicodeString& text, int /*flags*/) : text_(static_cast<const char*>(text)) {}
ZELToken::~ZELToken() = default;

ZELUnicodeString ZELToken::GetNextToken(const char* separators, void* /*reserved*/) {
  const char* seps = separators ? separators : "";
  const auto isSeparator = [&](char c) { return std::strchr(seps, c) != nullptr; };
  while (position_ < text_.size() && isSeparator(text_[position_])) ++position_;
  const std::size_t begin = position_;
  while (position_ < text_.size() && !isSeparator(text_[position_])) ++position_;
  const std::size_t end = position_;
  // The separator that ended the piece is used up, as strtok does, so the
  // next call may name other separators.
  if (position_ < text_.size()) ++position_;
  return ZELUnicodeString(text_.substr(begin, end - begin).c_str());
}
