# cmake -DOUTPUT=file.cpp -DHEADER=name.h -DENTRIES="symbol=path|..." -P EmbedFiles.cmake
# Writes a source file that defines, for each entry, the file's bytes as
# `const unsigned char symbol[]` and its length as `const std::size_t symbolSize`.
set(content "// Generated from the files named below; do not edit.\n#include \"${HEADER}\"\n")
string(REPLACE "|" ";" ENTRIES "${ENTRIES}")
foreach(entry IN LISTS ENTRIES)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 symbol)
    list(GET parts 1 path)
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR bytes "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
        "\\1\n" hex "${hex}")
    get_filename_component(name "${path}" NAME)
    string(APPEND content "\n// ${name}\nconst unsigned char ${symbol}[] = {\n${hex}};\n"
        "const std::size_t ${symbol}Size = ${bytes};\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${content}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
