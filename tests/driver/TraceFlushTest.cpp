// Every stream line of the trace leaves the process at once (a line end and a
// flush) and takes the printf-style lines before it along, also when standard
// output is fully buffered, as it is for a host without a terminal. Its own
// process, so that the buffering is set before any output; built twice, with
// the C++ streams synchronised with stdio (the default) and without
// (TAVORIN_TEST_UNSYNCED), as a host may set them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "Tavorin.h"
#include "common/CaptureOutput.h"
#include "common/TempDir.h"
#include "driver/MixedTrace.h"

namespace {

// What the file holds, read without flushing anything.
std::string Contents(int fd) {
  std::string text;
  char buffer[4096];
  off_t at = 0;
  for (ssize_t got; (got = pread(fd, buffer, sizeof buffer, at)) > 0; at += got)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

TEST(TraceFlush, TheTraceHasLeftTheProcessWhenTheExportReturns) {
  tavorin::test::TempDir dir;
  const std::string path = dir.Path("trace.txt");
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  const int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(file, 0);
  ASSERT_GE(null, 0);
  std::string written;
  {
    const tavorin::test::StandardStreamsGuard guard;
    dup2(file, 1);
    dup2(null, 2);
    Tavo_Result result;
    const Tavo_Object object{ZELUnicodeString("/nonexistent/tavorin-trace-flush")};
    Tavorin_ConvertToQZPBR(tavorin::test::MixedTraceInput(), object, result);
    written = Contents(file);  // before the guard flushes
  }
  close(file);
  close(null);
  EXPECT_EQ(written, tavorin::test::kMixedTrace);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any output, as a host without a terminal has it.
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
#if defined(TAVORIN_TEST_UNSYNCED)
  std::ios_base::sync_with_stdio(false);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
