#include "tools/Html.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

namespace tavorin::cli {

namespace {

// No scripts, nothing fetched: images only from data: URIs, styles only inline.
constexpr const char* kPolicy = "default-src 'none'; img-src data:; style-src 'unsafe-inline'";

constexpr const char* kStyle = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #222; background: #fff; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 18px; margin: 32px 0 8px; border-top: 1px solid #ccc; padding-top: 16px; }
h3 { font-size: 15px; margin: 16px 0 4px; }
table { border-collapse: collapse; margin: 4px 0 8px; }
th, td { border: 1px solid #ddd; padding: 2px 8px; text-align: left; vertical-align: top; }
th { background: #f3f3f3; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
code, .path { font-family: ui-monospace, monospace; font-size: 13px; overflow-wrap: anywhere; }
.converted { color: #176117; }
.failed, .unreadable, .missing { color: #a31515; font-weight: 600; }
.default, td.how { color: #555; }
ol.sought { margin: 0; padding-left: 20px; }
ol.sought li.used { font-weight: 600; }
ul.found { margin: 4px 0 0; padding-left: 18px; color: #1d1d1d; font-weight: normal; }
.kind.absent { color: #a31515; }
ul.warnings li { color: #8a5a00; }
.head { display: flex; gap: 24px; align-items: flex-start; }
.head img { border: 1px solid #ccc; }
.tables { display: flex; flex-wrap: wrap; gap: 0 32px; align-items: flex-start; }
dl { display: grid; grid-template-columns: max-content auto; gap: 2px 12px; margin: 0; }
dt { color: #555; }
dd { margin: 0; }
)";

const char* At(const ZELListValZELUnicodeString& list, int position) {
  return position >= 1 && position <= list.Size() ? static_cast<const char*>(list[position]) : nullptr;
}

// Length of the well-formed UTF-8 sequence at `i`, 0 when there is none.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

std::string Cell(const std::string& text, const char* cls = nullptr) {
  return std::string(cls ? "<td class=\"" + std::string(cls) + "\">" : "<td>") + EscapeHtml(text) + "</td>";
}

std::string Element(const char* tag, const std::string& text, const char* cls = nullptr) {
  std::string open = std::string("<") + tag;
  if (cls) open += std::string(" class=\"") + cls + "\"";
  return open + ">" + EscapeHtml(text) + "</" + tag + ">";
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : ", ") + text;
  return out;
}

// Everything the page says about one description, gathered once.
struct Facts {
  std::string status;  // "converted", "failed" or "unreadable"
  std::string title;   // the material's name, else the file
  std::string className;
  int texturesFound = 0;
  std::vector<MissingTexture> missing;
  std::vector<std::string> errors;  // why it failed or could not be read
  const std::vector<Warning>* warnings = nullptr;  // the tool's warnings; null when unreadable
};

Facts FactsOf(const PageEntry& entry) {
  Facts facts;
  facts.title = entry.file;
  if (!entry.outcome) {
    facts.status = "unreadable";
    facts.errors.push_back(entry.readError);
    return facts;
  }
  const Outcome& outcome = *entry.outcome;
  facts.status = Succeeded(outcome) ? "converted" : "failed";
  if (!outcome.material.name.empty()) facts.title = outcome.material.name;
  facts.className = MaterialClassName(outcome.material);
  facts.missing = MissingTextures(outcome.result, outcome.explanation.observer);
  facts.texturesFound = std::max(outcome.result.textureNames.Size(), 0) - static_cast<int>(facts.missing.size());
  facts.warnings = &outcome.explanation.warnings;
  if (outcome.conversionFailed) facts.errors.push_back("the conversion raised \"" + outcome.error + "\"");
  if (outcome.build && !outcome.build->error.empty())
    facts.errors.push_back("building the material raised \"" + outcome.build->error + "\"");
  else if (outcome.build && !outcome.build->hasApplication)
    facts.errors.push_back("building the material returned " + HresultText(outcome.build->hresult));
  return facts;
}

std::string Anchor(std::size_t i) { return "m" + std::to_string(i + 1); }

void AppendSummary(std::string& out, const std::vector<PageEntry>& entries, const std::vector<Facts>& facts) {
  std::size_t converted = 0, withMissing = 0, warnings = 0;
  for (const Facts& f : facts) {
    if (f.warnings) warnings += f.warnings->size();
    if (f.status == "converted") {
      ++converted;
      if (!f.missing.empty()) ++withMissing;
    }
  }
  out += "<p>" + std::to_string(entries.size()) + " description" + (entries.size() == 1 ? "" : "s") + ": " +
         std::to_string(converted) + " converted (" + std::to_string(withMissing) + " with missing textures), " +
         std::to_string(entries.size() - converted) + " failed, " + std::to_string(warnings) +
         (warnings == 1 ? " warning" : " warnings") + ".</p>\n";
  out += "<table class=\"summary\">\n<thead><tr><th>#</th><th>Material</th><th>Description</th><th>Status</th>"
         "<th>Class</th><th>Textures found</th><th>Textures missing</th><th>Warnings</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Facts& f = facts[i];
    out += "<tr><td class=\"num\"><a href=\"#" + Anchor(i) + "\">" + std::to_string(i + 1) + "</a></td>";
    out += "<td><a href=\"#" + Anchor(i) + "\">" + EscapeHtml(f.title) + "</a></td>";
    out += Cell(entries[i].file, "path") + Cell(f.status, f.status.c_str()) + Cell(f.className);
    out += Cell(entries[i].outcome ? std::to_string(f.texturesFound) : std::string(), "num");
    out += Cell(entries[i].outcome ? std::to_string(f.missing.size()) : std::string(),
                f.missing.empty() ? "num" : "num missing");
    out += Cell(f.warnings ? std::to_string(f.warnings->size()) : std::string(), "num") + "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

void AppendRows(std::string& out, const Outcome& outcome) {
  const Tavo_Result& result = outcome.result;
  const int pairs = std::max(result.parameterNames.Size(), result.parameterValues.Size());
  out += "<h3>Result parameters (" + std::to_string(pairs) + ")</h3>\n";
  out += "<table class=\"rows\">\n<thead><tr><th>#</th><th>Name</th><th>Value</th><th>How</th></tr></thead>\n"
         "<tbody>\n";
  for (int i = 1; i <= pairs; ++i) {
    const char* name = At(result.parameterNames, i);
    const char* value = At(result.parameterValues, i);
    const RowRecord* row = RowOfPair(outcome.explanation, static_cast<std::size_t>(i - 1));
    out += "<tr>" + Cell(std::to_string(i), "num") + Cell(name ? name : "(no name)") +
           Cell(value ? value : "(no value)") + Cell(row ? RowSummary(*row) : std::string(), "how") + "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

// Where texture `index` was sought: every place tried, in order, with what
// was there; the one used is marked.
std::string SoughtCell(const Explanation& explanation, std::size_t index) {
  if (!explanation.observed || index >= explanation.observer.textures.size()) return Cell("");
  const TextureRecord& texture = explanation.observer.textures[index];
  if (texture.candidates.empty()) return Cell("nowhere: the object names no \"Path\" or \"RelPath\"");
  std::string out = "<td><ol class=\"sought\">";
  for (std::size_t i = 0; i < texture.candidates.size(); ++i) {
    const CandidatePath& candidate = texture.candidates[i];
    const bool used = static_cast<int>(i) == texture.match;
    std::string kind = CandidateKindText(candidate.kind);
    if (used) kind += ", used";
    if (candidate.kind == CandidateKind::Folder) kind += ": the search ends here";
    out += std::string(used ? "<li class=\"used\">" : "<li>") + EscapeHtml(candidate.how ? candidate.how : "") +
           ": " + Element("span", candidate.path, "path") + " " +
           Element("span", kind, candidate.kind == CandidateKind::File ? "kind" : "kind absent") + "</li>";
  }
  return out + "</ol></td>";
}

// What the search of --textures, --remap and --extract found for a missing texture.
std::string FoundList(const Outcome& outcome, std::size_t index) {
  std::string out;
  for (const std::string& line : FindLines(outcome, index)) out += "<li>" + EscapeHtml(line) + "</li>";
  return out.empty() ? out : "<ul class=\"found\">" + out + "</ul>";
}

void AppendTextures(std::string& out, const Outcome& outcome, const std::vector<MissingTexture>& missing) {
  const Tavo_Result& result = outcome.result;
  const int textures = std::max(result.textureNames.Size(), result.texturePaths.Size());
  out += "<h3>Textures (" + std::to_string(textures);
  if (!missing.empty()) out += ", " + std::to_string(missing.size()) + " missing";
  out += ")</h3>\n";
  out += "<table class=\"textures\">\n<thead><tr><th>#</th><th>Name</th><th>File</th><th>From</th>"
         "<th>Chain</th><th>Sought</th><th>Mapping</th></tr></thead>\n<tbody>\n";
  for (int i = 1; i <= textures; ++i) {
    const std::size_t index = static_cast<std::size_t>(i - 1);
    const char* name = At(result.textureNames, i);
    const char* path = At(result.texturePaths, i);
    std::string file = path && *path ? std::string(path) : std::string("MISSING: no file found");
    for (const MissingTexture& texture : missing)
      if (texture.index == i - 1 && texture.pathKnown && !texture.path.empty()) file += " for \"" + texture.path + "\"";
    const bool chained = outcome.explanation.observed && index < outcome.explanation.observer.textures.size();
    out += "<tr>" + Cell(std::to_string(i), "num") + Cell(name ? name : "(no name)");
    out += path && *path ? Cell(file, "path")
                         : "<td class=\"path missing\">" + EscapeHtml(file) + FoundList(outcome, index) + "</td>";
    out += Cell(TextureSource(outcome.explanation, index));
    out += Cell(chained ? ChainText(outcome.explanation.observer.textures[index]) : std::string(), "path");
    out += SoughtCell(outcome.explanation, index) + Cell(MappingText(result, index)) + "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

void AppendUnread(std::string& out, const Explanation& explanation) {
  if (!explanation.observed) return;
  out += "<h3>Left unread (" + std::to_string(explanation.unread.size()) + ")</h3>\n";
  if (explanation.unread.empty()) return;
  out += "<table class=\"unread\">\n<thead><tr><th>UID</th><th>Name</th><th>Type</th><th>Value</th></tr></thead>\n"
         "<tbody>\n";
  for (const UnreadParameter& parameter : explanation.unread)
    out += "<tr>" + Cell(parameter.uid) + Cell(parameter.name) + Cell(parameter.type) + Cell(parameter.value) +
           "</tr>\n";
  out += "</tbody>\n</table>\n";
}

void AppendList(std::string& out, const char* heading, const char* cls, const std::vector<std::string>& items) {
  if (items.empty()) return;
  out += std::string("<h3>") + heading + " (" + std::to_string(items.size()) + ")</h3>\n<ul class=\"" + cls +
         "\">\n";
  for (const std::string& item : items) out += Element("li", item) + "\n";
  out += "</ul>\n";
}

void AppendBuild(std::string& out, const BuildOutcome& build) {
  if (!build.error.empty()) {
    out += "<h3>Built QZPBR material</h3>\n" + Element("p", "FAILED: export 2 raised \"" + build.error + "\"", "failed");
    return;
  }
  if (!build.hasApplication) {
    out += "<h3>Built QZPBR material</h3>\n" +
           Element("p", "FAILED: export 2 returned " + HresultText(build.hresult) + "; no material was built",
                   "failed");
    return;
  }
  out += "<h3>Built QZPBR material (export 2 returned " + HresultText(build.hresult) + ")</h3>\n";
  out += "<table class=\"built\">\n<thead><tr><th>Parameter</th><th>Value</th><th>Texture</th></tr></thead>\n"
         "<tbody>\n";
  for (const BuiltParameter& parameter : build.parameters) {
    std::string texture;
    if (parameter.hasTexture) {
      texture = parameter.texturePath.empty() ? std::string("\"\"") : parameter.texturePath;
      texture += parameter.textureReadable ? " (" + std::to_string(parameter.textureWidth) + "x" +
                                                 std::to_string(parameter.textureHeight) + ")"
                                           : " (no readable image)";
    }
    const std::string value = BuiltValueText(parameter) + (parameter.valueSet ? "" : " (default)");
    out += "<tr>" + Cell(parameter.name) + Cell(value, parameter.valueSet ? nullptr : "default") +
           Cell(texture, "path") + "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

// A relative link as a URL path: bytes other than unreserved ones and "/" percent-encoded.
std::string UrlPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::strchr("-._~/", c)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// The glTF file beside the swatch: a link to it, what it cannot carry, or why
// there is none.
void AppendGltfItems(std::string& out, const GltfOutcome& gltf) {
  if (gltf.path.empty()) {
    out += "<dt>glTF file</dt>" + Element("dd", gltf.error) + "\n";
    return;
  }
  const std::string& link = gltf.pageLink.empty() ? gltf.path : gltf.pageLink;
  out += "<dt>glTF file</dt><dd class=\"path\"><a class=\"gltf\" href=\"" + EscapeHtml(UrlPath(link)) + "\">" +
         EscapeHtml(gltf.path) + "</a></dd>\n";
  out += "<dt>Not carried</dt>" + Element("dd", gltf.notCarried.empty() ? "nothing" : Joined(gltf.notCarried)) + "\n";
}

void AppendSection(std::string& out, std::size_t i, const PageEntry& entry, const Facts& facts) {
  out += "<section id=\"" + Anchor(i) + "\">\n<h2>" + std::to_string(i + 1) + ". " + EscapeHtml(facts.title) +
         "</h2>\n<div class=\"head\">\n";
  const Outcome* outcome = entry.outcome ? &*entry.outcome : nullptr;
  if (outcome && outcome->swatch && !outcome->swatch->png.empty()) {
    out += "<img class=\"swatch\" width=\"256\" height=\"256\" alt=\"swatch of " + EscapeHtml(facts.title) +
           "\" src=\"data:image/png;base64," + Base64(outcome->swatch->png) + "\">\n";
  }
  out += "<dl>\n";
  auto item = [&](const char* term, const std::string& text, const char* cls = nullptr) {
    out += std::string("<dt>") + term + "</dt>" + Element("dd", text, cls) + "\n";
  };
  item("Description", entry.file, "path");
  item("Status", facts.status, facts.status.c_str());
  if (outcome) {
    item("Folder", outcome->fileLocation, "path");
    if (TriedRelativePaths(outcome->explanation))
      item("Current folder", outcome->explanation.currentFolder + " (relative paths are tried from here)", "path");
    item("Material", outcome->material.found ? "UID " + outcome->material.uid : "none marked MainMaterial");
    item("Class", facts.className +
                      (outcome->material.hasClassId ? " (ClassIDa " + outcome->material.classId + ")" : ""));
    if (outcome->swatch) {
      item("Not shown", outcome->swatch->notShown.empty() ? "nothing" : Joined(outcome->swatch->notShown));
      if (!outcome->swatch->path.empty()) item("Swatch file", outcome->swatch->path, "path");
    }
    if (outcome->gltf) AppendGltfItems(out, *outcome->gltf);
  }
  out += "</dl>\n</div>\n";
  AppendList(out, "Errors", "errors", facts.errors);
  if (facts.warnings) {
    std::vector<std::string> warnings;
    for (const Warning& warning : *facts.warnings) warnings.push_back(warning.message);
    AppendList(out, "Warnings", "warnings", warnings);
  }
  if (outcome) AppendList(out, "Notes", "notes", outcome->notes);
  if (outcome) {
    AppendTextures(out, *outcome, facts.missing);
    out += "<div class=\"tables\">\n<div>\n";
    AppendRows(out, *outcome);
    AppendUnread(out, outcome->explanation);
    out += "</div>\n";
    if (outcome->build) {
      out += "<div>\n";
      AppendBuild(out, *outcome->build);
      out += "</div>\n";
    }
    out += "</div>\n";
  }
  out += "</section>\n";
}

}  // namespace

std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text, i);
    if (length == 0 || (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

std::string Base64(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned group = static_cast<unsigned>(bytes[i]) << 16;
    if (n > 1) group |= static_cast<unsigned>(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += n > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += n > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

std::string FormatHtml(const std::vector<PageEntry>& entries, const std::string& toolVersion) {
  std::vector<Facts> facts;
  facts.reserve(entries.size());
  for (const PageEntry& entry : entries) facts.push_back(FactsOf(entry));

  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(kPolicy) + "\">\n";
  out += "<title>Material conversion report</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
  out += "<h1>Material conversion report</h1>\n";
  out += Element("p", "Made by " + toolVersion + ".", "default") + "\n";
  AppendSummary(out, entries, facts);
  for (std::size_t i = 0; i < entries.size(); ++i) AppendSection(out, i, entries[i], facts[i]);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace tavorin::cli
