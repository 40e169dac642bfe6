# Flags every target of the project shares.
add_library(kelvo_common INTERFACE)
target_compile_features(kelvo_common INTERFACE cxx_std_20)
target_compile_options(kelvo_common INTERFACE -Wall -Wextra)
target_compile_definitions(kelvo_common INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_KEYWORDS)
target_include_directories(kelvo_common INTERFACE ${PROJECT_SOURCE_DIR}/src)

# kelvo_sources(VAR dir...) collects the .cpp files directly inside each directory.
function(kelvo_sources out)
    set(files)
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
        list(APPEND files ${found})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# AddressSanitizer and UndefinedBehaviorSanitizer for every target (./run sanitize builds with it
# in its own directory). Undefined behaviour stops the program like a memory error does.
option(KELVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KELVO_SANITIZE)
    target_compile_options(kelvo_common INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                                  -fno-omit-frame-pointer)
    target_link_options(kelvo_common INTERFACE -fsanitize=address,undefined)
endif()
