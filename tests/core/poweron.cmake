tavirin_unit_test(NAME test_poweron SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_poweron.cpp
                  LIBS tavirin_core tavirin_journal tavirin_platform)
