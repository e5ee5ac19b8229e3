# Run by `cmake --install` and by cpack. Where the launcher and the icons go depends on what
# is being made (QUILLON_PACKAGE, set by the CPack project config):
#   DEB  the system's own places: /usr/bin links, the menu entry, the hicolor icons, the
#        copyright, all owned by the package and removed with it;
#   TGZ  nothing absolute, as the folder may be unpacked anywhere: install-launcher.sh in it
#        writes the user's entry for where it lies;
#   none (cmake --install --prefix DIR) a menu entry in DIR/share/applications for DIR.
set(kind "$ENV{QUILLON_PACKAGE}")
set(template "${CMAKE_INSTALL_PREFIX}/share/quillon/quillon.desktop.in")
if(DEFINED ENV{DESTDIR})
  set(template "$ENV{DESTDIR}${template}")
endif()
file(READ "${template}" entry)

function(write_entry path exec icon)
  string(REPLACE "@QUILLON_DESKTOP_EXEC@" "${exec}" text "${entry}")
  string(REPLACE "@QUILLON_DESKTOP_ICON@" "${icon}" text "${text}")
  file(WRITE "${path}" "${text}")
endfunction()

if(kind STREQUAL "DEB")
  set(root "$ENV{DESTDIR}")
  set(folder "${CMAKE_INSTALL_PREFIX}")
  write_entry("${root}/usr/share/applications/quillon.desktop" "quillon" "quillon")
  file(MAKE_DIRECTORY "${root}/usr/bin")
  file(CREATE_LINK "${folder}/bin/quillon" "${root}/usr/bin/quillon" SYMBOLIC)
  file(CREATE_LINK "${folder}/quillon-tables" "${root}/usr/bin/quillon-tables" SYMBOLIC)
  foreach(icon IN ITEMS scalable/apps/quillon.svg 48x48/apps/quillon.png)
    get_filename_component(icon_folder "${root}/usr/share/icons/hicolor/${icon}" DIRECTORY)
    file(COPY "${root}${folder}/share/icons/hicolor/${icon}" DESTINATION "${icon_folder}")
  endforeach()
  file(COPY "${root}${folder}/share/doc/quillon/copyright" DESTINATION "${root}/usr/share/doc/quillon")
elseif(NOT kind STREQUAL "TGZ")
  set(folder "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\\\\\1" exec_path "${folder}/quillon")
  string(REPLACE "%" "%%" exec_path "${exec_path}")
  write_entry("$ENV{DESTDIR}${folder}/share/applications/quillon.desktop" "\"${exec_path}\""
              "${folder}/share/icons/hicolor/scalable/apps/quillon.svg")
endif()
