# Every folder of src/ is one static library. Which folders each one links
# comes from one table, src/dependencies.txt, which the include test
# (tests/architecture/include_graph.py) checks the sources against, so the
# links and the includes cannot part ways.

# Reads the table into global properties: the list of folders, and for each
# the folders it may include.
function(kelvaro_read_dependency_table)
  set(table ${PROJECT_SOURCE_DIR}/src/dependencies.txt)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
               CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} lines)
  set(folders)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([^:]+):(.*)$")
      message(FATAL_ERROR "src/dependencies.txt: no colon in '${line}'")
    endif()
    string(STRIP "${CMAKE_MATCH_1}" folder)
    separate_arguments(links UNIX_COMMAND "${CMAKE_MATCH_2}")
    list(APPEND folders ${folder})
    set_property(GLOBAL PROPERTY kelvaro_links_of_${folder} "${links}")
  endforeach()
  set_property(GLOBAL PROPERTY kelvaro_folders "${folders}")
endfunction()

# The library name of a folder: kelvaro_ and the folder with "_" for "/".
function(kelvaro_library_of out folder)
  string(REPLACE "/" "_" name "${folder}")
  set(${out} kelvaro_${name} PARENT_SCOPE)
endfunction()

# The libraries that a folder's line of the table names.
function(kelvaro_links_of out folder)
  get_property(folders GLOBAL PROPERTY kelvaro_folders)
  if(NOT folder IN_LIST folders)
    message(FATAL_ERROR "src/${folder} has no line in src/dependencies.txt")
  endif()
  get_property(links GLOBAL PROPERTY kelvaro_links_of_${folder})
  set(libraries)
  foreach(other IN LISTS links)
    kelvaro_library_of(library ${other})
    list(APPEND libraries ${library})
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# The library of the folder whose CMakeLists.txt calls it. SOURCES are
# portable; POSIX_SOURCES (*-posix.cc) are taken on POSIX hosts and
# LINUX_SOURCES (*-linux.cc) on Linux, where they implement what the other
# sources declare.
function(kelvaro_folder_library)
  cmake_parse_arguments(arg "" "" "SOURCES;POSIX_SOURCES;LINUX_SOURCES"
                        ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src
       ${CMAKE_CURRENT_SOURCE_DIR})
  set(sources ${arg_SOURCES})
  if(UNIX)
    list(APPEND sources ${arg_POSIX_SOURCES})
  endif()
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(APPEND sources ${arg_LINUX_SOURCES})
  elseif(arg_LINUX_SOURCES)
    message(FATAL_ERROR "src/${folder} has host code for Linux only")
  endif()
  kelvaro_library_of(name ${folder})
  kelvaro_links_of(links ${folder})
  add_library(${name} STATIC ${sources})
  # Includes are written from the src/ root ("platform/files/drive_map.h");
  # which of them a folder may use is the include test's to check.
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${links})
endfunction()

# The program NAME of the folder under programs/ whose CMakeLists.txt calls
# it, linking the folders of its line. Programs lie in the top of the build,
# where each finds the others.
function(kelvaro_folder_program name)
  cmake_parse_arguments(arg "" "" "SOURCES" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src
       ${CMAKE_CURRENT_SOURCE_DIR})
  kelvaro_links_of(links ${folder})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${links})
  set_target_properties(${name} PROPERTIES
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  set_property(GLOBAL PROPERTY kelvaro_program_of_${folder} ${name})
endfunction()

# Fails the configuration when a folder of the table made no library, or a
# folder under programs/ no program.
function(kelvaro_check_every_folder_built)
  get_property(folders GLOBAL PROPERTY kelvaro_folders)
  foreach(folder IN LISTS folders)
    if(folder MATCHES "^programs/")
      get_property(program GLOBAL PROPERTY kelvaro_program_of_${folder})
      if(NOT program)
        message(FATAL_ERROR
                "src/${folder} is in src/dependencies.txt but no "
                "CMakeLists.txt made its program")
      endif()
      continue()
    endif()
    kelvaro_library_of(name ${folder})
    if(NOT TARGET ${name})
      message(FATAL_ERROR
              "src/${folder} is in src/dependencies.txt but no CMakeLists.txt "
              "made its library ${name}")
    endif()
  endforeach()
endfunction()
