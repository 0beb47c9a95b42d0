// Exhausted memory at every allocation of a conversion and of a build: the
// allocation's std::bad_alloc is the only error that leaves, nothing leaks
// (LeakSanitizer in the sanitized build), every host object is given up, the
// numeric locale is restored, and the next call works as if nothing happened.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Tavorin.h"
#include "VisTestSupport.h"
#include "ZELMaterialApplication.h"
#include "common/CaptureOutput.h"
#include "common/ResultLists.h"
#include "common/TempDir.h"

namespace {
// While positive, counts allocations down; the one that reaches zero fails.
std::atomic<long> allocationsLeft{0};
}  // namespace

// The host library is a shared object of this process and allocates through
// these as well.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (allocationsLeft.load(std::memory_order_relaxed) > 0 && allocationsLeft.fetch_sub(1) == 1)
    throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11
#  pragma GCC diagnostic pop
#endif

namespace {

using tavorin::test::Texts;

// Standard output and error go to /dev/null for the scope: thousands of
// traces, without allocating.
class Silence {
public:
  Silence() {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }

private:
  tavorin::test::StandardStreamsGuard streams_;  // made before, and put back after, the body above
};

Tavo_ExportedObjects Material(const std::string& image) {
  Tavo_ExportedObjects objects;
  objects["12"] = {{"RefObjectUID", "string", "13"}};
  objects["13"] = {{"Path", "string", image}};
  objects["14"] = {{"Path", "string", "missing.png"}};
  objects["7"] = {{"ThisObjectType", "string", "MainMaterial"},
                  {"ClassIDa", "int", "935280431"},
                  {"texmap_diffuse", "Reference", "12"},
                  {"texmap_bump", "Reference", "14"},
                  {"reflection", "Color", "[1,0,0,1]"},
                  {"texmap_roughness", "Float", "0.25"}};
  return objects;
}

TEST(ExhaustedMemory, EveryAllocationOfAConversion) {
  tavorin::test::TempDir dir;
  const std::string image = dir.WriteFile("a.png", "png");
  const Tavo_Object object{ZELUnicodeString(dir.Text().c_str())};

  Tavo_Result expected;
  {
    Silence silence;
    Tavorin_ConvertToQZPBR(Material(image), object, expected);
  }
  ASSERT_EQ(Texts(expected.texturePaths), (std::vector<std::string>{image, ""}));

  long failures = 0;
  for (long n = 1;; ++n) {
    Tavo_ExportedObjects objects = Material(image);
    Tavo_Result result;
    bool failed = false;
    std::string other;
    {
      Silence silence;
      allocationsLeft = n;
      try {
        Tavorin_ConvertToQZPBR(std::move(objects), object, result);
      } catch (const std::bad_alloc&) {
        failed = true;
      } catch (const std::exception& error) {
        other = error.what();
      } catch (...) {
        other = "an exception of unknown type";
      }
      allocationsLeft = 0;
    }
    ASSERT_EQ(other, "") << "allocation " << n;
    if (!failed) {
      // Past the last allocation: the whole conversion, unchanged.
      EXPECT_EQ(Texts(result.parameterNames), Texts(expected.parameterNames));
      EXPECT_EQ(Texts(result.parameterValues), Texts(expected.parameterValues));
      EXPECT_EQ(Texts(result.texturePaths), Texts(expected.texturePaths));
      break;
    }
    ++failures;
    ASSERT_LT(n, 100000) << "the conversion never got through";
  }
  EXPECT_GT(failures, 10);  // the hook reached the conversion
}

TEST(ExhaustedMemory, EveryAllocationOfABuild) {
  tavorin::test::TempDir dir;
  Tavo_Result result;
  for (const auto& pair : {std::pair<const char*, const char*>{"Albedo", "[0.5,0.25,0.125,1]"},
                           {"Ior", "1.5"},
                           {"ThinWall", "true"},
                           {"EmissionMode", "1"},
                           {"Roughness", "0.3"}}) {
    result.parameterNames.Append(ZELUnicodeString(pair.first));
    result.parameterValues.Append(ZELUnicodeString(pair.second));
  }
  result.textureNames.Append(ZELUnicodeString("Albedo"));
  result.texturePaths.Append(ZELUnicodeString(dir.WriteFile("a.png", "png").c_str()));
  const std::string locale = std::setlocale(LC_NUMERIC, nullptr);

  long failures = 0;
  for (long n = 1;; ++n) {
    ZELMaterialApplication* application = nullptr;
    long code = -1;
    bool failed = false;
    std::string other;
    allocationsLeft = n;
    try {
      code = create_qzpbr21x_material_application_from_veri_parameters_list(result, application);
    } catch (const std::bad_alloc&) {
      failed = true;
    } catch (const std::exception& error) {
      other = error.what();
    } catch (...) {
      other = "an exception of unknown type";
    }
    allocationsLeft = 0;
    ASSERT_EQ(other, "") << "allocation " << n;
    ASSERT_EQ(std::setlocale(LC_NUMERIC, nullptr), locale) << "allocation " << n;
    if (!failed) {
      EXPECT_EQ(code, 0);
      ASSERT_NE(application, nullptr);
      EXPECT_NE(application->GetMaterial(), nullptr);
      delete application;
    } else {
      EXPECT_EQ(application, nullptr) << "allocation " << n;
    }
    const VisTestSupport::LiveObjects live = VisTestSupport::GetLiveObjects();
    ASSERT_EQ(live.factories + live.materials + live.graphicMaterials + live.applications + live.textures, 0)
        << "host objects alive after allocation " << n << " failed";
    if (!failed) break;
    ++failures;
    ASSERT_LT(n, 100000) << "the build never got through";
  }
  EXPECT_GT(failures, 10);  // the hook reached the build
}

}  // namespace
