#pragma once

// The HTML page of a batch: one self-contained file (swatches embedded as
// data: URIs, styles inline, no scripts, nothing fetched), a summary table at
// the top and a section per description.

#include <optional>
#include <string>
#include <vector>

#include "tools/Report.h"

namespace tavorin::cli {

// One description of the batch: the outcome of its conversion, or why it
// could not be read.
struct PageEntry {
  std::string file;
  std::string readError;          // set when the description could not be read
  std::optional<Outcome> outcome;  // set when it was converted (or export 1 raised)
};

// Text for HTML element content and attribute values: & < > " ' as
// character references, bytes that are not well-formed UTF-8 and control
// characters (other than tab and line end) as U+FFFD.
std::string EscapeHtml(const std::string& text);

// Standard base64 with padding.
std::string Base64(const std::vector<unsigned char>& bytes);

// The whole page, a UTF-8 text.
std::string FormatHtml(const std::vector<PageEntry>& entries, const std::string& toolVersion);

}  // namespace tavorin::cli
