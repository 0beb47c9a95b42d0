// Export 1 under input that an exporter or a damaged file may hand over:
// huge and looping reference chains, huge objects and values, odd bytes in
// UIDs and names, texture paths the file system refuses, malformed colours
// and numbers at the edges of float range. Only the number and text errors
// of the standard library may leave the export; everything else converts.

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "Tavorin.h"
#include "common/CaptureOutput.h"
#include "common/ExpectedRows.h"
#include "common/ResultLists.h"
#include "common/TempDir.h"

namespace {

using tavorin::test::Texts;
using Triple = std::tuple<std::string, std::string, std::string>;
using Triples = std::vector<Triple>;

constexpr char kVRayMtl[] = "935280431";
constexpr std::size_t kMiB = 1024 * 1024;

// result is filled in place, so after a designed error it still holds the rows written before the
// failure, and tests can inspect them.
struct Conversion {
  Tavo_Result result;
  std::string out;
  std::string err;
  std::string error;  // "<kind>: <message>" of a designed error that left the export, else empty
};

// Runs export 1 with both streams captured. A designed error is recorded;
// any other exception fails the test that made it.
Conversion Convert(Tavo_ExportedObjects objects, const std::string& location) {
  Conversion conversion;
  const Tavo_Object object{ZELUnicodeString(location.c_str())};
  // The two designed errors are caught inside the captured call, so capturing ends normally and
  // the trace up to the failure is kept. Other exceptions pass through here to the test.
  const tavorin::test::Captured captured = tavorin::test::CaptureOutput([&] {
    try {
      // The objects are given up to the export; a test that converts twice has to build them
      // again.
      Tavorin_ConvertToQZPBR(std::move(objects), object, conversion.result);
    } catch (const std::invalid_argument& error) {
      conversion.error = std::string("invalid_argument: ") + error.what();
    } catch (const std::out_of_range& error) {
      conversion.error = std::string("out_of_range: ") + error.what();
    }
  });
  conversion.out = captured.out;
  conversion.err = captured.err;
  return conversion;
}

// Puts the type first, the class id second if there is one, and the caller's triples after them in
// their own order. One triple with a class id becomes three. begin() + 1 is valid because the
// first insertion left at least one element.
Triples MainMaterial(const std::string& classId, Triples triples) {
  triples.insert(triples.begin(), Triple{"ThisObjectType", "string", "MainMaterial"});
  if (!classId.empty()) triples.insert(triples.begin() + 1, Triple{"ClassIDa", "int", classId});
  return triples;
}

// The lists a conversion that returned leaves: pairs and textures in step,
// nine fixed mapping entries per texture, every path empty or a regular file.
void ExpectWhole(const Conversion& c) {
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.result.parameterNames.Size(), c.result.parameterValues.Size());
  // Asserted, not just expected, because the loops below rely on the lists being in step.
  ASSERT_EQ(c.result.textureNames.Size(), c.result.texturePaths.Size());
  ASSERT_EQ(c.result.textureMappingNames.size(), static_cast<std::size_t>(c.result.textureNames.Size()));
  ASSERT_EQ(c.result.textureMappingValues.size(), static_cast<std::size_t>(c.result.textureNames.Size()));
  for (std::size_t i = 0; i < c.result.textureMappingNames.size(); ++i) {
    EXPECT_EQ(Texts(c.result.textureMappingNames[i]), tavorin::test::MappingNames());
    EXPECT_EQ(Texts(c.result.textureMappingValues[i]), tavorin::test::MappingValues());
  }
  for (const std::string& path : Texts(c.result.texturePaths)) {
    // An empty path stands for a texture that was not found and is a valid outcome here; tests
    // that need the file compare the path themselves.
    if (path.empty()) continue;
    std::error_code error;
    // The overload with an error code returns false where the file system refuses the path, so a
    // bad path fails this check instead of throwing out of it. Links are followed to their target.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::u8path(path), error)) << path;
  }
}

// Returns the value at the first matching name. The host lists count from 1, and the loop stays
// within both: with names Albedo, Roughness and a single value, Roughness gives "<absent>" instead
// of a read past the values.
std::string ValueOf(const Tavo_Result& result, const std::string& name) {
  for (int i = 1; i <= result.parameterNames.Size() && i <= result.parameterValues.Size(); ++i)
    if (static_cast<const char*>(result.parameterNames[i]) == name) return static_cast<const char*>(result.parameterValues[i]);
  return "<absent>";
}

// Counts matches that don't overlap, so "aa" occurs twice in "aaaa". piece must not be empty, or
// the search would stay at one position for good.
std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// The lines that texture resolution printed for the target, in order.
std::vector<std::string> ChainLines(const std::string& out, const std::string& target) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    // A last line without a newline still counts.
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    // Only a line that starts with the target, a colon and a blank matches. For "Albedo", the line
    // "Albedo: n000000" is tested on its first 8 characters and yields "n000000".
    if (line.compare(0, target.size() + 2, target + ": ") == 0) lines.push_back(line.substr(target.size() + 2));
    start = end + 1;
  }
  return lines;
}

// Pads to six digits, so 42 with prefix "n" gives "n000042" and the indexes up to 99999 used here
// have names of equal length. Keep prefixes short: snprintf cuts the text at 31 characters.
std::string Numbered(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%06d", prefix, i);
  return text;
}

TEST(HostileConvert, ReferenceChainOf100000ObjectsEndsAtItsLeaf) {
  tavorin::test::TempDir dir;
  const std::string leaf = dir.WriteFile("leaf.png", "png");
  constexpr int kLength = 100000;
  // The four names that link one object to the next, used in rotation, so the long chain depends
  // on each of them being followed.
  const char* const links[] = {"RefObjectUID", "map1", "map2", "mask"};
  Tavo_ExportedObjects objects;
  // Makes 99,999 links, n000000 to n099998. The last object is added after the loop and holds the
  // Path instead of a link. A walk that recursed per link would need as many stack frames.
  for (int i = 0; i + 1 < kLength; ++i)
    objects[Numbered("n", i)] = {{links[i % 4], i % 4 == 0 ? "string" : "Reference", Numbered("n", i + 1)}};
  objects[Numbered("n", kLength - 1)] = {{"Path", "string", leaf}};
  objects["main"] = MainMaterial(kVRayMtl, {{"texmap_diffuse", "Reference", "n000000"}});

  const Conversion c = Convert(std::move(objects), dir.Text());
  ExpectWhole(c);
  EXPECT_EQ(Texts(c.result.textureNames), std::vector<std::string>{"Albedo"});
  EXPECT_EQ(Texts(c.result.texturePaths), std::vector<std::string>{leaf});
  const std::vector<std::string> chain = ChainLines(c.out, "Albedo");
  // One line per object visited: a link skipped or followed twice changes the number.
  ASSERT_EQ(chain.size(), static_cast<std::size_t>(kLength));
  // Samples one full rotation of the link names, the middle and the leaf; together with the count
  // this fixes the order well enough without 100,000 comparisons.
  for (int i : {0, 1, 2, 3, 4, 50000, kLength - 1}) EXPECT_EQ(chain[static_cast<std::size_t>(i)], Numbered("n", i));
  EXPECT_EQ(c.err, "");
}

TEST(HostileConvert, ReferenceCyclesStopAtTheLastObjectBeforeTheLoop) {
  // Length 1 is an object that refers to itself, 2 the shortest loop between different objects,
  // and 1000 a loop that comparing with the previous object alone wouldn't notice.
  for (int length : {1, 2, 1000}) {
    SCOPED_TRACE(length);
    tavorin::test::TempDir dir;
    // Only the image of the last object on the cycle exists.
    const std::string image = dir.WriteFile(Numbered("img", length - 1) + ".png", "png");
    Tavo_ExportedObjects objects;
    for (int i = 0; i < length; ++i) {
      const char* link = i % 2 == 0 ? "RefObjectUID" : "mask";
      // The modulo closes the loop: the last object refers to c000000 again. Objects carry a Path
      // beside their link, so the path that comes out tells at which object the walk stopped.
      objects[Numbered("c", i)] = {{link, "Reference", Numbered("c", (i + 1) % length)},
                                   {"Path", "string", Numbered("img", i) + ".png"}};
    }
    // Two textures enter the same cycle at different objects. With length 2, Albedo visits
    // c000000, c000001 and Specular visits c000001, c000000, so what the first walk visited must
    // not stop the second.
    objects["main"] = MainMaterial(kVRayMtl, {{"texmap_diffuse", "Reference", "c000000"},
                                              {"texmap_reflection", "Reference", Numbered("c", length - 1)}});

    const Conversion c = Convert(std::move(objects), dir.Text());
    ExpectWhole(c);
    EXPECT_EQ(Texts(c.result.textureNames), (std::vector<std::string>{"Albedo", "Specular"}));
    // Only Albedo's path is compared: for lengths above 1, Specular stops at an object whose image
    // was never written.
    EXPECT_EQ(Texts(c.result.texturePaths)[0], image);
    const std::vector<std::string> chain = ChainLines(c.out, "Albedo");
    ASSERT_EQ(chain.size(), static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) ASSERT_EQ(chain[static_cast<std::size_t>(i)], Numbered("c", i));
    // Entered at its last object, the cycle ends one object before it again.
    const std::vector<std::string> second = ChainLines(c.out, "Specular");
    ASSERT_EQ(second.size(), static_cast<std::size_t>(length));
    EXPECT_EQ(second.front(), Numbered("c", length - 1));
    // With length 1 the first and last object visited are the same, hence the 0 in place of -1.
    EXPECT_EQ(second.back(), Numbered("c", length - 2 < 0 ? 0 : length - 2));
  }
}

TEST(HostileConvert, ObjectWith100000Triples) {
  tavorin::test::TempDir dir;
  const std::string image = dir.WriteFile("a.png", "png");
  Triples triples;
  for (int i = 0; i < 100000; ++i) {
    // Half of the triples have names of their own, the other half repeat "diffuse" with a
    // different colour each time, starting with [1,0,0,1] at i = 1.
    if (i % 2 == 0)
      triples.emplace_back(Numbered("p", i), "Float", std::to_string(i));
    else
      triples.emplace_back("diffuse", "Color", "[" + std::to_string(i) + ",0,0,1]");  // the first one stays
  }
  triples.emplace_back("texmap_diffuse", "Reference", "tex");
  Tavo_ExportedObjects objects;
  objects["main"] = MainMaterial(kVRayMtl, triples);
  objects["tex"] = {{"Path", "string", "a.png"}};

  const Conversion c = Convert(std::move(objects), dir.Text());
  ExpectWhole(c);
  EXPECT_EQ(Texts(c.result.texturePaths), std::vector<std::string>{image});
  // The trace lists all the repeated triples, including those that don't count for the result. The
  // needle starts at the newline, so only lines that begin this way are counted.
  EXPECT_EQ(Count(c.out, "\n       diffuse  Color  ["), 50000u);
  // The number of rows comes from the conversion rules; 100,003 triples on the object don't add to
  // it.
  EXPECT_EQ(c.result.parameterNames.Size(), 30);
}

TEST(HostileConvert, ValuesOfOneMebibyte) {
  tavorin::test::TempDir dir;
  const std::string image = dir.WriteFile("a.png", "png");
  // The blanks follow the fourth number. The text must reach SpecularTint unshortened while its
  // numbers are still read: equal channels of 0.5 give a luminance of 0.500000.
  const std::string longColour = "[0.5,0.5,0.5,1" + std::string(kMiB, ' ') + "]";
  // Copied as text and never turned into a number, so a mebibyte of digits can't overflow
  // anything.
  const std::string longCopy(kMiB, '7');
  // Read as a number, unlike the text above: reading stops at the first x. As brdf_useRoughness is
  // TRUE, 0.25 is written as it is; FALSE would give 1 - 0.25.
  const std::string longNumber = "0.25" + std::string(kMiB, 'x');
  const std::string longUid(kMiB, 'u');
  const std::string longPath = "/" + std::string(kMiB, 'p') + ".png";

  Tavo_ExportedObjects objects;
  objects[longUid] = {{"Path", "string", "a.png"}};
  objects["long-path"] = {{"Path", "string", longPath}, {"RelPath", "string", longPath}};
  objects["main"] = MainMaterial(kVRayMtl, {{"reflection", "Color", longColour},
                                            {"reflection_metalness", "Float", longCopy},
                                            {"texmap_roughness", "Float", longNumber},
                                            {"brdf_useRoughness", "Bool", "TRUE"},
                                            {"texmap_diffuse", "Reference", longUid},
                                            {"texmap_bump", "Reference", "long-path"}});

  const Conversion c = Convert(std::move(objects), dir.Text());
  ExpectWhole(c);
  EXPECT_EQ(ValueOf(c.result, "SpecularTint"), longColour);
  EXPECT_EQ(ValueOf(c.result, "Specular"), "0.500000");
  EXPECT_EQ(ValueOf(c.result, "Metallic"), longCopy);
  EXPECT_EQ(ValueOf(c.result, "Roughness"), "0.250000");
  EXPECT_EQ(Texts(c.result.textureNames), (std::vector<std::string>{"Albedo", "NormalPBR"}));
  EXPECT_EQ(Texts(c.result.texturePaths), (std::vector<std::string>{image, ""}));
  // Comparing the whole stream proves that the missing file is reported once, though Path and
  // RelPath both name it, and that the long path is printed in full.
  EXPECT_EQ(c.err, "could not find the specified texture file '" + longPath + "'\n");
  EXPECT_EQ(Count(c.out, "Albedo: " + longUid + "\n"), 1u);

  // A file location of a mebibyte: nothing is found under it, nothing fails.
  Tavo_ExportedObjects again;
  again["tex"] = {{"Path", "string", "hostile-far.png"}};
  again["main"] = MainMaterial(kVRayMtl, {{"texmap_diffuse", "Reference", "tex"}});
  const Conversion far = Convert(std::move(again), "/" + std::string(kMiB, 'f'));
  ExpectWhole(far);
  EXPECT_EQ(Texts(far.result.texturePaths), std::vector<std::string>{""});
}

TEST(HostileConvert, UidsAndNamesWithNulNonUtf8AndControlBytes) {
  tavorin::test::TempDir dir;
  const std::string image = dir.WriteFile("a.png", "png");
  // Texts containing NUL need the constructor with a length; from a plain literal, "a\0b" would
  // arrive as "a".
  const std::string uids[] = {std::string("a\0b", 3), "\xff\xfe\xfd", "\x1b[2J\r\t\b", std::string("\xc0\x80", 2),
                              "\xed\xa0\x80", std::string(1, '\0')};
  for (const std::string& uid : uids) {
    // PrintToString escapes the bytes, so a failure message stays readable and sends no control
    // codes to the terminal.
    SCOPED_TRACE(testing::PrintToString(uid));
    Tavo_ExportedObjects objects;
    objects[uid] = {{"Path", "string", "a.png"}};
    // A twin UID that differs only after a NUL byte is another object.
    objects[uid + std::string("\0x", 2)] = {{"Path", "string", "missing.png"}};
    // The reference names the shorter UID. A lookup that stopped at NUL could land on the twin,
    // whose file is missing, and the path would come out empty.
    objects["main"] = MainMaterial(kVRayMtl, {{"texmap_diffuse", "Reference", uid}});
    const Conversion c = Convert(std::move(objects), dir.Text());
    ExpectWhole(c);
    EXPECT_EQ(Texts(c.result.texturePaths), std::vector<std::string>{image});
    EXPECT_EQ(Count(c.out, "\nAlbedo: " + uid + "\n"), 1u);
  }

  // Names and types are compared whole: odd bytes make them other names.
  Tavo_ExportedObjects objects;
  // The type of this map1 triple is ten bytes long, "Reference" and a NUL, so it is no link. The
  // walk must stay at "tex" and use its Path; the UID "elsewhere" doesn't exist.
  objects["tex"] = {{"map1", std::string("Reference\0", 10), "elsewhere"}, {"Path", "string", "a.png"}};
  objects["main"] = MainMaterial(kVRayMtl, {{std::string("diffuse\0", 8), "Color", "[0,1,0,1]"},
                                            {"diffuse\xff", "Color", "[0,0,1,1]"},
                                            {"\x7f\x01\x02", "\x1b", "\xff"},
                                            {"texmap_diffuse", "Reference", "tex"}});
  const Conversion c = Convert(std::move(objects), dir.Text());
  ExpectWhole(c);
  EXPECT_EQ(Texts(c.result.texturePaths), std::vector<std::string>{image});
  EXPECT_EQ(ChainLines(c.out, "Albedo"), std::vector<std::string>{"tex"});
}

#if !defined(_WIN32)
// File names are bytes here; Windows names are UTF-16, which no byte
// sequence outside UTF-8 names.
TEST(HostileConvert, NonUtf8FileNamesAreFound) {
  tavorin::test::TempDir dir;
  const std::string image = dir.Text() + "/\xff\xfe.png";
  std::FILE* file = std::fopen(image.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  Tavo_ExportedObjects objects;
  // The folder in this Path belongs to another machine. The file is found by its last component,
  // cut at the backslash, under the file location, with its bytes unchanged.
  objects["tex"] = {{"Path", "string", "C:\\elsewhere\\\xff\xfe.png"}};
  objects["main"] = MainMaterial(kVRayMtl, {{"texmap_diffuse", "Reference", "tex"}});
  const Conversion c = Convert(std::move(objects), dir.Text());
  ExpectWhole(c);
  EXPECT_EQ(Texts(c.result.texturePaths), std::vector<std::string>{image});
}

#endif

#if !defined(_WIN32)
TEST(HostileConvert, TexturePathsTheFileSystemRefuses) {
  tavorin::test::TempDir dir;
  const std::string image = dir.WriteFile("export/a.png", "png");
  const std::string outside = dir.WriteFile("outside.png", "png");
  const std::string folder = dir.MakeDir("export/maps");
  std::filesystem::create_symlink(dir.Path("export/nowhere.png"), dir.Path("export/dangling.png"));
  // A link to itself: following it fails with an error instead of leading to a file.
  std::filesystem::create_symlink(dir.Path("export/loop.png"), dir.Path("export/loop.png"));
  const std::string exportFolder = dir.Path("export");
  const std::string fifo = dir.Path("export/fifo.png");
  // The conversion has to judge the file by its kind: opening a FIFO without a writer to test it
  // would block.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    const char* what;
    Triples leaf;
    std::string location;
    std::string expected;  // path found, or "" for not found
  };
  // Longer than the 4096 bytes Linux allows a path, but with the short file name a.png at its end.
  const std::string beyondPathMax = std::string(5000, 'x') + "/a.png";
  // 304 bytes, more than the 255 that common file systems allow a single name, so looking it up by
  // name fails as well.
  const std::string beyondNameMax = std::string(300, 'y') + ".png";
  // The same overlong text is found when it is the Path and not when it is the RelPath: only the
  // file name of Path is looked for under the file location. A RelPath is applied to that location
  // as a whole, so "../outside.png" leaves the export folder and is still found.
  const Case cases[] = {
      {"no Path and no RelPath", {}, exportFolder, ""},
      {"empty Path and RelPath", {{"Path", "string", ""}, {"RelPath", "string", ""}}, exportFolder, ""},
      {"Path beyond the path limit, found by name", {{"Path", "string", beyondPathMax}}, exportFolder, "name"},
      {"name beyond the name limit", {{"Path", "string", beyondNameMax}}, exportFolder, ""},
      {"RelPath beyond the path limit", {{"RelPath", "string", beyondPathMax}}, exportFolder, ""},
      {"RelPath with ..", {{"RelPath", "string", "../outside.png"}}, exportFolder, outside},
      {"Path of ..", {{"Path", "string", ".."}}, exportFolder, ""},
      {"Path of a folder", {{"Path", "string", folder}}, exportFolder, ""},
      {"Path of a device", {{"Path", "string", "/dev/null"}}, exportFolder, ""},
      {"Path of a FIFO without writer", {{"Path", "string", fifo}}, exportFolder, ""},
      {"file location of a device", {{"Path", "string", "a.png"}}, "/dev/null", ""},
      {"file location of a file", {{"Path", "string", "a.png"}}, image, ""},
      {"dangling link", {{"Path", "string", dir.Path("export/dangling.png")}}, exportFolder, ""},
      {"link loop", {{"Path", "string", dir.Path("export/loop.png")}}, exportFolder, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Tavo_ExportedObjects objects;
    objects["tex"] = test.leaf;
    objects["main"] = MainMaterial(kVRayMtl, {{"texmap_diffuse", "Reference", "tex"}});
    const Conversion c = Convert(std::move(objects), test.location);
    ExpectWhole(c);
    ASSERT_EQ(c.result.texturePaths.Size(), 1);
    const std::string found = static_cast<const char*>(c.result.texturePaths[1]);
    // "name" is a marker, not a path: the image must be found, however its path is spelled.
    // equivalent() compares the files themselves, not their texts.
    if (std::string(test.expected) == "name") {
      EXPECT_TRUE(std::filesystem::equivalent(found, image)) << found;
    } else if (test.expected.empty()) {
      EXPECT_EQ(found, "");
      // Exactly one message per texture not found, even where the object has no path at all.
      EXPECT_EQ(Count(c.err, "could not find the specified texture file '"), 1u);
    } else {
      // Checked first because equivalent() without an error code may throw for a path that names
      // nothing.
      ASSERT_NE(found, "");
      EXPECT_TRUE(std::filesystem::equivalent(found, test.expected)) << found;
    }
  }
}

// A file without read permission is found: only its kind is tested. Root
// reads any file, so as root the case runs in a child process that has given
// root up, where the file is unreadable as for any user.
TEST(HostileConvert, FileWithoutReadPermissionIsFoundByItsKind) {
  tavorin::test::TempDir dir;
  const std::string locked = dir.WriteFile("export/locked.png", "png");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  const std::string exportFolder = dir.Path("export");
  // Leaves only through _Exit, with 0 for found, 1 for not found, 2 when root could not be given
  // up and 3 when the setting is wrong. _Exit runs no destructors, so the folder that dir stands
  // for is left to the parent process.
  const auto child = [&] {
    constexpr uid_t kNobody = 65534;
    // The order matters: groups and group id have to go while the process is still root, because
    // after setuid it no longer has the right to change them.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      std::fprintf(stderr, "could not give root up\n");
      std::_Exit(2);
    }
    // Two preconditions for the new user: the folder can be entered and the file can't be read.
    // Without the first, a missing result would say nothing about the file's permission; without
    // the second, a found file wouldn't.
    if (access(exportFolder.c_str(), X_OK) != 0 || access(locked.c_str(), R_OK) == 0) {
      std::fprintf(stderr, "the export folder is closed or the file readable: the case proves nothing\n");
      std::_Exit(3);
    }
    Tavo_ExportedObjects objects;
    objects["tex"] = {{"Path", "string", locked}};
    objects["main"] = MainMaterial(kVRayMtl, {{"texmap_diffuse", "Reference", "tex"}});
    const Conversion c = Convert(std::move(objects), exportFolder);
    const bool found = c.result.texturePaths.Size() == 1 && std::string(c.result.texturePaths[1]) == locked;
    if (!found) std::fprintf(stderr, "not found; message: %s\n", c.err.c_str());
    std::_Exit(found ? 0 : 1);
  };
  // EXPECT_EXIT runs the lambda in a child process, so the user change doesn't reach the tests
  // that follow. Exit codes other than 0 fail the test.
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}
#else
// Windows' own refusals: device names in any folder and with any extension,
// stream and reserved syntax, characters it forbids, names beyond its limits.
TEST(HostileConvert, TexturePathsTheFileSystemRefuses) {
  tavorin::test::TempDir dir;
  const std::string image = dir.WriteFile("export/a.png", "png");
  const std::string exportFolder = dir.Path("export");
  const std::string folder = dir.MakeDir("export/maps");

  struct Case {
    const char* what;
    Triples leaf;
    std::string location;
    std::string expected;  // path found, or "" for not found
  };
  // The overlong Path is found by the file name after its last backslash. The stream row starts
  // from an image that exists, yet the text with ":stream" must count as not found, and device
  // names must not pass for files, whatever folder or extension surrounds them.
  const Case cases[] = {
      {"no Path and no RelPath", {}, exportFolder, ""},
      {"Path beyond the path limit, found by name", {{"Path", "string", std::string(5000, 'x') + "\\a.png"}},
       exportFolder, image},
      {"name beyond the name limit", {{"Path", "string", std::string(300, 'y') + ".png"}}, exportFolder, ""},
      {"Path of a folder", {{"Path", "string", folder}}, exportFolder, ""},
      {"Path of the device NUL", {{"Path", "string", "NUL"}}, exportFolder, ""},
      {"a device name with an extension", {{"Path", "string", "C:\\maps\\con.png"}}, exportFolder, ""},
      {"a device name in RelPath", {{"RelPath", "string", "maps\\COM1"}}, exportFolder, ""},
      {"the device namespace", {{"Path", "string", "\\\\.\\NUL"}}, exportFolder, ""},
      {"a named pipe", {{"Path", "string", "\\\\.\\pipe\\tavorin-none"}}, exportFolder, ""},
      {"an alternate data stream", {{"Path", "string", image + ":stream"}}, exportFolder, ""},
      {"forbidden characters", {{"Path", "string", "C:\\maps\\a<b>|\"?*.png"}}, exportFolder, ""},
      {"a drive that is no drive", {{"Path", "string", "1:\\a.png"}}, "", ""},
      {"file location of a device", {{"Path", "string", "a.png"}}, "NUL", ""},
      {"file location of a file", {{"Path", "string", "a.png"}}, image, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Tavo_ExportedObjects objects;
    objects["tex"] = test.leaf;
    objects["main"] = MainMaterial(kVRayMtl, {{"texmap_diffuse", "Reference", "tex"}});
    const Conversion c = Convert(std::move(objects), test.location);
    ExpectWhole(c);
    ASSERT_EQ(c.result.texturePaths.Size(), 1);
    const std::string found = static_cast<const char*>(c.result.texturePaths[1]);
    if (test.expected.empty()) {
      EXPECT_EQ(found, "");
      EXPECT_EQ(Count(c.err, "could not find the specified texture file '"), 1u);
    } else {
      ASSERT_NE(found, "");
      // Both texts are converted as UTF-8; the plain path constructor would read them in the
      // narrow system encoding on Windows.
      EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::u8path(found), std::filesystem::u8path(test.expected)))
          << found;
    }
  }
}
#endif

TEST(HostileConvert, MalformedColourTexts) {
  const std::string texts[] = {"[",         "]",          "[]",          "[[[[",          "[1,2",
                               "1,2,3,4",   "[,,,]",      "[1;2;3;4]",   "[ 1 , 2 , 3 , 4 ]",
                               "[1,2,3,4,5,6,7,8]",       "[nan,inf,-inf,1]", "[1e39,1e39,1e39,1]",
                               "[0x1p3,1,1,1]",           "[-,+,.,e]",   "[1e,2e+,3e-,4]", "(1,2,3,4)",
                               "\xff\xfe",  "[\x01\x02]", "[1.2.3,4..5,6,7]",  "[--1,+-2,3,4]",
                               "[1e-50,-0,0,1]",          std::string(10000, '[')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    // Runs each text through two sets of colour names: reflection and diffuse for an object with
    // the class id, SpecularColor and DiffuseColor for one without ClassIDa. Both must give the
    // same rows.
    for (const char* classId : {kVRayMtl, ""}) {
      Tavo_ExportedObjects objects;
      if (*classId != '\0')
        objects["main"] = MainMaterial(classId, {{"reflection", "Color", text}, {"diffuse", "Color", text},
                                                 {"refraction", "Color", text}, {"sheen_color", "Color", text}});
      else
        objects["main"] = MainMaterial(classId, {{"SpecularColor", "Color", text}, {"DiffuseColor", "Color", text},
                                                 {"TransparentColor", "Color", text}});
      const Conversion c = Convert(std::move(objects), "/nonexistent");
      ExpectWhole(c);
      EXPECT_EQ(c.result.parameterNames.Size(), 31);
      // However malformed, the colour text is passed on unchanged; only the luminance computed
      // from it needs numbers.
      EXPECT_EQ(ValueOf(c.result, "SpecularTint"), text);
      EXPECT_EQ(ValueOf(c.result, "Albedo"), text);
      // The luminance is written with "%f": a number, an infinity or a NaN.
      const std::string specular = ValueOf(c.result, "Specular");
      char* end = nullptr;
      std::strtod(specular.c_str(), &end);
      // strtod must use up the whole text. The test for an empty text is separate, because there
      // too the end pointer stands at the closing NUL.
      EXPECT_TRUE(!specular.empty() && *end == '\0') << specular;
    }
  }
}

// Scalar texts at the edges of float range, read by the roughness rule: a
// value when strtof takes it without a range error, else the designed error.
TEST(HostileConvert, NumbersAtTheEdgesOfFloatRange) {
  const char* const texts[] = {"3.4028235e38", "3.4028236e38", "3.4028237e38", "-3.4028237e38",
                               "1.17549435e-38", "1e-38",     "1.4e-45",      "1e-46",
                               "0",              "-0",        "inf",          "-infinity",
                               "nan",            "1e39",      "-1e-39",       "0x1.fffffep127",
                               "0x1p128",        "0x1p-149",  "0x1p-150",     "1e999999999999",
                               "-",              ".",         "e5",           "  +.5e-3"};
  // strtof and "%f" follow the decimal point of the numeric locale, so the expectations below hold
  // only if the test starts in "C".
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    char* end = nullptr;
    // strtof sets errno on a range error but doesn't clear it on success; a value left from the
    // previous text would look like an error.
    errno = 0;
    // The expectation comes from the C library, not from a fixed table, because libraries differ
    // on whether tiny results such as 1.4e-45 count as range errors.
    const float value = std::strtof(text, &end);
    std::string expected;
    // Nothing was read, as for "-" or "e5". "1e39" is read but leaves ERANGE and so belongs to the
    // next branch, while "inf" and "nan" are values without an error.
    if (end == text) {
      expected = "invalid_argument: invalid stof argument";
    } else if (errno == ERANGE) {
      expected = "out_of_range: stof argument out of range";
    }
    // A text that doesn't convert must raise the same error in both modes, whether or not the
    // value is inverted afterwards.
    for (bool roughnessMode : {true, false}) {
      Tavo_ExportedObjects objects;
      objects["main"] = MainMaterial(kVRayMtl, {{"texmap_roughness", "Float", text},
                                                {"brdf_useRoughness", "Bool", roughnessMode ? "TRUE" : "FALSE"}});
      const Conversion c = Convert(std::move(objects), "/nonexistent");
      EXPECT_EQ(c.error, expected);
      if (!expected.empty()) {
        // The rows before the failed one stay; the failed row's name may wait for its value.
        EXPECT_EQ(ValueOf(c.result, "Albedo"), "[1,1,1,1]");
        EXPECT_EQ(ValueOf(c.result, "Metallic"), "0");
        // ValueOf stops at the shorter list, so a Roughness name whose value was never added reads
        // as absent too.
        EXPECT_EQ(ValueOf(c.result, "Roughness"), "<absent>");
        const int extra = c.result.parameterNames.Size() - c.result.parameterValues.Size();
        EXPECT_TRUE(extra == 0 || extra == 1) << extra;
        continue;
      }
      char formatted[512];
      // The inversion is done in float and widened afterwards, so that it rounds as a float does.
      // For "0" this gives 0.000000 with TRUE and 1.000000 with FALSE.
      std::snprintf(formatted, sizeof formatted, "%f", static_cast<double>(roughnessMode ? value : 1.0f - value));
      EXPECT_EQ(ValueOf(c.result, "Roughness"), formatted);
      EXPECT_EQ(c.result.parameterNames.Size(), 31);
    }
  }
}

// A host without a console: standard output and error closed, or on a full
// device. The trace is lost; the conversion is the same.
TEST(HostileConvert, TraceToClosedOrFullStreams) {
  tavorin::test::TempDir dir;
  dir.WriteFile("a.png", "png");
  // Makes a fresh set for each run, because a conversion uses its objects up. One texture exists
  // and one is missing, so a run has something to write to standard error as well.
  auto objects = [] {
    Tavo_ExportedObjects made;
    made["12"] = {{"Path", "string", "a.png"}};
    made["13"] = {{"Path", "string", "missing.png"}};
    made["7"] = MainMaterial(kVRayMtl, {{"texmap_diffuse", "Reference", "12"},
                                        {"texmap_bump", "Reference", "13"},
                                        {"reflection", "Color", "[1,0,0,1]"}});
    return made;
  };
  // The reference run, with its streams captured; the runs below must give the same lists.
  const Conversion expected = Convert(objects(), dir.Text());
  ExpectWhole(expected);

#if defined(_WIN32)
  const char* const targets[] = {"closed", "NUL"};  // Windows has no full device
#else
  const char* const targets[] = {"closed", "/dev/full"};
#endif
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    Tavo_Result result;
    const Tavo_Object object{ZELUnicodeString(dir.Text().c_str())};
    const bool closed = std::string(target) == "closed";
    // Opened while 1 and 2 are still in use, so that full gets a number of its own, and a failure
    // to open can still be reported.
    const int full = closed ? -1 : open(target, O_WRONLY);
    ASSERT_TRUE(closed || full >= 0) << target;
    bool raised = false;
    {
      // Puts the standard streams back at the end of this block. The checks stand after it, or
      // their messages would go to the closed or full stream.
      const tavorin::test::StandardStreamsGuard guard;
      if (closed) {
        close(1);
        close(2);
      } else {
        // Once both streams refer to the device, the extra descriptor can be closed without
        // affecting them.
        dup2(full, 1);
        dup2(full, 2);
        close(full);
      }
      try {
        Tavorin_ConvertToQZPBR(objects(), object, result);
      } catch (...) {
        // Only noted here and checked below, when there is a stream again to report it on.
        raised = true;
      }
    }
    EXPECT_FALSE(raised);
    EXPECT_EQ(Texts(result.parameterNames), Texts(expected.result.parameterNames));
    EXPECT_EQ(Texts(result.parameterValues), Texts(expected.result.parameterValues));
    EXPECT_EQ(Texts(result.textureNames), Texts(expected.result.textureNames));
    EXPECT_EQ(Texts(result.texturePaths), Texts(expected.result.texturePaths));
    EXPECT_EQ(result.textureMappingNames.size(), expected.result.textureMappingNames.size());
  }
}

}  // namespace
