# Writes the bytes of INPUT (the logo PNG) as the array behind builtin_logo_png() into OUTPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// generated from assets/images/logo.png by src/ui/embed_logo.cmake\n"
  "#include \"src/ui/window_icon.hpp\"\n"
  "namespace orvix::launcher::ui {\n"
  "namespace { constexpr std::uint8_t k_logo[${size}] = {\n${bytes}}; }\n"
  "std::span<const std::uint8_t> builtin_logo_png() { return k_logo; }\n"
  "}  // namespace orvix::launcher::ui\n")
