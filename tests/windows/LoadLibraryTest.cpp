// Binds the exports of Tavorin.dll the way a host does: LoadLibrary, then
// GetProcAddress by the exported name, and converts a material through them.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "Tavorin.h"
#include "ZELMaterialApplication.h"

namespace {

namespace fs = std::filesystem;

using MarkerFunction = int (*)();
using ConvertFunction = void (*)(Tavo_ExportedObjects&&, const Tavo_Object&, Tavo_Result&);
using BuildFunction = long (*)(const Tavo_Result&, ZELMaterialApplication*&);

#if defined(__GNUC__)
constexpr char kConvertName[] =
    "_Z22Tavorin_ConvertToQZPBROSt3mapINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESt6vectorISt5tuple"
    "IJS5_S5_S5_EESaIS8_EESt4lessIS5_ESaISt4pairIKS5_SA_EEERK11Tavo_ObjectR11Tavo_Result";
constexpr char kBuildName[] =
    "_Z62create_qzpbr21x_material_application_from_veri_parameters_listRK11Tavo_ResultRP22ZELMaterialApplication";
#endif

// Casts through void (*)(), which matches every function type.
template <typename Function>
Function Bind(HMODULE module, const char* name) {
  const FARPROC found = GetProcAddress(module, name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The folder of this test executable, where the DLLs are built.
fs::path ExecutableFolder() {
  std::wstring buffer(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(length);
  return fs::path(buffer).parent_path();
}

class LoadLibraryTest : public ::testing::Test {
protected:
  void SetUp() override {
    const fs::path dll = ExecutableFolder() / TAVORIN_DLL_NAME;
    module_ = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(module_, nullptr) << "LoadLibrary failed on " << dll.u8string() << ": error " << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  HMODULE module_ = nullptr;
};

TEST_F(LoadLibraryTest, MarkerIsFoundByItsPlainName) {
  const auto marker = Bind<MarkerFunction>(module_, "OSTERVAL_QANT2_INTERNAL_Tavorin");
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker(), 1);
}

#if defined(__GNUC__)

// A VRayMtl whose diffuse texture was recorded on another machine is found in
// the "maps" folder beside the description, a folder whose name is not ASCII;
// export 2 then builds the material application from the result.
TEST_F(LoadLibraryTest, ConvertBoundByDecoratedNameConvertsMaterial) {
  const auto convert = Bind<ConvertFunction>(module_, kConvertName);
  ASSERT_NE(convert, nullptr) << "no export " << kConvertName;
  const auto build = Bind<BuildFunction>(module_, kBuildName);
  ASSERT_NE(build, nullptr) << "no export " << kBuildName;

  const fs::path folder = fs::temp_directory_path() / (L"tavorin-dll-" + std::to_wstring(GetCurrentProcessId())) /
                          L"J\u00fcrgen";
  fs::create_directories(folder / L"maps");
  std::ofstream(folder / L"maps" / L"holz.png", std::ios::binary) << "image";
  const std::string folderText = folder.u8string();

  Tavo_ExportedObjects objects;
  objects["7"] = {{"ThisObjectType", "String", "MainMaterial"},
                  {"ClassIDa", "Integer", "935280431"},
                  {"texmap_diffuse", "Reference", "12"},
                  {"reflection", "Color", "[1,0,0,1]"},
                  {"coat_glossiness", "Float", "0.25"}};
  objects["12"] = {{"Path", "String", "C:\\Users\\J\xc3\xbcrgen\\maps\\holz.png"}};
  Tavo_Object object{ZELUnicodeString(folderText.c_str())};
  Tavo_Result result;
  convert(std::move(objects), object, result);

  ASSERT_EQ(result.textureNames.Size(), 1);
  EXPECT_EQ(std::string(result.textureNames[1]), "Albedo");
  ASSERT_EQ(result.texturePaths.Size(), 1);
  EXPECT_EQ(std::string(result.texturePaths[1]), folderText + "\\maps\\holz.png");
  ASSERT_EQ(result.textureMappingNames.size(), 1u);
  EXPECT_EQ(result.textureMappingNames[0].Size(), result.textureMappingValues[0].Size());

  ASSERT_EQ(result.parameterNames.Size(), result.parameterValues.Size());
  auto value = [&result](const std::string& name) {
    for (int i = 1; i <= result.parameterNames.Size(); ++i)
      if (std::string(result.parameterNames[i]) == name) return std::string(result.parameterValues[i]);
    return std::string("(absent)");
  };
  EXPECT_EQ(value("Albedo"), "(absent)");
  EXPECT_EQ(value("Specular"), "0.212500");
  EXPECT_EQ(value("SpecularTint"), "[1,0,0,1]");
  EXPECT_EQ(value("ClearcoatRoughness"), "0.750000");
  EXPECT_EQ(value("Ior"), "1.5");

  // The application is a heap object of the DLL's, deleted here through its
  // virtual destructor.
  ZELMaterialApplication* application = nullptr;
  EXPECT_EQ(build(result, application), 0);
  ASSERT_NE(application, nullptr);
  EXPECT_NE(application->GetMaterial(), nullptr);
  delete application;

  std::error_code ignored;
  fs::remove_all(folder.parent_path(), ignored);
}

// A number error raised inside the DLL reaches the caller as the standard
// exception with its fixed text, across the DLL boundary.
TEST_F(LoadLibraryTest, NumberErrorLeavesTheDllAsException) {
  const auto convert = Bind<ConvertFunction>(module_, kConvertName);
  ASSERT_NE(convert, nullptr);
  Tavo_ExportedObjects objects;
  objects["7"] = {{"ThisObjectType", "String", "MainMaterial"},
                  {"ClassIDa", "Integer", "935280431"},
                  {"coat_glossiness", "Float", "glossy"}};
  Tavo_Result result;
  try {
    convert(std::move(objects), Tavo_Object{ZELUnicodeString("")}, result);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "invalid stof argument");
  }
}

#else

TEST_F(LoadLibraryTest, ConvertBoundByDecoratedNameConvertsMaterial) {
  GTEST_SKIP() << "this compiler's decorated names are not checked here";
}

#endif  // __GNUC__

}  // namespace
