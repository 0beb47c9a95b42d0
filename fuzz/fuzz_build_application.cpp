// Export 2 fed result lists decoded from the input.
//
// Input: lines, each selected by its first byte:
//   "P" name TAB value   a value row (parameterNames and parameterValues)
//   "N" name             a name without value (the lists out of step)
//   "V" value            a value without name
//   "T" name TAB path    a texture row (textureNames and texturePaths)
//   "U" name             a texture name without path
//   "!comma"             build under a decimal-comma numeric locale
//   "!none"              the model yields no material
//   "!failN"             host call N (1 to 6, VisTestSupport::FailPoint) raises
// any other line is a value row as a whole. "$T" stands for a folder of real
// files, so that textures are made from images, folders, devices and nothing.

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <locale.h>
#include <new>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Tavorin.h"
#include "VisMaterial.h"
#include "VisTestSupport.h"
#include "ZELMaterialApplication.h"
#include "builder/Builder.h"

using tavorin_fuzz::Check;

namespace {

std::string Text(const ZELUnicodeString& text) { return static_cast<const char*>(text); }

std::vector<std::string> Texts(const ZELListValZELUnicodeString& list) {
  std::vector<std::string> texts;
  for (int i = 1; i <= list.Size(); ++i) texts.push_back(Text(list[i]));
  return texts;
}

// Position of the first entry equal to `name` whose paired entry exists, or 0.
int Paired(const std::vector<std::string>& names, std::size_t pairs, const char* name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i < pairs ? static_cast<int>(i) + 1 : 0;
  return 0;
}

// A number text as export 2 reads it: strtod under "C", rounded to float as
// IEEE narrowing rounds; 0 when nothing is taken.
float ClassicValue(const std::string& text) {
#if defined(_WIN32)
  // The C runtime's _strtod_l reads no "nan" or "inf"; strtod does, here
  // under "C" for the moment.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "C");
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  std::setlocale(LC_NUMERIC, saved.c_str());
#else
  static const locale_t classic = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  char* end = nullptr;
  const double value = strtod_l(text.c_str(), &end, classic);
#endif
  return end == text.c_str() ? 0.0f : static_cast<float>(value);
}

bool Same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

const char* CommaLocale() {
  static const char* name = [] {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* found = nullptr;
    for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252"})
      if (std::setlocale(LC_NUMERIC, candidate) != nullptr) {
        found = candidate;
        break;
      }
    std::setlocale(LC_NUMERIC, saved.c_str());
    return found;
  }();
  return name;
}

void CheckNothingAlive(const char* when) {
  const VisTestSupport::LiveObjects live = VisTestSupport::GetLiveObjects();
  Check(live.factories == 0 && live.materials == 0 && live.graphicMaterials == 0 && live.applications == 0 &&
            live.textures == 0,
        std::string("host objects alive ") + when + ": " + std::to_string(live.factories) + " factories, " +
            std::to_string(live.materials) + " materials, " + std::to_string(live.graphicMaterials) +
            " graphic materials, " + std::to_string(live.applications) + " applications, " +
            std::to_string(live.textures) + " textures");
}

void CheckMaterial(const VisMaterial& material, const Tavo_Result& result) {
  const std::vector<std::string> names = Texts(result.parameterNames);
  const std::vector<std::string> values = Texts(result.parameterValues);
  const std::vector<std::string> textureNames = Texts(result.textureNames);
  const std::vector<std::string> texturePaths = Texts(result.texturePaths);

  std::vector<bool> read(static_cast<std::size_t>(material.GetParameterCount()), false);
  // The rows export 2 reads; what each must make of the lists is checked here.
  for (const tavorin::BuildRow& row : tavorin::kBuildRows) {
    const char* const resultName = tavorin::SlotOf(row.slot).name;
    const int p = material.GetParameterIndex(ZELUnicodeString(row.modelName));
    Check(p >= 0, std::string("model has no ") + row.modelName);
    read[static_cast<std::size_t>(p)] = true;
    const VisParameterKind kind = material.GetParameterKind(p);
    const VisParameterValue value = material.GetParameterValue(p);
    const int i = Paired(names, values.size(), resultName);
    const int j = Paired(textureNames, texturePaths.size(), resultName);

    const std::vector<std::string> pieces =
        i > 0 && kind == VisParameterKind::Color ? tavorin_fuzz::ColourPieces(values[i - 1]) : std::vector<std::string>();
    const bool expectSet = i > 0 && (kind != VisParameterKind::Color || pieces.size() == 4);
    Check(material.IsParameterValueSet(p) == expectSet,
          std::string(row.modelName) + (expectSet ? " was not set" : " was set"));
    if (i > 0 && kind == VisParameterKind::Boolean)
      Check(value.integer == (values[i - 1] == "true" ? 1 : 0), std::string(row.modelName) + " from \"" +
                                                                  values[i - 1] + "\" is " +
                                                                  std::to_string(value.integer));
    if (i > 0 && kind == VisParameterKind::Float)
      Check(Same(value.scalar, ClassicValue(values[i - 1])),
            std::string(row.modelName) + " from \"" + values[i - 1] + "\" is " + std::to_string(value.scalar));
    if (expectSet && kind == VisParameterKind::Color) {
      for (std::size_t k = 0; k < 3; ++k)
        Check(Same(value.color[k], ClassicValue(pieces[k])),
              std::string(row.modelName) + " component " + std::to_string(k) + " from \"" + pieces[k] + "\" is " +
                  std::to_string(value.color[k]));
    }

    const IVisTexturePtr texture = material.GetParameterTexture(p);
    if (j > 0) {
      Check(texture != nullptr, std::string(row.modelName) + " has no texture");
      Check(texture->GetSourcePath() == texturePaths[j - 1],
            std::string(row.modelName) + " texture from \"" + texture->GetSourcePath() + "\"");
      Check(!texture->IsReadableImage() || tavorin_fuzz::IsRegularFile(texture->GetSourcePath()),
            "a readable image that is no file");
    } else {
      Check(texture == nullptr, std::string(row.modelName) + " has a texture");
    }
  }
  // Parameters outside the table keep their defaults and get no texture.
  for (int p = 0; p < material.GetParameterCount(); ++p) {
    if (read[static_cast<std::size_t>(p)]) continue;
    Check(!material.IsParameterValueSet(p) && material.GetParameterTexture(p) == nullptr,
          "parameter " + material.GetParameterName(p) + " outside the table was changed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tavorin_fuzz::QuietOutput(argc, argv);
  tavorin_fuzz::TextureFolder();
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = tavorin_fuzz::TextureFolder();
  Tavo_Result result;
  bool comma = false;
  bool noMaterial = false;
  int failPoint = 0;
  for (const std::string& line : tavorin_fuzz::SplitLines(data, size)) {
    const std::string rest = line.empty() ? std::string() : tavorin_fuzz::Substitute(line.substr(1), folder);
    const std::vector<std::string> fields = tavorin_fuzz::SplitFields(rest, 2);
    const char kind = line.empty() ? '\0' : line[0];
    if (line == "!comma") {
      comma = true;
    } else if (line == "!none") {
      noMaterial = true;
    } else if (line.size() == 6 && line.compare(0, 5, "!fail") == 0 && line[5] >= '1' && line[5] <= '6') {
      failPoint = line[5] - '0';
    } else if (kind == 'P' || kind == 'T') {
      ZELListValZELUnicodeString& names = kind == 'P' ? result.parameterNames : result.textureNames;
      ZELListValZELUnicodeString& texts = kind == 'P' ? result.parameterValues : result.texturePaths;
      names.Append(ZELUnicodeString(fields[0].c_str()));
      texts.Append(ZELUnicodeString(fields[1].c_str()));
    } else if (kind == 'N' || kind == 'U') {
      (kind == 'N' ? result.parameterNames : result.textureNames).Append(ZELUnicodeString(rest.c_str()));
    } else if (kind == 'V') {
      result.parameterValues.Append(ZELUnicodeString(rest.c_str()));
    } else {
      const std::vector<std::string> whole = tavorin_fuzz::SplitFields(tavorin_fuzz::Substitute(line, folder), 2);
      result.parameterNames.Append(ZELUnicodeString(whole[0].c_str()));
      result.parameterValues.Append(ZELUnicodeString(whole[1].c_str()));
    }
  }
  // Under CI=true, where the comma locale is installed, its absence is a
  // failure, not a build under "C".
  if (comma && CommaLocale() == nullptr && tavorin_fuzz::RequiredByCi())
    tavorin_fuzz::Fail("no decimal-comma locale is installed (CI=true requires one)");
  const char* locale = comma && CommaLocale() != nullptr ? CommaLocale() : "C";
  std::setlocale(LC_NUMERIC, locale);
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  CheckNothingAlive("before the call");

  ZELMaterialApplication* const untouched = reinterpret_cast<ZELMaterialApplication*>(std::uintptr_t{0x10});
  ZELMaterialApplication* application = untouched;
  long code = 0;
  bool hostFailed = false;
  {
    VisTestSupport::SetModelYieldsNoMaterial(noMaterial);
    VisTestSupport::SetFailPoint(static_cast<VisTestSupport::FailPoint>(failPoint));
    try {
      code = create_qzpbr21x_material_application_from_veri_parameters_list(result, application);
    } catch (const std::bad_alloc&) {
      code = 1;
    } catch (const std::runtime_error& error) {
      // The host's own failure passes through, and only that one.
      Check(failPoint != 0 && std::string(error.what()) == "visualization stand-in: injected failure",
            std::string("export 2 raised: ") + error.what());
      hostFailed = true;
    } catch (const std::exception& error) {
      tavorin_fuzz::Fail(std::string("export 2 raised: ") + error.what());
    }
    VisTestSupport::SetFailPoint(VisTestSupport::FailPoint::None);
    VisTestSupport::SetModelYieldsNoMaterial(false);
  }

  Check(std::setlocale(LC_NUMERIC, nullptr) == before, "the numeric locale was not restored");

  if (hostFailed) {
    Check(application == untouched, "a build that raised wrote the application");
  } else if (noMaterial) {
    Check(code < 0 && (static_cast<unsigned long>(code) & 0xFFFFFFFFu) == 0x80004003u,
          "no material gave the code " + std::to_string(code));
    Check(application == untouched, "no material wrote the application");
  } else if (code == 0) {
    Check(application != nullptr && application != untouched, "success without an application");
    Check(application->IsInheritanceSet() && application->GetInheritance() == 1 &&
              application->GetInheritanceLayer() == eZELMaterialLayer_All,
          "inheritance of the application");
    const VisMaterial* material = application->GetMaterial();
    Check(material != nullptr, "the application has no material");
    CheckMaterial(*material, result);
    delete application;
  } else {
    Check(code == 1, "export 2 returned " + std::to_string(code));
    Check(application == untouched, "a failed build wrote the application");
  }
  CheckNothingAlive("after the application was deleted");
  std::setlocale(LC_NUMERIC, "C");
  return 0;
}
