# Writes OUTPUT, a C++ source defining Form1Description() as the bytes of INPUT.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}.tmp
  "// Made from tform1.txt at build time; edit that file instead.\n"
  "#include \"app/form1_description.h\"\n\n"
  "namespace {\nconstexpr char kText[] = {${bytes}'\\0'};\n}  // namespace\n\n"
  "std::string_view Form1Description() { return {kText, sizeof kText - 1}; }\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
