#pragma once

// A test that runs the built tool in a fresh folder of its own, and the words
// it says about a run when an expectation fails.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/TempDir.h"
#include "tools/RunTool.h"

namespace tavorin {
namespace test {

// Exit code and both streams of a run.
inline std::string Dump(const ToolRun& run) {
  return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

// A path written with '/' as the tool writes it: with the platform's separator.
inline std::string Native(std::string path) {
#if defined(_WIN32)
  for (char& c : path)
    if (c == '/') c = '\\';
#endif
  return path;
}

class ToolInFolder : public ::testing::Test {
protected:
  // Runs `tavorin arguments...` in dir_.
  ToolRun Run(std::vector<std::string> arguments) {
    return RunTool(TAVORIN_TOOL, std::move(arguments), dir_.Text(), scratch_.Text());
  }

  TempDir scratch_;  // the tool's captured output
  TempDir dir_;      // the test's files, and the tool's working folder
};

}  // namespace test
}  // namespace tavorin
