/*
 * Reads the program's own options into the State, then builds the scene, the capture and the floor
 * from it. Options must be parsed before MakeState, which uses the material count and the seed.
 */
#include "BenchState.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace tavorin::bench {

namespace {

bool Option(const char* argument, const char* name, std::string& value) {
  const std::size_t n = std::strlen(name);
  // The '=' must follow the name directly: "--seed=7" gives "7", while "--seeds=7" and a bare
  // "--seed" give false.
  if (std::strncmp(argument, name, n) != 0 || argument[n] != '=') return false;
  value = argument + n + 1;
  return true;
}

}  // namespace

bool ParseOwnOption(const char* argument, State& state) {
  std::string value;
  if (Option(argument, "--materials", value)) {
    state.materials = std::strtoul(value.c_str(), nullptr, 10);
    return true;
  }
  if (Option(argument, "--seed", value)) {
    state.seed = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    return true;
  }
  if (Option(argument, "--ratio-passes", value)) {
    state.ratioPasses = std::atoi(value.c_str());
    // Text without a number reads as 0 and so becomes 1 too.
    if (state.ratioPasses < 1) state.ratioPasses = 1;
    return true;
  }
  return false;
}

void MakeState(State& state) {
  state.corpus = std::make_unique<Corpus>(state.materials, state.seed);
  state.capture = std::make_unique<Capture>();
  state.floor = std::make_unique<Floor>(Floor::Calibrate(*state.corpus, *state.capture, &state.results));
}

Shape ShapeOf(const Tavo_ExportedObjects& objects) {
  Shape shape;
  shape.objects = objects.size();
  for (const auto& entry : objects) shape.triples += entry.second.size();
  return shape;
}

}  // namespace tavorin::bench
