# The exports of scanlib and proclib, read from their declarations.
#
# Every export is declared once in include/vorlan/, marked VORLAN_EXPORT (a
# function or variable with C linkage) or VORLAN_CLASS_EXPORT (a class whose
# members the host calls). The header's file name says whose export it is:
#   include/vorlan/scanlib*.h   libscanlib.so only
#   include/vorlan/proclib*.h   libproclib.so only
#   any other header            both libraries (same name, same signature)
# A marker anywhere else in the tree is an error: the linker version script
# is written from these headers, so an export declared elsewhere would be
# hidden.
#
# Run as a script:
#   cmake -DMODE=map -DLIB=scanlib -DSOURCE_DIR=... -DOUT=file -P exports.cmake
#     writes the library's linker version script (the declared names global,
#     everything else local);
#   cmake -DMODE=check -DLIB=scanlib -DSOURCE_DIR=... -DNM=nm -DLIBRARY=file -P exports.cmake
#     fails unless the library's defined dynamic symbols are exactly its
#     declared names, every name its host calls (cmake/LIB_host_calls.txt)
#     is among them, and no marker stands outside include/vorlan/.
cmake_minimum_required(VERSION 3.25)

# The declared C names and exported classes of LIB, sorted.
function(vorlan_declared_exports lib out_names out_classes)
  file(GLOB headers ${SOURCE_DIR}/include/vorlan/*.h)
  set(names)
  set(classes)
  foreach(header IN LISTS headers)
    get_filename_component(base ${header} NAME)
    if(base MATCHES "^scanlib")
      set(owner scanlib)
    elseif(base MATCHES "^proclib")
      set(owner proclib)
    else()
      set(owner ${lib})
    endif()
    if(NOT owner STREQUAL lib)
      continue()
    endif()
    file(READ ${header} text)
    # Line comments may mention the markers; the headers use no block comments.
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    # The macro definitions themselves are no declarations.
    string(REGEX REPLACE "#[ \t]*define[^\n]*" "" text "${text}")
    # A declaration's name stands before its first "(" (a function) or ";"
    # (a variable). Semicolons and brackets would split CMake lists, so both
    # ends become "(" and brackets blanks.
    string(REPLACE ";" "(" text "${text}")
    string(REGEX REPLACE "[][]" " " text "${text}")
    string(REGEX MATCHALL "VORLAN_EXPORT[^(]*[(]" decls "${text}")
    string(REGEX MATCHALL "VORLAN_EXPORT" markers "${text}")
    list(LENGTH decls found)
    list(LENGTH markers expected)
    if(NOT found EQUAL expected)
      message(FATAL_ERROR "${header}: a VORLAN_EXPORT declaration could not be read")
    endif()
    foreach(decl IN LISTS decls)
      if(NOT decl MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t\n]*[(]$")
        message(FATAL_ERROR "${header}: no name in \"${decl}\"")
      endif()
      list(APPEND names ${CMAKE_MATCH_1})
    endforeach()
    string(REGEX MATCHALL "class[ \t\n]+VORLAN_CLASS_EXPORT[ \t\n]+[A-Za-z_][A-Za-z0-9_]*" decls "${text}")
    foreach(decl IN LISTS decls)
      string(REGEX MATCH "[A-Za-z_][A-Za-z0-9_]*$" name "${decl}")
      list(APPEND classes ${name})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  list(SORT classes)
  set(${out_names} ${names} PARENT_SCOPE)
  set(${out_classes} ${classes} PARENT_SCOPE)
endfunction()

if(NOT LIB MATCHES "^(scanlib|proclib)$")
  message(FATAL_ERROR "LIB must be scanlib or proclib")
endif()
vorlan_declared_exports(${LIB} names classes)

if(MODE STREQUAL "map")
  set(text "# Written from include/vorlan/ by cmake/exports.cmake.\n{\n  global:\n")
  foreach(name IN LISTS names)
    string(APPEND text "    ${name};\n")
  endforeach()
  if(classes)
    string(APPEND text "    extern \"C++\" {\n")
    foreach(class IN LISTS classes)
      string(APPEND text "      ${class}::*;\n")
    endforeach()
    string(APPEND text "    };\n")
  endif()
  string(APPEND text "  local: *;\n};\n")
  # Rewritten only when it changes, so that an edit elsewhere relinks nothing.
  file(CONFIGURE OUTPUT ${OUT} CONTENT "${text}" @ONLY)
elseif(MODE STREQUAL "check")
  set(failures)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/base/* ${SOURCE_DIR}/display/* ${SOURCE_DIR}/scan/*
       ${SOURCE_DIR}/proc/* ${SOURCE_DIR}/platform/* ${SOURCE_DIR}/host/*)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} hits REGEX "VORLAN_(CLASS_)?EXPORT")
    if(hits)
      list(APPEND failures "export marker outside include/vorlan/: ${source}")
    endif()
  endforeach()

  execute_process(COMMAND ${NM} -D --defined-only --format=posix --demangle ${LIBRARY}
                  OUTPUT_VARIABLE demangled RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
  endif()
  string(REPLACE "\n" ";" demangled "${demangled}")
  set(seen)
  set(seen_classes)
  foreach(line IN LISTS demangled)
    if(line STREQUAL "")
      continue()
    endif()
    # posix format: "name type value size"; a demangled name may hold blanks.
    string(REGEX REPLACE " [A-Za-z] [0-9a-f]+( [0-9a-f]+)?$" "" symbol "${line}")
    if(symbol MATCHES "^([A-Za-z_][A-Za-z0-9_]*)::")
      list(FIND classes ${CMAKE_MATCH_1} at)
      if(at GREATER -1)
        list(APPEND seen_classes ${CMAKE_MATCH_1})
        continue()
      endif()
    endif()
    list(FIND names "${symbol}" at)
    if(at EQUAL -1)
      list(APPEND failures "visible but not declared: ${symbol}")
    else()
      list(APPEND seen "${symbol}")
    endif()
  endforeach()
  foreach(name IN LISTS names)
    list(FIND seen ${name} at)
    if(at EQUAL -1)
      list(APPEND failures "declared but not exported: ${name}")
    endif()
  endforeach()
  # The host's list: a name missing here is a call the host makes into
  # nothing.
  file(STRINGS ${SOURCE_DIR}/cmake/${LIB}_host_calls.txt host_calls REGEX "^[A-Za-z_]")
  foreach(name IN LISTS host_calls)
    list(FIND seen ${name} at)
    if(at EQUAL -1)
      list(APPEND failures "called by the host but not exported: ${name}")
    endif()
  endforeach()
  foreach(class IN LISTS classes)
    list(FIND seen_classes ${class} at)
    if(at EQUAL -1)
      list(APPEND failures "declared class not exported: ${class}")
    endif()
  endforeach()
  if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "lib${LIB}.so:\n  ${text}")
  endif()
  list(LENGTH names count)
  list(JOIN classes ", " class_text)
  list(LENGTH host_calls call_count)
  message(STATUS "lib${LIB}.so exports exactly its ${count} declared names, the host's "
                 "${call_count} among them; classes: ${class_text}")
else()
  message(FATAL_ERROR "MODE must be map or check")
endif()
