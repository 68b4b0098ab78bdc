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

function(_miravolt_narrow_moc_in directory moc)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${moc}")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _miravolt_narrow_moc_in("${subdirectory}" "${moc}")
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
