// Export 1 fed objects, triples and a file location decoded from the input,
// against a temporary folder of real texture files; what it returns is then
// built by export 2.
//
// Input: lines. The first line is the file location: "@" alone is the
// texture folder, "@rest" the folder joined with "/rest", anything else the
// text itself. Then "#uid" starts an object; any other line is one triple of
// the current object, "name<TAB>type<TAB>value". In every text "$T" stands
// for the texture folder.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "FuzzSupport.h"
#include "Tavorin.h"
#include "VisTestSupport.h"
#include "driver/Convert.h"
#include "ZELMaterialApplication.h"
#include "common/ExpectedRows.h"
#include "result/ResultSchema.h"

using tavorin_fuzz::Check;

namespace {

bool IsResultName(const std::string& name) {
  tavorin::Slot slot;
  return tavorin::FindSlot(name.c_str(), slot);
}

std::string Text(const ZELUnicodeString& text) { return static_cast<const char*>(text); }

// Every texture gets the fixed mapping rows: names (`names`) or values. The
// rows are the tests' own data, not the library's table.
void CheckMappingList(const ZELListValZELUnicodeString& list, bool names, const char* what) {
  constexpr int kRows = static_cast<int>(std::size(tavorin::test::kMappingRows));
  Check(list.Size() == kRows, std::string(what) + " list of " + std::to_string(list.Size()) + " entries");
  for (int k = 1; k <= kRows && k <= list.Size(); ++k) {
    const tavorin::test::ExpectedRow& row = tavorin::test::kMappingRows[k - 1];
    Check(Text(list[k]) == (names ? row.name : row.value),
          std::string(what) + " entry " + std::to_string(k) + " is " + Text(list[k]));
  }
}

// With TAVORIN_FUZZ_EMIT_RESULTS set to a folder, each result is also written
// there as an input of the export 2 harness (how its seeds were made).
void EmitResult(const Tavo_Result& result, const std::string& folder) {
  static const char* const target = std::getenv("TAVORIN_FUZZ_EMIT_RESULTS");
  static int count = 0;
  if (target == nullptr) return;
  std::string text;
  auto local = [&](const ZELUnicodeString& value) {
    std::string t = Text(value);
    if (t.compare(0, folder.size(), folder) == 0) t.replace(0, folder.size(), "$T");
    return t;
  };
  for (int i = 2; i <= result.parameterNames.Size() && i <= result.parameterValues.Size(); ++i)
    text += "P" + local(result.parameterNames[i]) + "\t" + local(result.parameterValues[i]) + "\n";
  for (int i = 2; i <= result.textureNames.Size() && i <= result.texturePaths.Size(); ++i)
    text += "T" + local(result.textureNames[i]) + "\t" + local(result.texturePaths[i]) + "\n";
  const std::string path = std::string(target) + "/result-" + std::to_string(++count);
  if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tavorin_fuzz::QuietOutput(argc, argv);
  tavorin_fuzz::TextureFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = tavorin_fuzz::TextureFolder();
  const std::vector<std::string> lines = tavorin_fuzz::SplitLines(data, size);

  std::string location;
  if (!lines.empty()) {
    const std::string& first = lines[0];
    if (!first.empty() && first[0] == '@')
      location = first.size() == 1 ? folder : folder + "/" + tavorin_fuzz::Substitute(first.substr(1), folder);
    else
      location = tavorin_fuzz::Substitute(first, folder);
  }

  Tavo_ExportedObjects objects;
  std::string uid;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!line.empty() && line[0] == '#') {
      uid = tavorin_fuzz::Substitute(line.substr(1), folder);
      objects[uid];
      continue;
    }
    std::vector<std::string> fields = tavorin_fuzz::SplitFields(line, 3);
    for (std::string& field : fields) field = tavorin_fuzz::Substitute(field, folder);
    objects[uid].emplace_back(fields[0], fields[1], fields[2]);
  }
  const Tavo_ExportedObjects given = objects;

  // The caller's own entries, which must stay in front.
  Tavo_Result result;
  result.parameterNames.Append(ZELUnicodeString("Before"));
  result.parameterValues.Append(ZELUnicodeString("kept"));
  result.textureNames.Append(ZELUnicodeString("BeforeTexture"));
  result.texturePaths.Append(ZELUnicodeString("kept.png"));
  result.textureMappingNames.emplace_back();
  result.textureMappingValues.emplace_back();

  const Tavo_Object object{ZELUnicodeString(location.c_str())};

  bool failed = false;
  try {
    Tavorin_ConvertToQZPBR(std::move(objects), object, result);
  } catch (const std::exception& error) {
    tavorin_fuzz::CheckDesignedError(error);
    failed = true;
  }

  Check(objects == given, "export 1 changed its input objects");

  // Observed, the same work writes the same, raises the same, and tells one
  // record per texture entry and per row value.
  {
    tavorin::ConversionObserver observer;
    Tavo_Result observed;
    bool observedFailed = false;
    try {
      tavorin::ConvertToQZPBR(given, object, observed, &observer);
    } catch (const std::exception&) {
      observedFailed = true;
    }
    Check(observedFailed == failed, "the observed conversion failed differently");
    const auto texts = [](const ZELListValZELUnicodeString& list, int from) {
      std::vector<std::string> out;
      for (int i = from; i <= list.Size(); ++i) out.push_back(Text(list[i]));
      return out;
    };
    Check(texts(observed.parameterNames, 1) == texts(result.parameterNames, 2) &&
              texts(observed.parameterValues, 1) == texts(result.parameterValues, 2) &&
              texts(observed.textureNames, 1) == texts(result.textureNames, 2) &&
              texts(observed.texturePaths, 1) == texts(result.texturePaths, 2),
          "the observed conversion wrote other rows");
    Check(observer.textures.size() == static_cast<std::size_t>(observed.textureNames.Size()),
          "texture records and texture entries differ in number");
    int written = 0;
    for (const tavorin::RowRecord& row : observer.rows) written += row.written ? 1 : 0;
    Check(written == observed.parameterValues.Size(), "row records and row values differ in number");
  }
  Check(Text(result.parameterNames[1]) == "Before" && Text(result.parameterValues[1]) == "kept",
        "the caller's parameter entry was not kept");
  Check(Text(result.textureNames[1]) == "BeforeTexture" && Text(result.texturePaths[1]) == "kept.png",
        "the caller's texture entry was not kept");
  Check(result.textureMappingNames[0].Size() == 0 && result.textureMappingValues[0].Size() == 0,
        "the caller's mapping lists were changed");

  // Texture entries are whole even after a failure: the four members in step,
  // the fixed mapping lists, a path that is empty or a regular file.
  const int textures = result.textureNames.Size();
  Check(result.texturePaths.Size() == textures, "textureNames and texturePaths differ in length");
  Check(result.textureMappingNames.size() == static_cast<std::size_t>(textures) &&
            result.textureMappingValues.size() == static_cast<std::size_t>(textures),
        "mapping lists are not one per texture");
  for (int i = 2; i <= textures; ++i) {
    const std::string name = Text(result.textureNames[i]);
    Check(IsResultName(name), "texture name \"" + name + "\"");
    CheckMappingList(result.textureMappingNames[static_cast<std::size_t>(i - 1)], true, "mapping name");
    CheckMappingList(result.textureMappingValues[static_cast<std::size_t>(i - 1)], false, "mapping value");
    const std::string path = Text(result.texturePaths[i]);
    Check(path.empty() || tavorin_fuzz::IsRegularFile(path), "texture path \"" + path + "\" is no regular file");
  }

  // Value rows: in step when the call returned; after a failure a name may
  // be waiting for its value, never the other way round.
  const int names = result.parameterNames.Size();
  const int values = result.parameterValues.Size();
  if (failed)
    Check(names == values || names == values + 1, "parameter lists " + std::to_string(names) + " and " +
                                                      std::to_string(values) + " after a failure");
  else
    Check(names == values, "parameter lists " + std::to_string(names) + " and " + std::to_string(values));
  for (int i = 2; i <= names; ++i) {
    const std::string name = Text(result.parameterNames[i]);
    Check(IsResultName(name), "parameter name \"" + name + "\"");
  }
  // A conversion that returns has always written rows.
  Check(failed || names > 1, "a conversion returned without rows");
  EmitResult(result, folder);

  // What export 1 wrote, export 2 builds; every host object goes with the application.
  if (!failed) {
    ZELMaterialApplication* application = nullptr;
    const long code = create_qzpbr21x_material_application_from_veri_parameters_list(result, application);
    Check(code == 0 && application != nullptr, "export 2 returned " + std::to_string(code));
    delete application;
    const VisTestSupport::LiveObjects live = VisTestSupport::GetLiveObjects();
    Check(live.factories == 0 && live.materials == 0 && live.graphicMaterials == 0 && live.applications == 0 &&
              live.textures == 0,
          "host objects alive after the application was deleted");
  }
  return 0;
}
