# Writes the string tables of IN once for each UI language into OUT. The texts are English in
# every language: the program carries no translations yet.
file(READ ${IN} strings)
set(out "// Generated from strings.rc: one copy of the string tables per UI language.\n")
foreach(lang 1031 1033 1036 1040 1041 1042 1049 1055 2052 3082)
  string(APPEND out "\nLANGUAGE ${lang}\n${strings}\n")
endforeach()
file(WRITE ${OUT}.tmp "${out}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
