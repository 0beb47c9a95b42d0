/*
 * Turns one captured conversion per material into a list of system calls that can be run again
 * without the converter. Calibrate converts a material, cuts the captured output into lines and
 * feeds them to a MaterialFloor, which queues the writes and, where a texture chain ends, examines
 * the files to learn which status calls belong there. The replays then issue these ops in order.
 * Calibration has to see the same files as the conversion did, since the messages are matched
 * against what it finds on disk.
 */
#include "Floor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>

#include "VexoSysPath.h"
#include "objects/ExportedObjects.h"
#include "result/ResultSchema.h"

namespace tavorin::bench {

namespace {

// Lines printed with a printf-style format: they are not flushed by
// themselves and go out with the next stream line.
bool IsPrintfLine(std::string_view line) {
  // The fixed lines are compared with their newline. The last case is a prefix of 7 characters,
  // and substr on a shorter line just gives a shorter text.
  return line == "\n" || line == "Calling Tavorin_ConvertToQZPBR, should be the correct one!\n" ||
         line == "Input Parameters:\n" || line.substr(0, 7) == "  UID: ";
}

// "Target: uid" lines of texture resolution: the target and the UID.
bool TextureLine(std::string_view line, std::string_view& target, std::string_view& uid) {
  // Splits at the first ": ", so the UID may itself contain one. The newline check guarantees at
  // least colon + 3 characters, which keeps the length below from wrapping. For "a: 42\n", colon
  // is 1 and the UID is the 6 - 1 - 3 = 2 characters from position 3.
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos || line.empty() || line.back() != '\n') return false;
  target = line.substr(0, colon);
  uid = line.substr(colon + 2, line.size() - colon - 3);
  Slot slot;
  // Other "x: y" lines are ruled out by the slot lookup. Both views are already set by then, so
  // they count only when this returns true.
  return FindSlot(std::string(target).c_str(), slot);
}

// The value export 1 reads for `name` of the object `uid`.
std::string StoredValue(const Tavo_ExportedObjects& objects, std::string_view uid, const char* name) {
  // A parameter that is not there gives the same empty text as an empty value; EndChain skips
  // candidates for both.
  const Parameter stored = ExportedObjects(objects).Find(std::string(uid)).Find(name);
  return stored ? stored.Value() : std::string();
}

bool Stat(const std::string& path, struct stat& status) { return !path.empty() && ::stat(path.c_str(), &status) == 0; }

// Takes a material's lines in order through Line, then one Finish. It keeps references and a view,
// so the objects, the folder, the ops and the text behind `errors` must outlive it.
class MaterialFloor {
public:
  MaterialFloor(const Tavo_ExportedObjects& objects, const std::string& folder, std::string_view errors,
                std::vector<FloorOp>& ops)
      : objects_(objects), folder_(folder), errors_(errors), ops_(ops) {}

  void Line(std::string_view line) {
    std::string_view target, uid;
    const bool texture = TextureLine(line, target, uid);
    // Successive lines with the same target form one chain, and its last UID is the leaf: "a: 1",
    // "a: 2", "b: 3" resolve 2 for a and 3 for b. The chain is closed before this line is queued,
    // so its status calls come ahead of the line's write.
    if (!(texture && inChain_ && target == chainTarget_)) EndChain();
    pending_.append(line);
    if (IsPrintfLine(line)) return;
    ops_.push_back({FloorOp::WriteOut, std::move(pending_)});
    // A moved-from string has no specified content, so it is emptied before the next line is
    // appended.
    pending_.clear();
    if (texture) {
      inChain_ = true;
      chainTarget_ = std::string(target);
      leafUid_ = std::string(uid);
    }
  }

  void Finish() {
    // The last chain has no following line to close it, and closing it may still consume a
    // message, so this precedes the check for leftover messages.
    EndChain();
    if (!pending_.empty()) ops_.push_back({FloorOp::WriteOut, std::move(pending_)});
    if (!errors_.empty()) throw std::runtime_error("floor: a missing-texture message without a missing leaf");
  }

  std::size_t Leaves() const { return leaves_; }

private:
  // The leaf of a chain: its candidates, and the message when none is a file.
  void EndChain() {
    if (!inChain_) return;
    inChain_ = false;
    ++leaves_;
    const std::string path = StoredValue(objects_, leafUid_, "Path");
    const std::string relPath = StoredValue(objects_, leafUid_, "RelPath");
    const VexoSysPath exportFolder{ZELUnicodeString(folder_.c_str())};
    const VexoSysPath p{ZELUnicodeString(path.c_str())};
    const VexoSysPath name = p.GetName(nullptr);
    const std::string nameText = static_cast<const char*>(name.ToString(nullptr));
    std::vector<std::string> candidates;
    const auto add = [&](const VexoSysPath& candidate) {
      candidates.emplace_back(static_cast<const char*>(candidate.ToString(nullptr)));
    };
    // A candidate made by adding an empty text is not tried.
    if (!path.empty()) add(p);
    // From here on the candidates are built from copies of exportFolder. Their order matters: it
    // decides how many status calls are recorded before a hit.
    if (!nameText.empty()) add(VexoSysPath(exportFolder).Add(name, nullptr));
    if (!relPath.empty()) add(VexoSysPath(exportFolder).Add(ZELUnicodeString(relPath.c_str()), nullptr));
    if (!nameText.empty()) {
      add(VexoSysPath(exportFolder).Add(VexoSysPath(ZELUnicodeString("maps")).Add(name, nullptr), nullptr));
      add(VexoSysPath(exportFolder).Add(VexoSysPath(ZELUnicodeString("textures")).Add(name, nullptr), nullptr));
    }

    bool found = false;
    for (const std::string& candidate : candidates) {
      struct stat status;
      // Each try is recorded, hit or miss, and the first path that exists is recorded once more: a
      // hit on the third candidate gives four ops. An existing path that is not a regular file
      // also ends the search, but leaves the texture missing.
      ops_.push_back({FloorOp::FileStatus, candidate});
      if (!Stat(candidate, status)) continue;
      ops_.push_back({FloorOp::FileStatus, candidate});
      found = S_ISREG(status.st_mode);
      break;
    }
    if (found) return;
    // Messages carry no link to their leaf here; they are taken from the front, one per missing
    // leaf, so both must come in the same order.
    const std::size_t end = errors_.find('\n');
    if (end == std::string_view::npos)
      throw std::runtime_error("floor: a missing texture without its message: " + path);
    ops_.push_back({FloorOp::WriteErr, std::string(errors_.substr(0, end + 1))});
    errors_.remove_prefix(end + 1);
  }

  const Tavo_ExportedObjects& objects_;
  const std::string& folder_;
  std::string_view errors_;
  std::vector<FloorOp>& ops_;
  std::string pending_;
  bool inChain_ = false;
  std::string chainTarget_;
  std::string leafUid_;
  std::size_t leaves_ = 0;
};

volatile long g_sink;

}  // namespace

Floor Floor::Calibrate(const Corpus& corpus, Capture& capture, std::vector<Tavo_Result>* results) {
  Floor floor;
  floor.materials_.resize(corpus.Materials().size());
  floor.lists_.resize(corpus.Materials().size());
  floor.inputOps_.resize(corpus.Materials().size());
  if (results) results->resize(corpus.Materials().size());
  for (std::size_t i = 0; i < corpus.Materials().size(); ++i) {
    const CorpusMaterial& material = corpus.Materials()[i];
    // The conversion gets a copy to consume, as the parser and the triple count below still need
    // the corpus's objects.
    Tavo_ExportedObjects objects = material.objects;
    Tavo_Result result;
    capture.Begin();
    try {
      Tavorin_ConvertToQZPBR(std::move(objects), corpus.Object(), result);
    } catch (...) {
      // Without this, an exception would leave descriptors 1 and 2 on the capture files.
      capture.End();
      throw;
    }
    capture.End();

    std::vector<FloorOp>& ops = floor.materials_[i];
    MaterialFloor parser(material.objects, corpus.Folder(), capture.Err(), ops);
    // A view into the capture's own text, valid until the next End replaces it. A last piece
    // without a newline is passed on as a line too.
    std::string_view out = capture.Out();
    while (!out.empty()) {
      const std::size_t end = out.find('\n');
      const std::size_t length = end == std::string_view::npos ? out.size() : end + 1;
      parser.Line(out.substr(0, length));
      out.remove_prefix(length);
    }
    parser.Finish();
    if (parser.Leaves() != static_cast<std::size_t>(result.textureNames.Size()))
      throw std::runtime_error("floor: texture lines and texture entries differ for material " + std::to_string(i));

    floor.counts_.textures += parser.Leaves();
    for (const FloorOp& op : ops) {
      switch (op.kind) {
        case FloorOp::WriteOut: ++floor.counts_.writesOut, floor.counts_.bytesOut += op.text.size(); break;
        case FloorOp::WriteErr: ++floor.counts_.writesErr; break;
        case FloorOp::FileStatus: ++floor.counts_.fileStatus; break;
      }
    }
    // The input trace is taken to be the first `triples` stream writes, and inputOps ends just
    // past the last of them. With 3 triples and the ops write, write, write, status, it is 3; with
    // no triples it is 0.
    std::size_t triples = 0, writes = 0, inputOps = 0;
    for (const auto& object : material.objects) triples += object.second.size();
    while (inputOps < ops.size() && writes < triples)
      if (ops[inputOps++].kind == FloorOp::WriteOut) ++writes;
    floor.inputOps_[i] = inputOps;

    FloorLists& lists = floor.lists_[i];
    const auto copy = [](const ZELListValZELUnicodeString& from, std::vector<ZELUnicodeString>& to) {
      // The host's lists count from 1.
      for (int k = 1; k <= from.Size(); ++k) to.push_back(from[k]);
    };
    copy(result.parameterNames, lists.parameterNames);
    copy(result.parameterValues, lists.parameterValues);
    copy(result.textureNames, lists.textureNames);
    copy(result.texturePaths, lists.texturePaths);
    lists.mappingNames = result.textureMappingNames;
    lists.mappingValues = result.textureMappingValues;
    // Moved last, because the lists above are copied from it.
    if (results) (*results)[i] = std::move(result);
  }
  return floor;
}

namespace {

// Runs the ops from begin up to, not including, end. Results are summed rather than checked, since
// a status call on a missing candidate is expected to fail.
void ReplayOps(const std::vector<FloorOp>& ops, std::size_t begin, std::size_t end) {
  long sink = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const FloorOp& op = ops[i];
    switch (op.kind) {
      case FloorOp::WriteOut: sink += ::write(1, op.text.data(), op.text.size()); break;
      case FloorOp::WriteErr: sink += ::write(2, op.text.data(), op.text.size()); break;
      case FloorOp::FileStatus: {
        struct stat status;
        sink += ::stat(op.text.c_str(), &status);
        break;
      }
    }
  }
  g_sink = sink;
}

// Appends without clearing, so a result used twice holds each entry twice.
void AppendLists(const FloorLists& lists, Tavo_Result& result) {
  for (const ZELUnicodeString& text : lists.parameterNames) result.parameterNames.Append(text);
  for (const ZELUnicodeString& text : lists.parameterValues) result.parameterValues.Append(text);
  for (const ZELUnicodeString& text : lists.textureNames) result.textureNames.Append(text);
  for (const ZELUnicodeString& text : lists.texturePaths) result.texturePaths.Append(text);
  for (const ZELListValZELUnicodeString& list : lists.mappingNames) result.textureMappingNames.push_back(list);
  for (const ZELListValZELUnicodeString& list : lists.mappingValues) result.textureMappingValues.push_back(list);
}

}  // namespace

void Floor::Replay(std::size_t material) const {
  ReplayOps(materials_[material], 0, materials_[material].size());
}

void Floor::Replay(std::size_t material, Tavo_Result& result) const {
  Replay(material);
  AppendLists(lists_[material], result);
}

void Floor::ReplayInputTrace(std::size_t material) const { ReplayOps(materials_[material], 0, inputOps_[material]); }

// Starts where ReplayInputTrace stops, so the two together issue the same calls as one Replay.
void Floor::ReplayConversion(std::size_t material, Tavo_Result& result) const {
  ReplayOps(materials_[material], inputOps_[material], materials_[material].size());
  AppendLists(lists_[material], result);
}

void Floor::ReplayAll() const {
  for (std::size_t i = 0; i < materials_.size(); ++i) Replay(i);
}

// `results` needs an entry for each material; the index is not checked.
void Floor::ReplayAll(std::vector<Tavo_Result>& results) const {
  for (std::size_t i = 0; i < materials_.size(); ++i) Replay(i, results[i]);
}

}  // namespace tavorin::bench
