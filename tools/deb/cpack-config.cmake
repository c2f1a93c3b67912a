# Read by cpack for each package generator (CPACK_PROJECT_CONFIG_FILE).
# Debian policy wants the C and C++ libraries linked dynamically and taken
# from the system, so the Debian package is made only from a build whose
# programs are dynamic: configure it with -DKB_STATIC=OFF.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_KB_STATIKUS)
  message(FATAL_ERROR "the programs of this build are linked statically; a Debian package needs "
                      "them dynamic: configure the build with -DKB_STATIC=OFF")
endif()
