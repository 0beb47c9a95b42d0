// Counts for the benchmark suite: allocations per conversion, the memory of
// converting a scene over and over, and marked regions for a system-call
// tracer.
//
//   tavorin_bench_counts [--materials=N] [--seed=S]
//       allocations per conversion and class, locale calls, memory
//   tavorin_bench_counts --region=export1|floor|export2|export2-decimal-comma [--materials=N]
//       one pass over the scene between two marker calls,
//       access("/tavorin-bench-region-begin") and access("/tavorin-bench-region-end"),
//       so that a tracer counts the system calls of that pass alone
//
// Standard output and error go to /dev/null during the runs; the figures go
// to the original standard output.

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "BenchState.h"
#include "ZELMaterialApplication.h"

// ------------------------------------------------------------ allocation counter

namespace {

// These only ever grow and are never reset, so a measurement is the difference between two
// readings. They are plain integers, so the counts are exact only while a single thread allocates.
std::uint64_t g_allocations = 0;
std::uint64_t g_allocatedBytes = 0;
std::uint64_t g_releases = 0;

// Deleting null is legal and frees nothing, so it is not counted; otherwise allocations minus
// releases would no longer give the live blocks. std::free also accepts memory from aligned_alloc,
// so the aligned deletes can share this function.
void Release(void* p) noexcept {
  if (p) ++g_releases;
  std::free(p);
}

// Counts the bytes asked for, not what malloc rounds them up to, and counts before trying, so a
// failed request is included.
void* Allocate(std::size_t size) {
  ++g_allocations;
  g_allocatedBytes += size;
  // malloc(0) may return null, which would look like exhausted memory here, while operator new
  // must return a real pointer even for size zero.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  ++g_allocations;
  g_allocatedBytes += size;
  const std::size_t a = static_cast<std::size_t>(alignment);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at
  // alignment 16 become (20 + 15) / 16 * 16 = 32, while the byte counter grows by 20.
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// This form must report failure as null, so the exception from Allocate has to stop here; leaving
// a noexcept function would end the process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

namespace tavorin::bench {

namespace {

// The result is dropped because the path need not exist: the call itself is what shows up in the
// trace.
void Marker(const char* path) { (void)::access(path, F_OK); }

// The pointer starts as null, so the delete is harmless if no application is handed back.
// Destroying the application is part of what callers measure.
void Build(const Tavo_Result& result) {
  ZELMaterialApplication* application = nullptr;
  create_qzpbr21x_material_application_from_veri_parameters_list(result, application);
  delete application;
}

// Linux gives ru_maxrss in KiB. It is a high-water mark that does not fall when memory is
// released.
long PeakRssKiB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The second field of statm is the resident size in pages; with 4096-byte pages, 250 pages give
// 250 * 4 = 1000 KiB. Yields 0 when the file cannot be opened or parsed.
long CurrentRssKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Blocks from operator new not yet given back.
long long LiveBlocks() { return static_cast<long long>(g_allocations) - static_cast<long long>(g_releases); }

// Large blocks that malloc maps separately are missing from uordblks, so hblkhd is added. Unlike
// the counters above, this also sees memory taken by direct malloc calls.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Returns the process's exit code: 0 after a pass, 1 when the locale is missing, 2 for an unknown
// name. In the last two cases no marker is emitted.
int Region(State& state, const std::string& region, std::ostream& out) {
  Corpus& corpus = *state.corpus;
  const std::size_t n = corpus.Materials().size();
  if (region == "export1") {
    // Sized before the first marker and destroyed after the second, so the vector's own allocation
    // and the release of the results stay outside the region.
    std::vector<Tavo_Result> results(n);
    Marker("/tavorin-bench-region-begin");
    for (std::size_t i = 0; i < n; ++i)
      Tavorin_ConvertToQZPBR(std::move(corpus.Materials()[i].objects), corpus.Object(), results[i]);
    Marker("/tavorin-bench-region-end");
  } else if (region == "floor") {
    Marker("/tavorin-bench-region-begin");
    state.floor->ReplayAll();
    Marker("/tavorin-bench-region-end");
  } else if (region == "export2" || region == "export2-decimal-comma") {
    if (region == "export2-decimal-comma" && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
      out << "locale de_DE.UTF-8 is not installed\n";
      return 1;
    }
    // Warm: the first switch to a locale loads it; a host has done that long before.
    for (const Tavo_Result& result : state.results) Build(result);
    Marker("/tavorin-bench-region-begin");
    for (const Tavo_Result& result : state.results) Build(result);
    Marker("/tavorin-bench-region-end");
  } else {
    out << "unknown region " << region << "\n";
    return 2;
  }
  // Written only after the end marker, so the output's system calls are not counted in the region.
  out << "conversions=" << n << "\n" << "folder=" << corpus.Folder() << "\n";
  return 0;
}

void Allocations(State& state, std::ostream& out) {
  Corpus& corpus = *state.corpus;
  struct PerClass {
    std::size_t materials = 0;
    std::uint64_t export1Calls = 0, export1Bytes = 0, export2Calls = 0, export2Bytes = 0, floorCalls = 0;
  } perClass[kMaterialClassCount];
  std::uint64_t setlocale2 = 0;
  for (std::size_t i = 0; i < corpus.Materials().size(); ++i) {
    CorpusMaterial& m = corpus.Materials()[i];
    // The enum value is the array index, so kMaterialClassCount has to grow along with
    // MaterialClass.
    PerClass& c = perClass[static_cast<std::size_t>(m.materialClass)];
    ++c.materials;
    Tavo_Result result;
    std::uint64_t calls = g_allocations, bytes = g_allocatedBytes;
    Tavorin_ConvertToQZPBR(std::move(m.objects), corpus.Object(), result);
    c.export1Calls += g_allocations - calls;
    c.export1Bytes += g_allocatedBytes - bytes;
    {
      // Constructed before the counter is read, so only the replay is counted; the block releases
      // it before export 2 is measured.
      Tavo_Result floorResult;
      calls = g_allocations;
      state.floor->Replay(i, floorResult);
      c.floorCalls += g_allocations - calls;
    }
    calls = g_allocations, bytes = g_allocatedBytes;
    const std::uint64_t locale = SetlocaleCalls();
    // Builds from the prepared result of the same index, not from the one just converted, so
    // state.results must still be filled and in the corpus's order.
    Build(state.results[i]);
    setlocale2 += SetlocaleCalls() - locale;
    c.export2Calls += g_allocations - calls;
    c.export2Bytes += g_allocatedBytes - bytes;
  }
  char line[256];
  out << "Allocations per conversion (operator new calls and bytes), by material class\n";
  out << "  (floor new: the same result lists appended from prepared texts)\n";
  std::snprintf(line, sizeof line, "  %-20s %10s %12s %12s %12s %12s %12s\n", "class", "materials", "export1 new",
                "floor new", "export1 B", "export2 new", "export2 B");
  out << line;
  for (std::size_t k = 0; k < kMaterialClassCount; ++k) {
    const PerClass& c = perClass[k];
    // Also keeps the averages below from dividing by zero.
    if (!c.materials) continue;
    const double m = static_cast<double>(c.materials);
    std::snprintf(line, sizeof line, "  %-20s %10zu %12.1f %12.1f %12.0f %12.1f %12.0f\n",
                  MaterialClassName(static_cast<MaterialClass>(k)), c.materials,
                  static_cast<double>(c.export1Calls) / m, static_cast<double>(c.floorCalls) / m,
                  static_cast<double>(c.export1Bytes) / m,
                  static_cast<double>(c.export2Calls) / m, static_cast<double>(c.export2Bytes) / m);
    out << line;
  }
  std::snprintf(line, sizeof line, "setlocale calls per export 2 conversion: %.2f\n",
                static_cast<double>(setlocale2) / static_cast<double>(corpus.Materials().size()));
  out << line;
}

// Empties state.results for good, so whatever reads them has to run earlier.
void Memory(State& state, std::ostream& out, int passes) {
  Corpus& corpus = *state.corpus;
  const std::size_t n = corpus.Materials().size();
  state.results.clear();
  // clear() alone keeps the vector's capacity, which would stay in the baseline.
  state.results.shrink_to_fit();
  malloc_trim(0);
  const std::size_t heapBefore = HeapInUse();
  const long peakBefore = PeakRssKiB();
  char line[256];
  out << "Memory of converting the scene (export 1 into " << n
      << " results kept, then export 2 of each, then all released), pass by pass\n";
  std::snprintf(line, sizeof line,
                "  before: heap in use %zu KiB, %lld live blocks, resident %ld KiB, peak resident %ld KiB\n",
                heapBefore / 1024, LiveBlocks(), CurrentRssKiB(), peakBefore);
  out << line;
  long long liveAfterFirst = 0;
  for (int pass = 1; pass <= passes; ++pass) {
    std::size_t heldByResults = 0;
    {
      std::vector<Tavo_Result> results(n);
      for (std::size_t i = 0; i < n; ++i)
        Tavorin_ConvertToQZPBR(std::move(corpus.Materials()[i].objects), corpus.Object(), results[i]);
      // Read before the builds, so the figure leaves out whatever export 2 allocates.
      heldByResults = HeapInUse() - heapBefore;
      for (const Tavo_Result& result : results) Build(result);
    }
    // Read once the block above has destroyed the results. One-time allocations fall into pass 1,
    // which is why it is the reference: 5000 live blocks after pass 1 and 5012 after pass 3 print
    // as +12.
    const long long live = LiveBlocks();
    if (pass == 1) liveAfterFirst = live;
    std::snprintf(line, sizeof line,
                  "  pass %2d: results held %zu KiB; after release: %lld live blocks (%+lld since pass 1), "
                  "heap in use %zu KiB, peak resident %ld KiB\n",
                  pass, heldByResults / 1024, live, live - liveAfterFirst, HeapInUse() / 1024, PeakRssKiB());
    out << line;
  }
}

}  // namespace

}  // namespace tavorin::bench

int main(int argc, char** argv) {
  using namespace tavorin::bench;
  const SavedStreams saved = SilenceStandardStreams();
  // The streams below keep pointers to these buffers, so the buffers are declared first and
  // destroyed last.
  DescriptorBuf outBuf(saved.out), errBuf(saved.err);
  std::ostream out(&outBuf), err(&errBuf);

  State state;
  std::string region;
  int passes = 10;
  for (int i = 1; i < argc; ++i) {
    if (ParseOwnOption(argv[i], state)) continue;
    // 9 is the length of "--region=" and of "--passes=", so argv[i] + 9 is the value. An empty
    // region runs the tables instead.
    if (std::strncmp(argv[i], "--region=", 9) == 0) {
      region = argv[i] + 9;
    } else if (std::strncmp(argv[i], "--passes=", 9) == 0) {
      // Text that is no number gives 0, and Memory then prints only its "before" line.
      passes = std::atoi(argv[i] + 9);
    } else {
      err << "tavorin_bench_counts: unknown argument " << argv[i] << std::endl;
      return 2;
    }
  }
  try {
    MakeState(state);
    if (!region.empty()) return Region(state, region, out);
    // Has to come before Memory, which clears the results that this reads.
    Allocations(state, out);
    Memory(state, out, passes);
  } catch (const std::exception& e) {
    err << "tavorin_bench_counts: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
