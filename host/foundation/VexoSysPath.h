#pragma once

#include <string>

#include "HostExport.h"
#include "ZELUnicodeString.h"

// File-system path.
//
// Both '/' and '\' separate components on every platform, so a path written
// on Windows ("C:\Users\ann\maps\wood.png") has the name "wood.png" here too.
// ToString() writes the text with the platform's own separator. Exists and
// isFile throw no file-system error: any (a name too long, no permission, an
// invalid name) reads as false; only exhausted memory leaves them, as
// std::bad_alloc. A path that ends with a separator exists only as a folder.
class ZEL_HOST_API VexoSysPath {
public:
  explicit VexoSysPath(const ZELUnicodeString& text);
  VexoSysPath(const VexoSysPath& other);
  VexoSysPath& operator=(const VexoSysPath& other);
  virtual ~VexoSysPath();

  // Append the components of `other` in place, joined by one separator; its
  // leading separators are dropped, so "/x" is added as "x". Adding an empty
  // path leaves this one unchanged; adding to an empty path copies `other`.
  // `error` must be null.
  VexoSysPath& Add(const VexoSysPath& other, long* error);
  VexoSysPath& Add(const ZELUnicodeString& other, long* error);

  // Last component (the file name) as a path. Trailing separators are
  // skipped: "a/b/" has the name "b"; "/" and "" have the empty name.
  VexoSysPath GetName(long* error) const;

  // Anything exists at the path.
  bool Exists(int flags) const;
  // A regular file exists at the path.
  bool isFile(int flags) const;

  ZELUnicodeString ToString(long* error) const;

private:
  std::string text_;
};
