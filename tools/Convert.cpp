#include "tools/Convert.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>

#include "Tavorin.h"
#include "driver/Convert.h"
#include "tools/Build.h"
#include "tools/Console.h"
#include "tools/Description.h"
#include "tools/FbxInput.h"
#include "tools/GltfOutput.h"
#include "tools/Html.h"
#include "tools/Relink.h"
#include "tools/OutputFile.h"
#include "tools/Report.h"

namespace tavorin::cli {

namespace fs = std::filesystem;

namespace {

// Reports that the tool itself writes next to descriptions are not
// descriptions; folders skip them.
constexpr const char* kReportSuffix = ".report.json";

// The argument that reads one description from standard input.
constexpr const char* kStandardInput = "-";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A description's name as a file name: characters that some file system
// refuses, and bytes that are not part of well-formed UTF-8, become "_"; a
// long name is cut after a character, at most 200 bytes in.
std::string FileNamePart(const std::string& name) {
  // Room for "-<n>" and the longest suffix in a file system's 255 bytes.
  constexpr std::size_t kLongest = 200;
  std::string out = name;
  std::size_t i = 0;
  while (i < out.size()) {
    std::size_t length = Utf8SequenceLength(out, i);
    if (length == 0 || static_cast<unsigned char>(out[i]) < 0x20 || std::string_view("/\\:*?\"<>|").find(out[i]) != std::string_view::npos) {
      out[i] = '_';
      length = 1;
    }
    if (i + length > kLongest) break;
    i += length;
  }
  out.resize(i);
  return out;
}

struct Input {
  std::string file;   // a description to read
  std::string error;  // or why the argument yields none
};

// Files stay as given; a folder yields its descriptions (*.json and *.fbx in
// any letter case, all levels below, in path order).
std::vector<Input> ExpandInputs(const std::vector<std::string>& arguments) {
  std::vector<Input> inputs;
  for (const std::string& argument : arguments) {
    std::error_code error;
    if (argument == kStandardInput || !fs::is_directory(fs::u8path(argument), error)) {
      inputs.push_back({argument, {}});
      continue;
    }
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(fs::u8path(argument), fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().u8string();
      if (it->is_regular_file(error) &&
          ((EndsWith(name, ".json") && !EndsWith(name, kReportSuffix)) || IsFbxFile(it->path())))
        found.push_back(it->path().u8string());
    }
    if (error) {
      inputs.push_back({argument, argument + ": cannot list the folder: " + error.message()});
      continue;
    }
    if (found.empty()) {
      inputs.push_back({argument, argument + ": no description files (*.json, *.fbx) in this folder"});
      continue;
    }
    std::sort(found.begin(), found.end());
    for (std::string& file : found) inputs.push_back({std::move(file), {}});
  }
  return inputs;
}

// File names in one output folder, made of descriptions' names (Description::name)
// and unique with "-2", "-3", ...
class UniqueNames {
public:
  std::string For(const std::string& descriptionName, const std::string& suffix) {
    const std::string stem = FileNamePart(descriptionName);
    std::string name = stem + suffix;
    for (int n = 2; !used_.insert(Folded(name)).second; ++n) name = stem + "-" + std::to_string(n) + suffix;
    return name;
  }

private:
  // File systems that ignore letter case hold "Brass" and "brass" as one file.
  static std::string Folded(std::string name) {
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
  }

  std::set<std::string> used_;
};

// Where each description's file goes (its JSON report, or with --describe
// the description itself): the file named by the option when one description
// file yields one description, else "<name><suffix>" in the folder it names.
class OutputPaths {
public:
  OutputPaths(const std::string& out, const std::string& suffix, bool oneDescription) : out_(out), suffix_(suffix) {
    std::error_code error;
    const bool namesFolder = !out_.empty() && (out_.back() == '/' || out_.back() == '\\' || fs::is_directory(fs::u8path(out_), error));
    single_ = oneDescription && !namesFolder;
  }

  bool Enabled() const { return !out_.empty(); }
  bool Single() const { return single_; }
  const std::string& Out() const { return out_; }

  fs::path For(const std::string& descriptionName) {
    if (single_) return fs::u8path(out_);
    return fs::u8path(out_) / fs::u8path(names_.For(descriptionName, suffix_));
  }

private:
  std::string out_;
  std::string suffix_;
  bool single_ = false;
  UniqueNames names_;
};

// One entry of the batch: a description to convert, or why an input yields
// none (`error`), or an FBX file without materials (`message`).
struct Item {
  std::string input;
  Description description;
  std::string error;
  std::string message;
};

// The images embedded in each FBX file read, when they are to be extracted.
using MediaOfInputs = std::vector<std::pair<std::string, std::vector<fbx::EmbeddedMedia>>>;

std::vector<Item> ReadItems(const std::vector<Input>& inputs, MediaOfInputs* media) {
  std::vector<Item> items;
  for (const Input& input : inputs) {
    Item item;
    item.input = input.file;
    item.error = input.error;
    if (!item.error.empty()) {
      items.push_back(std::move(item));
      continue;
    }
    try {
      if (input.file == kStandardInput) {
        std::ostringstream text;
        text << std::cin.rdbuf();
        if (std::cin.bad()) throw DescriptionError("-: cannot read standard input");
        // Relative folders start from the current folder.
        item.description = ParseDescription(text.str(), fs::u8path(kStandardInput));
        item.description.name = "stdin";
        items.push_back(std::move(item));
        continue;
      }
      if (IsFbxFile(fs::u8path(input.file))) {
        FbxInput fbx = ReadFbxInput(fs::u8path(input.file), media != nullptr);
        if (media && !fbx.media.empty()) media->emplace_back(input.file, std::move(fbx.media));
        if (fbx.descriptions.empty()) {
          item.message = input.file + ": no materials in this FBX file; nothing to convert\n";
          for (const std::string& note : fbx.notes) item.message += "  note      " + note + "\n";
          items.push_back(std::move(item));
        }
        for (Description& description : fbx.descriptions) {
          Item one;
          one.input = input.file;
          one.description = std::move(description);
          items.push_back(std::move(one));
        }
        continue;
      }
      item.description = ReadDescription(fs::u8path(input.file));
    } catch (const DescriptionError& error) {
      item.error = error.what();
    } catch (const std::exception& error) {
      item.error = input.file + ": " + error.what();
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Writes `bytes` to `path` whole or not at all, creating its folder; `what`
// names the file in the error.
bool WriteFile(const fs::path& path, const std::string& bytes, const char* what, std::string& error) {
  return WriteOutputFile(path, bytes, what, error);
}

bool WriteReport(const fs::path& path, const nlohmann::ordered_json& report, std::string& error) {
  // File names from the command line need not be UTF-8: such bytes become U+FFFD.
  return WriteFile(path, report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n",
                   "report", error);
}

bool CreateFolder(const std::string& folder, const char* what) {
  std::error_code error;
  fs::create_directories(fs::u8path(folder), error);
  if (!error) return true;
  std::fprintf(stderr, "tavorin: %s: cannot create the %s folder: %s\n", folder.c_str(), what, error.message().c_str());
  return false;
}

// The two name one file: the same file when both exist, else the same
// absolute, normalised path.
bool SamePath(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error) && !error) return true;
  const fs::path x = fs::weakly_canonical(fs::absolute(a, error), error);
  const fs::path y = fs::weakly_canonical(fs::absolute(b, error), error);
  return !error && x == y;
}

// False, with the message, when `output` would replace a description given
// to read.
bool SparesInputs(const fs::path& output, const std::vector<Input>& inputs) {
  for (const Input& input : inputs) {
    if (!input.error.empty() || input.file == kStandardInput || !SamePath(output, fs::u8path(input.file))) continue;
    std::fprintf(stderr, "tavorin: %s: would overwrite %s, a description given to read; nothing was written\n",
                 output.u8string().c_str(), input.file.c_str());
    return false;
  }
  return true;
}

// Where each description's files go, all known before anything is written.
struct ItemPaths {
  fs::path report, described, swatch, gltf;
};

// Export 1's own work once more, with the observer the export never passes,
// and silent: its trace and messages are the export's, shown already. It
// raises where the export raised; what it observed up to there is kept.
void Observe(const Description& description, const Tavo_Object& object, ConversionObserver& observer) {
  SilencedStdout silence;
  CapturedStderr messages;
  Tavo_Result observed;
  try {
    ConvertToQZPBR(description.objects, object, observed, &observer);
  } catch (...) {
  }
  messages.Stop();
}

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int RunConvert(const ConvertOptions& options, const std::string& toolVersion) {
  const std::vector<Input> inputs = ExpandInputs(options.inputs);
  if (std::count_if(inputs.begin(), inputs.end(), [](const Input& input) { return input.file == kStandardInput; }) > 1) {
    std::fprintf(stderr, "tavorin: -: standard input holds one description; name it once\n");
    return kExitBadInput;
  }
  const bool seeking = !options.textureFolders.empty() || !options.remaps.empty() || !options.extractDir.empty();
  MediaOfInputs media;
  std::vector<Item> items = ReadItems(inputs, options.extractDir.empty() ? nullptr : &media);
  std::error_code error;
  const bool oneDescription =
      options.inputs.size() == 1 && !fs::is_directory(fs::u8path(options.inputs[0]), error) && items.size() == 1;
  OutputPaths reports(options.jsonOut, kReportSuffix, oneDescription);
  OutputPaths described(options.describeOut, ".json", oneDescription);
  UniqueNames swatchNames;
  UniqueNames gltfNames;  // the same names as the swatches', with ".glb"
  // No output may replace a description given to read.
  std::vector<ItemPaths> paths(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].error.empty() || !items[i].message.empty()) continue;
    const std::string& name = items[i].description.name;
    if (reports.Enabled()) paths[i].report = reports.For(name);
    if (described.Enabled()) paths[i].described = described.For(name);
    if (!options.swatchDir.empty()) paths[i].swatch = fs::u8path(options.swatchDir) / fs::u8path(swatchNames.For(name, ".png"));
    if (!options.gltfDir.empty()) paths[i].gltf = fs::u8path(options.gltfDir) / fs::u8path(gltfNames.For(name, ".glb"));
    for (const fs::path* path : {&paths[i].report, &paths[i].described, &paths[i].swatch, &paths[i].gltf})
      if (!path->empty() && !SparesInputs(*path, inputs)) return kExitBadInput;
  }
  if (!options.htmlOut.empty() && !SparesInputs(fs::u8path(options.htmlOut), inputs)) return kExitBadInput;
  if (reports.Enabled() && !reports.Single() && !CreateFolder(reports.Out(), "report")) return kExitBadInput;
  if (described.Enabled() && !described.Single() && !CreateFolder(described.Out(), "description")) return kExitBadInput;
  if (!options.swatchDir.empty() && !CreateFolder(options.swatchDir, "swatch")) return kExitBadInput;
  if (!options.gltfDir.empty() && !CreateFolder(options.gltfDir, "glTF")) return kExitBadInput;
  relink::TextureSearch search;
  if (seeking && !StartSearch(options.remaps, options.textureFolders, options.textureLimit, search)) return kExitBadInput;
  bool extracted = true;
  if (!options.extractDir.empty()) {
    if (!CreateFolder(options.extractDir, "extraction")) return kExitBadInput;
    relink::ExtractNames names(options.extractDir);
    const FileWriter write = [&](const std::string& file, const std::string& bytes, std::string& error) {
      if (!SparesInputs(fs::u8path(file), inputs)) return false;
      return WriteFile(fs::u8path(file), bytes, "embedded image", error);
    };
    for (const auto& [source, images] : media) {
      std::vector<std::string> errors;
      const std::vector<std::string> notes = ExtractMedia(images, source, names, search, FileNamePart, write, errors);
      for (const std::string& error : errors)
        if (!error.empty()) std::fprintf(stderr, "tavorin: %s\n", error.c_str());
      extracted = extracted && errors.empty();
      for (Item& item : items)
        if (item.input == source && item.error.empty() && item.message.empty())
          item.description.notes.insert(item.description.notes.end(), notes.begin(), notes.end());
    }
    media.clear();
    if (!IndexFolder(search, options.extractDir)) return kExitBadInput;
  }
  // A swatch and a glTF file are made of the built material: --swatch, --html and --gltf build.
  const bool swatches = !options.swatchDir.empty() || !options.htmlOut.empty();
  const bool gltfFiles = !options.gltfDir.empty();
  const bool build = options.build || swatches || gltfFiles;
  std::vector<PageEntry> page;

  std::size_t converted = 0, withMissing = 0, failed = 0, unreadable = 0, warnings = 0;
  const bool quiet = options.quiet || options.brief;
  ProgressBar progress(stderr, items.size(), options.progress && items.size() > 1 && IsTerminal(stderr));
  // The bar stays up while a description converts, unless the library's
  // trace is about to share its terminal.
  const bool traceOnTerminal = !quiet && IsTerminal(stdout);

  for (std::size_t i = 0; i < items.size(); ++i) {
    Item& item = items[i];
    progress.Show(i, item.input);

    if (!item.error.empty()) {
      progress.Clear();
      std::fflush(stdout);
      std::fprintf(stderr, "tavorin: %s\n", item.error.c_str());
      ++unreadable;
      if (!options.htmlOut.empty()) page.push_back({item.input, item.error, std::nullopt});
      continue;
    }
    if (!item.message.empty()) {
      progress.Clear();
      if (options.brief) {
        Print(item.message.substr(0, item.message.find('\n') + 1));
        continue;
      }
      if (i || !quiet) Print("\n");
      Print(item.message);
      continue;
    }
    Description& description = item.description;

    bool written = true;
    fs::path describedPath;
    Outcome outcome;
    outcome.file = description.file;
    outcome.fileLocation = description.fileLocation;
    outcome.notes = description.notes;
    outcome.material = FindMainMaterial(description.objects);

    if (traceOnTerminal) progress.Clear();
    {
      std::optional<SilencedStdout> silence;
      if (quiet) silence.emplace();
      const Tavo_Object object{ZELUnicodeString(description.fileLocation.c_str())};
      // The library's standard error is held until the progress bar is off
      // the line, then passed on unchanged (not in brief mode, whose line
      // counts the missing files).
      CapturedStderr messages;
      try {
        // What a host gets: export 1 of the shared library, which only reads
        // the objects, so they stay for the explanation.
        Tavorin_ConvertToQZPBR(std::move(description.objects), object, outcome.result);
      } catch (const std::exception& error) {
        outcome.conversionFailed = true;
        outcome.error = error.what();
      } catch (...) {
        outcome.conversionFailed = true;
        outcome.error = "an exception that is not a std::exception";
      }
      const std::string errors = messages.Stop();
      Observe(description, object, outcome.explanation.observer);
      Explain(outcome.explanation, description.objects, outcome.error);
      if (build && !outcome.conversionFailed) {
        SwatchOutcome swatch;
        GltfOutcome gltf;
        const gltf::GltfRequest request = GltfRequestOf(
            outcome.result, outcome.material.name.empty() ? description.name : outcome.material.name, toolVersion);
        outcome.build = BuildMaterial(outcome.result, swatches ? &swatch : nullptr, gltfFiles ? &gltf : nullptr,
                                      gltfFiles ? &request : nullptr);
        if (swatches && outcome.build->hasApplication) outcome.swatch = std::move(swatch);
        if (gltfFiles) outcome.gltf = std::move(gltf);
      }
      progress.Clear();
      if (!options.brief) std::fwrite(errors.data(), 1, errors.size(), stderr);
      std::fflush(stderr);
    }
    std::cout.flush();

    if (seeking) FindMissingTextures(outcome, search, item.input);
    if (described.Enabled()) {
      // With the texture search, the description is written relinked.
      Description relinked;
      if (seeking) {
        relinked.fileLocation = description.fileLocation;
        relinked.objects = RelinkedObjects(description, outcome);
      }
      std::string writeError;
      describedPath = paths[i].described;
      if (!WriteFile(describedPath, DescriptionJson(seeking ? relinked : description), "description", writeError)) {
        std::fprintf(stderr, "tavorin: %s\n", writeError.c_str());
        written = false;
        describedPath.clear();
      }
    }

    if (outcome.swatch && !options.swatchDir.empty()) {
      std::string error;
      const fs::path& path = paths[i].swatch;
      const std::string png(outcome.swatch->png.begin(), outcome.swatch->png.end());
      if (!png.empty() && WriteFile(path, png, "swatch", error)) {
        outcome.swatch->path = path.u8string();
      } else {
        written = false;
        std::fprintf(stderr, "tavorin: %s\n", png.empty() ? (outcome.file + ": cannot encode the swatch").c_str()
                                                          : error.c_str());
      }
    }

    if (gltfFiles) {
      if (!outcome.gltf) outcome.gltf.emplace();
      GltfOutcome& gltf = *outcome.gltf;
      std::string error;
      if (outcome.conversionFailed) {
        gltf.error = "not written: the conversion failed";
      } else if (!outcome.build->hasApplication) {
        gltf.error = "not written: the material did not build" +
                     (outcome.build->error.empty() ? " (export 2 returned " + HresultText(outcome.build->hresult) + ")"
                                                   : ": " + outcome.build->error);
      } else if (gltf.glb.empty()) {
        gltf.error = "not written: " + gltf.error;
        written = false;
        std::fprintf(stderr, "tavorin: %s: cannot make the glTF file: %s\n", outcome.file.c_str(), gltf.error.c_str());
      } else if (WriteFile(paths[i].gltf, std::string(gltf.glb.begin(), gltf.glb.end()), "glTF file", error)) {
        gltf.path = paths[i].gltf.u8string();
        if (!options.htmlOut.empty()) {
          std::error_code ignored;
          const fs::path page = fs::absolute(fs::u8path(options.htmlOut), ignored).parent_path();
          gltf.pageLink = fs::relative(fs::absolute(paths[i].gltf, ignored), page, ignored).generic_u8string();
        }
      } else {
        gltf.error = "not written: " + error;
        written = false;
        std::fprintf(stderr, "tavorin: %s\n", error.c_str());
      }
    }

    if (options.brief) {
      Print(FormatBriefLine(outcome));
    } else {
      if (i || !quiet) Print("\n");  // apart from the report before, or from the trace
      Print(FormatReport(outcome));
    }
    warnings += outcome.explanation.warnings.size();
    const bool ok = Succeeded(outcome);
    if (!ok) {
      std::string why = outcome.conversionFailed ? "conversion failed: " + outcome.error : "building the material failed";
      for (const Warning& warning : outcome.explanation.warnings)
        if (warning.kind == "unreadable-value") why += " (" + warning.message + ")";
      std::fprintf(stderr, "tavorin: %s: %s\n", outcome.file.c_str(), why.c_str());
    }

    if (!describedPath.empty() && !options.brief) Print("  described " + describedPath.u8string() + "\n");
    if (reports.Enabled()) {
      std::string error;
      const fs::path& path = paths[i].report;
      const bool reported = WriteReport(path, ReportJson(outcome, toolVersion), error);
      written = written && reported;
      if (!reported)
        std::fprintf(stderr, "tavorin: %s\n", error.c_str());
      else if (!options.brief)
        Print("  report    " + path.u8string() + "\n");
    }

    if (ok && written) {
      ++converted;
      if (!MissingTextures(outcome.result, outcome.explanation.observer).empty()) ++withMissing;
    } else {
      ++failed;
    }
    if (!options.htmlOut.empty()) page.push_back({outcome.file, {}, std::move(outcome)});
    progress.Show(i + 1, item.input);
  }
  progress.Clear();

  bool pageWritten = true;
  if (!options.htmlOut.empty()) {
    std::string error;
    pageWritten = WriteFile(fs::u8path(options.htmlOut), FormatHtml(page, toolVersion), "page", error);
    if (pageWritten)
      Print("\nPage: " + options.htmlOut + "\n");
    else
      std::fprintf(stderr, "tavorin: %s\n", error.c_str());
  }

  Print("\nSummary: " + std::to_string(converted) + " converted (" + std::to_string(withMissing) +
        " with missing textures), " + std::to_string(failed + unreadable) + " failed" +
        (unreadable ? " (" + std::to_string(unreadable) + " unreadable)" : std::string()) + ", " +
        std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") + "\n");

  if (unreadable) return kExitBadInput;
  return failed || !pageWritten || !extracted ? kExitFailed : kExitOk;
}

}  // namespace tavorin::cli
