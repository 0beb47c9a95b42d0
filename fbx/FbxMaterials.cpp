/*
 * Turns the objects, connections and property templates of a read document into a Scene with one
 * Material per "Material" object, each holding (name, type, value) triples by UID. SceneReader
 * builds its indexes in its constructor: objects first, since connections are resolved to object
 * indices, then templates. Read then walks from each material breadth first along the references
 * that DescribeObject finds, while PropertyForm turns each record's values into a type and a text.
 * The indexes view the document's nodes and bytes, which must stay in place meanwhile, and the
 * work buffers are shared by all objects described.
 */
#include "fbx/FbxMaterials.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <unordered_map>

namespace tavorin::fbx {

namespace {

// Class identifiers that export 1 dispatches to a converter of their own.
bool IsDispatchedClass(std::string_view classId) {
  // Compared as text, because PropertyForm hands an integer class identifier over as its digits. A
  // match makes DescribeObject strip the "3dsMax|" names of a material.
  return classId == "935280431" || classId == "1617324138" || classId == "1083512799";
}

constexpr std::string_view kNativePrefix = "3dsMax|";

bool OneOf(std::string_view text, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// `text` equals `lower`, a lower-case word, in any letter case.
bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Folds A to Z only, so the result does not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// "name\0\x01Class" (binary) or "Class::name" (ASCII, 6100) to the name.
std::string_view ObjectName(std::string_view stored) {
  // The length is given because the separator starts with a NUL, which would otherwise end the
  // literal. It is looked for before "::", so a binary name that holds "::" itself stays whole.
  const std::size_t binary = stored.find(std::string_view("\0\x01", 2));
  if (binary != std::string_view::npos) return stored.substr(0, binary);
  const std::size_t colons = stored.find("::");
  // Cuts after the first "::": "Material::a::b" gives "a::b".
  if (colons != std::string_view::npos) return stored.substr(colons + 2);
  return stored;
}

// A text as stored, and what it says.
struct Text {
  std::string_view stored;
  bool escaped = false;
  std::string Decoded() const { return escaped ? DecodeText(stored) : std::string(stored); }
};

// A value of another kind gives an empty text, so an object whose name is no text counts as
// unnamed.
Text TextOf(const Value& value) {
  return value.kind == Value::Kind::Text ? Text{value.text, value.escaped} : Text{};
}

// Stands for no object among 32-bit indices; At turns it into null.
constexpr std::uint32_t kNone = UINT32_MAX;

// One entry below "Objects". Others refer to it by its index in objects_, not by pointer.
struct Object {
  std::int64_t id = 0;     // its UID (FBX 7), or its number from 1 in file order (6100)
  std::string_view cls;    // the node's name: "Material", "Texture", "LayeredTexture", "Video", "Model", ...
  Text stored;             // the stored name, class and all
  const Node* node = nullptr;
  bool isTexture = false;
  bool used = false;       // a texture of a property or of a layer (see Read)
  // The name is copied out before the temporary that ObjectName views is gone.
  std::string Name() const { return std::string(ObjectName(stored.Decoded())); }
  std::string Uid() const { return std::to_string(id); }
};

enum class Link : std::uint8_t { OO, OP, Other };

// Says that `child` is attached to `parent`, either as a whole (OO) or to one of its properties
// (OP).
struct Connection {
  Link kind = Link::Other;
  std::uint32_t child = kNone;   // object indices, kNone when unknown
  std::uint32_t parent = kNone;
  std::string_view property;     // OP only, as stored
  bool escaped = false;
};

// One "P" record of "Properties70", or "Property" record of "Properties60".
struct Record {
  std::string_view name;  // as stored
  bool escaped = false;
  std::string_view type;
  const Node* node = nullptr;
  std::size_t first = 0;  // index of the first value after the record's own descriptors

  std::string Name() const { return escaped ? DecodeText(name) : std::string(name); }
};

// The records of `node`'s property block, in file order, appended to `out`.
void RecordsOf(const Node* node, std::vector<Record>& out) {
  // Takes the first block found, "Properties70" before "Properties60", and never both. It serves
  // objects and templates alike.
  if (!node) return;
  const Node* block = node->Child("Properties70");
  std::string_view recordName = "P";
  // A "P" record has four descriptors before its values, a "Property" record three; PropertyForm
  // starts reading after them.
  std::size_t first = 4;
  if (!block) {
    block = node->Child("Properties60");
    recordName = "Property";
    first = 3;
  }
  if (!block) return;
  for (const Node& child : block->Children()) {
    // A record without values, or whose first value is no text, has no name to go by and is left
    // out.
    if (child.Name() != recordName || child.Values().empty()) continue;
    auto value = child.Values().begin();
    if (value->kind != Value::Kind::Text) continue;
    Record record;
    // Only views and the node's address are kept; the values are decoded again when PropertyOf
    // asks for them.
    record.name = value->text;
    record.escaped = value->escaped;
    record.node = &child;
    record.first = first;
    if (child.Values().size() > 1) {
      ++value;
      if (value->kind == Value::Kind::Text) record.type = value->text;
    }
    out.push_back(record);
  }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

class SceneReader {
public:
  // The order matters: IndexConnections needs the final object numbers that IndexObjects settles.
  explicit SceneReader(const Document& document) : document_(document) {
    IndexObjects();
    IndexConnections();
    IndexTemplates();
  }

  Scene Read() {
    Scene scene;
    scene.version = document_.version;
    scene.binary = document_.binary;
    // Textures that hang from a model only, not from a property or a layer.
    for (const Connection& connection : connections_) {
      const Object* parent = At(connection.parent);
      if (connection.kind == Link::OP || (parent && parent->cls == "LayeredTexture"))
        objects_[connection.child].used = true;
    }
    // Gives one note per connection to a model, so a texture tied to two models is noted twice.
    for (const Connection& connection : connections_) {
      if (connection.kind != Link::OO) continue;
      const Object* child = At(connection.child);
      const Object* parent = At(connection.parent);
      if (child && parent && !child->used && child->isTexture && parent->cls == "Model")
        scene.notes.push_back("texture " + Quoted(child->Name()) + " (UID " + child->Uid() +
                              ") is connected to model " + Quoted(parent->Name()) +
                              ", not to a material property: not handed over");
    }
    // Sized once here; Describe expects all flags off and leaves them so.
    seen_.assign(objects_.size(), false);
    for (std::size_t i = 0; i < objects_.size(); ++i)
      if (objects_[i].cls == "Material") scene.materials.push_back(Describe(static_cast<std::uint32_t>(i)));
    return scene;
  }

private:
  const Object* At(std::uint32_t index) const { return index == kNone ? nullptr : &objects_[index]; }

  void IndexObjects() {
    const Node* objects = document_.Find("Objects");
    if (!objects) return;
    // Without an "Objects" node this is not reached, and the scene has no materials.
    named_ = document_.version < 7000;  // 6100: objects go by "Class::name"
    objects_.reserve(objects->Children().size());
    for (const Node& node : objects->Children()) {
      if (node.Values().empty()) continue;
      auto value = node.Values().begin();
      Object object;
      object.cls = node.Name();
      object.node = &node;
      object.isTexture = node.Name() == "Texture" || node.Name() == "LayeredTexture";
      if (named_) {
        // Skipped objects take no number: identifiers count only the objects kept, and Resolve
        // relies on id being the index plus 1.
        if (value->kind != Value::Kind::Text) continue;
        object.id = static_cast<std::int64_t>(objects_.size() + 1);
        object.stored = TextOf(*value);
        // emplace keeps the entry that is there, so of two objects with one name connections reach
        // the first. The second stays an object all the same.
        byName_.emplace(Key(object.stored), static_cast<std::uint32_t>(objects_.size()));
      } else {
        if (value->kind != Value::Kind::Integer) continue;
        object.id = value->integer;
        if (node.Values().size() > 1) object.stored = TextOf(*++value);
      }
      objects_.push_back(object);
    }
    if (named_) return;
    // By UID; of two objects with one UID the first keeps it.
    byId_.reserve(objects_.size());
    // Pairs of UID and index, sorted for the binary search in Resolve. The sort has to be stable,
    // so that among equal UIDs the object earliest in the file comes first and is the one marked
    // in `kept`.
    for (std::uint32_t i = 0; i < objects_.size(); ++i) byId_.emplace_back(objects_[i].id, i);
    std::stable_sort(byId_.begin(), byId_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<char> kept(objects_.size(), 0);
    for (std::size_t i = 0; i < byId_.size(); ++i)
      if (i == 0 || byId_[i].first != byId_[i - 1].first) kept[byId_[i].second] = 1;
    byId_.erase(std::unique(byId_.begin(), byId_.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                byId_.end());
    // Objects that lost their UID to an earlier one are no objects.
    std::vector<std::uint32_t> renumber(objects_.size(), kNone);
    std::size_t out = 0;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      if (!kept[i]) continue;
      renumber[i] = static_cast<std::uint32_t>(out);
      objects_[out++] = objects_[i];
    }
    objects_.resize(out);
    for (auto& entry : byId_) entry.second = renumber[entry.second];
  }

  // A decoded name's key: the stored text when it has no escapes.
  std::string_view Key(const Text& text) {
    if (!text.escaped) return text.stored;
    // byName_ holds only views, so the decoded text needs an owner. A deque does not move its
    // strings when it grows; a vector would, and short strings move along with their characters.
    decoded_.push_back(text.Decoded());
    return decoded_.back();
  }

  // The object that a connection's value names, or kNone.
  std::uint32_t Resolve(const Value& value) const {
    // An integer is a UID, or in 6100 files a number from 1: with 3 objects, 3 gives index 2,
    // while 0 and 4 give kNone.
    if (value.kind == Value::Kind::Integer) {
      if (named_)
        return value.integer >= 1 && static_cast<std::uint64_t>(value.integer) <= objects_.size()
                   ? static_cast<std::uint32_t>(value.integer - 1)
                   : kNone;
      // lower_bound stops at the first UID not below the one sought, so it still has to be
      // compared for equality.
      const auto found = std::lower_bound(byId_.begin(), byId_.end(), value.integer,
                                          [](const auto& entry, std::int64_t id) { return entry.first < id; });
      return found != byId_.end() && found->first == value.integer ? found->second : kNone;
    }
    if (value.kind == Value::Kind::Text && named_) {
      // The decoded temporary lives until find returns, which is long enough for its view.
      const auto found = byName_.find(value.escaped ? std::string_view(DecodeText(value.text)) : value.text);
      return found == byName_.end() ? kNone : found->second;
    }
    return kNone;
  }

  void IndexConnections() {
    if (const Node* list = document_.Find("Connections")) ReadConnections(*list);
    // The connections into each object, in file order.
    firstInto_.assign(objects_.size() + 1, 0);
    // A counting sort by parent. Two objects and connections into 1, 0, 1 give the counts 0, 1, 2,
    // then the starts 0, 1, 3, and into_ becomes 1, 0, 2: object 0 owns entry 0, object 1 entries
    // 1 and 2. ReadConnections lets no kNone through, so the parent is a valid index here.
    for (const Connection& connection : connections_) ++firstInto_[connection.parent + 1];
    for (std::size_t i = 1; i < firstInto_.size(); ++i) firstInto_[i] += firstInto_[i - 1];
    into_.resize(firstInto_.back());
    // A moving copy of the starts, because IntoOf needs firstInto_ itself unchanged. Filling in
    // file order keeps each object's connections in that order.
    std::vector<std::uint32_t> next(firstInto_.begin(), firstInto_.end() - 1);
    for (std::uint32_t i = 0; i < connections_.size(); ++i) into_[next[connections_[i].parent]++] = i;
  }

  // Connections between known objects; the others reach nothing.
  void ReadConnections(const Node& list) {
    for (const Node& node : list.Children()) {
      // The first three values are kind, child and parent; a fourth names the property.
      if ((node.Name() != "C" && node.Name() != "Connect") || node.Values().size() < 3) continue;
      auto value = node.Values().begin();
      Connection connection;
      if (value->kind == Value::Kind::Text)
        connection.kind = value->text == "OO" ? Link::OO : value->text == "OP" ? Link::OP : Link::Other;
      connection.child = Resolve(*++value);
      connection.parent = Resolve(*++value);
      if (node.Values().size() > 3) {
        ++value;
        if (value->kind == Value::Kind::Text) {
          // The text views the file and not the iterator's value, so it stays valid when the
          // iterator moves on.
          connection.property = value->text;
          connection.escaped = value->escaped;
        }
      }
      if (connection.child != kNone && connection.parent != kNone) connections_.push_back(connection);
    }
  }

  void IndexTemplates() {
    const Node* definitions = document_.Find("Definitions");
    if (!definitions) return;
    for (const Node& type : definitions->Children()) {
      if (type.Name() != "ObjectType") continue;
      const std::string objectType = type.TextAt(0);
      for (const Node& property : type.Children()) {
        if (property.Name() != "PropertyTemplate") continue;
        // A type may have several templates, so both names make the key, as in
        // "Material\nFbxSurfacePhong"; TemplateOf spells its keys the same way.
        const std::string key = objectType + '\n' + property.TextAt(0);
        if (templates_.count(key)) continue;  // the first of a name stands
        Template& entry = templates_[key];
        RecordsOf(&property, entry.records);
      }
    }
  }

  struct Template {
    std::vector<Record> records;
  };

  // Finds the default records for an object by its class; null when the file defines none or the
  // class has no template here. The pointer stays valid because templates_ no longer changes after
  // the constructor.
  const std::vector<Record>* TemplateOf(const Object& object) const {
    const char* key;
    if (object.cls == "Material") {
      const Node* shading = object.node->Child("ShadingModel");
      const Value model = shading && !shading->Values().empty() ? shading->Values()[0] : Value();
      const std::string_view name = model.kind == Value::Kind::Text ? model.text : std::string_view();
      // The shading model is matched in any letter case; another one, or none at all, leads to the
      // general surface template.
      key = EqualsIgnoringCase(name, "phong")     ? "Material\nFbxSurfacePhong"
            : EqualsIgnoringCase(name, "lambert") ? "Material\nFbxSurfaceLambert"
                                                  : "Material\nFbxSurfaceMaterial";
    } else if (object.cls == "Texture") {
      key = "Texture\nFbxFileTexture";
    } else if (object.cls == "LayeredTexture") {
      key = "LayeredTexture\nFbxLayeredTexture";
    } else {
      return nullptr;
    }
    const auto found = templates_.find(key);
    return found == templates_.end() ? nullptr : &found->second.records;
  }

  // The connections into object `index`, in file order.
  struct Into {
    const std::uint32_t* first;
    const std::uint32_t* last;
    const std::uint32_t* begin() const { return first; }
    const std::uint32_t* end() const { return last; }
  };
  // An object without connections gets an empty range, since both starts are equal. The extra last
  // entry of firstInto_ makes this work for the last object too.
  Into IntoOf(std::uint32_t index) const {
    return {into_.data() + firstInto_[index], into_.data() + firstInto_[index + 1]};
  }

  // A texture whose video carries its image inside the file.
  bool IsEmbedded(std::uint32_t texture) const {
    // Follows whole-object connections from a "Video" into the texture and looks for a "Content"
    // with at least one byte or character.
    for (std::uint32_t c : IntoOf(texture)) {
      const Connection& connection = connections_[c];
      if (connection.kind != Link::OO) continue;
      const Object* video = At(connection.child);
      if (!video || video->cls != "Video") continue;
      const Node* content = video->node->Child("Content");
      if (!content) continue;
      for (const Value& value : content->Values())
        if ((value.kind == Value::Kind::Raw && value.size > 0) || (value.kind == Value::Kind::Text && !value.text.empty()))
          return true;
    }
    return false;
  }

  // Collects a material and everything it reaches through references, directly or over other
  // objects, for instance a layered texture and then its layer. A texture shared by two materials
  // is described in both.
  Material Describe(std::uint32_t material) {
    Material out;
    out.name = objects_[material].Name();
    out.uid = objects_[material].Uid();
    std::vector<std::uint32_t> queue{material};
    // Marked when queued and not when described, so that an object reached twice is queued once
    // and a cycle of references ends.
    seen_[material] = true;
    // Goes by index because the queue grows inside the loop, which could invalidate iterators.
    for (std::size_t next = 0; next < queue.size(); ++next) {
      const std::uint32_t object = queue[next];
      std::vector<Triple>& triples = out.objects[objects_[object].Uid()];
      // A member that DescribeObject only appends to, so the finds of the object before must go.
      reached_.clear();
      DescribeObject(object, next == 0, triples, out.notes);
      for (std::uint32_t reached : reached_)
        if (!seen_[reached]) {
          seen_[reached] = true;
          queue.push_back(reached);
        }
    }
    // Clears just the flags this material set, which is cheaper than resetting one for every
    // object in the file.
    for (std::uint32_t object : queue) seen_[object] = false;
    return out;
  }

  // Decodes the record's values into a shared buffer, which the next call overwrites. False when
  // the record has no form to hand over.
  bool PropertyOf(const Record& record, std::string& type, std::string& value) {
    values_.clear();
    for (const Value& v : record.node->Values()) values_.push_back(v);
    return PropertyForm(record.type, values_, record.first, type, value);
  }

  // Fills `triples` for one object; the objects its references reach go to reached_.
  void DescribeObject(std::uint32_t index, bool main, std::vector<Triple>& triples, std::vector<std::string>& notes) {
    const Object& object = objects_[index];
    const bool texture = object.isTexture;
    // "MainMaterial" marks the one that Describe started from; a material that it refers to is
    // given as "Material".
    triples.emplace_back("ThisObjectType", "String", main ? std::string("MainMaterial") : std::string(object.cls));
    triples.emplace_back("Name", "String", object.Name());
    if (object.cls == "Texture") {
      const Node* file = object.node->Child("FileName");
      const Node* relative = object.node->Child("RelativeFilename");
      // Both paths are added even when the node is missing, then with an empty value.
      triples.emplace_back("Path", "String", file ? file->TextAt(0) : std::string());
      triples.emplace_back("RelPath", "String", relative ? relative->TextAt(0) : std::string());
      if (IsEmbedded(index))
        notes.push_back("texture " + Quoted(object.Name()) + " (UID " + object.Uid() +
                        ") is embedded in the file; its path is handed over as stored: " +
                        Quoted(file ? file->TextAt(0) : std::string()));
    }

    // Own records in file order, then the template's that the object does not have.
    records_.clear();
    RecordsOf(object.node, records_);
    const std::size_t own = records_.size();
    if (const std::vector<Record>* defaults = TemplateOf(object)) {
      // Own names are sorted for a binary search, so that an own record hides the template's of
      // the same name. Names are compared as stored, with escapes left in.
      ownNames_.clear();
      for (std::size_t i = 0; i < own; ++i) ownNames_.push_back(records_[i].name);
      std::sort(ownNames_.begin(), ownNames_.end());
      for (const Record& record : *defaults)
        if (!std::binary_search(ownNames_.begin(), ownNames_.end(), record.name)) records_.push_back(record);
    }

    // Native parameters: stripped to their last name part for textures
    // always, for materials when their class has a converter of its own.
    bool strip = texture;
    if (!texture) {
      bool native = false;
      std::string classId;
      // Also sees the template's records, so a class identifier given only there counts too.
      for (const Record& record : records_) {
        if (!StartsWith(record.name, kNativePrefix)) continue;
        native = true;
        std::string type, value;
        if (record.name == "3dsMax|ClassIDa" && PropertyOf(record, type, value)) classId = value;
      }
      strip = IsDispatchedClass(classId);
      if (native && !strip)
        notes.push_back("material " + Quoted(object.Name()) + " (UID " + object.Uid() + "): its \"3dsMax\" class " +
                        (classId.empty() ? std::string("has no \"3dsMax|ClassIDa\"")
                                         : "\"3dsMax|ClassIDa\" " + classId + " has no converter of its own") +
                        "; its \"3dsMax\" records keep their full names and it converts as an FBX standard material");
    }
    // "3dsMax|Parameters|bumpMap" becomes "bumpMap". The prefix itself ends in '|', so rfind
    // always finds one; a bare "3dsMax|" becomes empty and is dropped by the callers.
    auto handedName = [&](std::string name) {
      if (!strip || !StartsWith(name, kNativePrefix)) return name;
      return name.substr(name.rfind('|') + 1);
    };

    // Objects connected to a property, in connection order.
    references_.clear();
    for (std::uint32_t c : IntoOf(index)) {
      const Connection& connection = connections_[c];
      const Object* child = At(connection.child);
      if (!child || (!child->isTexture && child->cls != "Material")) continue;
      // Only textures and materials tied to a property count here; whole-object connections are
      // handled for layered textures below.
      if (connection.kind == Link::OP) references_.push_back({&connection, false});
    }
    // Adds a triple for every waiting object connected to `property` and marks it placed. Several
    // objects on one property follow each other in connection order.
    auto place = [&](std::string_view property) {
      for (Reference& reference : references_) {
        if (reference.placed || reference.connection->property != property) continue;
        reference.placed = true;
        std::string name = handedName(reference.connection->escaped ? DecodeText(property) : std::string(property));
        if (name.empty()) continue;  // a property without a name cannot be looked up
        // Under this name a texture's source map looks the same as the layer of a layered texture
        // below.
        if (texture && name == "sourceMap") name = "RefObjectUID";
        const std::uint32_t child = reference.connection->child;
        triples.emplace_back(std::move(name), "Reference", objects_[child].Uid());
        reached_.push_back(child);
      }
    };
    // The extra one is room for a layered texture's layer.
    triples.reserve(triples.size() + records_.size() + references_.size() + 1);
    for (const Record& record : records_) {
      std::string type, value;
      std::string name = handedName(record.Name());
      if (!name.empty() && PropertyOf(record, type, value))
        triples.emplace_back(std::move(name), std::move(type), std::move(value));
      // Also runs when the record's own value has no form, so its reference is not lost. If the
      // name comes up again, the references have been placed at its first record.
      if (!references_.empty()) place(record.name);
    }
    // What is left is connected to properties without any record; these go last. Those already
    // placed are passed over inside.
    for (const Reference& reference : references_) place(reference.connection->property);

    if (object.cls == "LayeredTexture") {
      // Takes only the first texture connected as a whole, in file order, and ignores further
      // layers.
      for (std::uint32_t c : IntoOf(index)) {
        const Connection& connection = connections_[c];
        if (connection.kind != Link::OO) continue;
        const Object* layer = At(connection.child);
        if (!layer || !layer->isTexture) continue;
        triples.emplace_back("RefObjectUID", "Reference", layer->Uid());
        reached_.push_back(connection.child);
        break;
      }
    }
  }

  // An object connected to a property of the one being described, and whether its triple has been
  // added.
  struct Reference {
    const Connection* connection;
    bool placed;
  };

  const Document& document_;
  bool named_ = false;
  std::vector<Object> objects_;
  // Empty for 6100 files, which use byName_ instead.
  std::vector<std::pair<std::int64_t, std::uint32_t>> byId_;  // sorted by UID
  std::unordered_map<std::string_view, std::uint32_t> byName_;  // 6100: stored name to object
  std::deque<std::string> decoded_;                             // names with escapes, decoded
  std::vector<Connection> connections_;
  std::vector<std::uint32_t> firstInto_, into_;  // per object, its connections' indices
  std::unordered_map<std::string, Template> templates_;  // "ObjectType\nTemplateClass"
  // Reused for every object described.
  std::vector<char> seen_;
  std::vector<std::uint32_t> reached_;
  std::vector<Record> records_;
  std::vector<std::string_view> ownNames_;
  std::vector<Reference> references_;
  std::vector<Value> values_;
};

std::string IntegerText(const Value& value) {
  // Writes a whole double without point or exponent: 1e5 gives 100000 where NumberText would give
  // 1e+05. The limit stays below 2^63, about 9.22e18, so the conversion cannot overflow.
  // Fractions, infinities and NaN go to NumberText.
  if (value.kind == Value::Kind::Number && std::isfinite(value.number) && value.number == std::floor(value.number) &&
      std::fabs(value.number) < 9.0e18)
    return std::to_string(static_cast<std::int64_t>(value.number));
  return NumberText(value);
}

}  // namespace

std::string NumberText(const Value& value) {
  if (value.kind == Value::Kind::Integer || value.kind == Value::Kind::Boolean) return std::to_string(value.integer);
  // A whole number below 10,000 is its digits, shortest as they are (its
  // exponent form is never shorter); -0 keeps its sign through to_chars.
  if (std::fabs(value.number) < 10000 && value.number == std::trunc(value.number) &&
      !(value.number == 0 && std::signbit(value.number)))
    return std::to_string(static_cast<int>(value.number));
  // Ample, as the shortest form of a double takes at most 24 characters; the result's error code
  // is therefore not looked at.
  char text[64];
  // Converting back to float gives the digits of the stored precision: 0.1 from a 32-bit value
  // prints as 0.1 and not as 0.10000000149011612.
  const auto result = value.single ? std::to_chars(text, text + sizeof text, static_cast<float>(value.number))
                                   : std::to_chars(text, text + sizeof text, value.number);
  return std::string(text, result.ptr);
}

// Picks a form by testing in order: colour, vector, text, boolean, integer, and float for what
// remains. The order decides, as later tests rely on earlier ones having returned. When it returns
// false, formType and formValue are untouched.
bool PropertyForm(std::string_view type, const std::vector<Value>& values, std::size_t first, std::string& formType,
                  std::string& formValue) {
  if (first >= values.size() || type == "Blob" || type == "Compound") return false;
  const std::size_t count = values.size() - first;
  bool numeric = true;
  for (std::size_t i = first; i < values.size(); ++i) {
    // One raw or array value rules out the whole record, wherever it stands.
    if (values[i].kind == Value::Kind::Raw || values[i].kind == Value::Kind::Array) return false;
    numeric = numeric && values[i].IsNumeric();
  }
  auto bracket = [&](std::size_t n, bool alpha) {
    std::string text = "[";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) text += ',';
      text += NumberText(values[first + i]);
    }
    if (alpha) text += ",1";
    return text + "]";
  };
  if (numeric && count >= 3 && OneOf(type, {"Color", "ColorRGB", "ColorAndAlpha"})) {
    formType = "Color";
    // A colour always gets four parts: three values 0.8, 0.5, 0.2 give [0.8,0.5,0.2,1], and
    // anything beyond the fourth is left out.
    formValue = count >= 4 ? bracket(4, false) : bracket(3, true);
    return true;
  }
  // Several numbers form a vector whatever their type says, so a colour type with just two values
  // ends up here. A single number does so only under a vector type, as in [2].
  if (numeric && (count > 1 || OneOf(type, {"Vector", "Vector3D", "Vector2D"}))) {
    formType = "Vector";
    formValue = bracket(count, false);
    return true;
  }
  // Several values that are not all numbers have no form; from here on there is exactly one.
  if (count > 1) return false;
  const Value& value = values[first];
  if (value.kind == Value::Kind::Text) {
    formType = "String";
    formValue = value.Text();
    return true;
  }
  // The type name goes before the stored kind: a boolean declared as "int" becomes an Int, and an
  // integer 1 declared as "bool" becomes TRUE.
  if (OneOf(type, {"bool", "Bool"}) || (value.kind == Value::Kind::Boolean && !OneOf(type, {"int", "Integer", "enum", "Enum"}))) {
    formType = "Bool";
    formValue = value.number != 0 ? "TRUE" : "FALSE";
    return true;
  }
  // A value stored as an integer is an Int unless its type names a floating-point number: 1 under
  // "double" becomes the Float 1. A stored Number becomes an Int only under one of the listed
  // types.
  if (OneOf(type, {"int", "Integer", "enum", "Enum", "ULongLong", "LongLong", "UInteger", "Short", "short", "char",
                   "UChar", "KTime"}) ||
      (value.kind != Value::Kind::Number && !OneOf(type, {"Number", "double", "Double", "float", "Float", "Real"}))) {
    formType = "Int";
    formValue = IntegerText(value);
    return true;
  }
  formType = "Float";
  formValue = NumberText(value);
  return true;
}

// The reader lives only for this call, so the document need not be kept in place for it
// afterwards.
Scene ReadMaterials(const Document& document) { return SceneReader(document).Read(); }

}  // namespace tavorin::fbx
