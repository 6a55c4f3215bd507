# cmake --install: the packer in bin/, the modules in lib/zelpak-sfx/ where
# the packer looks for them (--sfx=linux, --sfx=win), the manuals and the
# publishing guide. CPack makes a .deb of the same tree.
include(GNUInstallDirs)

# The modules go to lib/zelpak-sfx whatever the system's library folder
# is called: zelpak finds them at ../lib/zelpak-sfx from its own folder.
set(ZEL_MODULE_DIR lib/zelpak-sfx)

install(TARGETS zelpak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zelsfx RUNTIME DESTINATION ${ZEL_MODULE_DIR})
if(TARGET zelsfx-admin)
  install(TARGETS zelsfx-admin RUNTIME DESTINATION ${ZEL_MODULE_DIR})
endif()

if(NOT WIN32)
  # The Windows modules come from the cross build (scripts/build.sh makes
  # it in build-win/); they are installed when they have been built.
  set(ZEL_WINDOWS_BUILD ${PROJECT_SOURCE_DIR}/build-win CACHE PATH
      "Build folder of the Windows (mingw-w64 i686) configuration whose modules are installed")
  install(PROGRAMS ${ZEL_WINDOWS_BUILD}/tools/zelsfx.exe ${ZEL_WINDOWS_BUILD}/tools/zelsfx-admin.exe
          DESTINATION ${ZEL_MODULE_DIR} OPTIONAL)
endif()

install(FILES docs/man/zelpak.1 docs/man/zelsfx.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/publishing.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelpak-sfx)

set(CPACK_PACKAGE_NAME zelpak-sfx)
set(CPACK_PACKAGE_VENDOR "Zelpak SFX")
set(CPACK_PACKAGE_CONTACT "Zelpak SFX maintainers <maintainers@zelpak.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting installers for Windows and Linux, made on Linux")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# zelpak's own libraries (libc6, libstdc++6); the Linux module needs none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "osslsigncode")
include(CPack)
