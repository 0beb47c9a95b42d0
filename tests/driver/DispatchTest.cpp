// The wrapper materials work on a copy of the wrapped material's table.

#include "driver/Dispatch.h"

#include <gtest/gtest.h>

#include <string>

#include "common/CaptureOutput.h"
#include "common/ResultLists.h"
#include "common/TempDir.h"

namespace {

using tavorin::ObjectParameters;
using tavorin::ObjectTable;

TEST(DispatchTest, WrappersGiveTheWrappedMaterialTheirFileLocationWithoutChangingTheTable) {
  tavorin::test::TempDir dir;
  const std::string image = dir.WriteFile("scene/wood.png", "image");
  using Wrapper = void (*)(ObjectParameters&, ObjectTable&, Tavo_Result&);
  const struct {
    const char* line;
    const char* parameter;
    Wrapper convert;
  } wrappers[] = {
      {"VRay2SidedMtl model function", "frontMtl", tavorin::ConvertVRay2SidedMtl},
      {"VRayMtlWrapper model function", "baseMtl", tavorin::ConvertVRayMtlWrapper},
  };
  for (const auto& wrapper : wrappers) {
    SCOPED_TRACE(wrapper.line);
    ObjectParameters material = {{"ClassIDa", {"int", "1"}},
                                 {wrapper.parameter, {"Reference", "5"}},
                                 {"FileLocation", {"string", dir.Path("scene")}}};
    const ObjectParameters materialBefore = material;
    ObjectTable objects = {
        {"5", {{"ClassIDa", {"int", "935280431"}}, {"FileLocation", {"path", "/own"}}, {"texmap_diffuse", {"Reference", "6"}}}},
        {"6", {{"RelPath", {"string", "wood.png"}}}},
    };
    const ObjectTable objectsBefore = objects;
    Tavo_Result result;
    const tavorin::test::Captured io =
        tavorin::test::CaptureOutput([&] { wrapper.convert(material, objects, result); });

    EXPECT_EQ(io.out, std::string(wrapper.line) + "\nVRayMtl function\nAlbedo: 6\n");
    EXPECT_EQ(io.err, "");
    EXPECT_EQ(tavorin::test::Texts(result.texturePaths), std::vector<std::string>{image});
    EXPECT_EQ(material, materialBefore);
    EXPECT_EQ(objects, objectsBefore);
  }
}

TEST(DispatchTest, ByClassIdConvertsTheMaterialItself) {
  tavorin::test::TempDir dir;
  const std::string image = dir.WriteFile("scene/maps/wood.png", "image");
  ObjectParameters material = {{"ClassIDa", {"int", "935280431"}},
                               {"texmap_diffuse", {"Reference", "6"}},
                               {"FileLocation", {"string", dir.Path("scene")}}};
  ObjectTable objects = {{"6", {{"Path", {"string", "/nowhere/wood.png"}}}}};
  Tavo_Result result;
  const tavorin::test::Captured io =
      tavorin::test::CaptureOutput([&] { tavorin::ConvertMaterialByClassId(material, objects, result); });
  EXPECT_EQ(io.out, "VRayMtl function\nAlbedo: 6\n");
  EXPECT_EQ(tavorin::test::Texts(result.texturePaths), std::vector<std::string>{image});
}

}  // namespace
