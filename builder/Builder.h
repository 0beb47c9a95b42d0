#pragma once

// Pieces of export 2: the result lookups, the four setters that move one
// result row onto one model parameter, and the guards that keep host
// references and the numeric locale balanced.

#include <clocale>

#include "VisMaterial.h"
#include "ZELListValZELUnicodeString.h"
#include "ZELString.h"

namespace tavorin {

// 1-based position of the first entry equal to `name`; -1 when none (also for
// an empty list).
int IndexOfName(const ZELListValZELUnicodeString& list, const char* name);

// What the setters work on: the material being built and the four lists of
// the result.
struct BuildContext {
  VisMaterial& material;
  const ZELListValZELUnicodeString& parameterNames;
  const ZELListValZELUnicodeString& parameterValues;
  const ZELListValZELUnicodeString& textureNames;
  const ZELListValZELUnicodeString& texturePaths;
};

// Each looks up `resultName` in the value and texture lists and `modelName`
// in the material's model. When the model has the parameter, a value found is
// parsed by kind and set, then a texture found is loaded and set.
//   Color: "[r,g,b,a]" via SplitValueList; exactly four pieces or nothing is
//          set; a piece that does not parse reads 0; alpha is ignored.
//   Float: "%le" under the "C" numeric locale.
//   Int:   "%d" in the current locale; 0 when it does not parse.
//   Bool:  1 for "true", else 0.
// NOTE: a name whose paired entry is missing (lists out of step) counts as
// absent from that list.
void SetColorFromResult(const BuildContext& context, const char* resultName, const char* modelName);
void SetFloatFromResult(const BuildContext& context, const char* resultName, const char* modelName);
void SetIntFromResult(const BuildContext& context, const char* resultName, const char* modelName);
void SetBoolFromResult(const BuildContext& context, const char* resultName, const char* modelName);

// Sets LC_NUMERIC to "C" for its lifetime and then restores the numeric
// locale that was in force, also when an exception passes.
class ScopedClassicNumericLocale {
public:
  ScopedClassicNumericLocale();
  ~ScopedClassicNumericLocale();
  ScopedClassicNumericLocale(const ScopedClassicNumericLocale&) = delete;
  ScopedClassicNumericLocale& operator=(const ScopedClassicNumericLocale&) = delete;

private:
  ZELString saved_;
};

// Owns one reference to a host object and gives it up with Release() when
// reset or destroyed.
template <typename T>
class HostReference {
public:
  explicit HostReference(T* object) : object_(object) {}
  ~HostReference() { reset(); }
  HostReference(const HostReference&) = delete;
  HostReference& operator=(const HostReference&) = delete;

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    T* object = object_;
    object_ = nullptr;
    if (object) object->Release();
  }

private:
  T* object_;
};

}  // namespace tavorin
