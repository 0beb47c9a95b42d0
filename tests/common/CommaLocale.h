#pragma once

// Puts the process under a decimal-comma locale for one scope: the C locale
// (setlocale) and the global C++ locale (the default of new streams). Both are
// restored when the object goes away.
//
//   TEST(X, Y) {
//     tavorin::test::CommaLocale comma;
//     TAVORIN_REQUIRE_LOCALE(comma);   // fails under CI=true, skips elsewhere
//     ...
//   }

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <stdexcept>
#include <string>

namespace tavorin {
namespace test {

class CommaLocale {
public:
#if defined(_WIN32)
  static constexpr const char* kName = "German_Germany.1252";
#else
  static constexpr const char* kName = "de_DE.UTF-8";
#endif

  CommaLocale() : savedGlobal_(std::locale()) {
    const char* current = std::setlocale(LC_ALL, nullptr);
    savedC_ = current ? current : "C";
    if (!std::setlocale(LC_ALL, kName)) return;
    std::locale comma;
    try {
      comma = std::locale(kName);
    } catch (const std::runtime_error&) {
      // Standard libraries without named locales (mingw): a comma facet over
      // the classic locale is the same for the stream's number reading.
      comma = std::locale(std::locale::classic(), new CommaPunct);
    }
    std::locale::global(comma);
    // A named global locale also sets the C locale; make sure it is the one.
    std::setlocale(LC_ALL, kName);
    active_ = true;
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  ~CommaLocale() {
    std::locale::global(savedGlobal_);
    std::setlocale(LC_ALL, savedC_.c_str());
  }

  bool Active() const { return active_; }

  // The reason to give when the locale is missing.
  static std::string Missing() { return std::string("locale ") + kName + " is not installed"; }

  static bool RequiredByCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
  }

private:
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
  };

  std::locale savedGlobal_;
  std::string savedC_;
  bool active_ = false;
};

}  // namespace test
}  // namespace tavorin

// Ends the test when the comma locale could not be set: a failure under
// CI=true, where bootstrap installs it, a skip with the reason elsewhere.
#define TAVORIN_REQUIRE_LOCALE(guard)                                                   \
  do {                                                                                  \
    if (!(guard).Active()) {                                                            \
      if (::tavorin::test::CommaLocale::RequiredByCi()) {                               \
        FAIL() << ::tavorin::test::CommaLocale::Missing() << " (CI=true requires it)"; \
      } else {                                                                          \
        GTEST_SKIP() << ::tavorin::test::CommaLocale::Missing();                        \
      }                                                                                 \
    }                                                                                   \
  } while (0)
