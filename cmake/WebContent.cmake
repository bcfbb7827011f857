# The editor page and the converter scripts are built from page/ and convert/scripts/ by esbuild
# (tools/bundle.mjs) and compiled into the executable as Qt resources named by their numbers
# (":/res/201" is the editor page, ":/res/223" the TextToEditor script, ...).

set(ORVEL_NODE_MODULES_STAMP ${CMAKE_SOURCE_DIR}/node_modules/.package-lock.json)
add_custom_command(
  OUTPUT ${ORVEL_NODE_MODULES_STAMP}
  COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund --loglevel=error
  DEPENDS ${CMAKE_SOURCE_DIR}/package-lock.json ${CMAKE_SOURCE_DIR}/package.json
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Installing the page's npm packages (npm ci)"
  VERBATIM)

# The bundle list is shared with tools/bundle.mjs.
file(READ ${CMAKE_SOURCE_DIR}/convert/scripts/bundles.json ORVEL_BUNDLES_JSON)
string(JSON ORVEL_BUNDLE_COUNT LENGTH "${ORVEL_BUNDLES_JSON}")
set(ORVEL_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(ORVEL_WEB_OUTPUTS)
set(ORVEL_WEB_METAFILES)
math(EXPR ORVEL_LAST_BUNDLE "${ORVEL_BUNDLE_COUNT} - 1")
foreach(i RANGE ${ORVEL_LAST_BUNDLE})
  string(JSON id GET "${ORVEL_BUNDLES_JSON}" ${i} id)
  string(JSON kind GET "${ORVEL_BUNDLES_JSON}" ${i} kind)
  if(kind STREQUAL "page")
    set(out ${ORVEL_WEB_DIR}/${id}.html)
  else()
    set(out ${ORVEL_WEB_DIR}/${id}.js)
  endif()
  list(APPEND ORVEL_WEB_OUTPUTS ${out})
  list(APPEND ORVEL_WEB_METAFILES ${ORVEL_WEB_DIR}/${id}.meta.json)
  set_source_files_properties(${out} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS ${id})
endforeach()

file(GLOB_RECURSE ORVEL_WEB_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/page/*.js ${CMAKE_SOURCE_DIR}/page/*.html ${CMAKE_SOURCE_DIR}/page/*.css
  ${CMAKE_SOURCE_DIR}/convert/scripts/*.js ${CMAKE_SOURCE_DIR}/convert/scripts/*.json)

add_custom_command(
  OUTPUT ${ORVEL_WEB_OUTPUTS}
  BYPRODUCTS ${ORVEL_WEB_METAFILES}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/bundle.mjs ${ORVEL_WEB_DIR}
  DEPENDS ${ORVEL_WEB_SOURCES} ${CMAKE_SOURCE_DIR}/tools/bundle.mjs ${ORVEL_NODE_MODULES_STAMP}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Bundling the editor page and the converter scripts"
  VERBATIM)
add_custom_target(orvel_web_bundles DEPENDS ${ORVEL_WEB_OUTPUTS})

add_library(orvel_web STATIC)
set_target_properties(orvel_web PROPERTIES LINKER_LANGUAGE CXX)
qt_add_resources(orvel_web "orvel_web" PREFIX "/res" BASE ${ORVEL_WEB_DIR} FILES ${ORVEL_WEB_OUTPUTS})
add_dependencies(orvel_web orvel_web_bundles)
