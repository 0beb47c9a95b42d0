/*
 * Redirects descriptors 1 and 2 themselves, so output from C++ streams, stdio and plain write
 * calls is caught alike. Capture sends them to two memory files between Begin and End, then back
 * to /dev/null; buffers are flushed before each switch so that text lands on the side where it was
 * printed.
 */
#include "Quiet.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace tavorin::bench {

namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("bench: ") + what + " failed");
}

void FlushAll() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // A write may take just part of the data, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string ReadFile(int fd) {
  std::string text;
  char chunk[65536];
  // The descriptor shares its offset with the duplicate that was written through, so it stands at
  // the end of the text. Emptying and rewinding afterwards lets the next capture start at 0.
  Check(::lseek(fd, 0, SEEK_SET) == 0, "lseek");
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    Check(n >= 0, "read");
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  Check(::ftruncate(fd, 0) == 0, "ftruncate");
  Check(::lseek(fd, 0, SEEK_SET) == 0, "lseek");
  return text;
}

}  // namespace

SavedStreams SilenceStandardStreams() {
  FlushAll();
  SavedStreams saved;
  // The minimum of 3 keeps the duplicates off the standard descriptors.
  saved.out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  saved.err = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  Check(saved.out >= 0 && saved.err >= 0, "dup");
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  Check(null >= 0, "open /dev/null");
  Check(::dup2(null, 1) == 1 && ::dup2(null, 2) == 2, "dup2");
  ::close(null);
  return saved;
}

int DescriptorBuf::overflow(int c) {
  if (!Drain()) return traits_type::eof();
  if (c != traits_type::eof()) {
    *pptr() = static_cast<char>(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorBuf::sync() { return Drain() ? 0 : -1; }

bool DescriptorBuf::Drain() {
  const bool ok = WriteAll(fd_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // The buffer is emptied even after a failed write.
  setp(buffer_, buffer_ + sizeof buffer_);
  return ok;
}

Capture::Capture() {
  outFile_ = ::memfd_create("tavorin-bench-out", MFD_CLOEXEC);
  errFile_ = ::memfd_create("tavorin-bench-err", MFD_CLOEXEC);
  null_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  Check(outFile_ >= 0 && errFile_ >= 0 && null_ >= 0, "capture files");
}

Capture::~Capture() {
  ::close(outFile_);
  ::close(errFile_);
  ::close(null_);
}

void Capture::Begin() {
  FlushAll();
  Check(::dup2(outFile_, 1) == 1 && ::dup2(errFile_, 2) == 2, "dup2");
}

void Capture::End() {
  FlushAll();
  Check(::dup2(null_, 1) == 1 && ::dup2(null_, 2) == 2, "dup2");
  out_ = ReadFile(outFile_);
  err_ = ReadFile(errFile_);
}

}  // namespace tavorin::bench
