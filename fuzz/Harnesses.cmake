# The fuzz harnesses: fuzz/fuzz_<name>.cpp, seeds in fuzz/corpus/<name>/,
# kept fault inputs in fuzz/regressions/<name>/.
set(TAVORIN_FUZZ_HARNESSES
  parse_color
  parse_float
  split_value_list
  convert
  build_application
  read_fbx)
