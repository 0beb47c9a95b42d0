// Speed of the tool's FBX reader on the largest real test files: the node
// structure alone, and the node structure with the materials handed over.
// Throughput is the file's size over the time of one read.
//
//   tavorin_bench_fbx [FOLDER] [Google Benchmark options]   FOLDER: default the test files' folder

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fbx/FbxMaterials.h"

namespace {

namespace fs = std::filesystem;

struct File {
  std::string name;
  std::string bytes;
};

// The `count` largest FBX files below `folder` that read.
std::vector<File> LargestFiles(const fs::path& folder, std::size_t count) {
  std::vector<std::pair<std::uintmax_t, fs::path>> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string extension = it->path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (it->is_regular_file() && extension == ".fbx") found.emplace_back(it->file_size(), it->path());
  }
  std::sort(found.rbegin(), found.rend());
  std::vector<File> files;
  for (const auto& [size, path] : found) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    File file{fs::relative(path, folder).generic_string(), bytes.str()};
    try {
      tavorin::fbx::ReadDocument(file.bytes);
    } catch (const tavorin::fbx::FbxError&) {
      continue;  // refused files are not timed
    }
    files.push_back(std::move(file));
    if (files.size() == count) break;
  }
  return files;
}

void ReadNodes(benchmark::State& state, const File* file) {
  for (auto _ : state) benchmark::DoNotOptimize(tavorin::fbx::ReadDocument(file->bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->bytes.size()));
}

void ReadMaterials(benchmark::State& state, const File* file) {
  for (auto _ : state) benchmark::DoNotOptimize(tavorin::fbx::ReadMaterials(tavorin::fbx::ReadDocument(file->bytes)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path(TAVORIN_FBX_MODELS);
  static std::vector<File> files = LargestFiles(folder, 4);
  if (files.empty()) {
    std::fprintf(stderr, "tavorin_bench_fbx: no FBX file read below %s (scripts/bootstrap.sh --test-models)\n",
                 folder.string().c_str());
    return 1;
  }
  for (const File& file : files) {
    const std::string label = file.name + " (" + std::to_string(file.bytes.size() / 1024) + " KiB)";
    benchmark::RegisterBenchmark(("FbxNodes/" + label).c_str(), ReadNodes, &file);
    benchmark::RegisterBenchmark(("FbxMaterials/" + label).c_str(), ReadMaterials, &file);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
