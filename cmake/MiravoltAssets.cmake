# Compiles the build assets into the program as Qt resources under ":/".

function(miravolt_add_asset_bundle target)
  set(root "${PROJECT_SOURCE_DIR}/assets")
  file(GLOB_RECURSE files RELATIVE "${root}" CONFIGURE_DEPENDS "${root}/*")
  list(FILTER files EXCLUDE REGEX "(^|/)\\.")

  # version.json describes this build.
  execute_process(COMMAND git rev-parse --abbrev-ref HEAD WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                  OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND git rev-parse HEAD WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(generated "${PROJECT_BINARY_DIR}/generated_assets")
  file(MAKE_DIRECTORY "${generated}")
  set(version_json "{\n  \"branch\": \"${branch}\",\n  \"commitId\": \"${commit}\",\n  \"version\": \"${PROJECT_VERSION}\",\n  \"name\": \"miravolt\",\n  \"buildVersion\": \"${PROJECT_VERSION}.0\"\n}\n")
  file(CONFIGURE OUTPUT "${generated}/version.json" CONTENT "${version_json}")

  set(paths "")
  foreach(f IN LISTS files)
    set_source_files_properties("${root}/${f}" PROPERTIES QT_RESOURCE_ALIAS "${f}")
    list(APPEND paths "${root}/${f}")
  endforeach()
  set_source_files_properties("${generated}/version.json" PROPERTIES QT_RESOURCE_ALIAS "version.json")
  list(APPEND paths "${generated}/version.json")

  qt_add_resources(${target} "miravolt_assets" PREFIX "/" FILES ${paths})
endfunction()
