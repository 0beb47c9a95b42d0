// The FBX node reader: one tree read alike from every encoding, every value
// type, and every way a file can be broken refused with its place.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/FbxDocument.h"
#include "fbx/FbxWriter.h"

namespace {

using namespace tavorin::test::fbxfile;
namespace fbx = tavorin::fbx;
using Kind = fbx::Value::Kind;

// The tree that the encoding, prefix and damage tests share. The version goes into FBXVersion as
// well, so the node agrees with the version handed to the writer. The contents cover a negative
// integer, an empty string, a nested property, a fraction that binary floating point holds exactly
// (0.25), and a node with neither values nor children. The byte offsets in the damage test depend
// on the first two names, so renaming them or adding values before them moves every patched
// position.
std::vector<Node> Tree(unsigned version) {
  return {
      {"FBXHeaderExtension", {}, {{"FBXVersion", {I32(static_cast<std::int32_t>(version))}, {}}}},
      {"Objects", {}, {
          {"Material", {I64(-42), Str("Red"), Str("")}, {
              {"Properties70", {}, {{"P", {Str("Opacity"), Str("double"), Str("Number"), Str(""), F64(0.25)}, {}}}},
          }},
          {"Empty", {}, {}},
      }},
  };
}

// The message of the FbxError that reading `bytes` raises, or "" when it reads.
std::string Refusal(const std::string& bytes) {
  // Only FbxError is turned into a message. An exception of another type leaves this function and
  // fails the test that called it, so a reader that throws the wrong type does not pass as a
  // refusal.
  try {
    fbx::ReadDocument(bytes);
  } catch (const fbx::FbxError& error) {
    return error.what();
  }
  return "";
}

struct Encoding {
  const char* name;
  bool binary;
  unsigned version;
};

// Versions 7400 and 7500 stand on either side of the change from 32-bit to 64-bit offsets in
// binary node records. The ASCII form has no such offsets, so two versions do for it.
const Encoding kEncodings[] = {
    {"binary 6100", true, 6100}, {"binary 7400 (32-bit offsets)", true, 7400},
    {"binary 7500 (64-bit offsets)", true, 7500}, {"binary 7700", true, 7700},
    {"ASCII 6100", false, 6100}, {"ASCII 7400", false, 7400},
};

TEST(FbxDocument, TheSameTreeReadsAlikeFromEveryEncoding) {
  for (const Encoding& encoding : kEncodings) {
    SCOPED_TRACE(encoding.name);
    const std::vector<Node> tree = Tree(encoding.version);
    // The tree is rebuilt for each encoding because it holds the version. All the checks below are
    // the same for the six rows, which is what shows that the encodings read alike.
    const std::string bytes = encoding.binary ? Binary(tree, encoding.version) : Ascii(tree, encoding.version);
    const fbx::Document document = fbx::ReadDocument(bytes);
    EXPECT_EQ(document.version, encoding.version);
    EXPECT_EQ(document.binary, encoding.binary);
    ASSERT_EQ(document.nodes.size(), 2u);
    const fbx::Node* objects = document.Find("Objects");
    ASSERT_NE(objects, nullptr);
    ASSERT_EQ(objects->Children().size(), 2u);
    const fbx::Node& material = objects->Children()[0];
    EXPECT_EQ(material.Name(), "Material");
    ASSERT_EQ(material.Values().size(), 3u);
    EXPECT_EQ(material.Values()[0].kind, Kind::Integer);
    EXPECT_EQ(material.Values()[0].integer, -42);
    EXPECT_EQ(material.TextAt(1), "Red");
    EXPECT_EQ(material.TextAt(2), "");
    const fbx::Node* properties = material.Child("Properties70");
    ASSERT_NE(properties, nullptr);
    ASSERT_EQ(properties->Children().size(), 1u);
    const fbx::Node& p = properties->Children()[0];
    ASSERT_EQ(p.Values().size(), 5u);
    EXPECT_EQ(p.TextAt(0), "Opacity");
    EXPECT_EQ(p.Values()[4].kind, Kind::Number);
    EXPECT_EQ(p.Values()[4].number, 0.25);
    EXPECT_EQ(objects->Children()[1].Name(), "Empty");
    EXPECT_TRUE(objects->Children()[1].Children().empty());
  }
}

// Puts each value type into one node and follows it with a second node. A wrong width or skipped
// length would leave the reader at the wrong byte, so the values after it, or "After", would come
// out wrong. Both record layouts are run.
TEST(FbxDocument, EveryBinaryValueTypeIsReadOrSkippedByItsLength) {
  for (unsigned version : {7400u, 7500u}) {
    SCOPED_TRACE(version);
    // -70000 does not fit in 16 bits and 1 << 40 does not fit in 32, so a value read too narrowly
    // shows. The string has an explicit length of 4 because it holds a NUL, and its literal is
    // split because "\x01b" would be taken as one hex escape.
    const std::vector<Node> tree = {{"V", {I16(-3), Bool(true), I32(-70000), I64(1LL << 40), F32(0.1f), F64(0.1),
                                           Str(std::string("a\0\x01" "b", 4)), Raw("\x89PNG"), Arr('f', 3),
                                           Arr('d', 2), Arr('l', 2), Arr('i', 5), Arr('b', 4), Arr('c', 6),
                                           Arr('d', 1000, 1), Arr('c', 24, 1)},
                                     {}},
                                    {"After", {I32(5)}, {}}};
    const std::string bytes = Binary(tree, version);
    const fbx::Document document = fbx::ReadDocument(bytes);
    ASSERT_EQ(document.nodes.size(), 2u);
    const std::vector<fbx::Value> v = document.nodes[0].Values().Decode();
    ASSERT_EQ(v.size(), 16u);
    EXPECT_EQ(v[0].integer, -3);
    EXPECT_EQ(v[1].kind, Kind::Boolean);
    EXPECT_EQ(v[1].integer, 1);
    EXPECT_EQ(v[2].integer, -70000);
    EXPECT_EQ(v[3].integer, 1LL << 40);
    EXPECT_TRUE(v[4].single);
    // A float widened to double keeps its rounding, so the expected number is 0.1f as a double,
    // which differs from the 0.1 checked for the double value.
    EXPECT_EQ(v[4].number, static_cast<double>(0.1f));
    EXPECT_FALSE(v[5].single);
    EXPECT_EQ(v[5].number, 0.1);
    EXPECT_EQ(v[6].text, std::string("a\0\x01" "b", 4));
    EXPECT_EQ(v[7].kind, Kind::Raw);
    EXPECT_EQ(v[7].size, 4u);
    // Element counts of the eight arrays in the order written, matching v[8] to v[15]. An array
    // value reports only its kind and how many elements it states.
    const std::uint64_t counts[] = {3, 2, 2, 5, 4, 6, 1000, 24};
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(v[8 + i].kind, Kind::Array) << i;
      EXPECT_EQ(v[8 + i].size, counts[i]) << i;
    }
    EXPECT_EQ(document.nodes[1].Values().at(0).integer, 5);
  }
  // Values past the first ones a node keeps are still read and checked.
  std::vector<Val> many(fbx::kMaxValues + 10, I32(3));
  // The string comes last so that the values before it are all I32 and five bytes wide (a type
  // byte and four of data), which the offset patched below relies on.
  many.back() = Str("last");
  const std::string bytes = Binary({{"Many", many, {}}, {"After", {I32(5)}, {}}}, 7400);
  const fbx::Document document = fbx::ReadDocument(bytes);
  EXPECT_EQ(document.nodes.at(0).Values().size(), fbx::kMaxValues);
  EXPECT_EQ(document.nodes.at(1).Values().at(0).integer, 5);
  std::string broken = bytes;
  // The header takes 27 bytes, the node's record 13 and the name "Many" 4, so values start at byte
  // 44. The last one follows kMaxValues + 9 values of five bytes. It lies beyond what a node
  // keeps, so the refusal proves that dropped values are still checked.
  broken[27 + 13 + 4 + 5 * (fbx::kMaxValues + 9)] = 'Q';  // the type of the last value
  EXPECT_NE(Refusal(broken).find("unknown value type 'Q'"), std::string::npos) << Refusal(broken);
}

// Covers what ASCII allows beyond a value list on one line: lists that go on after a comma at the
// end of a line or before the next value, array bodies over several lines, and a comma straight
// after the colon, which adds no value of its own ("Content" has two).
TEST(FbxDocument, AsciiEscapesCommentsArraysAndValuesOverSeveralLines) {
  const std::string text =
      "; FBX 7.4.0 project file\n"
      "; a comment: { \"not a string\n"
      "Node: \"say &quot;hi&quot;&lf;there&cr;\", \"&amp;\", -1.5e-3, 7, T ; trailing comment\n"
      "List: 1,\n"
      "      2 ,3\n"
      "Vertices: *4 {\n"
      "\ta: 1.5,2,\n"
      "\t3,4\n"
      "}\n"
      "Content: ,\n"
      "\t\"aGVs\",\"bG8=\"\n"
      "Last: {\n"
      "}\n";
  std::string plain = "Vertices: 0";
  // Each number equals its own index, so the last value kept must be kMaxValues - 1. That tells
  // the first values from any others, which a check of the size alone could not do.
  for (int i = 1; i < 1000; ++i) plain += "," + std::to_string(i);
  const std::string withPlainValues = text + plain + "\nAfter: 7\n";
  const fbx::Document document = fbx::ReadDocument(text);
  EXPECT_EQ(document.version, 7400u);
  ASSERT_EQ(document.nodes.size(), 5u);
  const std::vector<fbx::Value> node = document.nodes[0].Values().Decode();
  ASSERT_EQ(node.size(), 5u);
  EXPECT_EQ(node[0].Text(), "say \"hi\"\nthere\r");
  // The text member holds the characters as the file has them, with "&amp;" still five characters
  // long, while Text() above turns &quot;, &lf; and &cr; into the characters they stand for.
  EXPECT_EQ(node[1].text, "&amp;");
  EXPECT_EQ(node[2].kind, Kind::Number);
  EXPECT_EQ(node[2].number, -1.5e-3);
  EXPECT_EQ(node[3].kind, Kind::Integer);
  EXPECT_EQ(node[4].kind, Kind::Text);
  EXPECT_EQ(node[4].text, "T");
  EXPECT_EQ(document.nodes[1].Values().size(), 3u);
  EXPECT_EQ(fbx::LineOf(text, document.OffsetOf(document.nodes[1])), 4u);
  ASSERT_EQ(document.nodes[2].Values().size(), 1u);
  EXPECT_EQ(document.nodes[2].Values()[0].kind, Kind::Array);
  EXPECT_EQ(document.nodes[2].Values()[0].size, 4u);
  EXPECT_EQ(document.nodes[3].Values().size(), 2u);
  EXPECT_EQ(document.nodes[3].TextAt(1), "bG8=");
  EXPECT_EQ(document.nodes[4].Name(), "Last");

  // Long runs of plain values (6100 geometry): the first ones kept, the rest read past.
  const fbx::Document longer = fbx::ReadDocument(withPlainValues);
  ASSERT_EQ(longer.nodes.size(), 7u);
  EXPECT_EQ(longer.nodes[5].Values().size(), fbx::kMaxValues);
  EXPECT_EQ(longer.nodes[5].Values().back().integer, static_cast<std::int64_t>(fbx::kMaxValues) - 1);
  EXPECT_EQ(longer.nodes[6].Values().at(0).integer, 7);
}

// Overwrites `width` bytes in place, lowest byte first, as the binary format stores its numbers:
// 200 in four bytes becomes C8 00 00 00. The range must lie inside the string, and width may be at
// most 8, the size of the value.
void Patch(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST(FbxDocument, EveryProperPrefixOfABinaryFileIsRefusedAsTruncated) {
  for (unsigned version : {6100u, 7400u, 7500u}) {
    SCOPED_TRACE(version);
    const std::string whole = Binary(Tree(version), version);
    // A closing record is three offsets or counts and a name length of one byte, all zero: 3 * 8 +
    // 1 = 25 bytes from version 7500 on, 3 * 4 + 1 = 13 before.
    const std::size_t nodesEnd = whole.size() - (version >= 7500 ? 25 : 13);  // before the closing zeros
    for (std::size_t length = 0; length < nodesEnd; ++length) {
      const std::string message = Refusal(whole.substr(0, length));
      ASSERT_NE(message, "") << "a prefix of " << length << " bytes read";
      // rfind with position 0 tests how the message starts. An empty input has no binary header to
      // recognise and is refused as text, by line; from the first byte on, a cut header already
      // counts as binary and is refused by byte.
      ASSERT_EQ(message.rfind(length == 0 ? "line " : "byte ", 0), 0u) << message;
    }
    EXPECT_EQ(Refusal(whole), "");
  }
}

// Each case damages one thing in a file that otherwise reads, so the message can be tied to that
// damage. The offsets follow from the layout: 27 bytes of header, then 13 bytes of record and the
// 18 letters of "FBXHeaderExtension" give 58 for its child.
TEST(FbxDocument, InconsistentBinaryFilesAreRefusedWithTheirPlace) {
  // Tree(7400): "FBXHeaderExtension" starts at byte 27, its child "FBXVersion" at 58.
  const std::string good = Binary(Tree(7400), 7400);
  const std::string wideGood = Binary(Tree(7500), 7500);
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  std::vector<Case> cases;
  // Takes the bytes by value, so `good` and `wideGood` stay whole for the next case.
  auto patched = [](std::string bytes, std::size_t at, std::uint64_t value, int width) {
    Patch(bytes, at, value, width);
    return bytes;
  };
  cases.push_back({"end past the file", patched(good, 27, 1u << 30, 4), "byte 27: a node ends at byte 1073741824, past the end of the file"});
  cases.push_back({"64-bit end past the file", patched(wideGood, 27, 1ull << 40, 8), "byte 27: a node ends at byte 1099511627776, past the end of the file"});
  cases.push_back({"child ends past its parent", patched(good, 58, 200, 4), "byte 58: a node ends at byte 200, past the end of its parent at byte "});
  cases.push_back({"end before its own name", patched(good, 27, 30, 4), "byte 27: a node ends at byte 30, before its own name"});
  cases.push_back({"values longer than the node", patched(good, 58 + 8, 1000, 4), "byte 58: node \"FBXVersion\": its values' length 1000 runs past"});
  // In a 32-bit record the end offset is at +0, the value count at +4 and the values' length at
  // +8. The node's one I32 value fills 5 bytes, too few for even the type bytes of nine values.
  cases.push_back({"more values than fit", patched(good, 58 + 4, 9, 4), "values cannot fit in 5 bytes"});
  // The value's type byte follows the 13-byte record and the ten letters of "FBXVersion": 58 + 13
  // + 10 = 81, the byte the message names.
  cases.push_back({"unknown type code", patched(good, 58 + 13 + 10, 'Q', 1), "byte 81: node \"FBXVersion\": unknown value type 'Q'"});
  cases.push_back({"big-endian", patched(good, 22, 1, 1), "byte 22: a big-endian FBX file; only little-endian files are read"});
  cases.push_back({"version too old", patched(good, 23, 6000, 4), "byte 23: FBX version 6000 is not read (versions 6100 to 7700 are)"});
  cases.push_back({"version too new", patched(good, 23, 7800, 4), "byte 23: FBX version 7800 is not read"});
  cases.push_back({"damaged magic", patched(good, 20, ' ', 1), "byte 20: a damaged binary FBX header"});
  // The type 'S' is at byte 41 and the low byte of its length at 42. Changing that from 3 to 0x7f
  // states 127 bytes where only "abc" is left.
  cases.push_back({"string longer than what is left",
                   Binary({{"S", {Str("abc")}, {}}}, 7400).replace(27 + 13 + 1 + 1, 1, "\x7f"), "a value of type 'S' needs 127 bytes, 3 are left"});
  {
    std::string array = Binary({{"A", {Arr('d', 2)}, {}}}, 7400);
    // After the type byte come the element count at byte 42 and the encoding at byte 46. Three
    // doubles would need 24 bytes, but 16 are stored.
    Patch(array, 27 + 13 + 1 + 1, 3, 4);  // three elements said, two stored
    cases.push_back({"array count against its length", array, "an array of 3 elements of type 'd' stored in 16 bytes"});
    // Puts the true count back first, so that the unknown encoding is the only fault left in the
    // file.
    Patch(array, 27 + 13 + 1 + 1, 2, 4);
    Patch(array, 27 + 13 + 1 + 5, 2, 4);
    cases.push_back({"unknown array encoding", array, "unknown array encoding 2"});
  }
  {
    Node deep{"N", {}, {}};
    // Wraps the node kMaxDepth + 5 times, which gives kMaxDepth + 6 levels. The message spells out
    // 32, so a change of the limit has to be made here too.
    for (int i = 0; i < fbx::kMaxDepth + 5; ++i) deep = Node{"N", {}, {deep}};
    cases.push_back({"nesting past the limit", Binary({deep}, 7400), "nodes nested more than 32 levels deep"});
  }
  cases.push_back({"not FBX: JSON", "{\"objects\": {}}", "line 1: expected a node (\"Name:\"), found '{' (not an FBX file?)"});
  // The literal is split because 'E' is a hex digit and would join the escape. The length of 6
  // keeps the two NULs.
  cases.push_back({"not FBX: binary junk", std::string("\x7f" "ELF\0\0", 6), "line 1: not an FBX file"});
  cases.push_back({"empty", "", "line 1: not an FBX file: no FBX version"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = Refusal(c.bytes);
    // Looks for a part of the message, so a case may leave out the start or the end. If the file
    // reads, the message is empty and the check fails.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

// The line reported is where the fault can be mended, not always where reading stopped: an
// unclosed node is reported at the line that opened it, while a missing value is reported at the
// token found in its place.
TEST(FbxDocument, MalformedAsciiFilesAreRefusedWithTheirLine) {
  std::string deep = "; FBX 7.4.0 project file\n";
  for (int i = 0; i < 40; ++i) deep += "N: {\n";
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"unclosed string", "; FBX 7.4.0 project file\nA: 1\nB: \"open\n", "line 3: a string that is never closed"},
      {"missing brace", "; FBX 7.4.0 project file\nA: {\n B: 1\n", "line 2: node \"A\" is never closed: the file ends before its '}' (truncated)"},
      {"stray brace", "; FBX 7.4.0 project file\nA: 1\n}\n", "line 3: a '}' that closes no node"},
      {"value after comma missing", "; FBX 7.4.0 project file\nA: 1,\n}\n", "line 3: expected a value after ','"},
      {"array with nested nodes", "; FBX 7.4.0 project file\nA: *2 {\n a: 1,2 {\n B: 1\n }\n}\n", "line 3: an array's values hold nested nodes"},
      {"NUL byte", std::string("; FBX 7.4.0 project file\nA: 1\n\0", 31), "line 3: not an FBX file"},
      {"deep nesting", deep, "nodes nested more than 32 levels deep"},
      {"version from the header node", "FBXHeaderExtension: {\n FBXVersion: 5800\n}\n", "FBX version 5800 is not read"},
      {"version from the first line", "; FBX 7.8.0 project file\nA: 1\n", "FBX version 7800 is not read"},
      {"no version", "A: 1\n", "line 1: not an FBX file: no FBX version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = Refusal(c.text);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

}  // namespace
