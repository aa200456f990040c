# cmake -DIN=file.js -DOUT=file.cc -DNAME=kSymbol -P embed_text.cmake
# Writes a C++ source holding the file's text as one constant, so the till
# carries its scripts inside the binary.
file(READ "${IN}" text)
set(delim "kvembed")
string(FIND "${text}" ")${delim}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} contains the raw-string delimiter")
endif()
file(WRITE "${OUT}.tmp" "// Generated from ${IN}; do not edit.\nnamespace kestrova {\nextern const char ${NAME}[];\nconst char ${NAME}[] = R\"${delim}(${text})${delim}\";\n}  // namespace kestrova\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
