# AUTOMOC runs moc with every include directory of its target, and moc reads whatever headers
# it finds through them: through the generated messages, protobuf, QCoro, nlohmann/json and
# the standard library that took about three seconds a header, some ten CPU-minutes for a
# clean build, for output identical to what moc writes with the project's own directories and
# Qt's alone (Qt's headers name, through Q_MOC_INCLUDE, headers the output must include).
# miravolt_narrow_moc_includes() gives every AUTOMOC target a moc that drops the other
# directories (cmake/moc_narrow_includes.sh.in). A project header whose meta-object code
# depended on a macro of another library would need its directory kept there.
# MIRAVOLT_NARROW_MOC_INCLUDES=OFF runs moc as AUTOMOC does.
option(MIRAVOLT_NARROW_MOC_INCLUDES "Run moc with the project's and Qt's include directories only" ON)

# Every build-system target defined in `directory` and the directories below it.
function(miravolt_targets_below directory out)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    miravolt_targets_below("${subdirectory}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

function(_miravolt_narrow_moc_in directory moc)
  miravolt_targets_below("${directory}" targets)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${moc}")
    endif()
  endforeach()
endfunction()

# Called once, after every target is defined.
function(miravolt_narrow_moc_includes)
  if(NOT MIRAVOLT_NARROW_MOC_INCLUDES)
    return()
  endif()
  get_target_property(MIRAVOLT_REAL_MOC Qt6::moc IMPORTED_LOCATION)
  if(QT6_INSTALL_PREFIX AND QT6_INSTALL_HEADERS)
    set(MIRAVOLT_QT_HEADERS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}")
  else()
    get_target_property(core_includes Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
    list(FILTER core_includes EXCLUDE REGEX "/QtCore$")
    list(GET core_includes 0 MIRAVOLT_QT_HEADERS)
  endif()
  set(moc "${PROJECT_BINARY_DIR}/moc_narrow_includes/moc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/moc_narrow_includes.sh.in" "${moc}" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  _miravolt_narrow_moc_in("${PROJECT_SOURCE_DIR}" "${moc}")
endfunction()

# Most programs and some libraries declare no meta-object at all (every benchmark and fuzz
# target, most test programs): AUTOMOC still ran its step for each (CMake's autogen, which
# also runs the compiler once for moc's predefined macros, two more CMake starts to stamp it
# and write its dependencies) and compiled the empty mocs_compilation.cpp it wrote, about a
# tenth of a CPU-second a target. miravolt_drop_idle_automoc() turns AUTOMOC off for a target
# none of whose sources, and none of the headers AUTOMOC reads beside them, names a
# meta-object macro; a target with a generated or not yet existing source, or a source given
# by a generator expression, keeps it. A meta-object added to such a target turns it back on
# at the next configure. Called once, after every target is defined, before the two above.
# The sources of `target` that AUTOMOC reads, as absolute paths; `known` is FALSE where one is
# given by a generator expression. Objects of another target (a benchmark's notice in a test
# tree) are not read by AUTOMOC.
function(miravolt_automoc_sources target out known)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(absolute "")
  set(${known} TRUE PARENT_SCOPE)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<TARGET_OBJECTS:[^>]*>$")
      continue()
    elseif(source MATCHES "\\$<")
      set(${known} FALSE PARENT_SCOPE)
    elseif(IS_ABSOLUTE "${source}")
      list(APPEND absolute "${source}")
    else()
      list(APPEND absolute "${source_dir}/${source}")
    endif()
  endforeach()
  set(${out} "${absolute}" PARENT_SCOPE)
endfunction()

function(_miravolt_automoc_has_work target out)
  set(${out} TRUE PARENT_SCOPE)
  miravolt_automoc_sources(${target} sources known)
  if(NOT known)
    return()
  endif()
  foreach(source IN LISTS sources)
    get_source_file_property(generated "${source}" TARGET_DIRECTORY ${target} GENERATED)
    if(generated OR NOT EXISTS "${source}")
      return()
    endif()
    get_filename_component(directory "${source}" DIRECTORY)
    get_filename_component(stem "${source}" NAME_WLE)
    set(candidates "${source}")
    foreach(suffix .h .hh .hpp .hxx _p.h)
      list(APPEND candidates "${directory}/${stem}${suffix}")
    endforeach()
    foreach(candidate IN LISTS candidates)
      if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
        file(STRINGS "${candidate}" hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|K_PLUGIN|\\.moc\"|moc_")
        if(hits)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(miravolt_drop_idle_automoc)
  miravolt_targets_below("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(type ${target} TYPE)
    if(NOT automoc OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    _miravolt_automoc_has_work(${target} has_work)
    if(NOT has_work)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
endfunction()
