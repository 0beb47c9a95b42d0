#pragma once

#include <string>

#include "HostExport.h"

// Narrow text that owns a copy of its bytes.
class ZEL_HOST_API ZELString {
public:
  explicit ZELString(const char* text);
  ZELString(const ZELString& other);
  ZELString& operator=(const ZELString& other);
  ~ZELString();

  // The text, valid while this object lives.
  const char* ConvertToChar() const;

private:
  std::string text_;
};
