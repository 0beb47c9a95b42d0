#pragma once

// Materials of the stand-in visualization library.

#include <atomic>
#include <string>
#include <vector>

#include "HostExport.h"
#include "VisMaterialModel.h"
#include "VisTexture.h"
#include "VisTypes.h"
#include "ZELUnicodeString.h"

// A material of a model: one value and one texture slot per model parameter.
//
// Reference counted. VisMaterialFactory::CreateMaterial hands over one
// reference; whoever keeps the material takes its own with AddRef; Release
// gives one up and the last Release deletes the material (and drops its
// textures). Never delete a material directly.
class ZEL_HOST_API VisMaterial {
public:
  VisMaterial(const VisMaterial&) = delete;
  VisMaterial& operator=(const VisMaterial&) = delete;

  // Returns the new count.
  int AddRef();
  // Returns the count left; 0 means the material is gone.
  int Release();
  int GetRefCount() const;

  const VisMaterialModel& GetModel() const { return *model_; }

  // Index of the named parameter of the model; negative when there is none.
  int GetParameterIndex(const ZELUnicodeString& name) const;

  // Setters. kVisInvalidIndex for an index outside the model,
  // kVisKindMismatch when the parameter has another kind (nothing changes
  // then), else kVisOk. 1i serves Integer and Boolean parameters; the int is
  // stored as given.
  long SetParameterValue1f(int index, float value);
  long SetParameterValue1i(int index, int value);
  long SetParameterValue3f(int index, float r, float g, float b);
  // A null texture empties the slot. The material keeps its own handle.
  long SetParameterTexture(int index, const IVisTexturePtr& texture);

  // Read-back. Each takes a 0-based index; an index outside the model gives
  // the empty result noted.
  int GetParameterCount() const;
  std::string GetParameterName(int index) const;            // "" outside
  VisParameterKind GetParameterKind(int index) const;       // Float outside
  VisParameterValue GetParameterValue(int index) const;     // current value; default until set
  bool IsParameterValueSet(int index) const;                // a value setter succeeded on it
  IVisTexturePtr GetParameterTexture(int index) const;      // null when the slot is empty
  // Order of changes: every successful setter call on this material takes the
  // next number (1, 2, ...). These give the number of the last value change
  // and of the last texture change of a parameter, 0 when none.
  unsigned GetParameterValueSequence(int index) const;
  unsigned GetParameterTextureSequence(int index) const;

private:
  friend class VisMaterialFactory;
  explicit VisMaterial(const VisMaterialModel& model);
  ~VisMaterial();

  struct Slot {
    VisParameterValue value;
    bool valueSet = false;
    IVisTexturePtr texture;
    unsigned valueSequence = 0;
    unsigned textureSequence = 0;
  };
  const Slot* SlotAt(int index) const;
  Slot* SlotAt(int index);

  const VisMaterialModel* model_;
  std::vector<Slot> slots_;
  unsigned changes_ = 0;
  std::atomic<int> refs_{1};
};
