# Writes a C++ source holding a file's bytes:
#   cmake -DINPUT=FILE -DOUTPUT=SOURCE -DNAME=kSymbol -P EmbedFile.cmake
# defines `const char NAME[]` (the bytes, no terminator counted) and `const size_t NAMESize`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by server/EmbedFile.cmake; do not edit.\n"
  "#include <cstddef>\n\n"
  "extern const char ${NAME}[];\n"
  "extern const size_t ${NAME}Size;\n"
  "const char ${NAME}[] = {\n  ${bytes}'\\0'};\n"
  "const size_t ${NAME}Size = ${size};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
