#pragma once

// Standard output and error of the benchmark programs: sent to /dev/null for
// the runs, as a host's are, and captured on request.

#include <streambuf>
#include <string>

namespace tavorin::bench {

// Points descriptors 1 and 2 at /dev/null. Returns duplicates of the original
// descriptors (the report goes there). Call once, before anything is printed.
struct SavedStreams {
  int out = -1;
  int err = -1;
};
SavedStreams SilenceStandardStreams();

// A stream buffer that writes to a descriptor.
class DescriptorBuf : public std::streambuf {
public:
  explicit DescriptorBuf(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~DescriptorBuf() override { sync(); }

protected:
  int overflow(int c) override;
  int sync() override;

private:
  bool Drain();
  int fd_;
  char buffer_[4096];
};

// What a call wrote to standard output and standard error. Both streams are
// flushed before and after; descriptors 1 and 2 point at /dev/null again after.
class Capture {
public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  void Begin();
  void End();
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

private:
  int outFile_ = -1;
  int errFile_ = -1;
  int null_ = -1;
  std::string out_;
  std::string err_;
};

}  // namespace tavorin::bench
