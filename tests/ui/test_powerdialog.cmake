tavirin_unit_test(NAME test_powerdialog GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_powerdialog.cpp
  LIBS tavirin_ui)
