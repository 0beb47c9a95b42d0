#include "VexoSysPath.h"

#include <filesystem>
#include <new>
#include <system_error>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

#if defined(_WIN32)
constexpr char kNativeSeparator = '\\';
#else
constexpr char kNativeSeparator = '/';
#endif

std::string Native(std::string text) {
  for (char& c : text)
    if (IsSeparator(c)) c = kNativeSeparator;
  return text;
}

// The file-system status of a path text; any error reads as "not found".
#if defined(_WIN32)
std::filesystem::file_status Status(const std::string& text) {
  if (text.empty()) return std::filesystem::file_status(std::filesystem::file_type::not_found);
  try {
    std::error_code error;
    // Texts are UTF-8; on Windows the file system is reached through wide paths.
    const std::filesystem::path path = std::filesystem::u8path(Native(text));
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) return std::filesystem::file_status(std::filesystem::file_type::not_found);
    // A trailing separator names a folder; Windows would drop it and find a file.
    if (IsSeparator(text.back()) && !std::filesystem::is_directory(status))
      return std::filesystem::file_status(std::filesystem::file_type::not_found);
    return status;
  } catch (const std::bad_alloc&) {
    throw;  // exhausted memory is no file-system error
  } catch (...) {
    return std::filesystem::file_status(std::filesystem::file_type::not_found);
  }
}
#else
// One stat(2) of the text itself (a copy only when it holds a backslash).
std::filesystem::file_status Status(const std::string& text) {
  using std::filesystem::file_status;
  using std::filesystem::file_type;
  if (text.empty()) return file_status(file_type::not_found);
  struct stat info;
  const int rc = text.find('\\') == std::string::npos ? ::stat(text.c_str(), &info)
                                                      : ::stat(Native(text).c_str(), &info);
  if (rc != 0) return file_status(file_type::not_found);
  const mode_t mode = info.st_mode;
  // A trailing separator names a folder.
  if (IsSeparator(text.back()) && !S_ISDIR(mode)) return file_status(file_type::not_found);
  if (S_ISREG(mode)) return file_status(file_type::regular);
  if (S_ISDIR(mode)) return file_status(file_type::directory);
  if (S_ISLNK(mode)) return file_status(file_type::symlink);
  if (S_ISCHR(mode)) return file_status(file_type::character);
  if (S_ISBLK(mode)) return file_status(file_type::block);
  if (S_ISFIFO(mode)) return file_status(file_type::fifo);
  if (S_ISSOCK(mode)) return file_status(file_type::socket);
  return file_status(file_type::unknown);
}
#endif

}  // namespace

VexoSysPath::VexoSysPath(const ZELUnicodeString& text) : text_(static_cast<const char*>(text)) {}
VexoSysPath::VexoSysPath(const VexoSysPath& other) = default;
VexoSysPath& VexoSysPath::operator=(const VexoSysPath& other) = default;
VexoSysPath::~VexoSysPath() = default;

VexoSysPath& VexoSysPath::Add(const VexoSysPath& other, long* /*error*/) {
  if (&other == this) return Add(VexoSysPath(other), nullptr);
  std::size_t begin = 0;
  while (begin < other.text_.size() && IsSeparator(other.text_[begin])) ++begin;
  if (begin == other.text_.size()) return *this;
  if (text_.empty()) {
    // Nothing to join to: the other path as it is, a root included.
    text_ = other.text_;
    return *this;
  }
  if (!IsSeparator(text_.back())) text_ += kNativeSeparator;
  text_.append(other.text_, begin, std::string::npos);
  return *this;
}

VexoSysPath& VexoSysPath::Add(const ZELUnicodeString& other, long* error) { return Add(VexoSysPath(other), error); }

VexoSysPath VexoSysPath::GetName(long* /*error*/) const {
  std::size_t end = text_.size();
  while (end > 0 && IsSeparator(text_[end - 1])) --end;
  std::size_t begin = end;
  while (begin > 0 && !IsSeparator(text_[begin - 1])) --begin;
  return VexoSysPath(ZELUnicodeString(text_.substr(begin, end - begin).c_str()));
}

bool VexoSysPath::Exists(int /*flags*/) const { return std::filesystem::exists(Status(text_)); }

bool VexoSysPath::isFile(int /*flags*/) const { return std::filesystem::is_regular_file(Status(text_)); }

ZELUnicodeString VexoSysPath::ToString(long* /*error*/) const { return ZELUnicodeString(Native(text_).c_str()); }
