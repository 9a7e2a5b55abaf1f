# Warnings as errors on our own code, and the sanitizer build.
set(KIV_WARNINGS -Wall -Wextra -Werror)
if(KIV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# The fuzz build: every library with the fuzzer's coverage and the sanitizers; the fuzz
# targets themselves link libFuzzer (tests/fuzz/CMakeLists.txt).
if(KIV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  # Qt's own range checks in its inline code (operator[], front(), at()) stay on: a read past
  # a string's end that stays inside its block is a finding too.
  add_compile_options(-UQT_NO_DEBUG)
  add_link_options(-fsanitize=address,undefined)
endif()

function(kiv_target_defaults target)
  target_compile_options(${target} PRIVATE ${KIV_WARNINGS})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
endfunction()

# --- Layers ----------------------------------------------------------------------------------
# Every folder of the product is one target made by one of these, with its files listed:
#
#   kiv_logic_library(<target> <files>...)   Qt Core and Network only (platform/, core/,
#                                            conversation/, updater/, testnet/ ...)
#   kiv_logic_module(<target> <files>...)    the same, as a module loaded at run time
#   kiv_media_library(<target> <files>...)   may add Qt Gui and Multimedia, never Widgets
#                                            (media/, platform/media/)
#   kiv_media_module(<target> <files>...)    the same, as a module loaded at run time
#   kiv_ui_library(<target> <files>...)      forms and widgets; only in a folder under ui/
#   kiv_program(<target> <layer> <files>...) a program of app/ (layer ui) or one that stays
#                                            logic or media (kivsign, kivnet)
#
# kiv_check_layers(), run once every target exists, refuses the configure when a target
# reaches through any library what its layer may not use, when targets link in a circle,
# when a logic or media source includes a header of a Qt module its layer may not use, when
# a source outside ui/ and app/ includes a "ui/..." header, or when a source includes a
# project header of a folder whose target it does not link.

set(KIV_LAYER_RANK_logic 0)
set(KIV_LAYER_RANK_media 1)
set(KIV_LAYER_RANK_ui 2)
# Qt modules each layer may not reach.
set(KIV_LAYER_FORBIDDEN_logic Qt6::Gui Qt6::Widgets Qt6::Multimedia)
set(KIV_LAYER_FORBIDDEN_media Qt6::Widgets)

function(_kiv_folder_of_dir dir out)
  file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${dir}")
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

function(_kiv_register target layer)
  if(NOT DEFINED KIV_LAYER_RANK_${layer})
    message(FATAL_ERROR "${target}: unknown layer \"${layer}\" (logic, media or ui)")
  endif()
  _kiv_folder_of_dir("${CMAKE_CURRENT_SOURCE_DIR}" folder)
  set_target_properties(${target} PROPERTIES KIV_LAYER ${layer} KIV_FOLDER "${folder}")
  set_property(GLOBAL APPEND PROPERTY KIV_LAYERED_TARGETS ${target})
endfunction()

# kiv_logic_library(<target> [SHARED] <files>...): a shared one goes into the program folder.
function(kiv_logic_library target)
  _kiv_library(${target} logic ${ARGN})
endfunction()

# kiv_logic_module(<target> <files>...): a module loaded at run time from the folder "plugins"
# of the program folder; nothing links it.
function(kiv_logic_module target)
  _kiv_module(${target} logic ${ARGN})
endfunction()

function(_kiv_library target layer)
  set(files ${ARGN})
  set(type STATIC)
  if(files)
    list(GET files 0 first)
    if(first STREQUAL "SHARED")
      set(type SHARED)
      list(POP_FRONT files)
    endif()
  endif()
  add_library(${target} ${type} ${files})
  kiv_target_defaults(${target})
  _kiv_register(${target} ${layer})
  if(type STREQUAL "SHARED")
    # Its own dependencies among ours lie beside it, whoever loads it.
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${KIV_PROGRAM_DIR}"
      INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
  endif()
endfunction()

function(_kiv_module target layer)
  add_library(${target} MODULE ${ARGN})
  kiv_target_defaults(${target})
  _kiv_register(${target} ${layer})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${KIV_PROGRAM_DIR}/plugins"
    INSTALL_RPATH "$ORIGIN/.." BUILD_WITH_INSTALL_RPATH ON)
endfunction()

# kiv_media_library(<target> [SHARED] <files>...): a shared one goes into the program folder.
function(kiv_media_library target)
  _kiv_library(${target} media ${ARGN})
endfunction()

# kiv_media_module(<target> <files>...): a module loaded at run time from the folder "plugins"
# of the program folder; nothing links it.
function(kiv_media_module target)
  _kiv_module(${target} media ${ARGN})
endfunction()

function(kiv_ui_library target)
  _kiv_folder_of_dir("${CMAKE_CURRENT_SOURCE_DIR}" folder)
  if(NOT folder MATCHES "^ui/")
    message(FATAL_ERROR "${target}: forms and widgets live in a folder under ui/, not in ${folder}/")
  endif()
  add_library(${target} STATIC ${ARGN})
  kiv_target_defaults(${target})
  _kiv_register(${target} ui)
endfunction()

function(kiv_program target layer)
  _kiv_folder_of_dir("${CMAKE_CURRENT_SOURCE_DIR}" folder)
  if(layer STREQUAL "ui" AND NOT folder STREQUAL "app")
    message(FATAL_ERROR "${target}: a program with windows is defined in app/, not in ${folder}/")
  endif()
  add_executable(${target} ${ARGN})
  kiv_target_defaults(${target})
  _kiv_register(${target} ${layer})
endfunction()

# The targets a link item names: generator expressions that only wrap a target are opened,
# anything else (flags, plain library files, conditions) names none.
function(_kiv_link_targets items out)
  set(found)
  foreach(item IN LISTS items)
    string(REGEX REPLACE "^\\$<(LINK_ONLY|TARGET_NAME_IF_EXISTS|BUILD_INTERFACE):(.*)>$" "\\2" item "${item}")
    if(item MATCHES "^\\$<" OR NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(item "${aliased}")
    endif()
    list(APPEND found "${item}")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# What a target links directly: for our own targets everything they link, private or not
# (a static library's private links end up in every program that uses it).
function(_kiv_direct_links target out)
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  if(imported OR type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(items ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(items ${target} LINK_LIBRARIES)
  endif()
  if(NOT items)
    set(items)
  endif()
  _kiv_link_targets("${items}" links)
  set(${out} "${links}" PARENT_SCOPE)
endfunction()

# Every target reachable from `target` through any chain of links.
function(_kiv_link_closure target out)
  set(closure)
  _kiv_direct_links(${target} pending)
  while(pending)
    list(POP_FRONT pending next)
    if(next IN_LIST closure)
      continue()
    endif()
    list(APPEND closure ${next})
    _kiv_direct_links(${next} more)
    list(APPEND pending ${more})
  endwhile()
  set(${out} "${closure}" PARENT_SCOPE)
endfunction()

# The folder of a Qt module's own headers (…/qt6/QtWidgets for Qt6::Widgets).
function(_kiv_module_header_dir module out)
  set(dir "")
  string(REGEX REPLACE "^Qt6::" "Qt" name "${module}")
  if(TARGET ${module})
    get_target_property(dirs ${module} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(d IN LISTS dirs)
      if(d MATCHES "/${name}$")
        set(dir "${d}")
      endif()
    endforeach()
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

function(_kiv_check_includes target layer folder linked_folders)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(forbidden_dirs)
  set(forbidden_prefixes)
  foreach(module IN LISTS KIV_LAYER_FORBIDDEN_${layer})
    _kiv_module_header_dir(${module} dir)
    string(REGEX REPLACE "^Qt6::" "Qt" name "${module}")
    if(NOT dir)
      set(dir "-") # module not found: only its module path is recognised
    endif()
    list(APPEND forbidden_dirs "${dir}")
    list(APPEND forbidden_prefixes "${name}")
  endforeach()
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    if(NOT EXISTS "${source}" OR source MATCHES "^${CMAKE_BINARY_DIR}/")
      continue()
    endif()
    file(RELATIVE_PATH shown "${CMAKE_SOURCE_DIR}" "${source}")
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*$" "\\1\\2" header "${line}")
      string(SUBSTRING "${header}" 0 1 quote)
      string(SUBSTRING "${header}" 1 -1 header)
      if(quote STREQUAL "<")
        # A Qt module's header by its module path or by its bare class name.
        foreach(prefix dir IN ZIP_LISTS forbidden_prefixes forbidden_dirs)
          if(header MATCHES "^${prefix}/" OR (NOT header MATCHES "/" AND EXISTS "${dir}/${header}"))
            message(FATAL_ERROR "${shown} (${target}, a ${layer} target) includes <${header}> of ${prefix}")
          endif()
        endforeach()
      elseif(header MATCHES "^([^/]+(/[^/]+)*)/[^/]+$")
        # A project header "folder/Unit.h": its folder must be ours or one we link.
        string(REGEX REPLACE "/[^/]+$" "" header_folder "${header}")
        if(header_folder MATCHES "^ui(/|$)" AND NOT folder MATCHES "^(ui|app)(/|$)")
          message(FATAL_ERROR "${shown} (${target}) includes \"${header}\": only ui/ and app/ may use ui/")
        endif()
        if(EXISTS "${CMAKE_SOURCE_DIR}/${header_folder}" AND NOT header_folder STREQUAL folder
           AND NOT header_folder IN_LIST linked_folders)
          message(FATAL_ERROR "${shown} (${target}) includes \"${header}\", but ${target} does "
                              "not link the target of ${header_folder}/")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

function(kiv_check_layers)
  get_property(targets GLOBAL PROPERTY KIV_LAYERED_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(layer ${target} KIV_LAYER)
    get_target_property(folder ${target} KIV_FOLDER)
    _kiv_link_closure(${target} closure)
    if(target IN_LIST closure)
      message(FATAL_ERROR "${target} links itself through a circle of libraries: dependencies point down")
    endif()
    set(linked_folders)
    foreach(dep IN LISTS closure)
      foreach(module IN LISTS KIV_LAYER_FORBIDDEN_${layer})
        if(dep STREQUAL module)
          message(FATAL_ERROR "${target} is a ${layer} target (${folder}/) but reaches ${module} "
                              "through its libraries")
        endif()
      endforeach()
      get_target_property(dep_layer ${dep} KIV_LAYER)
      if(dep_layer)
        if(KIV_LAYER_RANK_${dep_layer} GREATER KIV_LAYER_RANK_${layer})
          message(FATAL_ERROR "${target} is a ${layer} target but links ${dep}, a ${dep_layer} target")
        endif()
        get_target_property(dep_folder ${dep} KIV_FOLDER)
        list(APPEND linked_folders "${dep_folder}")
      endif()
    endforeach()
    # Qt Multimedia and the sound system's libraries stay off a program's start: only the
    # media module links them, and the program loads it on first use.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND "Qt6::Multimedia" IN_LIST closure)
      message(FATAL_ERROR "${target} is a program but reaches Qt6::Multimedia through its "
                          "libraries: Qt Multimedia belongs in the media module (platform/media)")
    endif()
    # Likewise Qt Network for a program marked KIV_NETWORK_MODULE: its sockets come from the
    # network module (platform/net), loaded with the first connection.
    get_target_property(network_module ${target} KIV_NETWORK_MODULE)
    if(network_module AND "Qt6::Network" IN_LIST closure)
      message(FATAL_ERROR "${target} reaches Qt6::Network through its libraries: its sockets "
                          "come from the network module (platform/net)")
    endif()
    _kiv_check_includes(${target} ${layer} "${folder}" "${linked_folders}")
  endforeach()
endfunction()

# One GoogleTest binary under CTest; widgets run on the offscreen platform.
function(kiv_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  kiv_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KIV_PROGRAM_DIR=${KIV_PROGRAM_DIR};KIV_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 300)
endfunction()
