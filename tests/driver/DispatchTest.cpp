// The wrapper materials convert the material they name with the wrapper's
// folder, reading the input in place.

#include "driver/Dispatch.h"

#include <gtest/gtest.h>

#include <string>

#include "common/CaptureOutput.h"
#include "common/ResultLists.h"
#include "common/TempDir.h"
#include "driver/MaterialClasses.h"

namespace {

using tavorin::Conversion;
using tavorin::ExportedObjects;
using tavorin::ObjectView;

// Small exported scenes are built in memory, run through the conversion of the main material and
// judged by the trace text, the texture paths and the number of parameters. ConvertMain carries a
// scene through that call and returns a Converted, which pairs the captured streams with the
// result the conversion filled. The class table test needs no scene and asks MaterialClassOf
// directly.
struct Converted {
  tavorin::test::Captured io;
  Tavo_Result result;
};

// The conversion writes into run.result, so run has to be declared before it and outlive the
// captured call.
Converted ConvertMain(const Tavo_ExportedObjects& objects, const std::string& folder) {
  Converted run;
  const ExportedObjects exported(objects);
  const ZELUnicodeString exportFolder(folder.c_str());
  const Conversion conversion{exported, exportFolder, run.result};
  run.io = tavorin::test::CaptureOutput([&] { tavorin::ConvertMainMaterial(exported.Main(), conversion); });
  return run;
}

TEST(DispatchTest, WrappersGiveTheWrappedMaterialTheirFolderWithoutChangingTheInput) {
  tavorin::test::TempDir dir;
  // The image lies in the folder handed to ConvertMain, while both FileLocation values below name
  // other folders, so finding it shows which folder the search used.
  const std::string image = dir.WriteFile("scene/wood.png", "image");
  const struct {
    const char* classId;
    const char* line;
    const char* parameter;
  } wrappers[] = {
      {"1617324138", "VRay2SidedMtl model function", "frontMtl"},
      {"1083512799", "VRayMtlWrapper model function", "baseMtl"},
  };
  for (const auto& wrapper : wrappers) {
    SCOPED_TRACE(wrapper.line);
    const Tavo_ExportedObjects objects = {
        {"1",
         {{"ThisObjectType", "String", "MainMaterial"},
          {"ClassIDa", "int", wrapper.classId},
          {wrapper.parameter, "Reference", "5"},
          {"FileLocation", "string", "/the/wrapper/own"}}},
        {"5",
         {{"ClassIDa", "int", "935280431"}, {"FileLocation", "path", "/own"}, {"texmap_diffuse", "Reference", "6"}}},
        {"6", {{"RelPath", "string", "wood.png"}}},
    };
    // A full copy taken before the run is what the last check compares against to show the input
    // kept its contents.
    const Tavo_ExportedObjects before = objects;
    const Converted run = ConvertMain(objects, dir.Path("scene"));

    // The wrapper's line comes first, then that of the converter for object 5; "6" is the UID its
    // texmap_diffuse refers to.
    EXPECT_EQ(run.io.out, std::string(wrapper.line) + "\nVRayMtl function\nAlbedo: 6\n");
    EXPECT_EQ(run.io.err, "");
    EXPECT_EQ(tavorin::test::Texts(run.result.texturePaths), std::vector<std::string>{image});
    EXPECT_EQ(objects, before);
  }
}

TEST(DispatchTest, WrappersAreRecognisedForTheMainMaterialOnly) {
  // Object 2 has a wrapper's class but is itself reached through a wrapper, so it counts as
  // unknown and object 3 is not converted.
  const Tavo_ExportedObjects objects = {
      {"1", {{"ThisObjectType", "String", "MainMaterial"}, {"ClassIDa", "int", "1617324138"}, {"frontMtl", "Reference", "2"}}},
      {"2", {{"ClassIDa", "int", "1083512799"}, {"baseMtl", "Reference", "3"}}},
      {"3", {{"ClassIDa", "int", "935280431"}}},
  };
  const Converted run = ConvertMain(objects, "/nowhere");
  EXPECT_EQ(run.io.out,
            "VRay2SidedMtl model function\nUnknown Material ClassIDa: 1083512799, create yellow default material\n");
  EXPECT_EQ(run.result.parameterNames.Size(), 31);
}

TEST(DispatchTest, ClassTableNamesEachClassAtEachLevel) {
  // The trailing space in other makes it a different id: classes are matched as exact text, not as
  // numbers.
  const std::string vray = "935280431", twoSided = "1617324138", wrapper = "1083512799", other = "935280431 ";
  const struct {
    const std::string* classId;
    tavorin::Level level;
    const char* name;
  } cases[] = {
      {nullptr, tavorin::Level::MainMaterial, "FBX standard material"},
      {&vray, tavorin::Level::MainMaterial, "VRayMtl"},
      {&twoSided, tavorin::Level::MainMaterial, "VRay2SidedMtl"},
      {&wrapper, tavorin::Level::MainMaterial, "VRayMtlWrapper"},
      {&wrapper, tavorin::Level::Wrapped, "unrecognised class"},
      {&other, tavorin::Level::MainMaterial, "unrecognised class"},
  };
  for (const auto& c : cases) EXPECT_STREQ(tavorin::MaterialClassOf(c.classId, c.level).name, c.name) << c.name;
}

}  // namespace
