# The next wake, planned once a minute by the day's status: the cost of a plan over 9 days.
add_executable(poweron_bench ${CMAKE_CURRENT_LIST_DIR}/poweron_bench.cpp)
target_link_libraries(poweron_bench PRIVATE tavirin_scheduler tavirin_calendar tavirin_store
                      tavirin_platform tavirin_fakes)
