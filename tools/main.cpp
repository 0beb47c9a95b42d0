// tavorin: converts exported material descriptions with the library and shows
// what came out.

#include <CLI/CLI.hpp>

#include "tools/Convert.h"

#ifndef TAVORIN_VERSION
#  define TAVORIN_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  using namespace tavorin::cli;
  const std::string version = std::string("tavorin ") + TAVORIN_VERSION;

  CLI::App app{"Converts material descriptions exported from other 3D applications into results of the "
               "QZPBR material model, and shows them.",
               "tavorin"};
  app.set_version_flag("--version", version, "Print the version and exit");
  app.require_subcommand(1);
  app.footer(
      "Exit codes: 0 every description converted (missing textures included); 1 a conversion or build\n"
      "failed, or a report could not be written; 2 a bad command line, or a description that cannot be\n"
      "read or is malformed.");

  ConvertOptions options;
  CLI::App* convert = app.add_subcommand(
      "convert", "Convert descriptions (JSON files, or folders searched for *.json) one after another");
  convert->add_option("FILE", options.inputs, "Description files or folders of them")->required()->type_name("");
  convert->add_flag("--build", options.build,
                    "Also build the QZPBR material through the host and show what each model parameter received");
  convert->add_option("--json", options.jsonOut,
                      "Write the JSON report to OUT: a file for one description file, else a folder that gets "
                      "<name>.report.json per description")
      ->type_name("OUT");
  convert->add_flag("-q,--quiet", options.quiet, "Keep the library's trace off standard output; the report stays");
  bool noProgress = false;
  convert->add_flag("--no-progress", noProgress, "No progress bar, even on a terminal");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? kExitOk : kExitBadInput;
  }
  options.progress = !noProgress;
  return RunConvert(options, version);
}
