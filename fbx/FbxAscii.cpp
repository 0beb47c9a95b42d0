// ASCII FBX: "Name: value, value, ... { children }", one node per line by
// habit, ";" comments to the end of the line. Strings are double-quoted and
// carry '"', line feed and carriage return as "&quot;", "&lf;" and "&cr;".
// An array is "*count { a: v, v, ... }"; its values are counted, not kept.

#include <charconv>
#include <cstring>

#include "fbx/FbxDocument.h"

namespace tavorin::fbx {

namespace {

std::string At(std::size_t line) { return "line " + std::to_string(line) + ": "; }

struct Token {
  enum class Kind { End, Word, String, Count, Comma, Colon, Open, Close };
  Kind kind = Kind::End;
  std::string_view text;  // Word, String (undecoded), Count (digits)
  std::size_t line = 1;
};

class Lexer {
public:
  explicit Lexer(std::string_view data) : data_(data) {}

  const Token& Peek(int ahead = 0) {
    while (buffered_ <= ahead) buffer_[buffered_++] = Scan();
    return buffer_[ahead];
  }

  Token Next() {
    Token token = Peek();
    buffer_[0] = buffer_[1];
    --buffered_;
    return token;
  }

  std::size_t Line() const { return line_; }

private:
  static bool IsDelimiter(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ':' || c == '{' || c == '}' ||
           c == '"' || c == ';';
  }

  Token Scan() {
    for (;;) {
      while (pos_ < data_.size() && (data_[pos_] == ' ' || data_[pos_] == '\t' || data_[pos_] == '\r' ||
                                     data_[pos_] == '\n')) {
        if (data_[pos_] == '\n') ++line_;
        ++pos_;
      }
      if (pos_ < data_.size() && data_[pos_] == ';') {
        while (pos_ < data_.size() && data_[pos_] != '\n') ++pos_;
        continue;
      }
      break;
    }
    Token token;
    token.line = line_;
    if (pos_ >= data_.size()) return token;
    const char c = data_[pos_];
    switch (c) {
      case ',': ++pos_; token.kind = Token::Kind::Comma; return token;
      case ':': ++pos_; token.kind = Token::Kind::Colon; return token;
      case '{': ++pos_; token.kind = Token::Kind::Open; return token;
      case '}': ++pos_; token.kind = Token::Kind::Close; return token;
      case '"': {
        const std::size_t start = ++pos_;
        while (pos_ < data_.size() && data_[pos_] != '"') {
          if (data_[pos_] == '\n') ++line_;
          ++pos_;
        }
        if (pos_ >= data_.size()) throw FbxError(At(token.line) + "a string that is never closed (no '\"')");
        token.kind = Token::Kind::String;
        token.text = data_.substr(start, pos_ - start);
        ++pos_;
        return token;
      }
      case '*': {
        const std::size_t start = ++pos_;
        while (pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '9') ++pos_;
        if (pos_ == start) throw FbxError(At(token.line) + "'*' without an element count");
        token.kind = Token::Kind::Count;
        token.text = data_.substr(start, pos_ - start);
        return token;
      }
      default: break;
    }
    if (c == '\0') throw FbxError(At(token.line) + "a NUL byte, which no ASCII FBX file holds");
    const std::size_t start = pos_;
    while (pos_ < data_.size() && !IsDelimiter(data_[pos_]) && data_[pos_] != '\0') ++pos_;
    token.kind = Token::Kind::Word;
    token.text = data_.substr(start, pos_ - start);
    return token;
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  Token buffer_[2];
  int buffered_ = 0;
};

std::string Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      const std::string_view rest = text.substr(i);
      if (rest.substr(0, 6) == "&quot;") { out += '"'; i += 5; continue; }
      if (rest.substr(0, 4) == "&lf;") { out += '\n'; i += 3; continue; }
      if (rest.substr(0, 4) == "&cr;") { out += '\r'; i += 3; continue; }
    }
    out += text[i];
  }
  return out;
}

Value WordValue(std::string_view word) {
  Value value;
  const char* first = word.data();
  const char* last = word.data() + word.size();
  std::int64_t integer = 0;
  auto parsed = std::from_chars(first, last, integer);
  if (parsed.ec == std::errc() && parsed.ptr == last) {
    value.kind = Value::Kind::Integer;
    value.integer = integer;
    value.number = static_cast<double>(integer);
    return value;
  }
  double number = 0;
  const char* start = first != last && *first == '+' ? first + 1 : first;
  auto real = std::from_chars(start, last, number);
  if (real.ptr == last && start != last && (real.ec == std::errc() || real.ec == std::errc::result_out_of_range)) {
    value.kind = Value::Kind::Number;
    value.number = number;
    return value;
  }
  value.kind = Value::Kind::Text;
  value.text.assign(word);
  return value;
}

class AsciiParser {
public:
  explicit AsciiParser(std::string_view data) : lexer_(data) {}

  // The nodes of the file (`owner` null) or of `owner`, up to its '}'.
  void ReadList(int depth, const Node* owner, std::vector<Node>& out) {
    const bool braced = owner != nullptr;
    for (;;) {
      const Token& token = lexer_.Peek();
      if (token.kind == Token::Kind::End) {
        if (braced)
          throw FbxError(At(owner->at) + "node \"" + owner->name +
                         "\" is never closed: the file ends before its '}' (truncated)");
        return;
      }
      if (token.kind == Token::Kind::Close) {
        if (!braced) throw FbxError(At(token.line) + "a '}' that closes no node");
        lexer_.Next();
        return;
      }
      if (token.kind != Token::Kind::Word || lexer_.Peek(1).kind != Token::Kind::Colon)
        throw FbxError(At(token.line) + "expected a node (\"Name:\"), found " + Describe(token));
      if (depth >= kMaxDepth)
        throw FbxError(At(token.line) + "nodes nested more than " + std::to_string(kMaxDepth) + " levels deep");
      out.emplace_back();
      ReadNode(depth, out.back(), false);
    }
  }

private:
  static std::string Describe(const Token& token) {
    switch (token.kind) {
      case Token::Kind::End: return "the end of the file";
      case Token::Kind::Word: return "\"" + std::string(token.text.substr(0, 40)) + "\"";
      case Token::Kind::String: return "a string";
      case Token::Kind::Count: return "an array count";
      case Token::Kind::Comma: return "','";
      case Token::Kind::Colon: return "':'";
      case Token::Kind::Open: return "'{'";
      case Token::Kind::Close: return "'}'";
    }
    return "something else";
  }

  bool StartsValue() {
    const Token& token = lexer_.Peek();
    if (token.kind == Token::Kind::String || token.kind == Token::Kind::Count) return true;
    return token.kind == Token::Kind::Word && lexer_.Peek(1).kind != Token::Kind::Colon;
  }

  // `discard`: the values of an array's "a" node, only counted.
  void ReadNode(int depth, Node& node, bool discard) {
    const Token name = lexer_.Next();
    lexer_.Next();  // ':'
    node.name.assign(name.text);
    node.at = name.line;
    bool array = false;
    bool expectValue = false;
    if (lexer_.Peek().kind == Token::Kind::Comma) {  // "Content: ,"..."": an empty first value
      lexer_.Next();
      expectValue = true;
    }
    while (StartsValue() || expectValue) {
      if (!StartsValue()) throw FbxError(At(lexer_.Peek().line) + "expected a value after ',', found " + Describe(lexer_.Peek()));
      const Token token = lexer_.Next();
      if (!discard && node.values.size() < kMaxValues) {
        Value value;
        if (token.kind == Token::Kind::String) {
          value.kind = Value::Kind::Text;
          value.text = Decode(token.text);
        } else if (token.kind == Token::Kind::Count) {
          value.kind = Value::Kind::Array;
          std::from_chars(token.text.data(), token.text.data() + token.text.size(), value.size);
          array = true;
        } else {
          value = WordValue(token.text);
        }
        node.values.push_back(std::move(value));
      }
      expectValue = false;
      if (lexer_.Peek().kind == Token::Kind::Comma) {
        lexer_.Next();
        expectValue = true;
      }
    }
    if (lexer_.Peek().kind != Token::Kind::Open) return;
    lexer_.Next();
    if (depth + 1 >= kMaxDepth)
      throw FbxError(At(lexer_.Line()) + "nodes nested more than " + std::to_string(kMaxDepth) + " levels deep");
    if (!array) {
      ReadList(depth + 1, &node, node.children);
      return;
    }
    // An array's one child: "a: v, v, ..." (values counted, not kept).
    for (;;) {
      const Token& token = lexer_.Peek();
      if (token.kind == Token::Kind::Close) {
        lexer_.Next();
        return;
      }
      if (token.kind != Token::Kind::Word || lexer_.Peek(1).kind != Token::Kind::Colon)
        throw FbxError(At(token.line) + "expected the array's values (\"a:\") or '}', found " + Describe(token));
      node.children.emplace_back();
      ReadNode(depth + 1, node.children.back(), true);
      if (!node.children.back().children.empty())
        throw FbxError(At(node.children.back().at) + "an array's values hold nested nodes");
    }
  }

  Lexer lexer_;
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

Document ReadAscii(std::string_view data) {
  if (data.find('\0') != std::string_view::npos) {
    const std::size_t nul = data.find('\0');
    std::size_t line = 1;
    for (std::size_t i = 0; i < nul; ++i) line += data[i] == '\n';
    throw FbxError(At(line) + "not an FBX file: neither the binary header nor ASCII text (a NUL byte)");
  }
  Document document;
  AsciiParser parser(data);
  try {
    parser.ReadList(0, nullptr, document.nodes);
  } catch (const FbxError& error) {
    if (document.nodes.empty() && VersionFromComment(data) == 0)
      throw FbxError(std::string(error.what()) + " (not an FBX file?)");
    throw;
  }
  if (const Node* header = document.Find("FBXHeaderExtension"))
    if (const Node* version = header->Child("FBXVersion"))
      if (!version->values.empty() && version->values[0].kind == Value::Kind::Integer &&
          version->values[0].integer > 0 && version->values[0].integer < 100000)
        document.version = static_cast<unsigned>(version->values[0].integer);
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
