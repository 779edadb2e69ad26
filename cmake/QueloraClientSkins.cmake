# Builds the measured skins table (tests/fixtures/skins/skins.json) into a target as a string,
# so the test doubles that draw the client need no file at run time.
function(quelora_embed_client_skins target)
  set(_json ${PROJECT_SOURCE_DIR}/tests/fixtures/skins/skins.json)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_client_skins_json.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_json})
  file(READ ${_json} QUELORA_CLIENT_SKINS_JSON)
  file(CONFIGURE OUTPUT ${_out} CONTENT "extern const char kClientSkinsJson[];\nconst char kClientSkinsJson[] = R\"skins(@QUELORA_CLIENT_SKINS_JSON@)skins\";\n" @ONLY)
  target_sources(${target} PRIVATE ${_out})
endfunction()
