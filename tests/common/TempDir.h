#pragma once

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes away.

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tavorin_test {

class TempDir {
public:
  TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate = base / ("tavorin-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) {
        path_ = candidate;
        return;
      }
    }
    throw std::runtime_error("could not create a temporary folder");
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& Path() const { return path_; }
  // The folder as narrow text.
  std::string Text() const { return path_.string(); }
  // Absolute path of `relative` inside the folder, as narrow text.
  std::string Text(const std::string& relative) const { return (path_ / relative).make_preferred().string(); }

  // Writes `content` to `relative`, creating the folders on the way.
  std::string WriteFile(const std::string& relative, const std::string& content = "image") const {
    const std::filesystem::path file = (path_ / relative).make_preferred();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("could not write " + file.string());
    return file.string();
  }

  std::string MakeDir(const std::string& relative) const {
    const std::filesystem::path folder = (path_ / relative).make_preferred();
    std::filesystem::create_directories(folder);
    return folder.string();
  }

private:
  std::filesystem::path path_;
};

}  // namespace tavorin_test
