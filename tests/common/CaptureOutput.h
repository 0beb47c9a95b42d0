#pragma once

// Captures what the process writes to standard output and standard error
// (file descriptors 1 and 2, so printf and stream output alike) as whole texts.

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <process.h>
#  include <sys/stat.h>

#  include <atomic>
#  include <filesystem>
#  define TAVORIN_TEST_DUP _dup
#  define TAVORIN_TEST_DUP2 _dup2
#  define TAVORIN_TEST_CLOSE _close
#  define TAVORIN_TEST_FILENO _fileno
#else
#  include <unistd.h>
#  define TAVORIN_TEST_DUP dup
#  define TAVORIN_TEST_DUP2 dup2
#  define TAVORIN_TEST_CLOSE close
#  define TAVORIN_TEST_FILENO fileno
#endif

// Under the sanitizers a report written while standard error is captured
// would end in the capture file and be lost with a process that stops on it;
// reports go to the real standard error instead.
#if defined(__SANITIZE_ADDRESS__)
#  define TAVORIN_TEST_SANITIZED 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define TAVORIN_TEST_SANITIZED 1
#  endif
#endif
#if defined(TAVORIN_TEST_SANITIZED)
#  include <sanitizer/common_interface_defs.h>

#  include <cstdint>
#endif

namespace tavorin {
namespace test {

// Where the sanitizers write their reports (a file descriptor).
inline void SanitizerReportsTo(int fd) {
#if defined(TAVORIN_TEST_SANITIZED)
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
#else
  (void)fd;
#endif
}

inline void FlushStandardStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

// Keeps standard output and error (file descriptors 1 and 2) as they are at
// construction and puts them back when it goes away, whatever a test did to
// them meanwhile (closed them, pointed them at a full device) and however the
// test ended.
class StandardStreamsGuard {
public:
  StandardStreamsGuard() {
    FlushStandardStreams();
    out_ = TAVORIN_TEST_DUP(1);
    err_ = TAVORIN_TEST_DUP(2);
    if (out_ < 0 || err_ < 0) throw std::runtime_error("could not keep the standard streams");
    SanitizerReportsTo(err_);
  }
  StandardStreamsGuard(const StandardStreamsGuard&) = delete;
  StandardStreamsGuard& operator=(const StandardStreamsGuard&) = delete;
  ~StandardStreamsGuard() {
    FlushStandardStreams();
    TAVORIN_TEST_DUP2(out_, 1);
    TAVORIN_TEST_DUP2(err_, 2);
    SanitizerReportsTo(2);
    TAVORIN_TEST_CLOSE(out_);
    TAVORIN_TEST_CLOSE(err_);
    std::clearerr(stdout);
    std::clearerr(stderr);
    std::cout.clear();
    std::cerr.clear();
  }

private:
  int out_ = -1;
  int err_ = -1;
};

struct Captured {
  std::string out;
  std::string err;
};

class OutputCapture {
public:
  OutputCapture() {
    FlushStandardStreams();
    out_ = Redirect(1, outFile_);
    err_ = Redirect(2, errFile_);
    SanitizerReportsTo(err_);
  }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;
  ~OutputCapture() {
    if (!stopped_) Stop();
  }

  // Restores both streams and returns what was written meanwhile.
  Captured Stop() {
    FlushStandardStreams();
    stopped_ = true;
    Captured captured;
    captured.out = Restore(1, out_, outFile_);
    SanitizerReportsTo(2);
    captured.err = Restore(2, err_, errFile_);
    return captured;
  }

private:
  // An anonymous file, removed when closed.
  static std::FILE* TempFile() {
#if defined(_WIN32)
    // The C library's tmpfile writes to the drive's root folder, where a user
    // may not create files, and its names collide across processes under
    // Wine; a name of our own in the temporary folder is opened exclusively.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::wstring name = L"tavorin-capture-" + std::to_wstring(_getpid()) + L"-" + std::to_wstring(++counter);
      const int fd = _wopen((folder / name).c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                            _S_IREAD | _S_IWRITE);
      if (fd >= 0) return _fdopen(fd, "w+b");
    }
    return nullptr;
#else
    return std::tmpfile();
#endif
  }

  static int Redirect(int fd, std::FILE*& file) {
    file = TempFile();
    if (file == nullptr) throw std::runtime_error("tmpfile failed");
    const int saved = TAVORIN_TEST_DUP(fd);
    if (saved < 0 || TAVORIN_TEST_DUP2(TAVORIN_TEST_FILENO(file), fd) < 0)
      throw std::runtime_error("could not redirect an output stream");
    return saved;
  }

  static std::string Restore(int fd, int saved, std::FILE* file) {
    TAVORIN_TEST_DUP2(saved, fd);
    TAVORIN_TEST_CLOSE(saved);
    std::string text;
    std::rewind(file);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
#if defined(_WIN32)
    // The streams are in text mode there and write a line end as CR LF.
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    text.swap(lines);
#endif
    return text;
  }

  std::FILE* outFile_ = nullptr;
  std::FILE* errFile_ = nullptr;
  int out_ = -1;
  int err_ = -1;
  bool stopped_ = false;
};

// Runs `action` with both streams captured; an exception it raises still
// restores the streams and then propagates.
template <typename Action>
Captured CaptureOutput(Action&& action) {
  OutputCapture capture;
  action();
  return capture.Stop();
}

}  // namespace test
}  // namespace tavorin
