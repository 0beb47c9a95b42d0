#pragma once

// The floor of a conversion: the work that export 1 cannot avoid, and nothing
// else. Its trace written with one write per flushed stream line (printf-style
// lines go out with the next flushed line), its missing-texture messages with
// one write each, and the file-status calls that texture resolution needs for
// the candidates (Exists on each candidate until one exists, then isFile on
// that one). All texts and paths are prepared before the replay. The full
// floor also appends the result lists that export 1 hands back, with the
// host's list type, from prepared texts.

#include <cstddef>
#include <string>
#include <vector>

#include "Corpus.h"
#include "Quiet.h"

namespace tavorin::bench {

struct FloorOp {
  enum Kind { WriteOut, WriteErr, FileStatus };
  Kind kind;
  std::string text;  // the bytes to write, or the path to examine
};

// The result lists of one material, as export 1 appends them.
struct FloorLists {
  std::vector<ZELUnicodeString> parameterNames, parameterValues, textureNames, texturePaths;
  std::vector<ZELListValZELUnicodeString> mappingNames, mappingValues;
};

struct FloorCounts {
  std::size_t writesOut = 0;
  std::size_t writesErr = 0;
  std::size_t fileStatus = 0;
  std::size_t bytesOut = 0;
  std::size_t textures = 0;  // texture entries appended (leaves reached)
};

class Floor {
public:
  // Converts every material of the corpus once with export 1, captures what it
  // writes, and derives each material's floor from the trace and the scene.
  // Throws when the trace and the result do not tell the same story (a leaf
  // without its texture entry, a message without a missing file).
  // `results`, when given, receives each material's Tavo_Result.
  static Floor Calibrate(const Corpus& corpus, Capture& capture, std::vector<Tavo_Result>* results = nullptr);

  std::size_t Materials() const { return materials_.size(); }
  const FloorCounts& Counts() const { return counts_; }
  const std::vector<FloorOp>& Ops(std::size_t material) const { return materials_.at(material); }

  // The floor of one material, or of all of them in order: the system calls
  // alone, or with the result lists appended to `result` (`results`).
  void Replay(std::size_t material) const;
  void Replay(std::size_t material, Tavo_Result& result) const;
  void ReplayAll() const;
  void ReplayAll(std::vector<Tavo_Result>& results) const;

  // The two phases of one material's floor: the writes of the input trace
  // (one per triple line, the printf-style lines going out with them), and
  // the rest: the converter's part, with the result lists.
  void ReplayInputTrace(std::size_t material) const;
  void ReplayConversion(std::size_t material, Tavo_Result& result) const;

private:
  std::vector<std::vector<FloorOp>> materials_;
  std::vector<FloorLists> lists_;
  std::vector<std::size_t> inputOps_;  // per material: the ops of the input trace
  FloorCounts counts_;
};

}  // namespace tavorin::bench
