// Export 2: per material class, over the scene's results, and apart from it
// the two costs that it contains: texture creation and the switching of the
// numeric locale.

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "BenchState.h"
#include "VisMaterialFactory.h"
#include "VisTexture.h"
#include "ZELMaterialApplication.h"
#include "builder/Builder.h"

namespace tavorin::bench {

namespace {

State* g_state = nullptr;

constexpr const char* kLocales[] = {"C", "de_DE.UTF-8"};

// Sets the process's numeric locale for a benchmark, as a host would have it.
class HostLocale {
public:
  explicit HostLocale(const char* name) : ok_(std::setlocale(LC_NUMERIC, name) != nullptr) {}
  ~HostLocale() { std::setlocale(LC_NUMERIC, "C"); }
  bool ok() const { return ok_; }

private:
  bool ok_;
};

void Build(const Tavo_Result& result) {
  ZELMaterialApplication* application = nullptr;
  const long code = create_qzpbr21x_material_application_from_veri_parameters_list(result, application);
  benchmark::DoNotOptimize(code);
  delete application;
}

void BM_Export2(benchmark::State& state, std::size_t material) {
  const Tavo_Result& result = g_state->results[material];
  for (auto _ : state) Build(result);
}

void PerMaterial(benchmark::State& state) {
  state.counters["per_material"] = benchmark::Counter(static_cast<double>(g_state->results.size()),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_Export2Corpus(benchmark::State& state) {
  const HostLocale locale(kLocales[state.range(0)]);
  if (!locale.ok()) {
    state.SkipWithError("locale not installed");
    return;
  }
  for (auto _ : state)
    for (const Tavo_Result& result : g_state->results) Build(result);
  PerMaterial(state);
}

// The textures that export 2 creates for a result: for each name it reads,
// the first texture entry of that name.
struct TextureCall {
  std::string path;
};
std::vector<TextureCall> g_textureCalls;

void CollectTextureCalls() {
  for (const Tavo_Result& result : g_state->results) {
    const ResultIndex textures(result.textureNames);
    for (const BuildRow& row : kBuildRows) {
      const int j = textures.Position(row.slot);
      if (j > 0 && j <= result.texturePaths.Size())
        g_textureCalls.push_back({static_cast<const char*>(result.texturePaths[j])});
    }
  }
}

void BM_TextureCreationCorpus(benchmark::State& state) {
  for (auto _ : state)
    for (const TextureCall& call : g_textureCalls) {
      IVisTexturePtr texture =
          VisTextureFactory::CreateTextureFromFile(call.path.c_str(), true, true, static_cast<VKL::EUsageFormat>(0));
      benchmark::DoNotOptimize(texture.get());
    }
  PerMaterial(state);
}

// Export 2's own locale guard, as many times as the scene's builds use it.
std::uint64_t g_switches = 0;

void BM_LocaleSwitchingCorpus(benchmark::State& state) {
  const HostLocale locale(kLocales[state.range(0)]);
  if (!locale.ok()) {
    state.SkipWithError("locale not installed");
    return;
  }
  for (auto _ : state)
    for (std::uint64_t i = 0; i < g_switches; ++i) {
      ScopedClassicNumericLocale classic;
      benchmark::ClobberMemory();
    }
  PerMaterial(state);
}

// The host calls that a build cannot avoid besides texture creation: the
// factory, the model and the material, the parameter index of each row, the
// setters with the values export 2 sets (parsed beforehand) and an empty
// texture where it sets one, the graphic material and the application.
struct HostSet {
  std::size_t row;  // of kBuildRows
  bool value;
  VisParameterValue set;
  bool texture;
};
std::vector<std::vector<HostSet>> g_hostSets;
std::vector<ZELUnicodeString> g_modelNames;

void CollectHostCalls() {
  for (const BuildRow& row : kBuildRows) g_modelNames.emplace_back(row.modelName);
  for (const Tavo_Result& result : g_state->results) {
    ZELMaterialApplication* application = nullptr;
    create_qzpbr21x_material_application_from_veri_parameters_list(result, application);
    const VisMaterial* material = application ? application->GetMaterial() : nullptr;
    std::vector<HostSet>& sets = g_hostSets.emplace_back();
    for (std::size_t r = 0; material && r < std::size(kBuildRows); ++r) {
      const int p = material->GetParameterIndex(g_modelNames[r]);
      sets.push_back({r, material->IsParameterValueSet(p), material->GetParameterValue(p),
                      material->GetParameterTexture(p) != nullptr});
    }
    delete application;
  }
}

void ReplayHostCalls(const std::vector<HostSet>& sets) {
  VisMaterialFactory factory;
  VisMaterial* material = factory.CreateMaterial(
      factory.GetQZPBRModel_Versioned(static_cast<VisMaterialModelVersion::Release>(4230)));
  for (const HostSet& set : sets) {
    const int p = material->GetParameterIndex(g_modelNames[set.row]);
    if (set.value) {
      switch (set.set.kind) {
        case VisParameterKind::Color: material->SetParameterValue3f(p, set.set.color[0], set.set.color[1], set.set.color[2]); break;
        case VisParameterKind::Float: material->SetParameterValue1f(p, set.set.scalar); break;
        case VisParameterKind::Integer:
        case VisParameterKind::Boolean: material->SetParameterValue1i(p, set.set.integer); break;
      }
    }
    if (set.texture) material->SetParameterTexture(p, IVisTexturePtr());
  }
  ZELMaterialApplication local;
  ZELGraphicMaterial* graphic = factory.CreateGraphicMaterialWrapper(material);
  material->Release();
  ZELMaterialApplicationOperations::SetMaterial(&local, graphic);
  if (graphic) graphic->Release();
  ZELMaterialApplicationOperations::SetInheritance(&local, 1, static_cast<ZELMaterialLayerNumber>(-2));
  delete new ZELMaterialApplication(local);
}

void BM_HostCallsCorpus(benchmark::State& state) {
  for (auto _ : state)
    for (const std::vector<HostSet>& sets : g_hostSets) ReplayHostCalls(sets);
  PerMaterial(state);
}

}  // namespace

void RegisterExport2(State& state) {
  g_state = &state;
  // One untimed pass tells how many switches the scene's builds make: three
  // setlocale calls each (query, switch, restore).
  const std::uint64_t before = SetlocaleCalls();
  for (const Tavo_Result& result : state.results) Build(result);
  const std::uint64_t calls = SetlocaleCalls() - before;
  g_switches = calls / 3;
  state.localeSwitchesPerMaterial = static_cast<double>(g_switches) / static_cast<double>(state.results.size());
  CollectTextureCalls();
  CollectHostCalls();

  for (std::size_t c = 0; c < kMaterialClassCount; ++c) {
    const auto materialClass = static_cast<MaterialClass>(c);
    const CorpusMaterial* m = state.corpus->FirstOfClass(materialClass);
    if (!m) continue;
    const std::size_t index = static_cast<std::size_t>(m - state.corpus->Materials().data());
    benchmark::RegisterBenchmark((std::string("Export2/") + MaterialClassName(materialClass)).c_str(), BM_Export2,
                                 index);
  }
  benchmark::RegisterBenchmark("Export2/Corpus", BM_Export2Corpus)
      ->ArgName("decimalCommaLocale")
      ->DenseRange(0, 1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Export2/TextureCreation", BM_TextureCreationCorpus)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Export2/HostCalls", BM_HostCallsCorpus)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Export2/LocaleSwitching", BM_LocaleSwitchingCorpus)
      ->ArgName("decimalCommaLocale")
      ->DenseRange(0, 1)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace tavorin::bench
