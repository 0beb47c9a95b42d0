#include "fbx/FbxMaterials.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tavorin::fbx {

namespace {

// Class identifiers that export 1 dispatches to a converter of their own.
bool IsDispatchedClass(const std::string& classId) {
  return classId == "935280431" || classId == "1617324138" || classId == "1083512799";
}

constexpr std::string_view kNativePrefix = "3dsMax|";

bool OneOf(std::string_view text, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// "name\0\x01Class" (binary) or "Class::name" (ASCII, 6100) to the name.
std::string ObjectName(const std::string& stored) {
  const std::size_t binary = stored.find(std::string_view("\0\x01", 2));
  if (binary != std::string::npos) return stored.substr(0, binary);
  const std::size_t colons = stored.find("::");
  if (colons != std::string::npos) return stored.substr(colons + 2);
  return stored;
}

struct Object {
  std::string uid;
  std::string cls;   // the node's name: "Material", "Texture", "LayeredTexture", "Video", "Model", ...
  std::string name;
  const Node* node = nullptr;
};

struct Connection {
  std::string kind;  // "OO", "OP", ...
  std::string child;
  std::string parent;
  std::string property;  // OP only
};

struct Record {
  std::string name;
  std::string type;
  std::vector<Value> values;
  std::size_t first = 0;  // index of the first value after the record's own descriptors
};

// The "P" records of "Properties70", or the "Property" records of
// "Properties60", in file order.
std::vector<Record> RecordsOf(const Node* node) {
  std::vector<Record> records;
  if (!node) return records;
  const Node* block = node->Child("Properties70");
  const char* recordName = "P";
  std::size_t first = 4;
  if (!block) {
    block = node->Child("Properties60");
    recordName = "Property";
    first = 3;
  }
  if (!block) return records;
  for (const Node& child : block->children) {
    if (child.name != recordName || child.values.empty() || child.values[0].kind != Value::Kind::Text) continue;
    records.push_back({child.TextAt(0), child.TextAt(1), child.values.Decode(), first});
  }
  return records;
}

std::string IdText(const Value& value, const std::unordered_map<std::string, std::string>& byName) {
  if (value.kind == Value::Kind::Integer) return std::to_string(value.integer);
  if (value.kind == Value::Kind::Text) {
    const auto found = byName.find(value.Text());
    return found == byName.end() ? std::string() : found->second;
  }
  return std::string();
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

class SceneReader {
public:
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
    std::unordered_set<std::string> used;
    for (const Connection& connection : connections_) {
      const Object* parent = Find(connection.parent);
      if (connection.kind == "OP" || (parent && parent->cls == "LayeredTexture")) used.insert(connection.child);
    }
    for (const Connection& connection : connections_) {
      if (connection.kind != "OO" || used.count(connection.child)) continue;
      const Object* child = Find(connection.child);
      const Object* parent = Find(connection.parent);
      if (child && parent && IsTexture(*child) && parent->cls == "Model")
        scene.notes.push_back("texture " + Quoted(child->name) + " (UID " + child->uid + ") is connected to model " +
                              Quoted(parent->name) + ", not to a material property: not handed over");
    }
    for (const Object& object : objects_)
      if (object.cls == "Material") scene.materials.push_back(Describe(object));
    return scene;
  }

private:
  static bool IsTexture(const Object& object) { return object.cls == "Texture" || object.cls == "LayeredTexture"; }

  void IndexObjects() {
    const Node* objects = document_.Find("Objects");
    if (!objects) return;
    const bool named = document_.version < 7000;  // 6100: objects go by "Class::name"
    for (const Node& node : objects->children) {
      Object object;
      object.cls = node.name;
      object.node = &node;
      if (named) {
        if (node.values.empty() || node.values[0].kind != Value::Kind::Text) continue;
        object.uid = std::to_string(objects_.size() + 1);
        object.name = ObjectName(node.values[0].Text());
        byName_.emplace(node.values[0].Text(), object.uid);
      } else {
        if (node.values.empty() || node.values[0].kind != Value::Kind::Integer) continue;
        object.uid = std::to_string(node.values[0].integer);
        object.name = ObjectName(node.TextAt(1));
      }
      if (byUid_.count(object.uid)) continue;  // an id given twice: the first object keeps it
      byUid_.emplace(object.uid, objects_.size());
      objects_.push_back(std::move(object));
    }
  }

  void IndexConnections() {
    const Node* list = document_.Find("Connections");
    if (!list) return;
    for (const Node& node : list->children) {
      if ((node.name != "C" && node.name != "Connect") || node.values.size() < 3) continue;
      Connection connection{node.TextAt(0), IdText(node.values[1], byName_), IdText(node.values[2], byName_),
                            node.TextAt(3)};
      if (connection.child.empty() || connection.parent.empty()) continue;
      byParent_[connection.parent].push_back(connections_.size());
      connections_.push_back(std::move(connection));
    }
  }

  void IndexTemplates() {
    const Node* definitions = document_.Find("Definitions");
    if (!definitions) return;
    for (const Node& type : definitions->children) {
      if (type.name != "ObjectType") continue;
      for (const Node& property : type.children)
        if (property.name == "PropertyTemplate")
          templates_.emplace(type.TextAt(0) + '\n' + property.TextAt(0), &property);
    }
  }

  const Object* Find(const std::string& uid) const {
    const auto found = byUid_.find(uid);
    return found == byUid_.end() ? nullptr : &objects_[found->second];
  }

  const Node* TemplateOf(const Object& object) const {
    std::string key;
    if (object.cls == "Material") {
      const Node* shading = object.node->Child("ShadingModel");
      const std::string model = Lower(shading ? shading->TextAt(0) : std::string());
      key = model == "phong" ? "FbxSurfacePhong" : model == "lambert" ? "FbxSurfaceLambert" : "FbxSurfaceMaterial";
    } else if (object.cls == "Texture") {
      key = "FbxFileTexture";
    } else if (object.cls == "LayeredTexture") {
      key = "FbxLayeredTexture";
    } else {
      return nullptr;
    }
    const auto found = templates_.find(object.cls + '\n' + key);
    return found == templates_.end() ? nullptr : found->second;
  }

  // The connections into `uid`, in file order.
  std::vector<const Connection*> Into(const std::string& uid) const {
    std::vector<const Connection*> into;
    const auto found = byParent_.find(uid);
    if (found != byParent_.end())
      for (std::size_t index : found->second) into.push_back(&connections_[index]);
    return into;
  }

  // A texture whose video carries its image inside the file.
  bool IsEmbedded(const Object& texture) const {
    for (const Connection* connection : Into(texture.uid)) {
      if (connection->kind != "OO") continue;
      const Object* video = Find(connection->child);
      if (!video || video->cls != "Video") continue;
      const Node* content = video->node->Child("Content");
      if (!content) continue;
      for (const Value& value : content->values)
        if ((value.kind == Value::Kind::Raw && value.size > 0) || (value.kind == Value::Kind::Text && !value.text.empty()))
          return true;
    }
    return false;
  }

  Material Describe(const Object& material) {
    Material out;
    out.name = material.name;
    out.uid = material.uid;
    std::deque<std::pair<const Object*, bool>> queue{{&material, true}};
    std::unordered_set<std::string> seen{material.uid};
    while (!queue.empty()) {
      const auto [object, main] = queue.front();
      queue.pop_front();
      std::vector<Triple>& triples = out.objects[object->uid];
      for (const Object* reached : DescribeObject(*object, main, triples, out.notes))
        if (seen.insert(reached->uid).second) queue.emplace_back(reached, false);
    }
    return out;
  }

  // Fills `triples` for one object; returns the objects its references reach.
  std::vector<const Object*> DescribeObject(const Object& object, bool main, std::vector<Triple>& triples,
                                            std::vector<std::string>& notes) {
    const bool texture = IsTexture(object);
    triples.emplace_back("ThisObjectType", "String", main ? "MainMaterial" : object.cls);
    triples.emplace_back("Name", "String", object.name);
    if (object.cls == "Texture") {
      const Node* file = object.node->Child("FileName");
      const Node* relative = object.node->Child("RelativeFilename");
      triples.emplace_back("Path", "String", file ? file->TextAt(0) : std::string());
      triples.emplace_back("RelPath", "String", relative ? relative->TextAt(0) : std::string());
      if (IsEmbedded(object))
        notes.push_back("texture " + Quoted(object.name) + " (UID " + object.uid +
                        ") is embedded in the file; its path is handed over as stored: " +
                        Quoted(file ? file->TextAt(0) : std::string()));
    }

    std::vector<Record> records = RecordsOf(object.node);
    std::set<std::string> own;
    for (const Record& record : records) own.insert(record.name);
    for (Record& record : RecordsOf(TemplateOf(object)))
      if (!own.count(record.name)) records.push_back(std::move(record));

    // Native parameters: stripped to their last name part for textures
    // always, for materials when their class has a converter of its own.
    bool strip = texture;
    if (!texture) {
      bool native = false;
      std::string classId;
      for (const Record& record : records) {
        if (record.name.compare(0, kNativePrefix.size(), kNativePrefix) != 0) continue;
        native = true;
        std::string type, value;
        if (record.name == "3dsMax|ClassIDa" && PropertyForm(record.type, record.values, record.first, type, value))
          classId = value;
      }
      strip = IsDispatchedClass(classId);
      if (native && !strip)
        notes.push_back("material " + Quoted(object.name) + " (UID " + object.uid + "): its \"3dsMax\" class " +
                        (classId.empty() ? std::string("has no \"3dsMax|ClassIDa\"")
                                         : "\"3dsMax|ClassIDa\" " + classId + " has no converter of its own") +
                        "; its \"3dsMax\" records keep their full names and it converts as an FBX standard material");
    }
    auto handedName = [&](const std::string& name) {
      if (!strip || name.compare(0, kNativePrefix.size(), kNativePrefix) != 0) return name;
      return name.substr(name.rfind('|') + 1);
    };

    // Objects connected to a property, in connection order.
    std::vector<const Object*> reached;
    std::vector<std::pair<std::string, const Object*>> references;  // property as stored, object
    for (const Connection* connection : Into(object.uid)) {
      const Object* child = Find(connection->child);
      if (!child || (!IsTexture(*child) && child->cls != "Material")) continue;
      if (connection->kind == "OP") references.emplace_back(connection->property, child);
    }
    std::vector<bool> placed(references.size(), false);
    auto place = [&](const std::string& property) {
      for (std::size_t i = 0; i < references.size(); ++i) {
        if (placed[i] || references[i].first != property) continue;
        placed[i] = true;
        std::string name = handedName(property);
        if (name.empty()) continue;  // a property without a name cannot be looked up
        if (texture && name == "sourceMap") name = "RefObjectUID";
        triples.emplace_back(name, "Reference", references[i].second->uid);
        reached.push_back(references[i].second);
      }
    };
    for (const Record& record : records) {
      std::string type, value;
      const std::string name = handedName(record.name);
      if (!name.empty() && PropertyForm(record.type, record.values, record.first, type, value))
        triples.emplace_back(name, type, value);
      place(record.name);
    }
    for (const auto& reference : references) place(reference.first);

    if (object.cls == "LayeredTexture") {
      for (const Connection* connection : Into(object.uid)) {
        if (connection->kind != "OO") continue;
        const Object* layer = Find(connection->child);
        if (!layer || !IsTexture(*layer)) continue;
        triples.emplace_back("RefObjectUID", "Reference", layer->uid);
        reached.push_back(layer);
        break;
      }
    }
    return reached;
  }

  const Document& document_;
  std::vector<Object> objects_;
  std::unordered_map<std::string, std::size_t> byUid_;
  std::unordered_map<std::string, std::string> byName_;
  std::vector<Connection> connections_;
  std::unordered_map<std::string, std::vector<std::size_t>> byParent_;  // parent UID to connections, in order
  std::unordered_map<std::string, const Node*> templates_;  // "ObjectType\nTemplateClass"
};

std::string IntegerText(const Value& value) {
  if (value.kind == Value::Kind::Number && std::isfinite(value.number) && value.number == std::floor(value.number) &&
      std::fabs(value.number) < 9.0e18)
    return std::to_string(static_cast<std::int64_t>(value.number));
  return NumberText(value);
}

}  // namespace

std::string NumberText(const Value& value) {
  if (value.kind == Value::Kind::Integer || value.kind == Value::Kind::Boolean) return std::to_string(value.integer);
  char text[64];
  const auto result = value.single ? std::to_chars(text, text + sizeof text, static_cast<float>(value.number))
                                   : std::to_chars(text, text + sizeof text, value.number);
  return std::string(text, result.ptr);
}

bool PropertyForm(std::string_view type, const std::vector<Value>& values, std::size_t first, std::string& formType,
                  std::string& formValue) {
  if (first >= values.size() || type == "Blob" || type == "Compound") return false;
  const std::size_t count = values.size() - first;
  bool numeric = true;
  for (std::size_t i = first; i < values.size(); ++i) {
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
    formValue = count >= 4 ? bracket(4, false) : bracket(3, true);
    return true;
  }
  if (numeric && (count > 1 || OneOf(type, {"Vector", "Vector3D", "Vector2D"}))) {
    formType = "Vector";
    formValue = bracket(count, false);
    return true;
  }
  if (count > 1) return false;
  const Value& value = values[first];
  if (value.kind == Value::Kind::Text) {
    formType = "String";
    formValue = value.Text();
    return true;
  }
  if (OneOf(type, {"bool", "Bool"}) || (value.kind == Value::Kind::Boolean && !OneOf(type, {"int", "Integer", "enum", "Enum"}))) {
    formType = "Bool";
    formValue = value.number != 0 ? "TRUE" : "FALSE";
    return true;
  }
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

Scene ReadMaterials(const Document& document) { return SceneReader(document).Read(); }

}  // namespace tavorin::fbx
