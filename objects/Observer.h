#pragma once

// What one conversion tells about itself when asked: how each result row was
// made, where each texture was sought, which parameters of the material were
// read. The conversion fills it in program order and never reads it back; the
// exports pass none, and then nothing here is made.

#include <string>
#include <string_view>
#include <vector>

#include "objects/ExportedObjects.h"

namespace tavorin {

// A parameter as a rule read it: a copy of the stored triple's texts.
struct SourceRead {
  std::string name;
  bool present = false;  // the material holds it; type and value are empty otherwise
  std::string type;
  std::string value;
};

enum class RowOrigin {
  Rule,      // a rule computed or copied the value from its sources
  Constant,  // a fixed value that reads nothing
  Default,   // the rule's default: none of its sources was there
  Texture,   // the source was a reference: a texture entry instead of a value
};

struct RowRecord {
  const char* target = nullptr;  // the result name
  const char* rule = nullptr;    // what the rule does, e.g. "glossiness to roughness"; null for a constant
  RowOrigin origin = RowOrigin::Rule;
  std::vector<SourceRead> sources;  // every parameter the row read, in order
  bool written = false;             // a (name, value) pair was appended
  std::string value;                // the value appended
  int texture = -1;                 // Texture: 0-based entry of textureNames
  bool completed = false;           // false: the row raised before it ended
};

// One object of a texture's chain and the link that led on from it.
struct ChainLink {
  std::string uid;
  const char* link = nullptr;  // "RefObjectUID", "map1", "map2", "mask"; null at the leaf
  std::string next;            // the UID the link named
};

enum class CandidateKind { Absent, Folder, File };

struct CandidatePath {
  const char* how = nullptr;  // how it was made, e.g. "folder + RelPath"
  std::string path;           // the path tested
  CandidateKind kind = CandidateKind::Absent;
};

struct TextureRecord {
  std::string target;              // the result name
  std::vector<ChainLink> chain;    // the objects walked, in order
  bool linkedBack = false;         // the leaf's link named an object already on the chain
  std::string pathText;            // the leaf's "Path"
  std::string relPathText;         // the leaf's "RelPath"
  std::vector<CandidatePath> candidates;  // tried in order; the search ends at the first that exists
  int match = -1;                  // the candidate whose path was appended; -1: none
};

// A material that the dispatch handed to a converter or a wrapper.
struct MaterialRecord {
  const Triples* identity = nullptr;  // its triples in the input; null: an object without parameters
  const char* className = nullptr;    // as reports name the class
  bool unrecognised = false;          // converted as the default material
  const char* wrapsNothing = nullptr; // a wrapper without this parameter: the default material instead
};

// A parameter of a material that the conversion read, by name.
struct MaterialRead {
  const Triples* identity = nullptr;
  std::string name;
};

struct ConversionObserver {
  std::vector<MaterialRecord> materials;  // the main material first, then a wrapped one
  std::vector<RowRecord> rows;
  std::vector<TextureRecord> textures;
  std::vector<MaterialRead> reads;
};

// Notes that `name` of `material` was read and found as `found`; a row still
// being made gets it as a source.
void NoteRead(ConversionObserver& observer, const ObjectView& material, std::string_view name, const Parameter& found);

}  // namespace tavorin
