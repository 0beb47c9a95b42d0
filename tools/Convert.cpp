#include "tools/Convert.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <system_error>

#include "Tavorin.h"
#include "tools/Build.h"
#include "tools/Console.h"
#include "tools/Description.h"
#include "tools/Html.h"
#include "tools/Report.h"

namespace tavorin::cli {

namespace fs = std::filesystem;

namespace {

// Reports that the tool itself writes next to descriptions are not
// descriptions; folders skip them.
constexpr const char* kReportSuffix = ".report.json";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Input {
  std::string file;   // a description to read
  std::string error;  // or why the argument yields none
};

// Files stay as given; a folder yields its descriptions (*.json, all levels
// below, in path order).
std::vector<Input> ExpandInputs(const std::vector<std::string>& arguments) {
  std::vector<Input> inputs;
  for (const std::string& argument : arguments) {
    std::error_code error;
    if (!fs::is_directory(fs::u8path(argument), error)) {
      inputs.push_back({argument, {}});
      continue;
    }
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(fs::u8path(argument), fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().u8string();
      if (it->is_regular_file(error) && EndsWith(name, ".json") && !EndsWith(name, kReportSuffix))
        found.push_back(it->path().u8string());
    }
    if (error) {
      inputs.push_back({argument, argument + ": cannot list the folder: " + error.message()});
      continue;
    }
    if (found.empty()) {
      inputs.push_back({argument, argument + ": no description files (*.json) in this folder"});
      continue;
    }
    std::sort(found.begin(), found.end());
    for (std::string& file : found) inputs.push_back({std::move(file), {}});
  }
  return inputs;
}

// File names in one output folder, made unique with "-2", "-3", ...
class UniqueNames {
public:
  std::string For(const std::string& input, const std::string& suffix) {
    const std::string stem = fs::u8path(input).stem().u8string();
    std::string name = stem + suffix;
    for (int n = 2; !used_.insert(name).second; ++n) name = stem + "-" + std::to_string(n) + suffix;
    return name;
  }

private:
  std::set<std::string> used_;
};

// Where each input's JSON report goes: the file named by --json for a single
// description file, else "<name>.report.json" in the --json folder.
class ReportPaths {
public:
  ReportPaths(const ConvertOptions& options) : out_(options.jsonOut) {
    std::error_code error;
    const bool oneFile = options.inputs.size() == 1 && !fs::is_directory(fs::u8path(options.inputs[0]), error);
    const bool namesFolder = !out_.empty() && (out_.back() == '/' || out_.back() == '\\' || fs::is_directory(fs::u8path(out_), error));
    single_ = oneFile && !namesFolder;
  }

  bool Enabled() const { return !out_.empty(); }
  bool Single() const { return single_; }
  const std::string& Out() const { return out_; }

  fs::path For(const std::string& input) {
    if (single_) return fs::u8path(out_);
    return fs::u8path(out_) / fs::u8path(names_.For(input, kReportSuffix));
  }

private:
  std::string out_;
  bool single_ = false;
  UniqueNames names_;
};

// Writes `bytes` to `path`, creating its folder; `what` names the file in the error.
bool WriteFile(const fs::path& path, const std::string& bytes, const char* what, std::string& error) {
  std::error_code ignored;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = path.u8string() + ": cannot write the " + what;
    return false;
  }
  return true;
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

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int RunConvert(const ConvertOptions& options, const std::string& toolVersion) {
  const std::vector<Input> inputs = ExpandInputs(options.inputs);
  ReportPaths reports(options);
  if (reports.Enabled() && !reports.Single() && !CreateFolder(reports.Out(), "report")) return kExitBadInput;
  if (!options.swatchDir.empty() && !CreateFolder(options.swatchDir, "swatch")) return kExitBadInput;
  // A swatch is made of the built material: --swatch and --html build.
  const bool swatches = !options.swatchDir.empty() || !options.htmlOut.empty();
  const bool build = options.build || swatches;
  UniqueNames swatchNames;
  std::vector<PageEntry> page;

  std::size_t converted = 0, withMissing = 0, failed = 0, unreadable = 0;
  ProgressBar progress(stderr, inputs.size(), options.progress && inputs.size() > 1 && IsTerminal(stderr));
  // The bar stays up while a description converts, unless the library's
  // trace is about to share its terminal.
  const bool traceOnTerminal = !options.quiet && IsTerminal(stdout);

  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
    progress.Show(i, input.file);

    Description description;
    std::string readError = input.error;
    if (readError.empty()) {
      try {
        description = ReadDescription(fs::u8path(input.file));
      } catch (const DescriptionError& error) {
        readError = error.what();
      } catch (const std::exception& error) {
        readError = input.file + ": " + error.what();
      }
    }
    if (!readError.empty()) {
      progress.Clear();
      std::fflush(stdout);
      std::fprintf(stderr, "tavorin: %s\n", readError.c_str());
      ++unreadable;
      if (!options.htmlOut.empty()) page.push_back({input.file, readError, std::nullopt});
      continue;
    }

    Outcome outcome;
    outcome.file = description.file;
    outcome.fileLocation = description.fileLocation;
    outcome.material = FindMainMaterial(description.objects);

    if (traceOnTerminal) progress.Clear();
    {
      std::optional<SilencedStdout> silence;
      if (options.quiet) silence.emplace();
      const Tavo_Object object{ZELUnicodeString(description.fileLocation.c_str())};
      // The library's standard error is kept to learn which files were
      // missing, and then passed on unchanged.
      CapturedStderr messages;
      try {
        Tavorin_ConvertToQZPBR(std::move(description.objects), object, outcome.result);
      } catch (const std::exception& error) {
        outcome.conversionFailed = true;
        outcome.error = error.what();
      } catch (...) {
        outcome.conversionFailed = true;
        outcome.error = "an exception that is not a std::exception";
      }
      const std::string errors = messages.Stop();
      outcome.notFound = NotFoundPaths(errors);
      if (build && !outcome.conversionFailed) {
        SwatchOutcome swatch;
        outcome.build = BuildMaterial(outcome.result, swatches ? &swatch : nullptr);
        if (swatches && outcome.build->hasApplication) outcome.swatch = std::move(swatch);
      }
      progress.Clear();
      std::fwrite(errors.data(), 1, errors.size(), stderr);
      std::fflush(stderr);
    }
    std::cout.flush();

    bool written = true;
    if (outcome.swatch && !options.swatchDir.empty()) {
      std::string error;
      const fs::path path = fs::u8path(options.swatchDir) / fs::u8path(swatchNames.For(outcome.file, ".png"));
      const std::string png(outcome.swatch->png.begin(), outcome.swatch->png.end());
      if (!png.empty() && WriteFile(path, png, "swatch", error)) {
        outcome.swatch->path = path.u8string();
      } else {
        written = false;
        std::fprintf(stderr, "tavorin: %s\n", png.empty() ? (outcome.file + ": cannot encode the swatch").c_str()
                                                          : error.c_str());
      }
    }

    if (i || !options.quiet) Print("\n");  // apart from the report before, or from the trace
    Print(FormatReport(outcome));
    const bool ok = Succeeded(outcome);
    if (!ok) {
      std::fprintf(stderr, "tavorin: %s: %s\n", outcome.file.c_str(),
                   outcome.conversionFailed ? ("conversion failed: " + outcome.error).c_str()
                                            : "building the material failed");
    }

    if (reports.Enabled()) {
      std::string error;
      const fs::path path = reports.For(outcome.file);
      const bool reported = WriteReport(path, ReportJson(outcome, toolVersion), error);
      written = written && reported;
      if (reported)
        Print("  report    " + path.u8string() + "\n");
      else
        std::fprintf(stderr, "tavorin: %s\n", error.c_str());
    }

    if (ok && written) {
      ++converted;
      if (!MissingTextures(outcome.result).empty()) ++withMissing;
    } else {
      ++failed;
    }
    if (!options.htmlOut.empty()) page.push_back({outcome.file, {}, std::move(outcome)});
    progress.Show(i + 1, input.file);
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
        (unreadable ? " (" + std::to_string(unreadable) + " unreadable)" : std::string()) + "\n");

  if (unreadable) return kExitBadInput;
  return failed || !pageWritten ? kExitFailed : kExitOk;
}

}  // namespace tavorin::cli
