# Driving a window as a user does (keys, pointer, wheel, pictures) and waiting for effects:
# the interface and its waits, which the X11 and Wayland drivers implement.
add_library(kestrum_window_driver STATIC ${CMAKE_CURRENT_LIST_DIR}/window_driver.cpp)
target_include_directories(kestrum_window_driver PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_features(kestrum_window_driver PUBLIC cxx_std_17)
