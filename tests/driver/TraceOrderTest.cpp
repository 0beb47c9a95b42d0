// The trace keeps its program order when the host has unsynchronised the C++
// streams from stdio and standard output is fully buffered. Its own process:
// that setting holds until the process ends.

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "Tavorin.h"
#include "common/CaptureOutput.h"
#include "driver/MixedTrace.h"

namespace {

TEST(TraceOrder, PrintfAndStreamLinesInterleaveInProgramOrder) {
  Tavo_Result result;
  const Tavo_Object object{ZELUnicodeString("/nonexistent/tavorin-trace-order")};
  const tavorin::test::Captured io = tavorin::test::CaptureOutput(
      [&] { Tavorin_ConvertToQZPBR(tavorin::test::MixedTraceInput(), object, result); });
  EXPECT_EQ(io.out, tavorin::test::kMixedTrace);
  EXPECT_EQ(io.err, tavorin::test::kMixedTraceMessage);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any output, as a host would set them up.
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
  std::ios_base::sync_with_stdio(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
