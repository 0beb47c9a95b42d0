// An observed conversion: it changes nothing of what the conversion writes,
// and what it is told matches the result row for row.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/CaptureOutput.h"
#include "common/ResultLists.h"
#include "common/TempDir.h"
#include "driver/Convert.h"

namespace {

using tavorin::CandidateKind;
using tavorin::ConversionObserver;
using tavorin::RowOrigin;
using tavorin::RowRecord;
using tavorin::test::Texts;

// The same scenes are converted with and without an observer, and the observer's records are then
// checked against the output and the result. Cases supplies the scenes, Convert runs one and
// gathers streams, result and error text in an Outcome, and RowOf looks up a single row record.
// The first test compares both runs over every scene; the other two pick scenes by position and
// check the details that were recorded.
struct Outcome {
  tavorin::test::Captured output;
  Tavo_Result result;
  std::string error;  // what the conversion raised
};

// A null observer gives the plain run that the observed one is compared with.
Outcome Convert(const Tavo_ExportedObjects& objects, const std::string& folder, ConversionObserver* observer) {
  Outcome run;
  const Tavo_Object object{ZELUnicodeString(folder.c_str())};
  run.output = tavorin::test::CaptureOutput([&] {
    // Catching inside the captured call lets the capture end normally, so the output and rows
    // written before an exception can still be compared.
    try {
      tavorin::ConvertToQZPBR(objects, object, run.result, observer);
    } catch (const std::exception& error) {
      run.error = error.what();
    }
  });
  return run;
}

// Gives the first row with that target, or null if there is none. The pointer leads into
// observer.rows, so it holds only while the observer lives and its rows stay unchanged.
const RowRecord* RowOf(const ConversionObserver& observer, const std::string& target) {
  for (const RowRecord& row : observer.rows)
    if (row.target == target) return &row;
  return nullptr;
}

struct Case {
  const char* name;
  Tavo_ExportedObjects objects;
};

// Other tests use entries 0, 2, 3 and 5 by index, so a new case belongs at the end.
std::vector<Case> Cases() {
  const auto main = [](const char* classId) {
    return std::vector<std::tuple<std::string, std::string, std::string>>{
        {"ThisObjectType", "String", "MainMaterial"}, {"ClassIDa", "Int", classId}};
  };
  auto vray = main("935280431");
  // The two glossiness values differ so that the resulting row tells which one was used, and
  // left_over is there to show that it is not read.
  vray.insert(vray.end(), {{"reflection_glossiness", "Float", "0.7"},
                           {"texmap_reflectionGlossiness", "Float", "0.72"},
                           {"texmap_diffuse", "Reference", "2"},
                           {"texmap_bump", "Reference", "9"},
                           {"left_over", "Float", "3"}});
  auto fbx = std::vector<std::tuple<std::string, std::string, std::string>>{
      {"ThisObjectType", "String", "MainMaterial"}, {"ShininessExponent", "Float", "512"},
      {"DiffuseColor", "Reference", "3"}};
  auto failing = main("935280431");
  // Text that does not parse as a number makes the conversion throw while it works on a row.
  failing.push_back({"texmap_reflectionGlossiness", "Float", "abc"});
  auto wrapper = main("1083512799");
  // In the first case objects 2 and 3 refer to each other, 2 through RefObjectUID and 3 through
  // map1, which tests that following the chain ends.
  return {
      {"VRayMtl with a chain and a missing texture",
       {{"1", vray},
        {"2", {{"RefObjectUID", "String", "3"}}},
        {"3", {{"map1", "Reference", "2"}, {"Path", "String", "C:\\x\\wood.png"}}},
        {"9", {{"Path", "String", "C:\\x\\bump.png"}}}}},
      {"FBX standard material", {{"1", fbx}, {"3", {{"Path", "String", "C:\\x\\wood.png"}}}}},
      {"unrecognised class", {{"1", main("42")}}},
      {"wrapper without its material", {{"1", wrapper}}},
      {"no main material", {{"1", {{"ClassIDa", "Int", "935280431"}}}}},
      {"a value that is no number", {{"1", failing}}},
  };
}

TEST(ObserverTest, ChangesNothingAndMatchesTheResultRowForRow) {
  tavorin::test::TempDir dir;
  dir.WriteFile("wood.png", "png");
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ConversionObserver observer;
    const Outcome plain = Convert(c.objects, dir.Text(), nullptr);
    const Outcome observed = Convert(c.objects, dir.Text(), &observer);
    EXPECT_EQ(observed.output.out, plain.output.out);
    EXPECT_EQ(observed.output.err, plain.output.err);
    EXPECT_EQ(observed.error, plain.error);
    EXPECT_EQ(Texts(observed.result.parameterNames), Texts(plain.result.parameterNames));
    EXPECT_EQ(Texts(observed.result.parameterValues), Texts(plain.result.parameterValues));
    EXPECT_EQ(Texts(observed.result.textureNames), Texts(plain.result.textureNames));
    EXPECT_EQ(Texts(observed.result.texturePaths), Texts(plain.result.texturePaths));

    // Every completed row accounts for exactly what it appended, in order.
    const std::vector<std::string> values = Texts(plain.result.parameterValues);
    const std::vector<std::string> names = Texts(plain.result.parameterNames);
    // These two cursors walk the plain result alongside the observed rows: value counts
    // parameters, texture counts textures.
    std::size_t value = 0;
    int texture = 0;
    for (const RowRecord& row : observer.rows) {
      // A row may stay unfinished only in a conversion that raised an error; it has no place in
      // the comparison.
      if (!row.completed) {
        EXPECT_FALSE(plain.error.empty()) << row.target << " did not end, yet nothing was raised";
        continue;
      }
      // Texture rows carry consecutive numbers from 0 and append to the texture lists, so they
      // leave the parameter cursor alone.
      if (row.origin == RowOrigin::Texture) {
        EXPECT_EQ(row.texture, texture++) << row.target;
        continue;
      }
      // A row can complete without writing a parameter; moving the cursor for it would shift all
      // later comparisons by one.
      if (!row.written) continue;
      // This must stop the test before the indexing below could run past the end.
      ASSERT_LT(value, values.size()) << row.target;
      EXPECT_EQ(names[value], row.target);
      EXPECT_EQ(values[value], row.value) << row.target;
      ++value;
    }
    // Ending exactly at the size shows that no parameter was appended without a row to account for
    // it.
    EXPECT_EQ(value, values.size());
    EXPECT_EQ(static_cast<std::size_t>(texture), observer.textures.size());
    EXPECT_EQ(static_cast<int>(observer.textures.size()), plain.result.textureNames.Size());
  }
}

TEST(ObserverTest, TellsRulesSourcesTexturesAndReads) {
  tavorin::test::TempDir dir;
  const std::string wood = dir.WriteFile("maps/wood.png", "png");
  dir.MakeDir("bump.png");  // a folder where the file was expected
  const std::vector<Case> cases = Cases();

  ConversionObserver observer;
  Convert(cases[0].objects, dir.Text(), &observer);
  ASSERT_EQ(observer.materials.size(), 1u);
  EXPECT_STREQ(observer.materials[0].className, "VRayMtl");
  EXPECT_FALSE(observer.materials[0].unrecognised);

  const RowRecord* roughness = RowOf(observer, "Roughness");
  ASSERT_NE(roughness, nullptr);
  EXPECT_EQ(roughness->origin, RowOrigin::Rule);
  EXPECT_STREQ(roughness->rule, "glossiness to roughness");
  // The value follows from 1 - 0.72 = 0.28, written with six decimals; reflection_glossiness would
  // have given 0.3.
  EXPECT_EQ(roughness->value, "0.280000");
  ASSERT_EQ(roughness->sources.size(), 2u);  // the first candidate present, then the switch
  EXPECT_EQ(roughness->sources[0].name, "texmap_reflectionGlossiness");
  EXPECT_EQ(roughness->sources[0].value, "0.72");
  EXPECT_EQ(roughness->sources[1].name, "brdf_useRoughness");
  // A source that was looked up but is absent from the material is still recorded, with present
  // false.
  EXPECT_FALSE(roughness->sources[1].present);

  const RowRecord* metallic = RowOf(observer, "Metallic");
  ASSERT_NE(metallic, nullptr);
  EXPECT_EQ(metallic->origin, RowOrigin::Default);
  EXPECT_EQ(metallic->value, "0");
  // A row that falls back to its default still lists the sources consulted for it, whereas the
  // constant row below has none.
  EXPECT_EQ(metallic->sources.size(), 3u);
  const RowRecord* ior = RowOf(observer, "Ior");
  ASSERT_NE(ior, nullptr);
  EXPECT_EQ(ior->origin, RowOrigin::Constant);
  EXPECT_TRUE(ior->sources.empty());

  ASSERT_EQ(observer.textures.size(), 2u);
  const tavorin::TextureRecord& albedo = observer.textures[0];
  EXPECT_EQ(albedo.target, "Albedo");
  // The chain goes from 2 to 3, whose map1 names 2 again. That object was already visited, so the
  // chain stops at two entries and linkedBack is set.
  ASSERT_EQ(albedo.chain.size(), 2u);
  EXPECT_EQ(albedo.chain[0].uid, "2");
  EXPECT_STREQ(albedo.chain[0].link, "RefObjectUID");
  EXPECT_EQ(albedo.chain[1].uid, "3");
  EXPECT_STREQ(albedo.chain[1].link, "map1");
  EXPECT_EQ(albedo.chain[1].next, "2");
  EXPECT_TRUE(albedo.linkedBack);
  ASSERT_EQ(albedo.candidates.size(), 3u);  // Path, folder + name, then maps
  EXPECT_EQ(albedo.candidates[0].kind, CandidateKind::Absent);
  EXPECT_EQ(albedo.candidates[1].kind, CandidateKind::Absent);
  EXPECT_STREQ(albedo.candidates[2].how, "folder/maps + name");
  EXPECT_EQ(albedo.candidates[2].path, wood);
  // match is an index into candidates: the path as given and folder/wood.png are absent, so
  // maps/wood.png at index 2 wins. When nothing is found it is -1, as for the bump texture.
  EXPECT_EQ(albedo.match, 2);

  const tavorin::TextureRecord& bump = observer.textures[1];
  EXPECT_FALSE(bump.linkedBack);
  // Object 9 names bump.png, which exists in the export folder only as a directory, so the maps
  // folder is not tried as a third candidate.
  ASSERT_EQ(bump.candidates.size(), 2u);  // the folder ends the search
  EXPECT_EQ(bump.candidates[1].kind, CandidateKind::Folder);
  EXPECT_EQ(bump.match, -1);

  // Read: the marker, the class, the sources; never "left_over".
  bool leftOverRead = false, markerRead = false;
  // Reads are scanned by name, since the check concerns whether a property was asked for, not when
  // or how often.
  for (const tavorin::MaterialRead& read : observer.reads) {
    leftOverRead = leftOverRead || read.name == "left_over";
    markerRead = markerRead || read.name == "ThisObjectType";
  }
  EXPECT_FALSE(leftOverRead);
  EXPECT_TRUE(markerRead);
}

TEST(ObserverTest, TellsTheDefaultMaterialAndTheRowThatRaised) {
  const std::vector<Case> cases = Cases();
  struct Expected {
    std::size_t index;
    const char* className;
    const char* wrapsNothing;
  };
  // Both scenes end in the yellow default material for different reasons: an unknown class id, and
  // a wrapper that has no baseMtl.
  for (const Expected& e : {Expected{2, "unrecognised class", nullptr}, Expected{3, "VRayMtlWrapper", "baseMtl"}}) {
    ConversionObserver observer;
    Convert(cases[e.index].objects, ".", &observer);
    ASSERT_EQ(observer.materials.size(), 1u);
    EXPECT_STREQ(observer.materials[0].className, e.className);
    EXPECT_TRUE(observer.materials[0].unrecognised || observer.materials[0].wrapsNothing);
    // The two pointers must be both null or both set, which separates the unknown class from the
    // empty wrapper.
    EXPECT_EQ(observer.materials[0].wrapsNothing == nullptr, e.wrapsNothing == nullptr);
    ASSERT_FALSE(observer.rows.empty());
    EXPECT_STREQ(observer.rows[0].rule, "default material");
    EXPECT_EQ(observer.rows[0].value, "[1,1,0,1]");
  }

  ConversionObserver observer;
  const Outcome run = Convert(cases[5].objects, ".", &observer);
  EXPECT_EQ(run.error, "invalid stof argument");
  ASSERT_FALSE(observer.rows.empty());
  // The exception ends the conversion, so the row being worked on is the last one. Its record
  // already holds the target and the source text "abc", though no value was completed.
  const RowRecord& last = observer.rows.back();
  EXPECT_FALSE(last.completed);
  EXPECT_STREQ(last.target, "Roughness");
  ASSERT_FALSE(last.sources.empty());
  EXPECT_EQ(last.sources.front().name, "texmap_reflectionGlossiness");
  EXPECT_EQ(last.sources.front().value, "abc");
}

}  // namespace
