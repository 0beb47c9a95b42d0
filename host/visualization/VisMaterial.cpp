/*
 * Holds the current values and textures of one material, in a slot vector parallel to the model's
 * parameter list. Setters follow one path: report to MaybeFail, find the slot, check the kind
 * where a value is set, store, then take the next change number. Getters go through SlotAt or the
 * model and fall back to an empty result for a bad index. Only the reference count is atomic, so
 * threads that share a material must serialise their setter calls themselves.
 */
#include "VisMaterial.h"

#include "VisInternal.h"

// Keeps a pointer to the model without owning it, so the model must outlive the material. Copying
// each default also copies its kind, which the setters later check against.
VisMaterial::VisMaterial(const VisMaterialModel& model) : model_(&model) {
  slots_.resize(static_cast<std::size_t>(model.GetParameterCount()));
  for (int i = 0; i < model.GetParameterCount(); ++i) {
    slots_[static_cast<std::size_t>(i)].value = model.GetParameterDefinition(i)->defaultValue;
  }
  // Counted last: if filling the slots throws, the destructor does not run, and an earlier
  // increment would never be undone.
  ++zelhost::Live().materials;
}

VisMaterial::~VisMaterial() { --zelhost::Live().materials; }

int VisMaterial::AddRef() { return ++refs_; }

int VisMaterial::Release() {
  // The result is kept in a local because refs_ no longer exists after the delete. The atomic
  // decrement lets exactly one caller see 0.
  const int left = --refs_;
  if (left == 0) delete this;
  return left;
}

int VisMaterial::GetRefCount() const { return refs_.load(); }

int VisMaterial::GetParameterIndex(const ZELUnicodeString& name) const {
  return model_->GetParameterIndex(name);
}

int VisMaterial::GetParameterCount() const { return static_cast<int>(slots_.size()); }

const VisMaterial::Slot* VisMaterial::SlotAt(int index) const {
  // The single range check for slots; callers test for null instead of checking the index again.
  if (index < 0 || index >= GetParameterCount()) return nullptr;
  return &slots_[static_cast<std::size_t>(index)];
}

VisMaterial::Slot* VisMaterial::SlotAt(int index) {
  if (index < 0 || index >= GetParameterCount()) return nullptr;
  return &slots_[static_cast<std::size_t>(index)];
}

namespace {

// Integer and Boolean parameters share the integer field, so one setter serves both.
bool TakesInt(VisParameterKind kind) {
  return kind == VisParameterKind::Integer || kind == VisParameterKind::Boolean;
}

}  // namespace

long VisMaterial::SetParameterValue1f(int index, float value) {
  // Runs before any check or change, so an injected exception leaves the material as it was, and
  // an observer also sees calls that are then refused.
  zelhost::MaybeFail(VisTestSupport::FailPoint::SetParameterValue);
  Slot* slot = SlotAt(index);
  if (!slot) return kVisInvalidIndex;
  if (slot->value.kind != VisParameterKind::Float) return kVisKindMismatch;
  slot->value.scalar = value;
  slot->valueSet = true;
  // Values and textures draw on one counter, so their numbers can be compared. Setting a value and
  // then a texture on a fresh material gives 1 and 2; a refused call uses up no number.
  slot->valueSequence = ++changes_;
  return kVisOk;
}

long VisMaterial::SetParameterValue1i(int index, int value) {
  zelhost::MaybeFail(VisTestSupport::FailPoint::SetParameterValue);
  Slot* slot = SlotAt(index);
  if (!slot) return kVisInvalidIndex;
  if (!TakesInt(slot->value.kind)) return kVisKindMismatch;
  slot->value.integer = value;
  slot->valueSet = true;
  slot->valueSequence = ++changes_;
  return kVisOk;
}

long VisMaterial::SetParameterValue3f(int index, float r, float g, float b) {
  zelhost::MaybeFail(VisTestSupport::FailPoint::SetParameterValue);
  Slot* slot = SlotAt(index);
  if (!slot) return kVisInvalidIndex;
  // Checked before the first component is written, so a mismatch cannot leave a half-changed
  // colour.
  if (slot->value.kind != VisParameterKind::Color) return kVisKindMismatch;
  slot->value.color[0] = r;
  slot->value.color[1] = g;
  slot->value.color[2] = b;
  slot->valueSet = true;
  slot->valueSequence = ++changes_;
  return kVisOk;
}

long VisMaterial::SetParameterTexture(int index, const IVisTexturePtr& texture) {
  zelhost::MaybeFail(VisTestSupport::FailPoint::SetParameterTexture);
  Slot* slot = SlotAt(index);
  if (!slot) return kVisInvalidIndex;
  // There is no kind check, since each parameter has a texture slot. Value and valueSet stay as
  // they are, and emptying the slot with null also takes a change number.
  slot->texture = texture;
  slot->textureSequence = ++changes_;
  return kVisOk;
}

std::string VisMaterial::GetParameterName(int index) const {
  const VisParameterDefinition* d = model_->GetParameterDefinition(index);
  return d ? d->name : std::string();
}

VisParameterKind VisMaterial::GetParameterKind(int index) const {
  const Slot* slot = SlotAt(index);
  // Float is also the kind of real parameters, so it does not by itself reveal a bad index.
  return slot ? slot->value.kind : VisParameterKind::Float;
}

VisParameterValue VisMaterial::GetParameterValue(int index) const {
  const Slot* slot = SlotAt(index);
  return slot ? slot->value : VisParameterValue();
}

bool VisMaterial::IsParameterValueSet(int index) const {
  const Slot* slot = SlotAt(index);
  return slot && slot->valueSet;
}

IVisTexturePtr VisMaterial::GetParameterTexture(int index) const {
  const Slot* slot = SlotAt(index);
  return slot ? slot->texture : IVisTexturePtr();
}

unsigned VisMaterial::GetParameterValueSequence(int index) const {
  const Slot* slot = SlotAt(index);
  return slot ? slot->valueSequence : 0u;
}

unsigned VisMaterial::GetParameterTextureSequence(int index) const {
  const Slot* slot = SlotAt(index);
  return slot ? slot->textureSequence : 0u;
}
