#include "objects/Observer.h"

namespace tavorin {

void NoteRead(ConversionObserver& observer, const ObjectView& material, std::string_view name, const Parameter& found) {
  observer.reads.push_back({material.Identity(), std::string(name)});
  if (observer.rows.empty() || observer.rows.back().completed) return;
  SourceRead source;
  source.name = std::string(name);
  source.present = static_cast<bool>(found);
  if (found) {
    source.type = found.Type();
    source.value = found.Value();
  }
  observer.rows.back().sources.push_back(std::move(source));
}

}  // namespace tavorin
