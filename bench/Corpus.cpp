/*
 * Generates a reproducible scene of exported materials together with the image files they refer
 * to, in a temporary folder that lives as long as the Corpus. The constructor creates the folder
 * and a SceneBuilder, which first fills pools of texture files and then builds one material after
 * another. Each material is a map from UID to triples, in which the main material refers to
 * sub-materials and textures by UID. Class, textures and values are drawn from seeded generators,
 * so the order of the draws is part of what a seed means: an added draw shifts the values that
 * follow it.
 */
#include "Corpus.h"

#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

namespace tavorin::bench {

namespace fs = std::filesystem;

// The switch has no default, so compilers can warn when an enumerator is added without a name. The
// names also become parts of benchmark names, by which the summary finds its figures.
const char* MaterialClassName(MaterialClass materialClass) {
  switch (materialClass) {
    case MaterialClass::FbxStandard: return "FbxStandard";
    case MaterialClass::VRayMtl: return "VRayMtl";
    case MaterialClass::VRayMtlManyTextures: return "VRayMtlManyTextures";
    case MaterialClass::VRayMtlWrapper: return "VRayMtlWrapper";
    case MaterialClass::VRay2SidedMtl: return "VRay2SidedMtl";
    case MaterialClass::Default: return "Default";
  }
  return "?";
}

namespace {

using Triples = std::vector<std::tuple<std::string, std::string, std::string>>;

// Where a referenced image file is, seen from texture resolution.
enum class Location {
  AtPath,        // "Path" names the file on this machine
  ExportFolder,  // "Path" is another machine's; the file lies in the export folder
  RelPath,       // found through "RelPath"
  Maps,          // in maps/ of the export folder
  Textures,      // in textures/ of the export folder
  Missing,       // nowhere
  Folder,        // "Path" names a folder
};
// Must equal the number of enumerators in Location, because it sizes the weights and the pools
// that are indexed by them.
constexpr std::size_t kLocationCount = 7;

// Percentages of texture references by location.
constexpr int kLocationWeights[kLocationCount] = {45, 15, 12, 12, 6, 9, 1};

constexpr const char* kSurfaces[] = {"oak",     "walnut", "concrete", "brick",  "marble", "steel",
                                     "leather", "fabric", "plaster",  "tile",   "asphalt", "granite",
                                     "rust",    "paint",  "velvet",   "copper", "glass",   "rubber",
                                     "terrazzo", "bamboo", "slate",   "linen",  "chrome",  "cork"};
constexpr const char* kParts[] = {"floor", "wall", "panel", "trim", "seat", "table", "door", "frame",
                                  "facade", "worktop", "shelf", "lamp"};
// "png" stands twice, so half of the draws give PNG and a quarter each JPEG and TGA.
constexpr const char* kExtensions[] = {"png", "jpg", "tga", "png"};

// The standard fixes the sequence of mt19937, and the methods reduce it with plain arithmetic. The
// standard's distributions may differ between libraries; these draws do not.
class Random {
public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  // Gives 0 to n - 1. n must not be 0, as the remainder would be undefined.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
  // Below(100) gives 0 to 99, so Percent(10) holds for 0 to 9, Percent(0) never and Percent(100)
  // always.
  bool Percent(int p) { return static_cast<int>(Below(100)) < p; }
  // One of 1001 steps from 0 to 1, both ends included: a draw of 250 gives 0.25.
  float Unit() { return static_cast<float>(Below(1001)) / 1000.0f; }

private:
  std::mt19937 engine_;
};

// Six significant digits without trailing zeros, so 0.2f becomes "0.2" and 1 becomes "1". The
// decimal separator follows the process's C locale, so the scene must be built under one that uses
// a point; a comma would add components to the lists that Colour makes.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
  return text;
}

// Alpha is fixed at 1: three times 0.2 gives "[0.2,0.2,0.2,1]".
std::string Colour(float r, float g, float b) {
  return "[" + Number(r) + "," + Number(g) + "," + Number(b) + ",1]";
}

// One small image in the format its extension names.
void WriteImage(const fs::path& path, std::uint32_t tint) {
  constexpr int kSide = 32;
  unsigned char pixels[kSide * kSide * 3];
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // Rows follow each other with three bytes per pixel, so a row takes 96 bytes and pixel x =
      // 1, y = 2 starts at 195.
      unsigned char* p = pixels + (y * kSide + x) * 3;
      // The casts keep the low eight bits, so the gradients wrap round: a red tint of 240 at x = 5
      // gives 260, stored as 4.
      p[0] = static_cast<unsigned char>((tint >> 16) + x * 4);
      p[1] = static_cast<unsigned char>((tint >> 8) + y * 4);
      p[2] = static_cast<unsigned char>(tint + (x ^ y));
    }
  // The stb writers open the file but make no folders, so the parent must exist first.
  fs::create_directories(path.parent_path());
  const std::string ext = path.extension().string();
  const std::string file = path.string();
  int ok = 0;
  // Extensions other than .jpg and .tga are written as PNG. The writers return 0 on failure, which
  // becomes an exception below. The last argument of the PNG writer is the length of a row in
  // bytes.
  if (ext == ".jpg")
    ok = stbi_write_jpg(file.c_str(), kSide, kSide, 3, pixels, 85);
  else if (ext == ".tga")
    ok = stbi_write_tga(file.c_str(), kSide, kSide, 3, pixels);
  else
    ok = stbi_write_png(file.c_str(), kSide, kSide, 3, pixels, kSide * 3);
  if (!ok) throw std::runtime_error("corpus: cannot write " + file);
}

// One image file of the scene and what the exporter wrote about it.
struct TextureFile {
  std::string path;     // the "Path" triple
  std::string relPath;  // the "RelPath" triple
  bool missing = false;
};

// Builds materials one at a time into the map that objects_ points to. The pools, the UID counter
// and the texture counts carry over from one material to the next.
class SceneBuilder {
public:
  SceneBuilder(const std::string& folder, std::uint32_t seed) : folder_(folder), random_(seed) {
    // Pools of files per location; materials share them, as scenes do.
    constexpr std::size_t kPool[kLocationCount] = {420, 160, 140, 140, 70, 90, 1};
    // Makes 1021 entries, whatever the number of materials. Of these, 930 are images on disk; the
    // 90 missing files and the one folder write none. The cast requires kPool to be in the order
    // of Location.
    for (std::size_t l = 0; l < kLocationCount; ++l)
      for (std::size_t i = 0; i < kPool[l]; ++i) pools_[l].push_back(MakeFile(static_cast<Location>(l)));
  }

  std::size_t FilesWritten() const { return filesWritten_; }
  // Holds the references and the missing ones. The number of files is kept apart in filesWritten_,
  // and the Corpus puts it in.
  TextureCounts& Counts() { return counts_; }

  CorpusMaterial Material(MaterialClass materialClass) {
    CorpusMaterial material{materialClass, {}};
    // Add writes through this pointer, so the builders below work while it is set. It is cleared
    // before the return, because it points at a local variable.
    objects_ = &material.objects;
    // Each case yields exactly one object of type "MainMaterial"; materials nested in a wrapper or
    // a two-sided material are of type "Material".
    switch (materialClass) {
      case MaterialClass::FbxStandard: FbxStandard("MainMaterial"); break;
      case MaterialClass::VRayMtl: VRayMtl("MainMaterial", false); break;
      case MaterialClass::VRayMtlManyTextures: VRayMtl("MainMaterial", true); break;
      case MaterialClass::VRayMtlWrapper: VRayMtlWrapper(); break;
      case MaterialClass::VRay2SidedMtl: VRay2SidedMtl(); break;
      case MaterialClass::Default: DefaultClass(); break;
    }
    objects_ = nullptr;
    return material;
  }

private:
  // Counts on through the whole scene, starting at "1000", so no two objects share a UID, even in
  // different materials.
  std::string NextUid() { return std::to_string(nextUid_++); }

  // The running number keeps names distinct when surface and part repeat, as in oak_floor_1.png
  // and oak_floor_2.png, so no image overwrites another.
  std::string FileName() {
    const std::string name = std::string(kSurfaces[random_.Below(std::size(kSurfaces))]) + "_" +
                             kParts[random_.Below(std::size(kParts))] + "_" + std::to_string(fileNumber_++);
    return name + "." + kExtensions[random_.Below(std::size(kExtensions))];
  }

  // Decides two things separately: where the image lies on this machine, and which "Path" and
  // "RelPath" the material reports for it. Resolving a texture has to bridge the gap between the
  // two.
  TextureFile MakeFile(Location location) {
    const std::string name = FileName();
    const std::string project = "C:\\Users\\artist\\Documents\\3dsMax\\projects\\harbour_lofts\\";
    TextureFile file;
    fs::path onDisk;
    switch (location) {
      case Location::AtPath:
        onDisk = fs::path(folder_) / "library" / name;
        file.path = onDisk.string();
        file.relPath = "library/" + name;
        break;
      case Location::ExportFolder:
        onDisk = fs::path(folder_) / name;
        // From here to Missing, "Path" is a Windows path from another machine, so the file has to
        // be found by other means.
        file.path = project + "sourceimages\\" + name;
        file.relPath = "sourceimages\\" + name;
        break;
      case Location::RelPath:
        onDisk = fs::path(folder_) / "assets" / "surfaces" / name;
        file.path = "D:\\library\\surfaces\\" + name;
        file.relPath = "assets/surfaces/" + name;
        break;
      case Location::Maps:
        onDisk = fs::path(folder_) / "maps" / name;
        file.path = project + "maps\\" + name;
        file.relPath = "..\\maps\\" + name;
        break;
      case Location::Textures:
        onDisk = fs::path(folder_) / "textures" / name;
        file.path = "\\\\fileserver\\share\\textures\\" + name;
        file.relPath = "..\\..\\share\\textures\\" + name;
        break;
      case Location::Missing:
        // onDisk stays empty, so no image is written below.
        file.path = project + "downloads\\" + name;
        file.relPath = "downloads\\" + name;
        file.missing = true;
        break;
      case Location::Folder:
        onDisk = fs::path(folder_) / "library";
        // "Path" exists here but names a folder, so it counts as missing. The early return keeps
        // WriteImage from being called with the folder's path and leaves the file count alone.
        file.path = onDisk.string();
        file.relPath = "library";
        file.missing = true;
        fs::create_directories(onDisk);
        return file;
    }
    if (!onDisk.empty()) {
      // Any 24-bit colour, 0 to 0xFFFFFF, as the tint.
      WriteImage(onDisk, random_.Below(0x1000000));
      ++filesWritten_;
    }
    return file;
  }

  // Returns a reference into pools_, which does not change after the constructor. Without
  // preferMissing the location is drawn by weight; with it, the pool of missing files is used and
  // no roll is made.
  const TextureFile& PickFile(bool preferMissing) {
    std::size_t location = static_cast<std::size_t>(Location::Missing);
    if (!preferMissing) {
      int roll = static_cast<int>(random_.Below(100));
      // Subtracts weights until the roll fits. A roll of 50 leaves 5 after AtPath and lands in
      // ExportFolder; 99 passes the first six and lands in Folder. The bound on `location` makes
      // the last one take whatever remains.
      for (location = 0; location + 1 < kLocationCount && roll >= kLocationWeights[location]; ++location)
        roll -= kLocationWeights[location];
    }
    const auto& pool = pools_[location];
    return pool[random_.Below(static_cast<std::uint32_t>(pool.size()))];
  }

  // Replaces the entry if the UID exists already; UIDs from NextUid do not repeat.
  void Add(const std::string& uid, Triples triples) { (*objects_)[uid] = std::move(triples); }

  // A bitmap object, sometimes behind a colour correction (followed through
  // "RefObjectUID") or a mix (followed through "map1"); returns the UID that
  // the material refers to.
  std::string Texture(bool preferMissing = false) {
    const TextureFile& file = PickFile(preferMissing);
    // Counts each use of a file, so a file shared by three slots adds three references, and three
    // missing ones if it is missing.
    ++counts_.references;
    if (file.missing) ++counts_.missing;
    const std::string bitmap = NextUid();
    Add(bitmap, {{"ThisObjectType", "string", "Texture"},
                 {"ClassIDa", "int", "576"},
                 {"ClassIDb", "int", "0"},
                 {"Name", "string", "Map #" + bitmap},
                 {"Path", "string", file.path},
                 {"RelPath", "string", file.relPath},
                 {"coords_U_Offset", "float", "0"},
                 {"coords_V_Offset", "float", "0"},
                 {"coords_U_Tiling", "float", "1"},
                 {"coords_V_Tiling", "float", "1"},
                 {"coords_W_Angle", "float", "0"},
                 {"coords_blur", "float", "1"},
                 {"filtering", "int", "0"},
                 {"output_amount", "float", "1"},
                 {"alphaSource", "int", "2"}});
    // One roll splits the cases: 0 to 11 puts a colour correction in front, 12 to 19 a mix, and
    // the other 80 of 100 return the bitmap itself.
    const std::uint32_t roll = random_.Below(100);
    if (roll < 12) {
      const std::string correction = NextUid();
      Add(correction, {{"ThisObjectType", "string", "Texture"},
                       {"ClassIDa", "int", "1347695154"},
                       {"Name", "string", "Color Correction #" + correction},
                       {"RefObjectUID", "Reference", bitmap},
                       {"saturation", "float", "0"},
                       {"brightness", "float", "0"},
                       {"gammaRGB", "float", "1"}});
      return correction;
    }
    if (roll < 20) {
      const std::string other = NextUid();
      Add(other, {{"ThisObjectType", "string", "Texture"},
                  {"ClassIDa", "int", "520"},
                  {"Name", "string", "Noise #" + other},
                  {"size", "float", "25.4"}});
      // "map1" leads to the bitmap and "map2" to a noise texture without a file. The empty mask is
      // an unused slot.
      const std::string mix = NextUid();
      Add(mix, {{"ThisObjectType", "string", "Texture"},
                {"ClassIDa", "int", "560"},
                {"Name", "string", "Mix #" + mix},
                {"map1", "Reference", bitmap},
                {"map2", "Reference", other},
                {"mask", "Reference", ""},
                {"mixAmount", "float", Number(random_.Unit())}});
      return mix;
    }
    return bitmap;
  }

  // A texture slot: the reference when the slot is used, else the empty value
  // that exporters write for an unused slot.
  void Slot(Triples& triples, const char* name, bool used, bool preferMissing = false) {
    // Texture runs only for a used slot, and adds its objects to the current material. The
    // caller's triples are still a local list, so those additions do not disturb them.
    triples.emplace_back(name, "Reference", used ? Texture(preferMissing) : std::string());
  }

  std::string VRayMtl(const char* objectType, bool manyTextures) {
    const std::string uid = NextUid();
    const bool glass = random_.Percent(10);
    const bool roughnessMode = random_.Percent(30);
    // Many textures: every slot, alternately from files that exist and are missing.
    int slot = 0;
    // Many textures short-circuit the draw, so this class takes no random number to decide on a
    // slot.
    const auto used = [&](int percent) { return manyTextures || random_.Percent(percent); };
    // Counts slots for the many-textures class alone. Its eight slots alternate, beginning with
    // false, so four take a file from the missing pool. The other four are drawn by weight, where
    // 10 rolls of 100 also give a missing one.
    const auto missing = [&]() { return manyTextures && (slot++ % 2 == 1); };
    Triples t = {{"ThisObjectType", "string", objectType},
                 {"ClassIDa", "int", "935280431"},
                 {"ClassIDb", "int", "1196261768"},
                 {"Name", "string", "VRayMtl_" + uid},
                 {"brdf_type", "int", "4"},
                 {"diffuse", "Color", Colour(random_.Unit(), random_.Unit(), random_.Unit())}};
    Slot(t, "texmap_diffuse", used(70), missing());
    t.insert(t.end(), {{"diffuse_roughness", "float", "0"},
                       {"selfIllumination", "Color", "[0,0,0,1]"}});
    Slot(t, "texmap_self_illumination", used(3), missing());
    t.insert(t.end(), {{"selfIllumination_gi", "Bool", "TRUE"},
                       {"selfIllumination_multiplier", "float", "1"},
                       {"reflection", "Color", Colour(0.9f, 0.9f, 0.9f)}});
    Slot(t, "texmap_reflection", used(10), missing());
    // Glossiness lies between 0.5 and 1: a draw of 0.6 gives 0.8.
    t.insert(t.end(), {{"reflection_glossiness", "float", Number(0.5f + random_.Unit() / 2)}});
    Slot(t, "texmap_reflectionGlossiness", used(25), missing());
    // Filled in the many-textures class alone; elsewhere the slot is written with an empty
    // reference.
    Slot(t, "texmap_roughness", manyTextures, missing());
    t.insert(t.end(), {{"brdf_useRoughness", "Bool", roughnessMode ? "TRUE" : "FALSE"},
                       {"reflection_subdivs", "int", "8"},
                       {"reflection_fresnel", "Bool", "TRUE"},
                       {"reflection_ior", "float", "1.6"},
                       {"reflection_lockIOR", "Bool", "TRUE"},
                       {"reflection_metalness", "float", random_.Percent(15) ? "1" : "0"}});
    Slot(t, "texmap_metalness", used(10), missing());
    // `glass` drives several values at once, so refraction colour and index agree with each other.
    // The draw for thin walls is made for glass alone, which makes about 5 of 100 materials
    // thin-walled.
    t.insert(t.end(), {{"reflection_maxDepth", "int", "5"},
                       {"refraction", "Color", glass ? Colour(0.95f, 0.95f, 0.95f) : "[0,0,0,1]"},
                       {"refraction_glossiness", "float", "1"},
                       {"refraction_ior", "float", glass ? "1.517" : "1.6"},
                       {"refraction_fogColor", "Color", "[1,1,1,1]"},
                       {"refraction_fogMult", "float", "1"},
                       {"refraction_thinWalled", "Bool", glass && random_.Percent(50) ? "TRUE" : "FALSE"},
                       {"refraction_affectShadows", "Bool", "TRUE"},
                       {"translucency_on", "int", "0"},
                       {"anisotropy", "float", "0"},
                       {"anisotropy_rotation", "float", "0"},
                       {"anisotropy_axis", "int", "2"},
                       {"sheen_color", "Color", random_.Percent(5) ? Colour(0.3f, 0.3f, 0.35f) : "[0,0,0,1]"},
                       {"sheen_glossiness", "float", "0.8"},
                       {"coat_amount", "float", random_.Percent(10) ? "0.6" : "0"},
                       {"coat_color", "Color", "[1,1,1,1]"},
                       {"coat_glossiness", "float", "1"},
                       {"coat_ior", "float", "1.6"}});
    Slot(t, "texmap_bump", used(40), missing());
    t.insert(t.end(), {{"texmap_bump_multiplier", "float", "30"}});
    Slot(t, "texmap_opacity", used(8), missing());
    t.insert(t.end(), {{"texmap_displacement_multiplier", "float", "100"},
                       {"option_traceDiffuse", "Bool", "TRUE"},
                       {"option_traceReflection", "Bool", "TRUE"},
                       {"option_doubleSided", "Bool", "TRUE"},
                       {"option_useIrradMap", "Bool", "TRUE"},
                       {"option_cutOff", "float", "0.001"},
                       {"effect_id", "int", "0"}});
    // Stored last, after its textures have been added under UIDs of their own.
    Add(uid, std::move(t));
    return uid;
  }

  // Returns the new object's UID, which VRay2SidedMtl needs for its reference; as a main material
  // the result is ignored.
  std::string FbxStandard(const char* objectType) {
    const std::string uid = NextUid();
    const bool transparent = random_.Percent(10);
    Triples t = {{"ThisObjectType", "string", objectType},
                 {"Name", "string", "Material_" + uid},
                 {"ShadingModel", "string", "Phong"},
                 {"MultiLayer", "Bool", "FALSE"},
                 {"EmissiveColor", "Color", "[0,0,0,1]"},
                 {"EmissiveFactor", "float", "1"},
                 {"AmbientColor", "Color", "[0.2,0.2,0.2,1]"},
                 {"AmbientFactor", "float", "1"}};
    // The same triple holds either a reference or a colour, told apart by its type. VRayMtl writes
    // two triples instead, a colour and a slot.
    if (random_.Percent(55))
      t.emplace_back("DiffuseColor", "Reference", Texture());
    else
      t.emplace_back("DiffuseColor", "Color", Colour(random_.Unit(), random_.Unit(), random_.Unit()));
    t.insert(t.end(), {{"DiffuseFactor", "float", "1"},
                       {"Bump", "Color", "[0,0,0,1]"},
                       {"BumpFactor", "float", "1"}});
    // Left out altogether when there is no normal map, unlike the empty references that Slot
    // writes.
    if (random_.Percent(30)) t.emplace_back("NormalMap", "Reference", Texture());
    // Transparent colour, transparency factor and opacity derive from one draw and so agree: 0.5
    // and 0.5 when transparent, 0 and 1 when not. The shininess exponent lies between 2 and 102.
    t.insert(t.end(), {{"TransparentColor", "Color", transparent ? "[1,1,1,1]" : "[0,0,0,1]"},
                       {"TransparencyFactor", "float", transparent ? "0.5" : "0"},
                       {"DisplacementColor", "Color", "[0,0,0,1]"},
                       {"DisplacementFactor", "float", "1"},
                       {"VectorDisplacementColor", "Color", "[0,0,0,1]"},
                       {"VectorDisplacementFactor", "float", "1"},
                       {"SpecularColor", "Color", Colour(0.2f, 0.2f, 0.2f)},
                       {"SpecularFactor", "float", "1"},
                       {"ShininessExponent", "float", Number(2.0f + random_.Unit() * 100)},
                       {"ReflectionColor", "Color", "[0,0,0,1]"},
                       {"ReflectionFactor", "float", "1"},
                       {"Opacity", "float", transparent ? "0.5" : "1"}});
    Add(uid, std::move(t));
    return uid;
  }

  void VRayMtlWrapper() {
    // Built first, because "baseMtl" needs its UID.
    const std::string inner = VRayMtl("Material", false);
    const std::string uid = NextUid();
    Add(uid, {{"ThisObjectType", "string", "MainMaterial"},
              {"ClassIDa", "int", "1083512799"},
              {"ClassIDb", "int", "1226473471"},
              {"Name", "string", "VRayMtlWrapper_" + uid},
              {"baseMtl", "Reference", inner},
              {"generateGI", "float", "1"},
              {"receiveGI", "float", "1"},
              {"generateCaustics", "Bool", "TRUE"},
              {"receiveCaustics", "float", "1"},
              {"matteSurface", "Bool", "FALSE"},
              {"alphaContribution", "float", "1"},
              {"shadows", "Bool", "FALSE"}});
  }

  void VRay2SidedMtl() {
    // The front is a VRayMtl in 70 of 100 cases and an FbxStandard otherwise, so one scene
    // material can mix two classes. The back is a VRayMtl in either case.
    const std::string front = random_.Percent(70) ? VRayMtl("Material", false) : FbxStandard("Material");
    const std::string back = VRayMtl("Material", false);
    const std::string uid = NextUid();
    Add(uid, {{"ThisObjectType", "string", "MainMaterial"},
              {"ClassIDa", "int", "1617324138"},
              {"ClassIDb", "int", "1872003395"},
              {"Name", "string", "VRay2SidedMtl_" + uid},
              {"frontMtl", "Reference", front},
              {"backMtl", "Reference", back},
              {"translucency", "Color", "[0.5,0.5,0.5,1]"},
              {"translucency_multiplier", "float", "1"},
              {"force1SidedSubMaterials", "Bool", "FALSE"},
              {"mult_by_front_diffuse", "Bool", "TRUE"}});
  }

  void DefaultClass() {
    // None of these equals a ClassIDa that the other builders write.
    static constexpr const char* kUnknown[] = {"1030429932", "2", "512", "1890604853"};
    const std::string uid = NextUid();
    Triples t = {{"ThisObjectType", "string", "MainMaterial"},
                 {"ClassIDa", "int", kUnknown[random_.Below(std::size(kUnknown))]},
                 {"ClassIDb", "int", "0"},
                 {"Name", "string", "Physical_" + uid},
                 {"base_weight", "float", "1"},
                 {"base_color", "Color", Colour(random_.Unit(), random_.Unit(), random_.Unit())},
                 {"roughness", "float", Number(random_.Unit())},
                 {"roughness_inv", "Bool", "FALSE"},
                 {"metalness", "float", "0"},
                 {"refl_color", "Color", "[1,1,1,1]"},
                 {"reflectivity", "float", "1"},
                 {"trans_ior", "float", "1.52"},
                 {"transparency", "float", "0"},
                 {"trans_color", "Color", "[1,1,1,1]"},
                 {"trans_depth", "float", "0"},
                 {"trans_roughness", "float", "0"},
                 {"thin_walled", "Bool", "FALSE"},
                 {"sss_scatter_color", "Color", "[1,0.5,0.25,1]"},
                 {"sss_scale", "float", "1"},
                 {"emission", "float", "0"},
                 {"emit_color", "Color", "[1,1,1,1]"},
                 {"emit_luminance", "float", "1500"},
                 {"coating", "float", "0"},
                 {"coat_color", "Color", "[1,1,1,1]"},
                 {"coat_roughness", "float", "0"},
                 {"anisotropy", "float", "0"},
                 {"aniso_angle", "float", "0"},
                 {"bump_map_amt", "float", "0.3"}};
    // Physical materials carry textures too; the default material ignores them.
    if (random_.Percent(40)) t.emplace_back("base_color_map", "Reference", Texture());
    Add(uid, std::move(t));
  }

  std::string folder_;
  Random random_;
  // One pool per Location, filled in the constructor and only read afterwards.
  std::vector<TextureFile> pools_[kLocationCount];
  // Not owned; null except while Material runs.
  Tavo_ExportedObjects* objects_ = nullptr;
  unsigned long nextUid_ = 1000;
  unsigned long fileNumber_ = 1;
  std::size_t filesWritten_ = 0;
  TextureCounts counts_;
};

std::string MakeTemporaryFolder() {
  // An empty TMPDIR counts as unset and falls back to /tmp.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavorin-bench-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs the string's own buffer, and `pattern`
  // then holds the name of the new folder.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("corpus: cannot create a temporary folder");
  return pattern;
}

// Percentages of materials by class, in the order of MaterialClass.
constexpr int kClassWeights[kMaterialClassCount] = {25, 38, 6, 9, 7, 15};

}  // namespace

// object_ is made from folder_, so folder_ has to be declared before it in the class.
Corpus::Corpus(std::size_t materials, std::uint32_t seed)
    : folder_(MakeTemporaryFolder()), object_{ZELUnicodeString(folder_.c_str())} {
  try {
    SceneBuilder builder(folder_, seed);
    // A generator of its own, with a different seed from the builder's. What a material draws
    // while it is built therefore does not change the classes of the materials after it.
    Random classes(seed ^ 0x9e3779b9u);
    materials_.reserve(materials);
    for (std::size_t i = 0; i < materials; ++i) {
      // The first materials cover every class, so that a small scene has them all.
      std::size_t c = i;
      // Materials 0 to 5 take the class of their index; later ones are drawn by weight. A roll of
      // 70 becomes 45, then 7, then 1, which is below 9, so the class is index 3.
      if (i >= kMaterialClassCount) {
        int roll = static_cast<int>(classes.Below(100));
        for (c = 0; c + 1 < kMaterialClassCount && roll >= kClassWeights[c]; ++c) roll -= kClassWeights[c];
      }
      materials_.push_back(builder.Material(static_cast<MaterialClass>(c)));
    }
    textures_ = builder.Counts();
    textures_.files = builder.FilesWritten();
  } catch (...) {
    // The destructor does not run when a constructor throws, so the folder is removed here. The
    // error code takes up a failed removal, and the original exception goes on to the caller.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    throw;
  }
}

// Deletes the images with the folder, so work that looks up the scene's files must end before the
// Corpus does.
Corpus::~Corpus() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

// The pointer refers into materials_ and is valid as long as the Corpus. With two materials the
// scene has the first two classes, and the others give null.
const CorpusMaterial* Corpus::FirstOfClass(MaterialClass materialClass) const {
  for (const CorpusMaterial& m : materials_)
    if (m.materialClass == materialClass) return &m;
  return nullptr;
}

}  // namespace tavorin::bench
