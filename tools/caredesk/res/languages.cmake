# Writes the string tables of caredesk once for each UI language into OUT: a language takes its
# own table LANG_DIR/strings_<LANGID>.rc when it exists, else the English table IN. A language
# table holds exactly the ids of the English one, in the same order; a table that does not stops
# the build here, naming the first id where the two part, so that no language ever lacks a string
# (a missing string would keep its window text or silently drop its message box).
#
#   cmake -DIN=strings.rc -DLANG_DIR=lang -DOUT=caredesk_strings.rc -P languages.cmake

# The string ids of a table in the order they stand (lines "    <id>   "text""), read as UTF-8 so
# that a line of translated text stays one line (read as bytes, its non-ASCII characters cut it into
# fragments, and a fragment such as ` 1"` would count as an id).
function(caredesk_string_ids file result)
  file(STRINGS ${file} lines ENCODING UTF-8 REGEX "^[ \t]*[0-9]+[ \t]*,?[ \t]*\"")
  set(ids "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^[ \t]*([0-9]+)" ignored "${line}")
    list(APPEND ids ${CMAKE_MATCH_1})
  endforeach()
  set(${result} "${ids}" PARENT_SCOPE)
endfunction()

caredesk_string_ids(${IN} english)
file(READ ${IN} englishText)
set(out "// Generated from strings.rc and lang/strings_<LANGID>.rc: the string tables per UI language.\n")
foreach(lang 1031 1033 1036 1040 1041 1042 1049 1055 2052 3082)
  set(table ${LANG_DIR}/strings_${lang}.rc)
  if(lang EQUAL 1033 OR NOT EXISTS ${table})
    string(APPEND out "\nLANGUAGE ${lang}\n${englishText}\n")
    continue()
  endif()
  file(STRINGS ${table} languageLines ENCODING UTF-8 REGEX "^[ \t]*LANGUAGE[ \t]")
  if(languageLines)
    message(FATAL_ERROR "${table}: the build writes the LANGUAGE line; the table must not carry one")
  endif()
  caredesk_string_ids(${table} ids)
  if(NOT ids STREQUAL english)
    list(LENGTH english englishCount)
    list(LENGTH ids count)
    set(where "")
    foreach(i RANGE ${englishCount})
      if(i EQUAL englishCount OR i EQUAL count)
        break()
      endif()
      list(GET english ${i} e)
      list(GET ids ${i} t)
      if(NOT e STREQUAL t)
        set(where " at entry ${i}: English has ${e}, the table ${t}")
        break()
      endif()
    endforeach()
    message(FATAL_ERROR "${table}: its ids are not those of strings.rc in the same order"
                        " (${count} against ${englishCount} strings${where})")
  endif()
  file(READ ${table} text)
  string(APPEND out "\nLANGUAGE ${lang}\n${text}\n")
endforeach()
file(WRITE ${OUT}.tmp "${out}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
