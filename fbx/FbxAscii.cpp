// ASCII FBX: "Name: value, value, ... { children }", one node per line by
// habit, ";" comments to the end of the line. Strings are double-quoted and
// carry '"', line feed and carriage return as "&quot;", "&lf;" and "&cr;".
// An array is "*count { a: v, v, ... }"; its body is skipped to its '}', and
// its values are neither read nor kept.
//
// Reading finds where each token ends and keeps, per node, where its values
// start; they are decoded when asked for. Lines are counted only for a
// message.

#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "fbx/FbxBuild.h"

namespace tavorin::fbx {

namespace {

std::string At(std::size_t line) { return "line " + std::to_string(line) + ": "; }

struct ByteClasses {
  bool space[256] = {};
  bool wordEnd[256] = {};  // ends a word: blanks, punctuation, a quote, a comment, a NUL
  constexpr ByteClasses() {
    for (unsigned char c : {' ', '\t', '\r', '\n'}) space[c] = wordEnd[c] = true;
    for (unsigned char c : {',', ':', '{', '}', '"', ';', '\0'}) wordEnd[c] = true;
  }
};
constexpr ByteClasses kClasses;

bool IsSpace(char c) { return kClasses.space[static_cast<unsigned char>(c)]; }
bool EndsWord(char c) { return kClasses.wordEnd[static_cast<unsigned char>(c)]; }
bool StartsWord(char c) { return !EndsWord(c) && c != '*'; }

// Past blanks and comments.
const char* SkipSpace(const char* p, const char* end) {
  for (;;) {
    while (p < end && IsSpace(*p)) ++p;
    if (p == end || *p != ';') return p;
    const void* line = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    p = line ? static_cast<const char*>(line) : end;
  }
}

const char* WordEnd(const char* p, const char* end) {
  while (p < end && !EndsWord(*p)) ++p;
  return p;
}

// The first '{' or '}' in [p, end), or null. A block of bytes at a time:
// only a block with a byte from 0x7B up ("{|}~", DEL, and bytes outside
// ASCII), which numbers never hold, is looked at byte by byte.
const char* FindBraceBytes(const char* p, const char* end) {
  for (; p < end; ++p)
    if (*p == '{' || *p == '}') return p;
  return nullptr;
}

#if defined(__SSE2__)
const char* FindBraceSse2(const char* p, const char* end) {
  const __m128i below = _mm_set1_epi8(0x7A);
  while (end - p >= 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    const __m128i high = _mm_max_epu8(_mm_max_epu8(a, b), _mm_max_epu8(c, d));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(high, below), _mm_setzero_si128())) != 0xFFFF) {
      if (const char* found = FindBraceBytes(p, p + 64)) return found;
    }
    p += 64;
  }
  return FindBraceBytes(p, end);
}
#endif

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TAVORIN_FBX_AVX2 1
__attribute__((target("avx2"))) const char* FindBraceAvx2(const char* p, const char* end) {
  const __m256i below = _mm256_set1_epi8(0x7A);
  while (end - p >= 256) {
    const __m256i* at = reinterpret_cast<const __m256i*>(p);
    const __m256i low = _mm256_max_epu8(_mm256_max_epu8(_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1)),
                                        _mm256_max_epu8(_mm256_loadu_si256(at + 2), _mm256_loadu_si256(at + 3)));
    const __m256i high = _mm256_max_epu8(_mm256_max_epu8(_mm256_loadu_si256(at + 4), _mm256_loadu_si256(at + 5)),
                                         _mm256_max_epu8(_mm256_loadu_si256(at + 6), _mm256_loadu_si256(at + 7)));
    const __m256i over = _mm256_subs_epu8(_mm256_max_epu8(low, high), below);
    if (!_mm256_testz_si256(over, over)) {
      if (const char* found = FindBraceBytes(p, p + 256)) return found;
    }
    p += 256;
  }
  return FindBraceSse2(p, end);
}
#endif

const char* FindBrace(const char* p, const char* end) {
#if defined(TAVORIN_FBX_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return FindBraceAvx2(p, end);
#endif
#if defined(__SSE2__)
  return FindBraceSse2(p, end);
#else
  return FindBraceBytes(p, end);
#endif
}

// The closing quote of a string whose text starts at `p`, or null.
const char* StringEnd(const char* p, const char* end) {
  return static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
}

void WordValue(std::string_view word, Value& value) {
  const char* first = word.data();
  const char* last = word.data() + word.size();
  std::int64_t integer = 0;
  auto parsed = std::from_chars(first, last, integer);
  if (parsed.ec == std::errc() && parsed.ptr == last) {
    value.kind = Value::Kind::Integer;
    value.integer = integer;
    value.number = static_cast<double>(integer);
    return;
  }
  double number = 0;
  const char* start = first != last && *first == '+' ? first + 1 : first;
  auto real = std::from_chars(start, last, number);
  if (real.ptr == last && start != last && (real.ec == std::errc() || real.ec == std::errc::result_out_of_range)) {
    value.kind = Value::Kind::Number;
    value.number = number;
    return;
  }
  value.kind = Value::Kind::Text;
  value.text = word;
}

class AsciiReader {
public:
  AsciiReader(std::string_view data, DocumentBuilder& builder)
      : data_(data), begin_(data.data()), end_(data.data() + data.size()), p_(begin_), builder_(builder) {}

  // The nodes of the file (`owner` null) or of `owner`, up to its '}'.
  void ReadList(int depth, const Node* owner, NodeList& out) {
    DocumentBuilder::List& list = builder_.ListAt(depth);
    for (;;) {
      p_ = SkipSpace(p_, end_);
      if (p_ == end_) {
        if (owner)
          Fail(owner->Name().data(), "node \"" + std::string(owner->Name()) +
                                         "\" is never closed: the file ends before its '}' (truncated)");
        break;
      }
      if (*p_ == '}') {
        if (!owner) Fail(p_, "a '}' that closes no node");
        ++p_;
        break;
      }
      const char* name = p_;
      const char* colon = NodeStart(name);
      if (!colon) Fail(name, "expected a node (\"Name:\"), found " + Describe(name));
      if (depth >= kMaxDepth)
        Fail(name, "nodes nested more than " + std::to_string(kMaxDepth) + " levels deep");
      list.emplace_back();
      ReadNode(depth, list.back(), name, colon);
    }
    out = builder_.Place(list);
  }

private:
  [[noreturn]] void Fail(const char* at, const std::string& message) const {
    throw FbxError(At(LineOf(data_, static_cast<std::size_t>(at - begin_))) + message);
  }

  // The ':' of a node that starts at `p` ("Name:"), or null.
  const char* NodeStart(const char* p) const {
    if (p == end_ || !StartsWord(*p)) return nullptr;
    const char* after = SkipSpace(WordEnd(p, end_), end_);
    return after < end_ && *after == ':' ? after : nullptr;
  }

  std::string Describe(const char* p) const {
    if (p == end_) return "the end of the file";
    switch (*p) {
      case '"': return "a string";
      case '*': return "an array count";
      case ',': return "','";
      case ':': return "':'";
      case '{': return "'{'";
      case '}': return "'}'";
      default: break;
    }
    const char* stop = WordEnd(p, end_);
    if (stop == p) Fail(p, "a NUL byte");  // reported as such by ReadAscii
    return "\"" + std::string(p, static_cast<std::size_t>(std::min<std::ptrdiff_t>(stop - p, 40))) + "\"";
  }

  // Reads the value token at p_ if one starts there; false otherwise.
  bool ReadValue(bool& array) {
    if (p_ == end_) return false;
    const char c = *p_;
    if (c == '"') {
      const char* close = StringEnd(p_ + 1, end_);
      if (!close) Fail(p_, "a string that is never closed (no '\"')");
      if (std::memchr(p_, '\0', static_cast<std::size_t>(close - p_))) Fail(p_, "a NUL byte");
      p_ = close + 1;
      return true;
    }
    if (c == '*') {
      const char* digits = p_ + 1;
      const char* stop = digits;
      while (stop < end_ && *stop >= '0' && *stop <= '9') ++stop;
      if (stop == digits) Fail(p_, "'*' without an element count");
      p_ = stop;
      array = true;
      return true;
    }
    if (!StartsWord(c)) {
      if (c == '\0') Fail(p_, "a NUL byte");
      return false;
    }
    const char* stop = WordEnd(p_, end_);
    const char* after = SkipSpace(stop, end_);
    if (after < end_ && *after == ':') return false;  // the next node's name
    p_ = stop;
    return true;
  }

  void ReadNode(int depth, Node& node, const char* name, const char* colon) {
    const char* nameEnd = WordEnd(name, end_);
    DocumentBuilder::SetName(node, name, static_cast<std::size_t>(nameEnd - name));
    p_ = colon + 1;
    const char* keptEnd = nameEnd;  // the values are read from the name's end, past the ':'.
    std::size_t count = 0, kept = 0;
    bool array = false;
    bool expectValue = false;
    p_ = SkipSpace(p_, end_);
    if (p_ < end_ && *p_ == ',') {  // "Content: ,"..."": an empty first value
      ++p_;
      expectValue = true;
    }
    for (;;) {
      p_ = SkipSpace(p_, end_);
      bool isArray = false;
      if (!ReadValue(isArray)) {
        if (expectValue) Fail(p_, "expected a value after ',', found " + Describe(p_));
        break;
      }
      if (count < kMaxValues && static_cast<std::size_t>(p_ - nameEnd) <= UINT32_MAX) {
        kept = count + 1;
        keptEnd = p_;
        array = array || isArray;
      }
      ++count;
      expectValue = false;
      p_ = SkipSpace(p_, end_);
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        expectValue = true;
        if (count >= kMaxValues) SkipPlainNumbers();
      }
    }
    DocumentBuilder::SetValues(node, static_cast<std::uint64_t>(keptEnd - nameEnd), kept, true);
    if (p_ == end_ || *p_ != '{') return;
    const char* open = p_++;
    if (depth + 1 >= kMaxDepth)
      Fail(open, "nodes nested more than " + std::to_string(kMaxDepth) + " levels deep");
    NodeList children;
    if (array)
      ReadArrayBody(depth, children);
    else
      ReadList(depth + 1, &node, children);
    DocumentBuilder::SetChildren(node, children);
  }

  // Past the plain numbers "v, v, ..." that follow p_ (just after a comma),
  // each with its comma, once a node keeps no more values: a byte loop over
  // digits, signs, points and exponents. Stops after the last comma passed,
  // before a number that no comma follows or anything else, where the
  // reading token by token goes on.
  void SkipPlainNumbers() {
    const char* q = p_;
    for (;;) {
      while (q < end_ && IsSpace(*q)) ++q;
      const char* run = q;
      while (q < end_ && IsNumberByte(*q)) ++q;
      if (q == run || (q < end_ && !EndsWord(*q))) return;  // no number, or a word that starts like one
      while (q < end_ && IsSpace(*q)) ++q;
      if (q == end_ || *q != ',') return;
      p_ = ++q;
    }
  }

  static bool IsNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  }

  // An array's body: "a: v, v, ..." up to its '}'. Only its end is sought.
  void ReadArrayBody(int depth, NodeList& out) {
    DocumentBuilder::List& list = builder_.ListAt(depth + 1);
    p_ = SkipSpace(p_, end_);
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      out = builder_.Place(list);
      return;
    }
    const char* name = p_;
    const char* colon = NodeStart(name);
    if (!colon) Fail(name, "expected the array's values (\"a:\") or '}', found " + Describe(name));
    list.emplace_back();
    DocumentBuilder::SetName(list.back(), name, static_cast<std::size_t>(WordEnd(name, end_) - name));
    const char* brace = FindBrace(colon + 1, end_);
    if (!brace) Fail(end_, "expected the array's values (\"a:\") or '}', found the end of the file");
    if (*brace == '{') Fail(name, "an array's values hold nested nodes");
    p_ = brace + 1;
    out = builder_.Place(list);
  }

  std::string_view data_;
  const char* begin_;
  const char* end_;
  const char* p_;
  DocumentBuilder& builder_;
};

// "; FBX 7.4.0 project file" gives 7400.
unsigned VersionFromComment(std::string_view data) {
  const std::size_t end = data.find('\n');
  const std::string_view first = data.substr(0, end);
  const std::size_t at = first.find("FBX ");
  if (first.empty() || first[0] != ';' || at == std::string_view::npos) return 0;
  unsigned parts[3] = {0, 0, 0};
  const char* p = first.data() + at + 4;
  const char* stop = first.data() + first.size();
  for (int i = 0; i < 3; ++i) {
    auto result = std::from_chars(p, stop, parts[i]);
    if (result.ec != std::errc() || parts[i] > 9) return 0;
    p = result.ptr;
    if (i < 2) {
      if (p == stop || *p != '.') return 0;
      ++p;
    }
  }
  return parts[0] * 1000 + parts[1] * 100 + parts[2] * 10;
}

}  // namespace

const char* DecodeAsciiValue(const char* at, const char* end, Value& value) {
  for (;;) {  // past blanks, comments, the name's ':' and the commas between values
    at = SkipSpace(at, end);
    if (at < end && (*at == ',' || *at == ':')) {
      ++at;
      continue;
    }
    break;
  }
  if (at == end) return at;  // not reached: the values were checked when read
  if (*at == '"') {
    const char* close = StringEnd(at + 1, end);
    if (!close) close = end;
    value.kind = Value::Kind::Text;
    value.text = std::string_view(at + 1, static_cast<std::size_t>(close - at - 1));
    value.escaped = std::memchr(value.text.data(), '&', value.text.size()) != nullptr;
    return close < end ? close + 1 : end;
  }
  if (*at == '*') {
    const char* stop = at + 1;
    while (stop < end && *stop >= '0' && *stop <= '9') ++stop;
    value.kind = Value::Kind::Array;
    std::from_chars(at + 1, stop, value.size);
    return stop;
  }
  const char* stop = WordEnd(at, end);
  WordValue(std::string_view(at, static_cast<std::size_t>(stop - at)), value);
  return stop;
}

Document ReadAscii(std::string_view data) {
  Document document;
  document.data = data;
  DocumentBuilder builder(document, data.size() / 64);
  AsciiReader reader(data, builder);
  try {
    reader.ReadList(0, nullptr, document.nodes);
  } catch (const FbxError& error) {
    // A NUL byte anywhere makes the file no text at all; that is said first.
    if (const void* nul = std::memchr(data.data(), '\0', data.size()))
      throw FbxError(At(LineOf(data, static_cast<std::size_t>(static_cast<const char*>(nul) - data.data()))) +
                     "not an FBX file: neither the binary header nor ASCII text (a NUL byte)");
    if (!builder.Started(0) && VersionFromComment(data) == 0)
      throw FbxError(std::string(error.what()) + " (not an FBX file?)");
    throw;
  }
  if (const Node* header = document.Find("FBXHeaderExtension"))
    if (const Node* version = header->Child("FBXVersion"))
      if (!version->Values().empty()) {
        const Value first = version->Values()[0];
        if (first.kind == Value::Kind::Integer && first.integer > 0 && first.integer < 100000)
          document.version = static_cast<unsigned>(first.integer);
      }
  if (document.version == 0) document.version = VersionFromComment(data);
  if (document.version == 0)
    throw FbxError(At(1) + "not an FBX file: no FBX version (neither \"FBXHeaderExtension\" with \"FBXVersion\" "
                           "nor a \"; FBX 7.4.0 project file\" first line)");
  if (document.version < kMinVersion || document.version > kMaxVersion)
    throw FbxError(At(1) + "FBX version " + std::to_string(document.version) + " is not read (versions " +
                   std::to_string(kMinVersion) + " to " + std::to_string(kMaxVersion) + " are)");
  return document;
}

}  // namespace tavorin::fbx
