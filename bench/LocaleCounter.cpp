// Counts the process's setlocale calls and passes each on to the C library,
// so that the benchmarks can tell how many locale switches a build makes. The
// forwarding costs a few nanoseconds per call; the switching itself is timed
// through the same path as the builds.

#include <dlfcn.h>

#include <atomic>
#include <clocale>
#include <cstdint>

#include "BenchState.h"

namespace {

std::atomic<std::uint64_t> g_calls{0};

using SetlocaleFunction = char* (*)(int, const char*);

SetlocaleFunction Next() {
  static const SetlocaleFunction next = reinterpret_cast<SetlocaleFunction>(dlsym(RTLD_NEXT, "setlocale"));
  return next;
}

}  // namespace

extern "C" char* setlocale(int category, const char* locale) noexcept {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  return Next()(category, locale);
}

std::uint64_t tavorin::bench::SetlocaleCalls() { return g_calls.load(std::memory_order_relaxed); }
