# What the build and the tests need from the machine. A missing piece stops
# the configuration, naming the Debian package that brings it, so that no
# suite is ever quietly left out of a run.

# Stops the configuration: `what` is missing and the Debian package `package`
# brings it; `list` is the argument (build or tests) with which
# tools/install-deps installs everything of its kind.
function(samdsk_missing what package list)
  message(FATAL_ERROR "${what} not found: install the Debian package ${package} "
                      "(tools/install-deps ${list} installs all that is missing)")
endfunction()

# Finds a program that the tests run, into the cache variable `variable`;
# the system folders count even where PATH leaves them out.
function(samdsk_test_program variable name package)
  find_program(${variable} ${name} PATHS /usr/sbin /sbin /usr/bin /bin)
  if(NOT ${variable})
    samdsk_missing("${name}" ${package} tests)
  endif()
endfunction()
