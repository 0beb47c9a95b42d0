// Paths on Windows: drive letters, backslashes and names outside ASCII. Texts
// are UTF-8; the files are made through wide paths, so a lookup that went
// through the ANSI code page would miss them.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Tavorin.h"
#include "VexoSysPath.h"
#include "objects/Conversion.h"
#include "textures/ResolveTextureFile.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const VexoSysPath& path) { return static_cast<const char*>(path.ToString(nullptr)); }

std::string Backslashed(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

// <temp>\tavorin-windows-<n>\Jürgen\maps\holz.png, made with wide names.
class WindowsPathTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / (L"tavorin-windows-" + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(root_);
    const fs::path maps = root_ / L"J\u00fcrgen" / L"maps";
    fs::create_directories(maps);
    std::ofstream(maps / L"holz.png", std::ios::binary) << "image";
    ASSERT_TRUE(fs::is_regular_file(maps / L"holz.png"));
    rootText_ = Backslashed(root_.u8string());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Folder and file as UTF-8 texts with backslashes.
  std::string Juergen() const { return rootText_ + "\\J\xc3\xbcrgen"; }
  std::string Holz() const { return Juergen() + "\\maps\\holz.png"; }

  fs::path root_;
  std::string rootText_;
};

// The Wine run puts the temporary folder, and so the files of most tests, in
// a folder whose name is outside ASCII and outside the ANSI code page; it
// says so in TAVORIN_TEST_TEMP_NAME. A texture there, sought from a path of
// another machine, is found under the UTF-8 text of that folder.
TEST(WindowsTempFolder, TextureInTheTemporaryFolderIsFound) {
  const wchar_t* wanted = _wgetenv(L"TAVORIN_TEST_TEMP_NAME");  // getenv would give it in the ANSI code page
  if (wanted == nullptr) GTEST_SKIP() << "TAVORIN_TEST_TEMP_NAME not set";
  const fs::path temp = fs::temp_directory_path();
  ASSERT_NE(temp.u8string().find(fs::path(wanted).u8string()), std::string::npos) << temp.u8string();

  const std::wstring name = L"tavorin-temp-" + std::to_wstring(GetCurrentProcessId()) + L".png";
  std::ofstream(temp / name, std::ios::binary) << "image";
  ASSERT_TRUE(fs::is_regular_file(temp / name));
  const std::string folder = Backslashed(temp.u8string());
  const std::string file = folder + (folder.back() == '\\' ? "" : "\\") + fs::path(name).u8string();

  Tavo_Result result;
  const Tavo_ExportedObjects objects = {{"12", {{"Path", "String", "D:\\Projekte\\" + fs::path(name).u8string()}}}};
  const tavorin::ExportedObjects exported(objects);
  const ZELUnicodeString exportFolder(folder.c_str());
  tavorin::ResolveTextureFile(tavorin::Conversion{exported, exportFolder, result}, "Albedo", "12");
  std::error_code ignored;
  fs::remove(temp / name, ignored);
  ASSERT_EQ(result.texturePaths.Size(), 1);
  EXPECT_EQ(std::string(result.texturePaths[1]), file);
}

TEST_F(WindowsPathTest, ExistsAndIsFileOnUtf8Texts) {
  ASSERT_EQ(rootText_.substr(1, 2), ":\\") << "the temporary folder has no drive letter: " << rootText_;
  const std::string drive = rootText_.substr(0, 3);  // "C:\"
  struct Case {
    std::string text;
    bool exists;
    bool isFile;
  };
  const Case cases[] = {
      {Holz(), true, true},
      {rootText_ + "/J\xc3\xbcrgen/maps/holz.png", true, true},    // forward slashes
      {rootText_ + "\\J\xc3\xbcrgen/maps\\holz.png", true, true},  // mixed
      {Juergen() + "\\maps", true, false},
      {Juergen() + "\\maps\\", true, false},
      {drive, true, false},
      {"\\\\?\\" + Holz(), true, true},                                      // long-path prefix
      {"\\\\?\\" + rootText_ + "/J\xc3\xbcrgen/maps/holz.png", true, true},  // there only '\' separates
      {rootText_ + "\\Jurgen\\maps\\holz.png", false, false},          // not the same name
      {rootText_ + "\\J\xfcrgen\\maps\\holz.png", false, false},       // Latin-1 byte, not UTF-8
      {Juergen() + "\\maps\\holz.png\\more", false, false},
      {Juergen() + "\\maps\\ho<l>z.png", false, false},              // characters Windows forbids
      {Juergen() + "\\maps\\" + std::string(300, 'a') + ".png", false, false},  // name too long
      {"\xff\xfe\\holz.png", false, false},                             // not UTF-8 at all
  };
  for (const Case& c : cases) {
    const VexoSysPath path{ZELUnicodeString(c.text.c_str())};
    EXPECT_EQ(path.Exists(0), c.exists) << c.text;
    EXPECT_EQ(path.isFile(0), c.isFile) << c.text;
  }
}

TEST_F(WindowsPathTest, AddAndToStringUseBackslashes) {
  VexoSysPath folder{ZELUnicodeString((rootText_ + "/J\xc3\xbcrgen").c_str())};
  folder.Add(ZELUnicodeString("maps/holz.png"), nullptr);
  EXPECT_EQ(Text(folder), Holz());
  EXPECT_TRUE(folder.isFile(0));

  VexoSysPath relative{ZELUnicodeString(Juergen().c_str())};
  relative.Add(ZELUnicodeString("maps\\holz.png"), nullptr);
  EXPECT_TRUE(relative.isFile(0));

  EXPECT_EQ(Text(VexoSysPath(ZELUnicodeString("C:\\Users\\J\xc3\xbcrgen\\maps\\holz.png")).GetName(nullptr)),
            "holz.png");
}

// A texture written on another machine is found in the export folder's "maps"
// subfolder, and the path recorded is the UTF-8 text of the file found.
TEST_F(WindowsPathTest, TextureInNonAsciiFolderIsFound) {
  Tavo_Result result;
  const auto resolve = [&](const std::string& path, const std::string& folder) {
    const Tavo_ExportedObjects objects = {{"12", {{"Path", "String", path}}}};
    const tavorin::ExportedObjects exported(objects);
    const ZELUnicodeString exportFolder(folder.c_str());
    tavorin::ResolveTextureFile(tavorin::Conversion{exported, exportFolder, result}, "Albedo", "12");
  };
  resolve("D:\\Projekte\\B\xc3\xbcro\\holz.png", Juergen());
  ASSERT_EQ(result.texturePaths.Size(), 1);
  EXPECT_EQ(std::string(result.texturePaths[1]), Holz());

  // The same when the recorded absolute path is right.
  resolve(Holz(), "C:\\nowhere");
  ASSERT_EQ(result.texturePaths.Size(), 2);
  EXPECT_EQ(std::string(result.texturePaths[2]), Holz());
}

}  // namespace
