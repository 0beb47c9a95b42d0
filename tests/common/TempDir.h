#pragma once

// A fresh, empty folder for one test, removed with everything in it when the
// object goes away.
//
//   tavorin::test::TempDir dir;
//   dir.WriteFile("maps/wood.png", "png");
//   std::string full = dir.Path("maps/wood.png");

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tavorin {
namespace test {

class TempDir {
public:
  TempDir() {
    namespace fs = std::filesystem;
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = fs::temp_directory_path() /
                                 ("tavorin-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
      std::error_code error;
      if (fs::create_directory(candidate, error)) {
        root_ = candidate;
        return;
      }
    }
    throw std::runtime_error("TempDir: cannot create a temporary folder");
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The folder, as a native path and as UTF-8 text.
  const std::filesystem::path& Root() const { return root_; }
  std::string Text() const { return root_.u8string(); }

  // UTF-8 text of `relative` (written with '/') inside the folder.
  std::string Path(const std::string& relative) const { return Native(relative).u8string(); }

  // Creates the file (and its parent folders) with `content`; returns its text.
  std::string WriteFile(const std::string& relative, const std::string& content = "") const {
    const std::filesystem::path file = Native(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("TempDir: cannot write " + file.u8string());
    return file.u8string();
  }

  // Creates the folder (and its parents); returns its text.
  std::string MakeDir(const std::string& relative) const {
    const std::filesystem::path folder = Native(relative);
    std::filesystem::create_directories(folder);
    return folder.u8string();
  }

private:
  std::filesystem::path Native(const std::string& relative) const {
    return (root_ / std::filesystem::u8path(relative)).lexically_normal();
  }

  std::filesystem::path root_;
};

}  // namespace test
}  // namespace tavorin
