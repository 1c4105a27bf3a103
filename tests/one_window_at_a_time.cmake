# Read by ctest after the discovered tests: the tests that open windows, or
# read what the display server shows, run one at a time, since a window of
# another test on top (windows open centred) would hide what one looks at.
foreach(test IN LISTS verix_tests_TESTS)
  if(test MATCHES "^Window(Monitor|Run)Test\\.")
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK desktop)
  endif()
endforeach()
