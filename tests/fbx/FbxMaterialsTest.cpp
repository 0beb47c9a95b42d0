// The materials of an FBX file as export 1 takes them: triples in file and
// template order, their forms, references placed where the issue of a
// property stands, texture chains, native parameters and the notes.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fbx/FbxMaterials.h"
#include "fbx/FbxWriter.h"

namespace {

using namespace tavorin::test::fbxfile;
namespace fbx = tavorin::fbx;
using Triples = std::vector<fbx::Triple>;

// A scene written in one of the encodings: objects go by id in FBX 7 and by
// "Class::name" in 6100, where the reader numbers them from 1 in file order.
class SceneFile {
public:
  SceneFile(bool binary, unsigned version) : binary_(binary), version_(version) {}

  // The layouts part at version 7000. Below it, as with 6100, objects are known by "Class::name"
  // and records are called "Property"; from it on, as with 7400 and 7500, objects carry a 64-bit
  // id and records are called "P". Each method that writes a node asks here, so a test body can
  // stay the same for both layouts.
  bool Named() const { return version_ < 7000; }

  // Builds one property record. FBX 7 has four texts before the data, 6100 has three, so the data
  // starts at index 4 or 3. Record("Opacity", "Number", {F64(1)}) becomes P: "Opacity", "Number",
  // "", "A", 1 in FBX 7 and Property: "Opacity", "Number", "", 1 in 6100. Without values the
  // record ends after the texts, as a "Compound" or "Reference" does.
  Node Record(const std::string& name, const std::string& type, std::vector<Val> values = {}) const {
    std::vector<Val> all = {Str(name), Str(type), Str("")};
    if (!Named()) all.push_back(Str("A"));
    all.insert(all.end(), values.begin(), values.end());
    return {Named() ? "Property" : "P", all, {}};
  }

  Node Properties(std::vector<Node> records) const { return {Named() ? "Properties60" : "Properties70", {}, records}; }

  // Stores an object and remembers how connections will refer to it and which UID the reader
  // should give it. It has to run before Connect or Uid is called with the same id, and each id
  // may be added once: a repeated one would not enlarge uids_ and would upset the 6100 numbering.
  void Add(const std::string& cls, std::int64_t id, const std::string& name, std::vector<Node> children) {
    // Binary FBX 7 puts the name first, then NUL and 0x01, then the class; the other encodings use
    // "Class::name". The length 2 is needed because a string built from the bare literal would
    // stop at the NUL and be empty.
    const std::string stored = binary_ && !Named() ? name + std::string("\0\x01", 2) + cls : cls + "::" + name;
    refs_[id] = Named() ? Str(cls + "::" + name) : I64(id);
    // In C++17 the right side of an assignment is evaluated before the left, so size() does not
    // yet count this object: the first one added gets "1", the second "2". The id passed in is
    // then only a key within the test.
    uids_[id] = Named() ? std::to_string(uids_.size() + 1) : std::to_string(id);
    std::vector<Val> values = Named() ? std::vector<Val>{Str(stored), Str("")}
                                      : std::vector<Val>{I64(id), Str(stored), Str("")};
    objects_.push_back({cls, values, std::move(children)});
  }

  // Writes the child before the parent, each in the form its layout needs. Both must have been
  // added already, since at() throws for an unknown id. An empty property leaves the fourth value
  // out, which suits "OO" connections; "OP" ones name the property.
  void Connect(const std::string& kind, std::int64_t child, std::int64_t parent, const std::string& property = "") {
    std::vector<Val> values = {Str(kind), refs_.at(child), refs_.at(parent)};
    if (!property.empty()) values.push_back(Str(property));
    connections_.push_back({Named() ? "Connect" : "C", values, {}});
  }

  // Each call writes an ObjectType node of its own, so two templates for "Material" become two
  // nodes with the same type rather than one node with two templates.
  void Template(const std::string& type, const std::string& cls, std::vector<Node> records) {
    templates_.push_back({"ObjectType", {Str(type)}, {{"PropertyTemplate", {Str(cls)}, {Properties(records)}}}});
  }

  std::string Uid(std::int64_t id) const { return uids_.at(id); }

  // Serialises the collected nodes and runs both reading steps on the bytes, so a test covers the
  // parser as well as the material logic. Nodes are grouped here by section: templates, objects
  // and connections may be added in any mix, but within a section the order of the calls is the
  // order in the file.
  fbx::Scene Read() const {
    const std::vector<Node> nodes = {
        {"FBXHeaderExtension", {}, {{"FBXVersion", {I32(static_cast<std::int32_t>(version_))}, {}}}},
        {"Definitions", {}, templates_},
        {"Objects", {}, objects_},
        {"Connections", {}, connections_}};
    const std::string bytes = binary_ ? Binary(nodes, version_) : Ascii(nodes, version_);
    return fbx::ReadMaterials(fbx::ReadDocument(bytes));
  }

private:
  bool binary_;
  unsigned version_;
  std::vector<Node> objects_, connections_, templates_;
  // What a connection writes for an object: its id in FBX 7, its "Class::name" text in 6100.
  std::map<std::int64_t, Val> refs_;
  // The UID text expected from the reader, used by the tests as the key into a material's objects.
  std::map<std::int64_t, std::string> uids_;
};

struct Encoding {
  const char* name;
  bool binary;
  unsigned version;
};
// 7400 and 7500 differ in binary by the width of their offsets, 4 and 8 bytes; 6100 adds the
// layout with named objects. Tests that loop over this table expect equal triples from all of
// them, apart from the UIDs.
const Encoding kEncodings[] = {{"binary 7400", true, 7400}, {"binary 7500", true, 7500}, {"ASCII 7400", false, 7400},
                               {"binary 6100", true, 6100}, {"ASCII 6100", false, 6100}};

// Throws instead of indexing past the end, so a material that was not read fails the test with a
// message. The result points into the scene, which the caller must keep in a variable for as long
// as it uses the material.
const fbx::Material& Only(const fbx::Scene& scene, std::size_t index = 0) {
  if (scene.materials.size() <= index) throw std::runtime_error("no such material");
  return scene.materials[index];
}

// Checks the order of the triples in one material that mixes every source: its own records,
// template records it does not set, and textures connected to a property of its own, of the
// template, or of neither.
TEST(FbxMaterials, OwnRecordsInFileOrderThenTheTemplateAndReferencesWhereTheirPropertyStands) {
  for (const Encoding& encoding : kEncodings) {
    SCOPED_TRACE(encoding.name);
    SceneFile file(encoding.binary, encoding.version);
    // Each record has its own role. ShininessExponent is also set by the material, so 99 must not
    // appear; Opacity is taken from here and has a texture connected; TransparentColor is simply
    // added.
    file.Template("Material", "FbxSurfacePhong",
                  {file.Record("ShininessExponent", "Number", {F64(99)}), file.Record("Opacity", "Number", {F64(1)}),
                   file.Record("TransparentColor", "Color", {F64(0), F64(0), F64(0)})});
    // A template for another shading model: "Lambertian" must not turn up among the triples.
    file.Template("Material", "FbxSurfaceLambert", {file.Record("Lambertian", "Number", {F64(1)})});
    file.Add("Material", 10, "Lacquer", {
        {"ShadingModel", {Str("PHONG")}, {}},
        file.Properties({file.Record("DiffuseColor", "ColorRGB", {F64(0.5), F64(0.25), F64(1)}),
                         file.Record("Bump", "Compound"),
                         file.Record("NormalMap", "Reference"),
                         file.Record("ShininessExponent", "double", {F64(20)}),
                         file.Record("Flag", "bool", {I32(1)}),
                         file.Record("Mode", "enum", {I32(3)}),
                         file.Record("Note", "KString", {Str("say \"hi\"")})})});
    // These textures have a FileName but no RelativeFilename, so their RelPath is expected as an
    // empty string and not left out.
    for (std::int64_t id : {20, 21, 22, 23})
      file.Add("Texture", id, "T" + std::to_string(id), {{"FileName", {Str("t" + std::to_string(id) + ".png")}, {}}});
    file.Connect("OP", 20, 10, "DiffuseColor");
    file.Connect("OP", 21, 10, "NormalMap");
    // No record is called SpecularColor, neither in the material nor in its template, so this
    // reference goes to the very end. It is connected before Opacity's texture and still comes
    // after it: the place of the property decides, not the order of connections.
    file.Connect("OP", 22, 10, "SpecularColor");
    file.Connect("OP", 23, 10, "Opacity");

    const fbx::Scene scene = file.Read();
    ASSERT_EQ(scene.materials.size(), 1u);
    const fbx::Material& material = Only(scene);
    EXPECT_EQ(material.name, "Lacquer");
    EXPECT_EQ(material.uid, file.Uid(10));
    // The two head triples come first, then the material's records, then the template's, then the
    // leftover reference. "Bump" is a Compound and yields nothing. "NormalMap" has no value of its
    // own, so its reference takes its place, while DiffuseColor has both and the reference follows
    // the value.
    const Triples expected = {
        {"ThisObjectType", "String", "MainMaterial"},
        {"Name", "String", "Lacquer"},
        {"DiffuseColor", "Color", "[0.5,0.25,1,1]"},
        {"DiffuseColor", "Reference", file.Uid(20)},
        {"NormalMap", "Reference", file.Uid(21)},
        {"ShininessExponent", "Float", "20"},
        {"Flag", "Bool", "TRUE"},
        {"Mode", "Int", "3"},
        {"Note", "String", "say \"hi\""},
        {"Opacity", "Float", "1"},
        {"Opacity", "Reference", file.Uid(23)},
        {"TransparentColor", "Color", "[0,0,0,1]"},
        {"SpecularColor", "Reference", file.Uid(22)},
    };
    EXPECT_EQ(material.objects.at(material.uid), expected);
    // The material itself and its four textures.
    ASSERT_EQ(material.objects.size(), 5u);
    EXPECT_EQ(material.objects.at(file.Uid(22)),
              (Triples{{"ThisObjectType", "String", "Texture"}, {"Name", "String", "T22"},
                       {"Path", "String", "t22.png"}, {"RelPath", "String", ""}}));
  }
}

// Shows which template is chosen. Phong and Lambert are matched without regard to case, and an
// empty or unknown model takes FbxSurfaceMaterial. The last case has a Phong material but no Phong
// template: it takes nothing, even though the FbxSurfaceMaterial template is present.
TEST(FbxMaterials, TheTemplateIsThatOfTheShadingModelAndNoneWhenTheFileHasNone) {
  const struct {
    const char* shadingModel;
    bool phongTemplate;  // the file holds a Phong template
    const char* taken;   // the one template record the material takes, "" for none
  } cases[] = {
      {"phong", true, "FromPhong"},       {"PhOnG", true, "FromPhong"},    {"Lambert", true, "FromLambert"},
      {"unknown", true, "FromSurface"},   {"", true, "FromSurface"},       {"Phong", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shadingModel);
    SceneFile file(true, 7400);
    if (c.phongTemplate) file.Template("Material", "FbxSurfacePhong", {file.Record("FromPhong", "Number", {F64(1)})});
    file.Template("Material", "FbxSurfaceLambert", {file.Record("FromLambert", "Number", {F64(1)})});
    file.Template("Material", "FbxSurfaceMaterial", {file.Record("FromSurface", "Number", {F64(1)})});
    // A texture template with the same record name as the Phong one. If templates of other object
    // types were mixed in, the last case would gain a "FromPhong" triple.
    file.Template("Texture", "FbxFileTexture", {file.Record("FromPhong", "Number", {F64(1)})});
    file.Add("Material", 1, "M", {{"ShadingModel", {Str(c.shadingModel)}, {}}});
    const fbx::Scene scene = file.Read();
    const Triples& triples = Only(scene).objects.at("1");
    Triples expected = {{"ThisObjectType", "String", "MainMaterial"}, {"Name", "String", "M"}};
    if (*c.taken) expected.emplace_back(c.taken, "Float", "1");
    EXPECT_EQ(triples, expected);
  }
}

// The objects form the path 1 to 2 to 3 to 4 to 5 and back to 3, with 6 as a second layer of 2.
// The walk must end despite the loop, describe each object it reaches once, and follow only the
// first layer.
TEST(FbxMaterials, ChainsOfTexturesAreHandedOverOnceEachLoopsIncluded) {
  for (const Encoding& encoding : kEncodings) {
    SCOPED_TRACE(encoding.name);
    SceneFile file(encoding.binary, encoding.version);
    file.Template("Texture", "FbxFileTexture", {file.Record("UVSet", "KString", {Str("default")})});
    file.Add("Material", 1, "M", {});
    file.Add("LayeredTexture", 2, "Layers", {});
    // Native names of a texture are cut to their last part, so "3dsMax|parameters|mixAmount" is
    // expected as "mixAmount". The connection to "map1" is made under the full name and still has
    // to find this record.
    file.Add("Texture", 3, "Mix", {file.Properties({file.Record("3dsMax|parameters|mixAmount", "Float", {F32(0.5f)}),
                                                    file.Record("3dsMax|parameters|map1", "Reference")})});
    file.Add("Texture", 4, "Correction", {});
    file.Add("Texture", 5, "Bitmap", {{"FileName", {Str("C:\\maps\\wood.png")}, {}},
                                      {"RelativeFilename", {Str("maps\\wood.png")}, {}}});
    file.Add("Texture", 6, "Second layer", {});
    file.Connect("OP", 2, 1, "DiffuseColor");
    file.Connect("OO", 3, 2);  // the first layer
    file.Connect("OO", 6, 2);
    file.Connect("OP", 4, 3, "3dsMax|parameters|map1");
    file.Connect("OP", 5, 4, "sourceMap");
    file.Connect("OP", 3, 5, "mask");  // back to the start of the chain

    const fbx::Scene scene = file.Read();
    const fbx::Material& material = Only(scene);
    const std::string u2 = file.Uid(2), u3 = file.Uid(3), u4 = file.Uid(4), u5 = file.Uid(5);
    ASSERT_EQ(material.objects.size(), 5u);  // the second layer is not handed over
    EXPECT_EQ(material.objects.count(file.Uid(6)), 0u);
    // The material has no records and no template applies, so the reference is its last triple.
    EXPECT_EQ(material.objects.at(file.Uid(1)).back(), fbx::Triple("DiffuseColor", "Reference", u2));
    EXPECT_EQ(material.objects.at(u2),
              (Triples{{"ThisObjectType", "String", "LayeredTexture"}, {"Name", "String", "Layers"},
                       {"RefObjectUID", "Reference", u3}}));
    EXPECT_EQ(material.objects.at(u3),
              (Triples{{"ThisObjectType", "String", "Texture"}, {"Name", "String", "Mix"}, {"Path", "String", ""},
                       {"RelPath", "String", ""}, {"mixAmount", "Float", "0.5"}, {"map1", "Reference", u4},
                       {"UVSet", "String", "default"}}));
    // Index 4 is the first place after ThisObjectType, Name, Path and RelPath. This texture has no
    // records of its own, so the template's UVSet stands there.
    EXPECT_EQ(material.objects.at(u4).at(4), fbx::Triple("UVSet", "String", "default"));
    // A connection to "sourceMap" is handed over under the name "RefObjectUID", like the link from
    // a layered texture to its layer, whereas "mask" below keeps its name.
    EXPECT_EQ(material.objects.at(u4).at(5), fbx::Triple("RefObjectUID", "Reference", u5));
    EXPECT_EQ(material.objects.at(u5).at(2), fbx::Triple("Path", "String", "C:\\maps\\wood.png"));
    EXPECT_EQ(material.objects.at(u5).at(3), fbx::Triple("RelPath", "String", "maps\\wood.png"));
    // The loop closes with a plain reference to the UID of texture 3, which is already in the map.
    EXPECT_EQ(material.objects.at(u5).back(), fbx::Triple("mask", "Reference", u3));
  }
}

// The first three class ids have their native names shortened to the last part:
// "3dsMax|basic|diffuse" becomes "diffuse". Another id, or no id at all, keeps the full names and
// adds a note. Textures are shortened in either case.
TEST(FbxMaterials, NativeParametersAreRenamedForClassesWithAConverterOfTheirOwn) {
  const struct {
    const char* classId;
    bool renamed;
  } cases[] = {{"935280431", true}, {"1617324138", true}, {"1083512799", true}, {"-804315648", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.classId);
    SceneFile file(false, 7400);
    std::vector<Node> records = {file.Record("3dsMax", "Compound")};
    // The empty case stands for a material without the ClassIDa record; std::stoi would also throw
    // on an empty text. The ids in the table fit into 32 bits, so the conversion itself cannot
    // overflow.
    if (*c.classId) records.push_back(file.Record("3dsMax|ClassIDa", "int", {I32(std::stoi(c.classId))}));
    records.push_back(file.Record("3dsMax|ClassIDb", "int", {I32(1882395706)}));
    records.push_back(file.Record("3dsMax|basic|diffuse", "ColorAndAlpha", {F64(0.5), F64(0.5), F64(0.5), F64(0.5)}));
    records.push_back(file.Record("3dsMax|basic|texmap_diffuse", "Reference"));
    file.Add("Material", 1, "M", {file.Properties(records)});
    file.Add("Texture", 2, "T", {file.Properties({file.Record("3dsMax|parameters|gain", "Float", {F64(2)})})});
    file.Connect("OP", 2, 1, "3dsMax|basic|texmap_diffuse");
    const fbx::Scene scene = file.Read();
    const fbx::Material& material = Only(scene);
    // Two prefixes are needed because the ids sit directly below "3dsMax" while the parameters sit
    // one block deeper, below "3dsMax|basic". Shortening removes both.
    const std::string prefix = c.renamed ? "" : "3dsMax|";
    const std::string block = c.renamed ? "" : "3dsMax|basic|";
    Triples expected = {{"ThisObjectType", "String", "MainMaterial"}, {"Name", "String", "M"}};
    if (*c.classId) expected.emplace_back(prefix + "ClassIDa", "Int", c.classId);
    expected.emplace_back(prefix + "ClassIDb", "Int", "1882395706");
    expected.emplace_back(block + "diffuse", "Color", "[0.5,0.5,0.5,0.5]");
    expected.emplace_back(block + "texmap_diffuse", "Reference", "2");
    EXPECT_EQ(material.objects.at("1"), expected);
    EXPECT_EQ(material.objects.at("2").back(), fbx::Triple("gain", "Float", "2"));  // textures: always renamed
    if (c.renamed) {
      EXPECT_TRUE(material.notes.empty());
    } else {
      ASSERT_EQ(material.notes.size(), 1u);
      EXPECT_NE(material.notes[0].find("converts as an FBX standard material"), std::string::npos) << material.notes[0];
    }
  }
}

// Separates two kinds of notes: what concerns one material is in its own notes, and a texture that
// hangs on a model, outside any material, is in those of the scene.
TEST(FbxMaterials, EmbeddedTexturesAndTexturesOfModelsAreNoted) {
  SceneFile file(true, 7400);
  file.Add("Model", 1, "Box", {});
  file.Add("Material", 2, "M", {});
  file.Add("Texture", 3, "Packed", {{"FileName", {Str("C:/packed.png")}, {}}});
  // Any content makes the texture count as embedded here. The video of "Linked" below has a
  // Content node with zero bytes, and its texture must get no note.
  file.Add("Video", 4, "Packed", {{"Content", {Raw("\x89PNG")}, {}}});
  file.Add("Texture", 5, "Linked", {});
  file.Add("Video", 6, "Linked", {{"Content", {Raw("")}, {}}});
  file.Add("Texture", 7, "Decal", {});
  file.Connect("OO", 2, 1);
  file.Connect("OP", 3, 2, "DiffuseColor");
  file.Connect("OO", 4, 3);
  file.Connect("OP", 5, 2, "NormalMap");
  file.Connect("OO", 6, 5);
  // Connected to the model and to no property, so "Decal" is reported once for the scene and stays
  // out of the material's objects.
  file.Connect("OO", 7, 1);
  const fbx::Scene scene = file.Read();
  ASSERT_EQ(scene.notes.size(), 1u);
  EXPECT_EQ(scene.notes[0],
            "texture \"Decal\" (UID 7) is connected to model \"Box\", not to a material property: not handed over");
  const fbx::Material& material = Only(scene);
  ASSERT_EQ(material.notes.size(), 1u);
  EXPECT_EQ(material.notes[0],
            "texture \"Packed\" (UID 3) is embedded in the file; its path is handed over as stored: \"C:/packed.png\"");
  EXPECT_EQ(material.objects.count("7"), 0u);
}

// A material can be the root of one description and part of another. Material -5 is listed for
// itself and again inside the wrapper that refers to it; its negative id also has to survive as
// the text "-5".
TEST(FbxMaterials, EveryMaterialOfAFileIsDescribedWithWhatItReaches) {
  SceneFile file(true, 7500);
  file.Add("Material", -5, "Negative id", {});
  file.Add("Material", 9, "Wrapper", {file.Properties({file.Record("3dsMax|ClassIDa", "int", {I32(1083512799)}),
                                                      file.Record("3dsMax|parameters|baseMtl", "Reference")})});
  file.Add("Texture", 3, "T", {});
  file.Connect("OP", -5, 9, "3dsMax|parameters|baseMtl");
  file.Connect("OP", 3, -5, "DiffuseColor");
  const fbx::Scene scene = file.Read();
  ASSERT_EQ(scene.materials.size(), 2u);
  EXPECT_EQ(Only(scene, 0).uid, "-5");
  EXPECT_EQ(Only(scene, 0).objects.size(), 2u);  // itself and its texture
  const fbx::Material& wrapper = Only(scene, 1);
  // The wrapper, its base material and the texture that is reached only through that base.
  ASSERT_EQ(wrapper.objects.size(), 3u);
  EXPECT_EQ(wrapper.objects.at("9").back(), fbx::Triple("baseMtl", "Reference", "-5"));
  // The same object is "MainMaterial" in its own description and "Material" when reached from
  // another one.
  EXPECT_EQ(wrapper.objects.at("-5").front(), fbx::Triple("ThisObjectType", "String", "Material"));
}

// Calls PropertyForm directly with hand-made values, so that kinds and precisions can be combined
// without writing a file for each.
TEST(FbxMaterials, PropertyFormsAreTheConvertersTextsOfTheStoredValues) {
  using fbx::Value;
  // With single set, the value is first rounded to float, as if read from a 4-byte field. 0.8 then
  // holds 0.800000011920929 as a double, and the flag is what lets the form come out as "0.8".
  auto number = [](double v, bool single = false) {
    Value x;
    x.kind = Value::Kind::Number;
    x.number = single ? static_cast<double>(static_cast<float>(v)) : v;
    x.single = single;
    return x;
  };
  // Fills number as well as integer, so a whole value can be used where a floating-point one is
  // expected, as in the ColorRGB case built from 1, 0, 0.
  auto integer = [](std::int64_t v, Value::Kind kind = Value::Kind::Integer) {
    Value x;
    x.kind = kind;
    x.integer = v;
    x.number = static_cast<double>(v);
    return x;
  };
  auto text = [](const char* v) {
    Value x;
    x.kind = Value::Kind::Text;
    x.text = v;
    return x;
  };
  Value raw;
  raw.kind = Value::Kind::Raw;
  raw.size = 4;
  // The declared type decides first: a colour of three values gains alpha 1, a "Number" with two
  // values becomes a Vector, and a nonzero "Bool" such as 2 is TRUE. An undeclared type like
  // "Whatever" goes by the kind of its single value. Nothing is handed over for records without
  // values, for raw bytes, or for two texts. The pair 0.8 with single and 0.800000011920929
  // without it shows that equal doubles are written with different precision.
  const struct {
    const char* type;
    std::vector<Value> values;
    const char* formType;  // "" for not handed over
    const char* formValue;
  } cases[] = {
      {"Color", {number(0.8), number(0.5), number(0.25)}, "Color", "[0.8,0.5,0.25,1]"},
      {"ColorRGB", {integer(1), integer(0), integer(0)}, "Color", "[1,0,0,1]"},
      {"ColorAndAlpha", {number(1), number(1), number(1), number(0.5)}, "Color", "[1,1,1,0.5]"},
      {"Color", {number(0.1, true), number(0.2, true), number(0.3, true)}, "Color", "[0.1,0.2,0.3,1]"},
      {"Color", {number(0.1, true), number(0.2), number(0.3)}, "Color", "[0.1,0.2,0.3,1]"},
      {"Vector3D", {number(1), number(-2), number(0.5)}, "Vector", "[1,-2,0.5]"},
      {"Vector2D", {number(1), number(2)}, "Vector", "[1,2]"},
      {"Lcl Translation", {number(1), number(2), number(3)}, "Vector", "[1,2,3]"},
      {"Number", {number(0.8)}, "Float", "0.8"},
      {"double", {number(0.800000011920929)}, "Float", "0.800000011920929"},
      {"Float", {number(0.8, true)}, "Float", "0.8"},
      {"double", {integer(2)}, "Float", "2"},
      {"double", {number(1e-7)}, "Float", "1e-07"},
      {"Number", {number(1), number(2)}, "Vector", "[1,2]"},
      {"bool", {integer(1)}, "Bool", "TRUE"},
      {"Bool", {integer(0, Value::Kind::Boolean)}, "Bool", "FALSE"},
      {"Bool", {number(2)}, "Bool", "TRUE"},
      {"enum", {integer(3)}, "Int", "3"},
      {"int", {integer(-804315648)}, "Int", "-804315648"},
      {"Integer", {number(2)}, "Int", "2"},
      {"ULongLong", {integer(1LL << 40)}, "Int", "1099511627776"},
      {"KString", {text("wood")}, "String", "wood"},
      {"DateTime", {text("01/01/2000")}, "String", "01/01/2000"},
      {"Whatever", {integer(7)}, "Int", "7"},
      {"Whatever", {number(0.5)}, "Float", "0.5"},
      {"Whatever", {integer(1, Value::Kind::Boolean)}, "Bool", "TRUE"},
      {"Compound", {}, "", ""},
      {"Reference", {}, "", ""},
      {"Blob", {integer(4)}, "", ""},
      {"KString", {raw}, "", ""},
      {"Whatever", {text("a"), text("b")}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " -> " + c.formValue);
    // Rebuilds a whole FBX 7 record with its four leading texts; the 4 passed below is the index
    // of the first data value.
    std::vector<Value> values = {text("Name"), text(c.type), text(""), text("A")};
    values.insert(values.end(), c.values.begin(), c.values.end());
    // Start values that no case expects, so a form reported as handed over but never filled in is
    // noticed.
    std::string type = "unset", value = "unset";
    const bool handed = fbx::PropertyForm(c.type, values, 4, type, value);
    EXPECT_EQ(handed, *c.formType != '\0');
    if (handed) {
      EXPECT_EQ(type, c.formType);
      EXPECT_EQ(value, c.formValue);
    }
  }
}

}  // namespace
