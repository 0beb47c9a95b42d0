#pragma once

// The exported objects as a converter reads them: a view of the host's input,
// valid while the call that received it runs. Nothing is copied and nothing is
// stored; the input is never changed.

#include <string>
#include <string_view>

#include "Tavorin.h"

namespace tavorin {

using Triple = Tavo_ExportedObjects::mapped_type::value_type;  // name, type, value
using Triples = Tavo_ExportedObjects::mapped_type;

// One stored parameter: the triple that stands for its name, or none.
class Parameter {
public:
  Parameter() = default;  // absent
  explicit Parameter(const Triple& triple) : triple_(&triple) {}

  explicit operator bool() const { return triple_ != nullptr; }
  const std::string& Type() const;   // the parameter must be present
  const std::string& Value() const;  // never empty for a present parameter
  // The type is exactly "Reference": the value is the UID of another object.
  bool IsReference() const;

private:
  const Triple* triple_ = nullptr;
};

// One object's parameters, looked up by exact, case-sensitive name.
class ObjectView {
public:
  ObjectView() = default;  // an object without parameters
  explicit ObjectView(const Triples& triples) : triples_(&triples) {}

  // The stored parameter of `name`: of the triples with that name and a
  // non-empty value, the last of type "Reference", else the first. Triples
  // with an empty value are not stored.
  Parameter Find(std::string_view name) const;
  bool Has(std::string_view name) const { return static_cast<bool>(Find(name)); }

  // Identity of the object in the input; null for an object without parameters.
  const Triples* Identity() const { return triples_; }

private:
  const Triples* triples_ = nullptr;
};

// The object is marked as a main material: its stored "ThisObjectType" is
// exactly "MainMaterial" (the type is not looked at).
bool IsMarkedMainMaterial(const ObjectView& object);

// All exported objects of one call: the main material (the last marked object
// in UID order) and the others, found by UID.
class ExportedObjects {
public:
  explicit ExportedObjects(const Tavo_ExportedObjects& objects);

  // Without a marked object, the main material has no parameters.
  ObjectView Main() const { return main_; }
  bool HasMain() const { return main_.Identity() != nullptr; }
  const std::string& MainUid() const;  // empty without a main material

  // The object `uid` names. A UID without an object, and any object marked as
  // a main material (also the earlier ones, which are converted nowhere),
  // reads as an object without parameters.
  ObjectView Find(const std::string& uid) const;

  const Tavo_ExportedObjects& Input() const { return objects_; }

private:
  const Tavo_ExportedObjects& objects_;
  ObjectView main_;
  const std::string* mainUid_ = nullptr;
};

}  // namespace tavorin
