#include "objects/ExportedObjects.h"

#include <tuple>

namespace tavorin {

namespace {

constexpr std::string_view kReference = "Reference";

const std::string& NameOf(const Triple& t) { return std::get<0>(t); }
const std::string& TypeOf(const Triple& t) { return std::get<1>(t); }
const std::string& ValueOf(const Triple& t) { return std::get<2>(t); }

const std::string kEmpty;

}  // namespace

const std::string& Parameter::Type() const { return TypeOf(*triple_); }
const std::string& Parameter::Value() const { return ValueOf(*triple_); }
bool Parameter::IsReference() const { return TypeOf(*triple_) == kReference; }

Parameter ObjectView::Find(std::string_view name) const {
  if (!triples_) return {};
  const Triple* stored = nullptr;
  for (const Triple& t : *triples_) {
    if (std::string_view(NameOf(t)) != name || ValueOf(t).empty()) continue;
    if (!stored || TypeOf(t) == kReference) stored = &t;
  }
  return stored ? Parameter(*stored) : Parameter();
}

bool IsMarkedMainMaterial(const ObjectView& object) {
  const Parameter marker = object.Find("ThisObjectType");
  return marker && marker.Value() == "MainMaterial";
}

ExportedObjects::ExportedObjects(const Tavo_ExportedObjects& objects) : objects_(objects) {
  for (const auto& [uid, triples] : objects) {
    const ObjectView object(triples);
    if (!IsMarkedMainMaterial(object)) continue;
    main_ = object;
    mainUid_ = &uid;
  }
}

const std::string& ExportedObjects::MainUid() const { return mainUid_ ? *mainUid_ : kEmpty; }

ObjectView ExportedObjects::Find(const std::string& uid) const {
  const auto found = objects_.find(uid);
  if (found == objects_.end()) return {};
  const ObjectView object(found->second);
  return IsMarkedMainMaterial(object) ? ObjectView() : object;
}

}  // namespace tavorin
