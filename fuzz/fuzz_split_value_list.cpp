// Colour texts as export 2 reads them: SplitValueList and SplitColorText on
// arbitrary bytes (malformed UTF-8 included), against the rule: one enclosing
// "[" and "]" dropped, pieces cut at ",", no empty piece.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "ZELListValZELUnicodeString.h"
#include "ZELUnicodeString.h"
#include "values/Values.h"

using tavorin_fuzz::Check;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tavorin_fuzz::QuietOutput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A host text ends at its first NUL byte.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text(bytes.c_str());

  ZELListValZELUnicodeString components;
  components.Append(ZELUnicodeString("left over"));
  tavorin::SplitValueList(ZELUnicodeString(text.c_str()), components);

  const std::vector<std::string> expected = tavorin_fuzz::ColourPieces(text);
  Check(components.Size() == static_cast<int>(expected.size()),
        "SplitValueList gave " + std::to_string(components.Size()) + " pieces, expected " +
            std::to_string(expected.size()));
  for (int i = 1; i <= components.Size(); ++i) {
    const std::string piece(static_cast<const char*>(components[i]));
    Check(piece == expected[static_cast<std::size_t>(i - 1)],
          "piece " + std::to_string(i) + " is \"" + piece + "\", expected \"" + expected[i - 1] + "\"");
  }

  std::string_view pieces[4];
  const int count = tavorin::SplitColorText(text.c_str(), pieces);
  Check(count == static_cast<int>(std::min<std::size_t>(expected.size(), 5)),
        "SplitColorText counted " + std::to_string(count) + " pieces, expected " + std::to_string(expected.size()));
  for (int k = 0; k < count && k < 4; ++k)
    Check(pieces[k] == expected[static_cast<std::size_t>(k)],
          "SplitColorText piece " + std::to_string(k + 1) + " is \"" + std::string(pieces[k]) + "\"");
  return 0;
}
