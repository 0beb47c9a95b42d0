// Runs a harness over the given files and folders (recursively, in name
// order) without the fuzzer, so that a kept input reproduces a fault under a
// plain or sanitized build. Standard output is discarded.
//   replay_<harness> FILE_OR_FOLDER...

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Main gathers and sorts every path first, then initializes the linked harness once and feeds it
// the inputs one after another in the same process, so static state in a harness carries over
// between inputs.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const fs::path given(argv[i]);
    if (fs::is_directory(given)) {
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(given))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else if (fs::is_regular_file(given)) {
      inputs.push_back(given);
    } else {
      std::fprintf(stderr, "replay: no such input: %s\n", argv[i]);
      return 2;
    }
  }
  // Sorting the whole list makes the order of the arguments irrelevant; a file reached twice runs
  // twice.
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 2;
  }

  LLVMFuzzerInitialize(nullptr, nullptr);
  // Text buffered so far must leave before descriptor 1 is redirected, or it would go to the null
  // device too.
  std::fflush(stdout);
#if defined(_WIN32)
  const int devNull = _open("NUL", _O_WRONLY);
  if (devNull >= 0) _dup2(devNull, 1);
#else
  const int devNull = open("/dev/null", O_WRONLY);
  if (devNull >= 0) dup2(devNull, 1);
#endif

  for (const fs::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    // An empty file gives size 0, and data() may then be null.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Named before the call, so that after a crash the last such line tells which input was
    // running.
    std::fprintf(stderr, "replay: %s\n", input.u8string().c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::fflush(stdout);
  std::fprintf(stderr, "replay: %zu inputs, no fault\n", inputs.size());
  return 0;
}
