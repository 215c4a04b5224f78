# Writes OUT, the build identity of the page generator: a digest of the program's version and of
# the sources that shape the pages, so that pages made by another build are never taken for
# current. INPUTS: those sources, as CMakeLists.txt finds them. The file is rewritten only when the
# digest changes.
set(inputs ${INPUTS})
list(SORT inputs)
set(all "${VERSION}")
foreach(f ${inputs})
  file(SHA256 ${f} h)
  string(APPEND all " ${h}")
endforeach()
string(SHA256 id "${all}")
set(content "#pragma once\n// Made by cmake/GeneratorBuild.cmake.\n#define ORV_GENERATOR_BUILD \"${VERSION}-${id}\"\n")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUT} "${content}")
endif()
