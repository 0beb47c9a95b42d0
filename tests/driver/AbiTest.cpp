// A host's view of the built shared library: load it, bind the exports by
// their symbol names and convert a material through them.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tavorin.h"
#include "ZELMaterialApplication.h"
#include "common/CaptureOutput.h"
#include "common/ResultLists.h"
#include "common/TempDir.h"

namespace {

// The decorated names are the contract with the host.
constexpr char kConvertSymbol[] =
    "_Z22Tavorin_ConvertToQZPBROSt3mapINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESt6vectorISt5tupleIJS5_S5_"
    "S5_EESaIS8_EESt4lessIS5_ESaISt4pairIKS5_SA_EEERK11Tavo_ObjectR11Tavo_Result";
// The decorated name encodes the function's name and its parameter types, so changing a parameter
// type renames the export and `dlsym` no longer finds it. The return type is not encoded:
// `BuildFunction` has to be kept in step by hand.
constexpr char kBuildSymbol[] =
    "_Z62create_qzpbr21x_material_application_from_veri_parameters_listRK11Tavo_ResultRP22ZELMaterialApplication";
constexpr char kMarkerSymbol[] = "OSTERVAL_QANT2_INTERNAL_Tavorin";

using ConvertFunction = void (*)(Tavo_ExportedObjects&&, const Tavo_Object&, Tavo_Result&);
using BuildFunction = long (*)(const Tavo_Result&, ZELMaterialApplication*&);
using MarkerFunction = int (*)();

// Owns the handle of the loaded library. A copy would close the same handle a second time, so
// copying is deleted. Pointers from `Find` are good only while this object lives.
class Library {
public:
  // With RTLD_NOW an unresolved symbol fails the load here and not at some later call; with
  // RTLD_LOCAL the exports are reached through `dlsym` alone.
  explicit Library(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    // After a failed load the test returns early and this still runs, with a null handle.
    if (handle_ != nullptr) dlclose(handle_);
  }
  void* handle() const { return handle_; }
  template <typename Function>
  Function Find(const char* name) const {
    // The cast is unchecked, so `Function` must match the export's real signature. A missing name
    // gives null, which the caller has to test before calling.
    return reinterpret_cast<Function>(dlsym(handle_, name));
  }

private:
  void* handle_;
};

TEST(AbiTest, HostLoadsTheLibraryAndConvertsThroughTheDecoratedExports) {
  const Library library(TAVORIN_LIBRARY_PATH);
  ASSERT_NE(library.handle(), nullptr) << dlerror();

  const auto marker = library.Find<MarkerFunction>(kMarkerSymbol);
  ASSERT_NE(marker, nullptr) << kMarkerSymbol;
  EXPECT_EQ(marker(), 1);
  const auto convert = library.Find<ConvertFunction>(kConvertSymbol);
  ASSERT_NE(convert, nullptr) << "export 1 is not bound by its decorated name";
  const auto build = library.Find<BuildFunction>(kBuildSymbol);
  ASSERT_NE(build, nullptr) << "export 2 is not bound by its decorated name";

  tavorin::test::TempDir dir;
  // The material names a Windows path that does not exist here; the file is found by its name in a
  // folder below the object's location.
  const std::string image = dir.WriteFile("scene/maps/wood.png");
  Tavo_Result result;
  result.parameterNames.Append("Earlier");
  result.parameterValues.Append("1");
  const tavorin::test::Captured io = tavorin::test::CaptureOutput([&] {
    convert({{"7",
              {{"ThisObjectType", "string", "MainMaterial"},
               {"ClassIDa", "int", "935280431"},
               {"texmap_diffuse", "Reference", "12"},
               {"reflection", "Color", "[1,0,0,1]"}}},
             {"12", {{"Path", "string", "C:\\textures\\wood.png"}}}},
            Tavo_Object{ZELUnicodeString(dir.Path("scene").c_str())}, result);
  });

  EXPECT_EQ(io.out,
            "\nCalling Tavorin_ConvertToQZPBR, should be the correct one!\n\nInput Parameters:\n"
            "  UID: 12\n"
            "       Path  string  C:\\textures\\wood.png\n"
            "  UID: 7\n"
            "       ThisObjectType  string  MainMaterial\n"
            "       ClassIDa  int  935280431\n"
            "       texmap_diffuse  Reference  12\n"
            "       reflection  Color  [1,0,0,1]\n"
            "VRayMtl function\n"
            "Albedo: 12\n");
  EXPECT_EQ(io.err, "");
  // One earlier entry plus 30 written rows; Albedo has no row because a texture supplies it.
  ASSERT_EQ(result.parameterNames.Size(), 31);
  ASSERT_EQ(result.parameterValues.Size(), 31);
  // The lists count from 1, so the earlier entry is still the first.
  EXPECT_STREQ(result.parameterNames[1], "Earlier");
  EXPECT_STREQ(result.parameterNames[28], "Specular");
  EXPECT_STREQ(result.parameterValues[28], "0.212500");
  EXPECT_EQ(tavorin::test::Texts(result.textureNames), std::vector<std::string>{"Albedo"});
  EXPECT_EQ(tavorin::test::Texts(result.texturePaths), std::vector<std::string>{image});
  ASSERT_EQ(result.textureMappingNames.size(), 1u);
  EXPECT_EQ(result.textureMappingNames[0].Size(), 9);

  ZELMaterialApplication* application = nullptr;
  EXPECT_EQ(build(result, application), 0);
  ASSERT_NE(application, nullptr);
  // The host owns the application. It is deleted while the library is still loaded, since
  // `library` closes at the end of the test.
  delete application;
}

}  // namespace
