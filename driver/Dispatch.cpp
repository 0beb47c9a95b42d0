/*
 * Routes a material to the converter that its class entry names, or to the default material when
 * no class matches. Both routing entry points end in Convert and differ only in the level of their
 * class lookup, which decides whether wrapper classes count. A wrapper's converter comes back into
 * Convert through ConvertMaterialByClassId, where wrappers are unknown, so the nesting stops
 * there.
 */
#include "driver/Dispatch.h"

#include <string>

#include "converters/Converters.h"
#include "driver/MaterialClasses.h"
#include "trace/Trace.h"

namespace tavorin {
namespace {


// A wrapper material converts the material it names, one level deep. The
// wrapped material is sought among the other objects; its own folder, if it
// brought one, plays no part: the conversion's folder (the wrapper's) serves.
void ConvertWrapped(const MaterialClass& wrapper, const ObjectView& material, const Conversion& conversion) {
  TraceLine(wrapper.traceLine);
  const Parameter wrapped = ReadParameter(conversion, material, wrapper.innerParameter);
  if (!wrapped) {
    // back() is this wrapper's own record, because Convert pushes it before it calls the
    // converter.
    if (conversion.observer) conversion.observer->materials.back().wrapsNothing = wrapper.innerParameter;
    CreateYellowDefaultMaterial(conversion.result, std::string(), conversion.observer);
    return;
  }
  ConvertMaterialByClassId(conversion.objects.Find(wrapped.Value()), conversion);
}

void Convert(const MaterialClass& materialClass, const ObjectView& material, const Conversion& conversion) {
  if (conversion.observer) {
    ReadParameter(conversion, material, "ClassIDa");
    conversion.observer->materials.push_back(
        {material.Identity(), materialClass.name, materialClass.kind == ClassKind::Unrecognised, nullptr});
  }
  switch (materialClass.kind) {
    // The unrecognised entry has a null convert, so it must not reach this call.
    case ClassKind::Converted:
    case ClassKind::Wrapper:
      materialClass.convert(material, conversion);
      return;
    case ClassKind::Unrecognised: {
      // A material without "ClassIDa" selects the FBX entry, so an unrecognised one has a text to
      // trace.
      const Parameter classId = material.Find("ClassIDa");
      CreateYellowDefaultMaterial(conversion.result, classId ? classId.Value() : std::string(), conversion.observer);
      return;
    }
  }
}

}  // namespace

void ConvertVRay2SidedMtl(const ObjectView& material, const Conversion& conversion) {
  // The function's own address is the key to its table entry, here the one with "frontMtl".
  ConvertWrapped(WrapperClass(ConvertVRay2SidedMtl), material, conversion);
}

void ConvertVRayMtlWrapper(const ObjectView& material, const Conversion& conversion) {
  ConvertWrapped(WrapperClass(ConvertVRayMtlWrapper), material, conversion);
}

void ConvertMainMaterial(const ObjectView& material, const Conversion& conversion) {
  Convert(MaterialClassOf(material, Level::MainMaterial), material, conversion);
}

void ConvertMaterialByClassId(const ObjectView& material, const Conversion& conversion) {
  Convert(MaterialClassOf(material, Level::Wrapped), material, conversion);
}

}  // namespace tavorin
