# What `cmake --install` puts where, native tree only: the LV2 bundle, the two tools a user runs
# beside it, the licence and the README. The bundle goes to VEMRA_LV2_INSTALL_DIR, relative to
# the prefix (lib/lv2, where hosts look in /usr and /usr/local) or absolute (~/.lv2 for one
# user, as `make install` does without PREFIX); DESTDIR is honoured, for packaging:
#   cmake --install build/native --prefix /usr
#   DESTDIR=/tmp/stage cmake --install build/native --prefix /usr/local
include(GNUInstallDirs)
set(VEMRA_LV2_INSTALL_DIR "lib/lv2" CACHE STRING
    "Where the LV2 bundle is installed: relative to the prefix, or absolute")
set(bundle ${VEMRA_LV2_INSTALL_DIR}/vemrakalidor.lv2)

install(TARGETS vemrakalidor_lv2 LIBRARY DESTINATION ${bundle} COMPONENT lv2
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                    WORLD_READ WORLD_EXECUTE)
install(FILES ${VEMRA_LV2_BUNDLE}/manifest.ttl ${VEMRA_LV2_BUNDLE}/vemrakalidor.ttl
        DESTINATION ${bundle} COMPONENT lv2)
foreach(name ${VEMRA_LV2_PRESETS})
  install(FILES ${VEMRA_LV2_BUNDLE}/presets/${name}.ttl ${VEMRA_LV2_BUNDLE}/presets/${name}.state
          DESTINATION ${bundle}/presets COMPONENT lv2)
endforeach()

install(TARGETS vemra-render vemra-lv2-preset RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
