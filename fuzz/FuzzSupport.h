#pragma once

// Shared pieces of the fuzz harnesses: failure reports, quiet library output,
// decoding of line-based inputs and a small folder of real texture files.

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavorin_fuzz {

// Standard error as it was at start, before the fuzzer closes it.
inline int& ReportFd() {
  static int fd = 2;
  return fd;
}

// An invariant does not hold: say which, and abort so that the fuzzer keeps
// the input.
[[noreturn]] inline void Fail(const std::string& what) {
  const std::string line = "invariant broken: " + what + "\n";
#if defined(_WIN32)
  const int written = _write(ReportFd(), line.data(), static_cast<unsigned>(line.size()));
#else
  const ssize_t written = write(ReportFd(), line.data(), line.size());
#endif
  (void)written;
  std::abort();
}

inline void Check(bool condition, const std::string& what) {
  if (!condition) Fail(what);
}

// CI=true: what the run's setup installs (the test locale) must be there.
inline bool RequiredByCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// Called from LLVMFuzzerInitialize: keeps a handle on standard error for
// Fail, then asks the fuzzer to close the library's standard output and error
// (its own reports and the sanitizers' still get through).
inline void QuietOutput(int* argc, char*** argv) {
#if defined(_WIN32)
  const int saved = _dup(2);
#else
  const int saved = dup(2);
#endif
  if (saved >= 0) ReportFd() = saved;
  if (argc == nullptr || argv == nullptr) return;
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-close_fd_mask=", 15) == 0) return;
  static std::vector<char*> arguments;
  static char quiet[] = "-close_fd_mask=3";
  arguments.assign(*argv, *argv + *argc);
  arguments.push_back(quiet);
  arguments.push_back(nullptr);
  *argc += 1;
  *argv = arguments.data();
}

// The input cut at '\n'; a final piece without a line end counts too.
inline std::vector<std::string> SplitLines(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines;
  const char* text = reinterpret_cast<const char*>(data);
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] != '\n') continue;
    lines.emplace_back(text + start, i - start);
    start = i + 1;
  }
  if (start < size) lines.emplace_back(text + start, size - start);
  return lines;
}

// Up to `count` fields cut at '\t'; the last field keeps any further tabs.
inline std::vector<std::string> SplitFields(const std::string& line, std::size_t count) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (fields.size() + 1 < count) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string::npos) break;
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  while (fields.size() < count) fields.emplace_back();
  return fields;
}

// "$T" stands for the texture folder, so that inputs can name its files by
// absolute path.
inline std::string Substitute(std::string text, const std::string& folder) {
  for (std::size_t at = text.find("$T"); at != std::string::npos; at = text.find("$T", at + folder.size())) {
    text.replace(at, 2, folder);
  }
  return text;
}

// A temporary folder with real files, made once and removed at exit:
//   a.png  maps/b.png  textures/c.jpg  sub/d.tga  sub/maps/e.png
//   folder.png/ (a folder with an image name)  device.png -> /dev/null (POSIX)
// `path` is UTF-8 text.
struct TextureFolderHolder {
  std::string path;
  TextureFolderHolder() {
    namespace fs = std::filesystem;
#if defined(_WIN32)
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) Fail("no temporary folder");
    fs::path made;
    for (int attempt = 0; attempt < 100 && made.empty(); ++attempt) {
      const fs::path candidate = base / ("tavorin-fuzz-" + std::to_string(_getpid()) + "-" + std::to_string(attempt));
      if (fs::create_directory(candidate, error)) made = candidate;
    }
    if (made.empty()) Fail("cannot create the texture folder");
    path = made.u8string();
#else
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tavorin-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) Fail("cannot create the texture folder");
    path = buffer.data();
#endif
    const fs::path root = fs::u8path(path);
    for (const char* folder : {"maps", "textures", "sub", "sub/maps", "folder.png"}) fs::create_directories(root / folder);
    for (const char* file : {"a.png", "maps/b.png", "textures/c.jpg", "sub/d.tga", "sub/maps/e.png"}) {
      std::ofstream out(root / file, std::ios::binary);
      out << "image";
      if (!out) Fail(std::string("cannot create ") + file);
    }
#if !defined(_WIN32)
    std::error_code ignored;
    fs::create_symlink("/dev/null", root / "device.png", ignored);
#endif
  }
  ~TextureFolderHolder() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(path), ignored);
  }
};

inline const std::string& TextureFolder() {
  static const TextureFolderHolder holder;
  return holder.path;
}

inline bool IsRegularFile(const std::string& path) {
#if defined(_WIN32)
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::u8path(path), error);
#else
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

// The pieces of a colour text by the rule, worked out here rather than by the
// library: one enclosing "[" and "]" dropped, cut at ",", no empty piece.
// '[' and ']' are one byte and one character each in any UTF-8 text, so the
// character test of the rule is a byte test here.
inline std::vector<std::string> ColourPieces(std::string text) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!piece.empty()) pieces.push_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return pieces;
}

// The only errors that may leave export 1: number and text errors of the
// standard library, and exhausted memory. Anything else is a fault.
inline void CheckDesignedError(const std::exception& error) {
  const std::string what = error.what();
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return;
  if (dynamic_cast<const std::invalid_argument*>(&error) != nullptr) {
    Check(what == "invalid stof argument", "std::invalid_argument with \"" + what + "\"");
    return;
  }
  if (dynamic_cast<const std::out_of_range*>(&error) != nullptr) {
    Check(what == "stof argument out of range" || what == "invalid string position",
          "std::out_of_range with \"" + what + "\"");
    return;
  }
  Fail(std::string("unexpected exception: ") + what);
}

}  // namespace tavorin_fuzz
