// The trace keeps its program order when the host has unsynchronised the C++
// streams from stdio and standard output is fully buffered. Its own process:
// that setting holds until the process ends.

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "Tavorin.h"
#include "common/CaptureOutput.h"

namespace {

TEST(TraceOrder, PrintfAndStreamLinesInterleaveInProgramOrder) {
  Tavo_Result result;
  const Tavo_Object object{ZELUnicodeString("/nonexistent/tavorin-trace-order")};
  const tavorin::test::Captured io = tavorin::test::CaptureOutput([&] {
    Tavorin_ConvertToQZPBR({{"1", {{"ThisObjectType", "string", "MainMaterial"}, {"DiffuseColor", "Reference", "3"}}},
                            {"2", {}},
                            {"3", {{"Path", "string", "gone.png"}}}},
                           object, result);
  });
  EXPECT_EQ(io.out,
            "\nCalling Tavorin_ConvertToQZPBR, should be the correct one!\n"
            "\nInput Parameters:\n"
            "  UID: 1\n"
            "       ThisObjectType  string  MainMaterial\n"
            "       DiffuseColor  Reference  3\n"
            "  UID: 2\n"
            "  UID: 3\n"
            "       Path  string  gone.png\n"
            "Standard FBX function\n"
            "Albedo: 3\n");
  EXPECT_EQ(io.err, "could not find the specified texture file 'gone.png'\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Before any output, as a host would set them up.
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
  std::ios_base::sync_with_stdio(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
